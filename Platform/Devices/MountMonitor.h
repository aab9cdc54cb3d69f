// Volumes that come and go while the program runs. The kernel marks the
// process's mount table whenever a mount appears, goes or changes (the
// priority event of procfs's mountinfo); the monitor re-reads the table then
// and reports what changed. Linux gives no warning before an unmount, so
// "did unmount" is the only leaving event.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Devices {

class MountMonitor {
public:
    struct Observer {
        std::function<void(std::string const& mountPoint)> didMount;
        std::function<void(std::string const& mountPoint)> didUnmount;
    };
    virtual ~MountMonitor() = default;
    // Reports, on the monitor's own thread, the mounts that appear and go
    // after this call (those present now are not reported). A monitor that
    // runs already keeps running with the new observer.
    virtual void start(Observer observer) = 0;
    // No report runs once it returns; start may be called again.
    virtual void stop() = 0;
    // Re-reads the table now: fixture tables change without a kernel event.
    virtual void wake() = 0;
};

// A thread waiting with poll for mountinfo's priority event under the
// procfs root in use (Devices::systemRoots). A fixture table is a plain
// file, which gives no such event: it is re-read on wake alone. A new mount
// at the place of one gone between two readings (another id) reports the
// unmount, then the mount; a remount reports nothing. An unreadable table
// reports nothing, and the next readable one is compared with the last one
// read.
class ProcMountMonitor : public MountMonitor {
public:
    ProcMountMonitor();
    ~ProcMountMonitor() override;
    void start(Observer observer) override;
    void stop() override;
    void wake() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The monitor in use (a ProcMountMonitor unless replaced); null restores it.
std::shared_ptr<MountMonitor> mountMonitor();
void setMountMonitor(std::shared_ptr<MountMonitor> monitor);

} // namespace Devices
