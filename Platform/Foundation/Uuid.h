// Fresh 16-octet identifiers from the system's generator, behind a replaceable
// source so that written files can be compared byte for byte in tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Foundation {

using UuidBytes = std::array<std::uint8_t, 16>;

class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual UuidBytes next() = 0;
};

// A fresh identifier from the current source (random, version 4, unless replaced).
UuidBytes newUuid();

// Replaces the process-wide source; null restores the system generator.
void setUuidSource(std::shared_ptr<UuidSource> source);

// Deterministic source: 16 octets holding a big-endian counter after a fixed prefix.
class SequentialUuidSource : public UuidSource {
public:
    explicit SequentialUuidSource(std::uint64_t first = 1, std::uint64_t prefix = 0);
    UuidBytes next() override;

private:
    std::uint64_t prefix_;
    std::uint64_t counter_;
};

// Installs a source for the life of the scope, then restores the system generator.
class ScopedUuidSource {
public:
    explicit ScopedUuidSource(std::shared_ptr<UuidSource> source);
    ~ScopedUuidSource();
    ScopedUuidSource(ScopedUuidSource const&) = delete;
    ScopedUuidSource& operator=(ScopedUuidSource const&) = delete;
};

// Lower-case 8-4-4-4-12 text of the octets in stored order.
std::string uuidString(UuidBytes const& bytes);

} // namespace Foundation
