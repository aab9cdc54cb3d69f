// The baseline of the startup benchmark: a Qt Widgets program that shows an
// empty main window and reports its first paint as skiffa does.
#include "Platform/AppKit/StartupReport.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1024, 640);
    AppKit::reportFirstWindow(&window);
    window.show();
    return QApplication::exec();
}
