#include "Foundation/Uuid.h"

#include <uuid/uuid.h>

#include <mutex>

namespace Foundation {

namespace {

std::mutex sourceMutex;
std::shared_ptr<UuidSource> currentSource;

UuidBytes systemUuid()
{
    uuid_t raw;
    uuid_generate(raw);
    UuidBytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = raw[i];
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
