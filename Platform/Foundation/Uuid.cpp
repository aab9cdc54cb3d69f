#include "Foundation/Uuid.h"

#include <sys/random.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace Foundation {

namespace {

std::mutex sourceMutex;
std::shared_ptr<UuidSource> currentSource;

// Random (version 4) identifiers from a per-thread pool of kernel random bytes: one
// getrandom call serves 256 identifiers, where a call per identifier made the
// parsing of large documents, whose elements draw an identifier before the parsed one
// replaces it, spend a fifth of its time in the kernel.
struct RandomPool {
    std::uint8_t bytes[4096];
    std::size_t used = sizeof bytes;
};

thread_local RandomPool pool;

void fill(RandomPool& p)
{
    std::size_t got = 0;
    while (got < sizeof p.bytes) {
        ssize_t const n = getrandom(p.bytes + got, sizeof p.bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "random identifier source");
        }
        got += static_cast<std::size_t>(n);
    }
    p.used = 0;
}

// A child of fork must not hand out the bytes its parent still holds.
void forgetPoolInChild()
{
    pool.used = sizeof pool.bytes;
}

UuidBytes systemUuid()
{
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, forgetPoolInChild); });
    if (pool.used + 16 > sizeof pool.bytes)
        fill(pool);
    UuidBytes bytes;
    std::memcpy(bytes.data(), pool.bytes + pool.used, bytes.size());
    pool.used += bytes.size();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

} // namespace

UuidBytes newUuid()
{
    std::shared_ptr<UuidSource> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = currentSource;
    }
    return source ? source->next() : systemUuid();
}

void setUuidSource(std::shared_ptr<UuidSource> source)
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    currentSource = std::move(source);
}

SequentialUuidSource::SequentialUuidSource(std::uint64_t first, std::uint64_t prefix)
    : prefix_(prefix), counter_(first)
{
}

UuidBytes SequentialUuidSource::next()
{
    UuidBytes bytes{};
    std::uint64_t const value = counter_++;
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(prefix_ >> (56 - 8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
    return bytes;
}

ScopedUuidSource::ScopedUuidSource(std::shared_ptr<UuidSource> source)
{
    setUuidSource(std::move(source));
}

ScopedUuidSource::~ScopedUuidSource()
{
    setUuidSource(nullptr);
}

std::string uuidString(UuidBytes const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace Foundation
