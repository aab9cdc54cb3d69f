/*
 * Turns the KLV reader's events into content packages with a state machine. An element's start
 * event decides whether a package opens or closes and whether a handler wants the octets, value()
 * collects them, and the end event delivers them and then moves the boundary. Delivery comes first
 * so that a handler asking for the stream offset still gets that of the element's key. Sets, packs
 * and essence elements are accepted only between start() and end(); end() stores the region's
 * length under its body SID, from which that SID's next region counts on.
 */
#include "Stream/MXFGCSplitter.h"

#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVReader.h"
#include "Labels/EssenceLabels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Caps at 65536 octets what a fixed length pack reserves on the word of its length field; a longer
// pack grows as its octets arrive.
constexpr unsigned long long SystemPackReservation = 1ULL << 16;

bool isSystemElement(KLVKey const& key)
{
    return GCSystemItemMask.matches(key) && (key[GCItemTypeOctet] == 0x04 || key[GCItemTypeOctet] == 0x14);
}

} // namespace

std::streampos const& MXFGCSplitter::StreamOffsetLocator::getPosition()
{
    // The interface returns a reference, so the result lives in a member that the next call
    // overwrites; copy it to compare two offsets.
    position_ = std::streampos(static_cast<std::streamoff>(splitter_->streamOffset()));
    return position_;
}

MXFGCSplitter::MXFGCSplitter()
{
    // The locator points back at its splitter. A copied splitter would carry a locator that still
    // reports for the source, so the class must stay non-copyable.
    streamLocator_.splitter_ = this;
}

// --- handlers and reports ------------------------------------------------------

MXFGCStructureHandler& MXFGCSplitter::structureHandler()
{
    // Only this getter insists on a handler; the events test for null and skip the call.
    util::assertion_check(structure_ != nullptr, "structure handler is present");
    return *structure_;
}

MXFGCSystemHandler& MXFGCSplitter::systemHandler()
{
    util::assertion_check(system_ != nullptr, "system handler is present");
    return *system_;
}

MXFGCEssenceHandler& MXFGCSplitter::essenceHandler()
{
    util::assertion_check(essence_ != nullptr, "essence handler is present");
    return *essence_;
}

void MXFGCSplitter::reportError(ErrorId const& id, char const* text, KLVKey const& key)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(id, std::string(text) + " - " + toString(key));
}

// --- stream offsets ------------------------------------------------------------

unsigned long long MXFGCSplitter::callerPosition() const
{
    if (locator_ == nullptr)
        return 0;
    std::streamoff const position = locator_->getPosition();
    // A negative position, such as the -1 of a failed tell, becomes 0 instead of wrapping to a
    // huge unsigned offset.
    return position < 0 ? 0 : static_cast<unsigned long long>(position);
}

unsigned long long MXFGCSplitter::streamOffset() const
{
    // Between regions the answer is for the body SID set for the next region, inside one for the
    // SID it started with.
    if (state_ == BeforeStart) {
        auto const length = streamLengths_.find(bodySID_);
        return length == streamLengths_.end() ? 0 : length->second;
    }
    auto const length = streamLengths_.find(regionSID_);
    unsigned long long const before = length == streamLengths_.end() ? 0 : length->second;
    // With 1000 octets in earlier regions, a region start at 300 and a boundary at 450, the offset
    // is 1150. A caller position that has fallen behind the region start adds 0 rather than
    // wrapping.
    return before + (boundary_ > regionStart_ ? boundary_ - regionStart_ : 0);
}

// --- region --------------------------------------------------------------------

void MXFGCSplitter::start(bool accurateLengths)
{
    util::assertion_check(state_ == BeforeStart, "before start");
    util::assertion_check(accurateLengths, "has accurate lengths");
    // Fixed for the whole region, so a setBodySID() call during it affects only the regions that
    // follow.
    regionSID_ = bodySID_;
    regionStart_ = callerPosition();
    boundary_ = regionStart_;
    packageOpen_ = false;
    state_ = Started;
    if (structure_ != nullptr)
        structure_->start(0);
}

