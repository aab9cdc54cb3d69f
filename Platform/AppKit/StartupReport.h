// With SKIFFA_REPORT_STARTUP=1, "first-window <ms>" on standard error when
// the window is first painted, the milliseconds counted from the process's
// start (its start time in /proc/self/stat), so the benchmark measures
// loading the libraries too.
#pragma once

class QWidget;

namespace AppKit {

bool startupReportWanted();
// Milliseconds since the process started.
double millisecondsSinceProcessStart();
// "<what> <ms>\n" on standard error when the report is wanted.
void reportStartup(char const* what);
// Reports "first-window" on the window's first paint, when wanted.
void reportFirstWindow(QWidget* window);

} // namespace AppKit
