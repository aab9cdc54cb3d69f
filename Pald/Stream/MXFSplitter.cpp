/*
 * Runs a state machine over KLV events: a partition pack is buffered and decoded, its partition is
 * opened, and the items after it go to the metadata, index or essence handler until the position
 * reaches the end of each region. A partition is opened late, at the next item, fill or end of
 * stream, because a fill right after the pack still adds to its size. Item starts check the region
 * with the position left by the previous event and only then take a new one, so the order of these
 * calls matters. setLocator must precede start, and end prepares for another run.
 */
#include "Stream/MXFSplitter.h"

#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/ValueCoding.h"
#include "Stream/ErrorReports.h"
#include "Stream/PartitionKeys.h"
#include "Stream/StreamErrorIds.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace {

// A pack buffer starts with room for this much and grows only with the octets
// actually read, so a length field never sizes an allocation by itself.
constexpr unsigned long long PackReservation = 65536;

// Region limits add counts from the file, which may be anything.
unsigned long long saturatingSum(unsigned long long a, unsigned long long b)
{
    // The test subtracts from the maximum, so it cannot overflow itself. With a pack of 512 octets
    // and a count of 2^64-1 the result stays at the maximum, where a plain sum would wrap to 511
    // and put the region's end inside the pack.
    return a > std::numeric_limits<unsigned long long>::max() - b ? std::numeric_limits<unsigned long long>::max()
                                                                   : a + b;
}

std::string unexpected(char const* text, KLVKey const& key)
{
    return std::string(text) + " - " + toString(key);
}

} // namespace

MXFSplitter::MXFSplitter(MXFStructureHandler& structure, KLVHandler& metadata, KLVHandler& index,
                         KLVHandler& essence, bool validate)
    : structure_(structure), metadata_(metadata), index_(index), essence_(essence)
{
    // The validator wraps the same structure handler and forwards to it, so events sent through
    // structure() reach the caller's handler either way.
    if (validate)
        validator_ = std::make_unique<MXFStructureValidator>(structure);
}

MXFSplitter::~MXFSplitter() = default;

void MXFSplitter::setErrorHandler(ErrorHandler& errorHandler)
{
    // Only the address is kept, so the error handler must outlive its use here and in the
    // validator.
    errorHandler_ = &errorHandler;
    if (validator_)
        validator_->setErrorHandler(errorHandler);
}

// --- positions, regions and delegates ----------------------------------------

void MXFSplitter::takePosition()
{
    util::assertion_check(klvLocator_ != nullptr, "has locator");
    // Delegates and the validator read this copy and not the reader's locator, so for them the
    // position moves only where this method is called.
    delegatedLocator_.position_ = klvLocator_->getPosition();
}

unsigned long long MXFSplitter::position() const
{
    return static_cast<unsigned long long>(static_cast<std::streamoff>(delegatedLocator_.position_));
}

MXFStructureHandler& MXFSplitter::structure()
{
    return validator_ ? static_cast<MXFStructureHandler&>(*validator_) : structure_;
}

KLVHandler& MXFSplitter::delegate()
{
    // state_ alone selects the handler. A region's handler must therefore be ended before state_
    // moves on, or the call would reach the next region's handler.
    switch (state_) {
    case InHeaderMetadata:
        return metadata_;
    case InIndex:
        return index_;
    case InBody:
        return essence_;
    default:
        util::assertion_fail("is delegating state");
    }
}

void MXFSplitter::openPartition()
{
    // packSize_ must be final here, with any fill included, and the delegated position must still
    // be the first octet after it: the validator subtracts one from the other to find where the
    // pack began.
    util::assertion_check(!partitionOpen_, "is not in partition");
    partitionOpen_ = true;
    structure().startPartition(partitionKey_, partitionValue_, packSize_);
}

void MXFSplitter::checkRegion()
{
    // Counted from the pack's first octet, so that no sum of file values can wrap.
    unsigned long long const reached = position() - packStart_;
    // Both tests can succeed in one call, so empty regions are passed at once. With packSize_ 512,
    // headerByteCount 1024 and indexByteCount 0, an item that ends 1536 octets after packStart_
    // closes header metadata and index together and leaves InBody. An item that ends beyond 1536
    // is fatal, because a region must end exactly on an item boundary.
    unsigned long long const headerEnd = saturatingSum(packSize_, partitionValue_.headerByteCount);
    if (state_ == InHeaderMetadata) {
        if (reached > headerEnd)
            reportFatalError(errorHandler_, MXFByteCountErrorId, "incorrect headerByteCount");
        if (reached == headerEnd) {
            endDelegate();
            state_ = InIndex;
        }
    }
    if (state_ == InIndex) {
        unsigned long long const indexEnd = saturatingSum(headerEnd, partitionValue_.indexByteCount);
        if (reached > indexEnd)
            reportFatalError(errorHandler_, MXFByteCountErrorId, "incorrect indexByteCount");
        if (reached == indexEnd) {
            endDelegate();
            state_ = InBody;
        }
    }
}

