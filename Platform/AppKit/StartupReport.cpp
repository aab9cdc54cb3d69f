#include "Platform/AppKit/StartupReport.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace AppKit {

bool startupReportWanted()
{
    char const* const wanted = std::getenv("SKIFFA_REPORT_STARTUP");
    return wanted && std::strcmp(wanted, "1") == 0;
}

double millisecondsSinceProcessStart()
{
    // Field 22 of the process's stat line: its start in clock ticks since
    // boot, after the command name in parentheses (which may hold spaces).
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t const close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22)
            startTicks = std::strtoull(field.c_str(), nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double const nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
    double const startMs = static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return nowMs - startMs;
}

void reportStartup(char const* what)
{
    if (startupReportWanted())
        std::fprintf(stderr, "%s %.0f\n", what, millisecondsSinceProcessStart());
}

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            reportStartup("first-window");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void reportFirstWindow(QWidget* window)
{
    if (startupReportWanted())
        window->installEventFilter(new FirstPaint(window));
}

} // namespace AppKit
