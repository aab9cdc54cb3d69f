// Fill items that close written spans on an alignment grid or at a fixed
// length. The filler counts nothing itself: it reads positions from the
// locator it is given, normally that of a KLVMonitor between it and the
// writer, so that spans are measured in the octets that reach the writer.
#pragma once

#include "KLV/KLVHandler.h"

#include <cstdint>
#include <ios>

class KLVFiller : public DullKLVFilter {
public:
    // Padding modes: a fixed span length, or (any other value) the grid.
    static constexpr std::int32_t PadToAlignment = 0;
    static constexpr std::int32_t PadToLength = 1;

    explicit KLVFiller(KLVHandler& handler) : DullKLVFilter(handler) {}

    // Kept for the filler's own use; not passed on.
    void setLocator(Locator& locator) override { locator_ = &locator; }
    // Forgets the locator, then passes end on.
    void end() override;
    // Passes the form on and records it once the handler has taken it.
    void lengthForm(unsigned char form) override;

    virtual Locator& getLocator();
    // In PadToLength mode with a non-zero alignment, the padded length must be
    // a multiple of it; otherwise nothing is stored.
    virtual void setPadding(std::int32_t mode, std::uint64_t alignment, std::uint64_t paddedLength);
    virtual std::int32_t getPaddingMode() const { return mode_; }
    virtual std::uint64_t getAlignment() const { return alignment_; }
    virtual std::uint64_t getPaddedLength() const { return paddedLength_; }
    // Opens a span at the locator's current position.
    virtual void startFill();
    // Closes the span with at most one fill item; after a failure the span stays open.
    virtual void endFill();

    // Sends one complete fill item of `length` zero value octets to `handler`,
    // its length coded in `form`.
    static void writeFillItem(KLVHandler& handler, std::uint64_t length, unsigned char form);

private:
    Locator* locator_ = nullptr;
    unsigned char lengthForm_ = KLVNoLengthForm;
    std::int32_t mode_ = PadToAlignment;
    std::uint64_t alignment_ = 0;
    std::uint64_t paddedLength_ = 0;
    std::streampos startPosition_{0};
    bool inFilledItem_ = false;
};

// A filler whose span is the whole output from start to end. Its locator and
// padding rule must be set before start.
class KLVStreamPadder : public KLVFiller {
public:
    explicit KLVStreamPadder(KLVHandler& handler) : KLVFiller(handler) {}

    void start(bool accurateLengths) override;
    void end() override;
};
