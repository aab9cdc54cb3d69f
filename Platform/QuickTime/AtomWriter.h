// Writing atom trees. Every atom knows its size before a byte is written, so
// a movie atom of any size goes out in one pass through a small buffer:
// small payloads are held, large tables are streamed by a generator that
// writes exactly the size it announced.
#pragma once

#include "QuickTime/Bytes.h"
#include "QuickTime/Types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace QuickTime::detail {

// Where written bytes go, through a buffer; the first failure is kept and
// later writes are dropped.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    void put(std::uint64_t value, std::size_t width);
    void putBytes(std::span<std::uint8_t const> bytes);
    void flush();
    std::uint64_t written() const { return written_; }
    // 0 while all went well, else the errno of the first failure.
    int failure() const { return failure_; }

protected:
    virtual int deliver(std::span<std::uint8_t const> bytes) = 0;

private:
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    int failure_ = 0;
};

// Writes at increasing offsets of an open file from a start offset.
class FileSink : public ByteSink {
public:
    FileSink(int file, std::uint64_t offset) : file_(file), offset_(offset) {}
    ~FileSink() override { flush(); }

protected:
    int deliver(std::span<std::uint8_t const> bytes) override;

private:
    int file_;
    std::uint64_t offset_;
};

class MemorySink : public ByteSink {
public:
    Bytes bytes;

protected:
    int deliver(std::span<std::uint8_t const> data) override
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return 0;
    }
};

struct Atom {
    OSType type = 0;
    Bytes payload;
    // Bytes the generator writes after the payload.
    std::uint64_t streamedSize = 0;
    std::function<void(ByteSink&)> stream;
    std::vector<Atom> children;

    Atom() = default;
    explicit Atom(OSType atomType, Bytes atomPayload = {}) : type(atomType), payload(std::move(atomPayload)) {}
    Atom(OSType atomType, std::vector<Atom> atomChildren) : type(atomType), children(std::move(atomChildren)) {}

    // With the header: 8 bytes, or 16 when the atom needs a 64-bit size.
    std::uint64_t size() const;
    void write(ByteSink& sink) const;
};

// A payload that begins with a version byte and 24 bits of flags.
Bytes fullPayload(std::uint8_t version, std::uint32_t flags);

} // namespace QuickTime::detail