void MXFGCSplitter::end()
{
    // Remembered because state_ is reset before the handlers are called, while the structure
    // handler may hear of an end only if a region was open.
    State const state = state_;
    // The region's octets, up to the end of its last element, count for its
    // body SID whatever happens below.
    if (state != BeforeStart)
        streamLengths_[regionSID_] = streamOffset();
    // Must follow the storing of the length, because streamOffset() works differently in
    // BeforeStart. It precedes the handler calls so that one that throws still leaves the splitter
    // ready for start().
    state_ = BeforeStart;
    systemValue_ = nullptr;
    if (packageOpen_)
        closePackage();
    if (state != BeforeStart && structure_ != nullptr)
        structure_->end();
}

void MXFGCSplitter::lengthForm(unsigned char form)
{
    // A form other than these two, such as 0x84, draws only a warning; the element is processed as
    // usual.
    if (form == 0x83 || form == 0x87 || errorHandler_ == nullptr)
        return;
    errorHandler_->warning(GCLengthFormWarningId, "non-standard BER length form - 0x" + hexOctet(form));
}

void MXFGCSplitter::openPackage()
{
    // Set before the handler is called: if startContentPackage() throws, end() still sends the
    // matching end.
    packageOpen_ = true;
    if (structure_ != nullptr)
        structure_->startContentPackage();
}

// The package counts as closed before the handler hears of it, so a handler
// that throws from its end is not told a second time when the region ends.
void MXFGCSplitter::closePackage()
{
    packageOpen_ = false;
    if (structure_ != nullptr)
        structure_->endContentPackage();
}

// --- essence elements ----------------------------------------------------------

bool MXFGCSplitter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // Fill is let through before the state check and changes neither state nor package. Its end
    // event moves the boundary, which is how it counts in the offsets.
    if (FillItemMask.matches(key))
        return false;
    util::assertion_check(state_ != BeforeStart, "expected individual item");
    wanted_ = false;
    // The set of kinds starts afresh for the first element of a region or after a system item. In
    // InPackageWithoutSystem it builds up across packages, which is how a second kind is noticed.
    if (state_ == Started || state_ == InSystemItem)
        std::fill(std::begin(seen_), std::end(seen_), false);

    GCEssenceKind const kind = gcEssenceKind(key);
    // Rejected before the state moves, so an unknown element opens and closes nothing, and None is
    // never used as an index.
    if (kind == GCEssenceKind::None) {
        reportError(InvalidGCElementErrorId, "invalid GC essence element", key);
        return false;
    }
    seen_[static_cast<std::size_t>(kind)] = true;

    switch (state_) {
    case InSystemItem:
        // The system element has already opened this package.
        state_ = InPackageAfterSystem;
        break;
    case Started:
        state_ = InPackageWithoutSystem;
        openPackage();
        break;
    case InPackageWithoutSystem:
        closePackage();
        // For kinds A, A, B, A, B the packages are A, then A, then B A B. At the first B the count
        // reaches 2 and the state leaves this case, so the error is reported once and later
        // elements join the open package.
        if (std::count(std::begin(seen_), std::end(seen_), true) == 2) {
            state_ = InPackageAfterSystem;
            reportError(UnexpectedGCElementErrorId, "unexpected GC essence element", key);
        }
        openPackage();
        break;
    default:
        break;
    }

    // Asked after the package events, so the handler's answer can depend on the package the
    // element belongs to.
    wanted_ = essence_ != nullptr && essence_->wantsEssence(key, length);
    if (wanted_) {
        // Room for what the file declares, within a bound; a length beyond the
        // end of the file fails in the KLV reader before the octets are missed.
        // The buffer keeps its size from the last element until octets
        // arrive: growing a vector in place clears the new octets first, so an
        // element read in place costs that only where it is the longer one.
        essenceBuffer_ = &essenceBuffers_[static_cast<std::size_t>(kind)];
        essenceBuffer_->reserve(static_cast<std::size_t>(std::min(length, EssenceReservation)));
        essenceLength_ = length;
        essenceFilled_ = 0;
        inPlace_ = false;
    }
    return wanted_;
}

