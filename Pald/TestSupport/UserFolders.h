// A home of its own for each test process.
#pragma once

#include <string>

namespace TestSupport {

// Points HOME (with the XDG configuration, data, cache and state folders in
// it) and TMPDIR at two folders of a fresh one of this process, removed when
// it exits with whatever temporary files a test left. The settings, the
// catalogue and the caches live in the home, and test processes that ctest
// runs side by side would otherwise read and write each other's (one test's
// import folder or automatic adding turning up in another's run). Answers
// the home folder. The home is emptied after each test, so that every test
// starts in an empty one also when it shares its process with others.
std::string isolateUserFolders();

} // namespace TestSupport