void MXFSplitter::startDelegate()
{
    KLVHandler& handler = delegate();
    // The locator is set first so that the handler can already ask for the position in start. The
    // last length form is passed on as well, since it may have arrived before this handler was
    // started.
    handler.setLocator(delegatedLocator_);
    handler.start(true);
    handler.lengthForm(lengthForm_);
    delegateStarted_ = true;
}

void MXFSplitter::endDelegate()
{
    // A region without items never started its handler, so the handler gets no end either.
    if (!delegateStarted_)
        return;
    // Cleared before the call, so that a handler that throws from end is not ended a second time
    // when the splitter's own end runs.
    delegateStarted_ = false;
    delegate().end();
}

KLVHandler& MXFSplitter::delegateForItem()
{
    if (!delegateStarted_)
        startDelegate();
    takePosition();
    return delegate();
}

void MXFSplitter::checkItemFits(unsigned long long length)
{
    // The position is that of the value here. If header metadata ends at 1536 and a value begins
    // at 1500, a length of 36 just fits and 40 is fatal. The body has no byte count to check
    // against.
    unsigned long long const end = saturatingSum(position() - packStart_, length);
    unsigned long long const headerEnd = saturatingSum(packSize_, partitionValue_.headerByteCount);
    if (state_ == InHeaderMetadata && end > headerEnd)
        reportFatalError(errorHandler_, MXFByteCountErrorId, "incorrect headerByteCount");
    if (state_ == InIndex && end > saturatingSum(headerEnd, partitionValue_.indexByteCount))
        reportFatalError(errorHandler_, MXFByteCountErrorId, "incorrect indexByteCount");
}

KLVHandler& MXFSplitter::itemStarts(KLVKey const& key, char const* unexpectedText, unsigned long long length)
{
    // The position is deliberately not taken yet: it still marks the end of the pack, which
    // openPartition and checkRegion need. The check that follows also moves past regions with a
    // zero byte count, so that the first item reaches the right handler.
    if (state_ == AfterPartitionPack) {
        state_ = InHeaderMetadata;
        openPartition();
    }
    checkRegion();
    if (!inRegion())
        reportFatalError(errorHandler_, MXFUnexpectedItemErrorId, unexpected(unexpectedText, key));
    KLVHandler& handler = delegateForItem();
    checkItemFits(length);
    return handler;
}

KLVHandler& MXFSplitter::regionEvent(char const* expected)
{
    takePosition();
    util::assertion_check(inRegion(), expected);
    return delegate();
}

// --- stream ------------------------------------------------------------------

void MXFSplitter::setLocator(Locator& locator)
{
    klvLocator_ = &locator;
}

void MXFSplitter::start(bool accurateLengths)
{
    util::assertion_check(state_ == BeforeStart, "before start");
    util::assertion_check(accurateLengths, "has accurate lengths");
    util::assertion_check(klvLocator_ != nullptr, "has locator");
    // Taken before startStream, because the validator reads its base position there.
    takePosition();
    // The validator drops its locator at the end of a stream, so it is set again for each run.
    if (validator_)
        validator_->setLocator(delegatedLocator_);
    state_ = NoPartitionYet;
    structure().startStream();
}

void MXFSplitter::end()
{
    // Whatever happens below, the splitter is ready for another run.
    struct Reset {
        MXFSplitter& splitter;
        ~Reset()
        {
            splitter.state_ = BeforeStart;
            splitter.partitionOpen_ = false;
            splitter.delegateStarted_ = false;
            splitter.packDeclined_ = false;
            splitter.packBuffer_.clear();
        }
    } const reset{*this};

    // The final position is taken while the reader's locator is still attached. The pointer is
    // then dropped, so another run needs setLocator first.
    takePosition();
    klvLocator_ = nullptr;
    // A pack that is the last thing in the stream still gets its startPartition, followed below by
    // the matching endPartition.
    if (state_ == AfterPartitionPack) {
        state_ = InHeaderMetadata;
        openPartition();
    }
    // Closing goes from the inside out: region handler, partition, stream.
    endDelegate();
    if (partitionOpen_) {
        partitionOpen_ = false;
        structure().endPartition(partitionKey_);
    }
    if (state_ != BeforeStart)
        structure().endStream();
}