void MXFGCSplitter::endIndividualItem(KLVKey const& key)
{
    if (FillItemMask.matches(key)) {
        passBoundary();
        return;
    }
    util::assertion_check(state_ != BeforeStart, "expected individual item");
    // In the other states the element was rejected at its start and there is nothing to deliver.
    if (state_ == InPackageWithoutSystem || state_ == InPackageAfterSystem)
        deliverEssence(key);
    passBoundary();
}

void MXFGCSplitter::deliverEssence(KLVKey const& key)
{
    if (!wanted_ || essence_ == nullptr)
        return;
    // Cleared before the call, so a handler that throws is not given the same element again.
    wanted_ = false;
    inPlace_ = false;
    // Only the octets that arrived.
    essenceBuffer_->resize(static_cast<std::size_t>(essenceFilled_));
    // The handler may move the buffer's contents out. The next element of this kind reserves anew
    // and sets the size itself, so it relies on nothing left behind.
    essence_->essenceElement(key, *essenceBuffer_);
}

// --- system elements -----------------------------------------------------------

bool MXFGCSplitter::startSystemElement(KLVKey const& key, char const* expected)
{
    util::assertion_check(state_ != BeforeStart, expected);
    // All three collections are emptied whichever kind of element starts, and systemValue_ is
    // reset with them because it may point into one.
    systemItems_.clear();
    systemPack_.clear();
    systemPackItems_.clear();
    systemValue_ = nullptr;
    wanted_ = false;

    if (!isSystemElement(key)) {
        reportError(InvalidGCElementErrorId, "invalid GC system element", key);
        return false;
    }

    switch (state_) {
    case Started:
        state_ = InSystemItem;
        openPackage();
        break;
    case InPackageWithoutSystem:
        // Reported but not dropped: the element goes on to close the current package and open its
        // own.
        reportError(UnexpectedGCElementErrorId, "unexpected GC system element", key);
        [[fallthrough]];
    case InPackageAfterSystem:
        closePackage();
        state_ = InSystemItem;
        openPackage();
        break;
    // A further system element in InSystemItem joins the package that is already open.
    default:
        break;
    }

    wanted_ = system_ != nullptr && system_->wantsSystem(key);
    return wanted_;
}

bool MXFGCSplitter::endSystemElement(char const* expected)
{
    util::assertion_check(state_ != BeforeStart, expected);
    systemValue_ = nullptr;
    // Includes the null test of system_, so the three callers can use the pointer directly.
    bool const deliver = state_ == InSystemItem && wanted_ && system_ != nullptr;
    wanted_ = false;
    return deliver;
}

bool MXFGCSplitter::startLocalSet(KLVKey const& key, unsigned long long, KLVTagType, KLVLengthType)
{
    return startSystemElement(key, "expected local set");
}

void MXFGCSplitter::endLocalSet(KLVKey const& key)
{
    if (endSystemElement("expected local set"))
        system_->systemLocalSet(key, systemItems_);
    passBoundary();
}

bool MXFGCSplitter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    bool const wanted = startSystemElement(key, "expected fixed length pack");
    if (wanted) {
        systemPack_.reserve(static_cast<std::size_t>(std::min(length, SystemPackReservation)));
        // A fixed length pack has no items, so its octets go straight to the pack; sets and
        // variable length packs choose a target for each item instead.
        systemValue_ = &systemPack_;
    }
    return wanted;
}

void MXFGCSplitter::endFixedLengthPack(KLVKey const& key)
{
    if (endSystemElement("expected fixed length pack"))
        system_->systemFixedLengthPack(key, systemPack_);
    passBoundary();
}

bool MXFGCSplitter::startVariableLengthPack(KLVKey const& key, unsigned long long, KLVLengthType)
{
    return startSystemElement(key, "expected variable length pack");
}

void MXFGCSplitter::endVariableLengthPack(KLVKey const& key)
{
    if (endSystemElement("expected variable length pack"))
        system_->systemVariableLengthPack(key, systemPackItems_);
    passBoundary();
}

