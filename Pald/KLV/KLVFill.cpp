#include "KLV/KLVFill.h"

#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVReader.h"

#include <algorithm>

namespace {

// One shared source of zero octets: fill items of any size need no allocation.
constexpr std::size_t ZeroBlockSize = 4096;
constexpr unsigned char ZeroBlock[ZeroBlockSize] = {};

} // namespace

void KLVFiller::end()
{
    locator_ = nullptr;
    getKLVHandler().end();
}

void KLVFiller::lengthForm(unsigned char form)
{
    getKLVHandler().lengthForm(form);
    lengthForm_ = form;
}

Locator& KLVFiller::getLocator()
{
    util::assertion_check(locator_ != nullptr, "locator is present");
    return *locator_;
}

void KLVFiller::setPadding(std::int32_t mode, std::uint64_t alignment, std::uint64_t paddedLength)
{
    if (mode == PadToLength && alignment != 0)
        util::assertion_check(paddedLength % alignment == 0, "padded length is multiple of alignment");
    mode_ = mode;
    alignment_ = alignment;
    paddedLength_ = paddedLength;
}

void KLVFiller::startFill()
{
    util::assertion_check(!inFilledItem_, "not in filled item");
    startPosition_ = getLocator().getPosition();
    inFilledItem_ = true;
}

void KLVFiller::endFill()
{
    util::assertion_check(inFilledItem_, "in filled item");
    std::streamoff const from = startPosition_;
    std::streamoff const to = getLocator().getPosition();
    // A locator that moved back (a monitor reset inside the span) would give a
    // meaningless span; refuse it rather than pad by a wrapped count.
    util::assertion_check(to >= from, "span has not moved back");
    std::uint64_t const span = static_cast<std::uint64_t>(to - from);

    if (mode_ == PadToLength) {
        if (span != paddedLength_) {
            std::uint64_t const smallest = span + 16 + berLengthOctetCount(lengthForm_);
            util::assertion_check(smallest <= paddedLength_, "achievable padded length");
            writeFillItem(getKLVHandler(), paddedLength_ - smallest, lengthForm_);
        }
    } else if (alignment_ != 0) {
        std::uint64_t const rest = span % alignment_;
        if (rest != 0) {
            // The item must fit whole: when the gap is smaller than a key and
            // length, pad on to the grid step after.
            std::uint64_t const over = (rest + 16 + berLengthOctetCount(lengthForm_)) % alignment_;
            writeFillItem(getKLVHandler(), over == 0 ? 0 : alignment_ - over, lengthForm_);
        }
    }
    inFilledItem_ = false;
}

void KLVFiller::writeFillItem(KLVHandler& handler, std::uint64_t length, unsigned char form)
{
    handler.lengthForm(form);
    if (handler.startIndividualItem(FillItemKey, length)) {
        while (length != 0) {
            std::uint64_t const chunk = std::min<std::uint64_t>(length, ZeroBlockSize);
            handler.value(ZeroBlock, chunk);
            length -= chunk;
        }
    }
    handler.endIndividualItem(FillItemKey);
}

void KLVStreamPadder::start(bool accurateLengths)
{
    KLVFiller::start(accurateLengths);
    startFill();
}

void KLVStreamPadder::end()
{
    endFill();
    KLVFiller::end();
}
