// Makes every click in a window a single click: a double click on any of
// its widgets reaches that widget as another press, so that a button
// pressed twice quickly acts twice and no widget of the window ever sees a
// double click. Windows whose rows hold buttons (the Activity panel, the
// set-up dialog) use it. Watches the application's events for as long as
// it lives; it is the window's child.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class LumoTaskWindow : public QObject {
public:
    explicit LumoTaskWindow(QWidget* window);
    ~LumoTaskWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};