bool MXFGCSplitter::startLocalItem(unsigned int tag, unsigned long long)
{
    util::assertion_check(state_ == InSystemItem, "expected local item");
    // Repeated tags stay separate entries in stream order. Growing the outer vector can move its
    // entries, so the pointer is taken only after the new one is in place.
    systemItems_.emplace_back(tag, std::vector<unsigned char>());
    systemValue_ = &systemItems_.back().second;
    return true;
}

void MXFGCSplitter::endLocalItem(unsigned int)
{
    util::assertion_check(state_ == InSystemItem, "expected local item");
    systemValue_ = nullptr;
}

bool MXFGCSplitter::startVariableLengthItem(unsigned long long)
{
    util::assertion_check(state_ == InSystemItem, "expected variable length item");
    // An item without octets remains as an empty entry, which keeps the positions of those after
    // it.
    systemPackItems_.emplace_back();
    systemValue_ = &systemPackItems_.back();
    return true;
}

void MXFGCSplitter::endVariableLengthItem()
{
    util::assertion_check(state_ == InSystemItem, "expected variable length item");
    systemValue_ = nullptr;
}

// --- values and other elements -------------------------------------------------

void MXFGCSplitter::value(unsigned char const* bytes, unsigned long long count)
{
    switch (state_) {
    case InSystemItem:
        util::assertion_check(systemValue_ != nullptr, "expected value");
        systemValue_->insert(systemValue_->end(), bytes, bytes + count);
        break;
    case InPackageWithoutSystem:
    case InPackageAfterSystem:
        // The octets collected never exceed the declared length, so the subtraction cannot wrap.
        // With 100 declared and 60 collected, a run of 41 fails.
        util::assertion_check(essenceBuffer_ != nullptr && count <= essenceLength_ - essenceFilled_,
                              "valid essence buffer size");
        if (!inPlace_) {
            // Cuts off what the previous element left: before the first run this empties the
            // buffer, and later it changes nothing.
            essenceBuffer_->resize(static_cast<std::size_t>(essenceFilled_));
            essenceBuffer_->insert(essenceBuffer_->end(), bytes, bytes + count);
        } else if (unsigned char* const to = essenceBuffer_->data() + essenceFilled_; to != bytes && count != 0) {
            // The source may lie inside this same buffer, so the ranges can overlap and memcpy
            // would not do.
            std::memmove(to, bytes, static_cast<std::size_t>(count));
        }
        essenceFilled_ += count;
        break;
    default:
        util::assertion_fail("expected value");
    }
}

unsigned char* MXFGCSplitter::valueDestination(unsigned long long length)
{
    // Only a whole element of the declared length, none of it collected yet:
    // the reader vouches that the input holds it, so its size may be taken
    // from the length field.
    bool const essence = state_ == InPackageWithoutSystem || state_ == InPackageAfterSystem;
    if (!essence || !wanted_ || essenceBuffer_ == nullptr || essenceFilled_ != 0 || length != essenceLength_ ||
        length > essenceBuffer_->max_size())
        return nullptr;
    essenceBuffer_->resize(static_cast<std::size_t>(length));
    // From here until delivery value() must not resize the buffer, since the reader holds a
    // pointer into it. After a null result the octets are appended run by run instead.
    inPlace_ = true;
    return essenceBuffer_->data();
}

// Labels, universal sets and wrappers are reported and refused without touching the state, so an
// open package stays open around them.
bool MXFGCSplitter::startLabel(KLVKey const& key)
{
    reportError(InvalidGCElementErrorId, "invalid GC element", key);
    return false;
}

void MXFGCSplitter::endLabel(KLVKey const&)
{
    // A refused element still takes up room in the stream, so the offset has to move past it.
    passBoundary();
}

bool MXFGCSplitter::startUniversalSet(KLVKey const& key, unsigned long long)
{
    reportError(InvalidGCElementErrorId, "invalid GC element", key);
    return false;
}

void MXFGCSplitter::endUniversalSet(KLVKey const&)
{
    passBoundary();
}

bool MXFGCSplitter::startWrapper(KLVKey const& key, unsigned long long, bool)
{
    reportError(InvalidGCElementErrorId, "invalid GC element", key);
    return false;
}

void MXFGCSplitter::endWrapper(KLVKey const&)
{
    passBoundary();
}