void MXFSplitter::lengthForm(unsigned char form)
{
    // Kept even when it is forwarded, since decoding a random index and starting a later handler
    // both use it.
    lengthForm_ = form;
    if (delegateStarted_)
        regionEvent("is delegating state").lengthForm(form);
}

void MXFSplitter::value(unsigned char const* bytes, unsigned long long count)
{
    if (inRegion()) {
        regionEvent("expected value").value(bytes, count);
        return;
    }
    util::assertion_check(state_ == InPartitionPack || state_ == InRandomIndexPack, "expected value");
    // Appended, because a pack's value may arrive in several pieces; decoding waits for the end of
    // the pack.
    packBuffer_.insert(packBuffer_.end(), bytes, bytes + count);
}

// Values inside a region may be read straight into the delegate's place;
// partition and random index packs stay in the splitter's own buffer.
unsigned char* MXFSplitter::valueDestination(unsigned long long length)
{
    return inRegion() ? delegate().valueDestination(length) : nullptr;
}

// --- packs -------------------------------------------------------------------

bool MXFSplitter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    if (state_ == AfterPartitionPack) {
        state_ = InHeaderMetadata;
        openPartition();
    }
    checkRegion();
    bool const randomIndex = isRandomIndexPackKey(key);
    bool const structural = randomIndex || isPartitionPackKey(key);
    switch (state_) {
    // Until the byte counts are used up, even a partition or random index key is treated as an
    // ordinary pack of the region. Only in the body does such a key end the partition.
    case InHeaderMetadata:
    case InIndex: {
        KLVHandler& handler = delegateForItem();
        checkItemFits(length);
        return handler.startFixedLengthPack(key, length);
    }
    case InBody:
        if (!structural)
            return delegateForItem().startFixedLengthPack(key, length);
        endDelegate();
        if (partitionOpen_) {
            partitionOpen_ = false;
            structure().endPartition(partitionKey_);
        }
        break;
    case NoPartitionYet:
        if (!structural)
            reportFatalError(errorHandler_, MXFUnexpectedItemErrorId, unexpected("unexpected fixed length pack", key));
        break;
    default:
        reportFatalError(errorHandler_, MXFUnexpectedItemErrorId, unexpected("unexpected fixed length pack", key));
    }

    // No new position has been taken since the previous event, so this is the first octet of the
    // pack's key and not of its value. Offsets and region ends are counted from here.
    packStart_ = position();
    state_ = randomIndex ? InRandomIndexPack : InPartitionPack;
    packBuffer_.clear();
    packDeclined_ = length > MaximumPackLength;
    if (packDeclined_) {
        // The failure is built only for its text, so that an overlong pack is reported in the same
        // form as one that fails to decode. A length of exactly MaximumPackLength is still
        // accepted.
        std::string const failure = util::assertion_failure("valid pack length").what();
        if (randomIndex) {
            // The random index is only an aid: its value is skipped and reading goes on.
            reportError(errorHandler_, MXFRandomIndexValueErrorId, "invalid random index value - " + failure);
            return false;
        }
        reportFatalError(errorHandler_, MXFPartitionValueErrorId, "invalid partition value - " + failure);
    }
    packBuffer_.reserve(static_cast<std::size_t>(std::min(length, PackReservation)));
    return true;
}

void MXFSplitter::endFixedLengthPack(KLVKey const& key)
{
    // Must come first: the pack size and the region check below are both computed from this
    // position.
    takePosition();
    switch (state_) {
    case InHeaderMetadata:
    case InIndex:
    case InBody:
        delegate().endFixedLengthPack(key);
        checkRegion();
        return;
    case InPartitionPack:
        endPartitionPack(key);
        return;
    case InRandomIndexPack:
        endRandomIndexPack(key);
        return;
    default:
        util::assertion_fail("expected fixed length pack");
    }
}

void MXFSplitter::endPartitionPack(KLVKey const& key)
{
    util::assertion_check(isPartitionPackKey(key), "expected fixed length pack");
    // Decoded into a local, so that partitionKey_ and partitionValue_ change only after decoding
    // succeeds.
    MXFPartitionValue value;
    try {
        internalize(packBuffer_, value);
    } catch (util::assertion_failure const& failure) {
        reportFatalError(errorHandler_, MXFPartitionValueErrorId,
                         std::string("invalid partition value - ") + failure.what());
    }
    packBuffer_.clear();
    partitionKey_ = key;
    partitionValue_ = std::move(value);
    state_ = AfterPartitionPack;
    // Covers key, length and value. The partition is not opened yet, as a fill may follow and
    // enlarge this size.
    packSize_ = position() - packStart_;
}

