/*
 * Watches the mount table on a thread that sleeps in poll until the kernel marks the table or an
 * eventfd is written. Each waking re-reads the table, compares it with the last reading and calls
 * the observer for the differences. Both stop and wake use the eventfd; a flag under the state's
 * mutex tells the two apart.
 */
#include "Devices/MountMonitor.h"

#include "Devices/KernelFiles.h"
#include "Devices/Volumes.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Devices {

namespace {

// A mount as the monitor tells them apart: by id and place, so that a
// remount (same id) is no change and a new mount at an old place is.
using MountKey = std::pair<unsigned, std::string>;

std::optional<std::vector<MountKey>> readTable()
{
    std::optional<std::string> const text = KernelFiles::read(systemRoots().proc + "/self/mountinfo", 64u << 20);
    if (!text)
        return std::nullopt;
    std::vector<MountKey> keys;
    for (Mount const& mount : parseMountInfo(*text))
        keys.emplace_back(mount.id, mount.mountPoint);
    return keys;
}

std::mutex monitorMutex;
std::shared_ptr<MountMonitor> currentMonitor;

} // namespace

// The mutex guards observer, thread and stopping. The last reading is filled before the thread
// starts and then belongs to report, which uses it without the lock.
struct ProcMountMonitor::State {
    std::mutex mutex;
    Observer observer;
    std::thread thread;
    int wakeFd = -1;
    bool stopping = false;
    std::vector<MountKey> last;

    void run()
    {
        int const table = ::open((systemRoots().proc + "/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
        for (;;) {
            // Without an open table the count passed to poll is 1, so only the eventfd is waited
            // for.
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {table, POLLPRI, 0}};
            int const ready = ::poll(fds, table >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno != EINTR)
                break;
            // Reading resets the eventfd's counter; left unread, it would make each later poll
            // return at once. Several signals before this read merge into one waking.
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] ssize_t const got = ::read(wakeFd, &count, sizeof count);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Checked before report, so the signal sent by stop ends the loop without another
                // reading.
                if (stopping)
                    break;
            }
            report();
        }
        if (table >= 0)
            ::close(table);
    }

    void report()
    {
        std::optional<std::vector<MountKey>> const now = readTable();
        if (!now)
            return;
        std::set<MountKey> const before(last.begin(), last.end()), after(now->begin(), now->end());
        std::vector<std::string> gone, came;
        // Walking the vectors keeps the table's order; the sets serve the lookups. If id 36 at
        // /mnt/a gives way to id 41 there, /mnt/a lands in both lists.
        for (MountKey const& key : last)
            if (!after.count(key))
                gone.push_back(key.second);
        for (MountKey const& key : *now)
            if (!before.count(key))
                came.push_back(key.second);
        last = *now;
        // The callbacks run on a copy, outside the lock, because they may call start or stop,
        // which lock the same mutex.
        Observer current;
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = observer;
        }
        for (std::string const& point : gone)
            if (current.didUnmount)
                current.didUnmount(point);
        for (std::string const& point : came)
            if (current.didMount)
                current.didMount(point);
    }

    void signal() const
    {
        std::uint64_t const one = 1;
        [[maybe_unused]] ssize_t const put = ::write(wakeFd, &one, sizeof one);
    }
};

ProcMountMonitor::ProcMountMonitor() : state_(std::make_unique<State>())
{
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ProcMountMonitor::~ProcMountMonitor()
{
    // This comes before the close because the thread polls and reads the descriptor.
    stop();
    if (state_->wakeFd >= 0)
        ::close(state_->wakeFd);
}

void ProcMountMonitor::start(Observer observer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->observer = std::move(observer);
    if (state_->thread.joinable() || state_->wakeFd < 0)
        return;
    state_->stopping = false;
    state_->last = readTable().value_or(std::vector<MountKey>{});
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

void ProcMountMonitor::stop()
{
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->thread.joinable())
            return;
        state_->stopping = true;
        // Moving the thread out lets the join below happen without the lock, which run needs to
        // see the flag; joining under it would deadlock.
        running = std::move(state_->thread);
    }
    state_->signal();
    // A report may be running on the thread: joining waits for it.
    if (running.get_id() != std::this_thread::get_id())
        running.join();
    else
        running.detach();
}

void ProcMountMonitor::wake()
{
    state_->signal();
}

std::shared_ptr<MountMonitor> mountMonitor()
{
    std::lock_guard<std::mutex> lock(monitorMutex);
    if (!currentMonitor)
        currentMonitor = std::make_shared<ProcMountMonitor>();
    return currentMonitor;
}

void setMountMonitor(std::shared_ptr<MountMonitor> monitor)
{
    std::lock_guard<std::mutex> lock(monitorMutex);
    currentMonitor = std::move(monitor);
}

} // namespace Devices
