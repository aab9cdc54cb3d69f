// glimmer_fs ACTION DEVICE [MOUNT_POINT] [FLAGS]: the result code is the exit
// status as the system reads it (-1 as 255, -2 as 254, -3 as 253, -6 as 250).
#include "FileSystemUtility/GlimmerFS.h"

#ifdef GLIMMER_FS_TEST_HOOKS
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"

#include <cstdlib>
#include <memory>

namespace {

class ScriptedUnmounter : public Devices::Unmounter {
public:
    explicit ScriptedUnmounter(int answer) : answer_(answer) {}
    int unmount(std::string const&) override { return answer_; }

private:
    int answer_;
};

// Only the test build reads these, and never in a process that gained
// privileges: fixture trees in place of sysfs, procfs's mount table and
// udev's database, and an
// unmounter that answers the given errno (0: unmounted).
void takeTestSettings()
{
    Devices::SystemRoots roots = Devices::systemRoots();
    if (char const* sys = ::secure_getenv("GLIMMER_FS_SYS_ROOT"))
        roots.sys = sys;
    if (char const* run = ::secure_getenv("GLIMMER_FS_RUN_ROOT"))
        roots.run = run;
    if (char const* proc = ::secure_getenv("GLIMMER_FS_PROC_ROOT"))
        roots.proc = proc;
    Devices::setSystemRoots(roots);
    if (char const* answer = ::secure_getenv("GLIMMER_FS_UNMOUNT_ANSWER"))
        Devices::setUnmounter(std::make_shared<ScriptedUnmounter>(std::atoi(answer)));
}

} // namespace
#endif

int main(int argc, char** argv)
{
#ifdef GLIMMER_FS_TEST_HOOKS
    takeTestSettings();
#endif
    return static_cast<unsigned char>(GlimmerFS::run(argc, argv, stdout, stderr));
}