void MXFSplitter::endRandomIndexPack(KLVKey const& key)
{
    util::assertion_check(isRandomIndexPackKey(key), "expected fixed length pack");
    // Set before decoding, so that a declined or invalid index still counts as passed. Further
    // top-level items are then fatal.
    state_ = AfterRandomIndexPack;
    if (packDeclined_)
        return;
    MXFRandomIndex index;
    try {
        internalize(packBuffer_, index, lengthForm_);
        // An index that decodes without entries is reported like a malformed one and is not handed
        // on.
        util::assertion_check(!index.empty(), "has entries");
    } catch (util::assertion_failure const& failure) {
        reportError(errorHandler_, MXFRandomIndexValueErrorId,
                    std::string("invalid random index value - ") + failure.what());
    }
    packBuffer_.clear();
    // Entries read before a failed overall-length check are still handed on.
    if (!index.empty())
        structure().randomIndex(index);
}

// --- items -------------------------------------------------------------------

bool MXFSplitter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // A fill item right after the pack belongs to the pack; its value is skipped.
    if (state_ == AfterPartitionPack && key == FillItemKey)
        return false;
    return itemStarts(key, "unexpected individual item", length).startIndividualItem(key, length);
}

void MXFSplitter::endIndividualItem(KLVKey const& key)
{
    takePosition();
    if (state_ == AfterPartitionPack) {
        util::assertion_check(key == FillItemKey, "expected individual item");
        // The fill now counts as part of the pack: if the pack ended at 124 and the fill ends at
        // 512, packSize_ grows from 124 to 512 and header metadata is counted from there. Later
        // fills go to the region's handler like other items.
        packSize_ = position() - packStart_;
        state_ = InHeaderMetadata;
        openPartition();
        return;
    }
    regionEvent("expected individual item").endIndividualItem(key);
    checkRegion();
}

bool MXFSplitter::startLabel(KLVKey const& key)
{
    // A label carries no value, so it is checked with length 0.
    return itemStarts(key, "unexpected label", 0).startLabel(key);
}

void MXFSplitter::endLabel(KLVKey const& key)
{
    regionEvent("expected label").endLabel(key);
    checkRegion();
}

bool MXFSplitter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return itemStarts(key, "unexpected universal set", length).startUniversalSet(key, length);
}

void MXFSplitter::endUniversalSet(KLVKey const& key)
{
    // The handler must see the end of its item before checkRegion, which may end the handler
    // itself when this item completes the region. The other end methods of top-level items keep
    // the same order.
    regionEvent("expected universal set").endUniversalSet(key);
    checkRegion();
}

bool MXFSplitter::startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                                KLVLengthType lengthType)
{
    return itemStarts(key, "unexpected local set", length).startLocalSet(key, length, tagType, lengthType);
}

void MXFSplitter::endLocalSet(KLVKey const& key)
{
    regionEvent("expected local set").endLocalSet(key);
    checkRegion();
}

bool MXFSplitter::startVariableLengthPack(KLVKey const& key, unsigned long long length, KLVLengthType lengthType)
{
    return itemStarts(key, "unexpected variable length pack", length)
        .startVariableLengthPack(key, length, lengthType);
}

void MXFSplitter::endVariableLengthPack(KLVKey const& key)
{
    regionEvent("expected variable length pack").endVariableLengthPack(key);
    checkRegion();
}

bool MXFSplitter::startWrapper(KLVKey const& key, unsigned long long length, bool simple)
{
    return itemStarts(key, "unexpected wrapper", length).startWrapper(key, length, simple);
}

void MXFSplitter::endWrapper(KLVKey const& key)
{
    regionEvent("expected wrapper").endWrapper(key);
    checkRegion();
}

// Items nested in a set or pack never change regions.

bool MXFSplitter::startLocalItem(unsigned int tag, unsigned long long length)
{
    // The length is not checked against the region here; that was done for the enclosing set when
    // it started.
    return regionEvent("expected local item").startLocalItem(tag, length);
}

void MXFSplitter::endLocalItem(unsigned int tag)
{
    regionEvent("expected local item").endLocalItem(tag);
}

bool MXFSplitter::startVariableLengthItem(unsigned long long length)
{
    return regionEvent("expected variable length item").startVariableLengthItem(length);
}

void MXFSplitter::endVariableLengthItem()
{
    regionEvent("expected variable length item").endVariableLengthItem();
}
