#include "ZentSDK/Reader/RealtimeFileReader/MappedWindows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace ZENTCORE::NS_ClipReader::MappedWindows {

namespace {

// A handle maps one window per separate file (up to ten) and keeps the
// last one it replaced until its next call: a few hundred handles open at
// once fit.
constexpr int Slots = 4096;

struct Slot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};

Slot slots[Slots];
struct sigaction previous {};
std::uintptr_t pageMask = 0;

void onBus(int signal, siginfo_t* info, void* context)
{
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        std::uintptr_t const start = slot.start.load(std::memory_order_acquire);
        if (start == 0 || address < start || address - start >= slot.size.load(std::memory_order_relaxed))
            continue;
        // The page the file lost reads as zeros from now on.
        void* const page = reinterpret_cast<void*>(address & pageMask);
        if (::mmap(page, ~pageMask + 1, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
            break;
        slot.cut.store(true, std::memory_order_release);
        return;
    }
    // Not one of ours: as the process would have without this handler.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action, taken when the fault repeats on return.
    ::signal(SIGBUS, SIG_DFL);
}

bool install()
{
    static bool const installed = [] {
        pageMask = ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction action {};
        action.sa_sigaction = onBus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previous) == 0;
    }();
    return installed;
}

} // namespace

int add(void const* at, std::size_t size)
{
    if (!install())
        return -1;
    for (int i = 0; i < Slots; ++i) {
        bool expected = false;
        if (!slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            continue;
        slots[i].cut.store(false, std::memory_order_relaxed);
        slots[i].size.store(size, std::memory_order_relaxed);
        slots[i].start.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_release);
        return i;
    }
    return -1;
}

void remove(int slot)
{
    if (slot < 0 || slot >= Slots)
        return;
    slots[slot].start.store(0, std::memory_order_release);
    slots[slot].taken.store(false, std::memory_order_release);
}

bool cut(int slot)
{
    return slot >= 0 && slot < Slots && slots[slot].cut.load(std::memory_order_acquire);
}

} // namespace ZENTCORE::NS_ClipReader::MappedWindows
