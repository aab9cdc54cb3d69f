// The import window "Pullway": a thin Qt view over the controller. Its
// widgets carry object names for scripts ("sources", "files", "import",
// "status", "project", "location", "spinner"); every change of the
// controller redraws it, every choice in it goes to the controller.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class PullwayController;

class PullwayWindow : public QDialog {
public:
    explicit PullwayWindow(PullwayController& controller);
    ~PullwayWindow() override;

    // Runs it application-modal until the controller stops it.
    static void run(PullwayController& controller, PullwayWindow** current);

    void refresh();
    void setSpinning(bool spinning);

    // The largest thumbnail read, in pixels a side.
    static constexpr int largestThumbnailSide = 4096;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    PullwayController& controller_;
    QTableWidget* sources_;
    QTableWidget* files_;
    QPushButton* import_;
    QLabel* status_;
    QLabel* project_;
    QPushButton* location_;
    QProgressBar* spinner_;
    bool refreshing_ = false;
    bool keyOnce_ = false;
};
