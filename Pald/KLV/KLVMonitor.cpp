/*
 * Tracks the position in the encoded output by adding up the octets that each event stands for,
 * while passing the events on. A start event adds the key, tag and length octets. After that,
 * either value() adds the contents as they pass, or, if the handler declined the element, its
 * declared length is held back and added at its end event. The handler reads the result through
 * the locator it receives in start. The teller does the same counting from the read position of an
 * input stream.
 */
#include "KLV/KLVMonitor.h"

#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"

#include <limits>

namespace {

// Forms below 0x80 take one octet; above it the low bits count the octets after the first, so 0x83
// gives 3 + 1 = 4.
std::uint8_t berOctets(unsigned char form)
{
    return form < 0x80 ? 1 : static_cast<std::uint8_t>(form - 0x80 + 1);
}

} // namespace

// --- KLVMonitor ------------------------------------------------------------

void KLVMonitor::MonitoredLocator::advancePosition(std::uint64_t n)
{
    std::streamoff next = 0;
    // The first test keeps the cast to a signed offset from changing the value; the second catches
    // a sum that overflows.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()) ||
        __builtin_add_overflow(static_cast<std::streamoff>(position_), static_cast<std::streamoff>(n), &next))
        util::assertion_fail("position within range");
    position_ = std::streampos(next);
}

KLVMonitor::KLVMonitor(KLVHandler& handler) : handler_(&handler) {}

KLVMonitor::KLVMonitor() = default;

KLVHandler& KLVMonitor::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

void KLVMonitor::reset()
{
    // Assigns into the existing locator, so a reference the handler already holds stays valid and
    // sees the new position. The length sizes are kept.
    locator_ = MonitoredLocator();
    pendingLength_ = 0;
}

// An incoming locator is dropped, because the handler gets the monitor's own one in start.
void KLVMonitor::setLocator(Locator&) {}

void KLVMonitor::start(bool accurateLengths)
{
    // A declined element is counted by its declared length alone, so the position can be right
    // only if those lengths are accurate.
    util::assertion_check(accurateLengths, "accurate monitoring is possible");
    KLVHandler& handler = getKLVHandler();
    handler.setLocator(locator_);
    handler.start(accurateLengths);
    resetPending();
}

void KLVMonitor::end()
{
    // Adds the length of a declined element that had no end event, so the handler's end sees the
    // full position.
    locator_.advancePosition(pendingLength_);
    getKLVHandler().end();
}

void KLVMonitor::lengthForm(unsigned char form)
{
    lengthOctets_ = berOctets(form);
    // Inside a set or pack with BER item lengths, a change of form also changes the size of the
    // items that follow.
    if (itemLengthFollowsForm_)
        itemLengthOctets_ = lengthOctets_;
    getKLVHandler().lengthForm(form);
}

// Keeps contents from being counted twice. For a length of 100, an accepted element leaves 0
// pending since value() will count the octets, while a declined one leaves 100 for endElement().
bool KLVMonitor::counted(bool accepted, unsigned long long length)
{
    pendingLength_ = accepted ? 0 : length;
    return accepted;
}

void KLVMonitor::endElement()
{
    locator_.advancePosition(pendingLength_);
    // Cleared so that the end of the enclosing element does not add the same octets again.
    pendingLength_ = 0;
}

// Fixed sizes ignore later lengthForm events; BER sizes keep following them until the set or pack
// ends.
void KLVMonitor::setItemLength(KLVLengthType lengthType)
{
    switch (lengthType) {
    case KLVLengthTypeBER:
        itemLengthOctets_ = lengthOctets_;
        itemLengthFollowsForm_ = true;
        return;
    case KLVLengthType1:
        itemLengthOctets_ = 1;
        break;
    case KLVLengthType2:
        itemLengthOctets_ = 2;
        break;
    case KLVLengthType4:
        itemLengthOctets_ = 4;
        break;
    default:
        util::assertion_fail("valid length type");
    }
    itemLengthFollowsForm_ = false;
}

bool KLVMonitor::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // Counted before forwarding, so during its start event the handler already sees the position
    // of the first value octet. With form 0x83 the step is 16 + 4 = 20.
    locator_.advancePosition(16 + lengthOctets_);
    return counted(getKLVHandler().startIndividualItem(key, length), length);
}

void KLVMonitor::endIndividualItem(KLVKey const& key)
{
    endElement();
    getKLVHandler().endIndividualItem(key);
}

bool KLVMonitor::startLabel(KLVKey const& key)
{
    // A label is a bare key without length or value, so nothing is left pending for endLabel.
    locator_.advancePosition(16);
    return getKLVHandler().startLabel(key);
}

void KLVMonitor::endLabel(KLVKey const& key)
{
    getKLVHandler().endLabel(key);
}

bool KLVMonitor::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    locator_.advancePosition(16 + lengthOctets_);
    return counted(getKLVHandler().startUniversalSet(key, length), length);
}

void KLVMonitor::endUniversalSet(KLVKey const& key)
{
    endElement();
    getKLVHandler().endUniversalSet(key);
}

bool KLVMonitor::startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                               KLVLengthType lengthType)
{
    // The set's own length is sized by the current BER form; lengthType governs only the items
    // inside.
    locator_.advancePosition(16 + lengthOctets_);
    tagOctets_ = static_cast<std::uint8_t>(tagOctetCount(tagType));
    setItemLength(lengthType);
    return counted(getKLVHandler().startLocalSet(key, length, tagType, lengthType), length);
}

void KLVMonitor::endLocalSet(KLVKey const& key)
{
    // From here on a new length form must no longer alter the item size.
    itemLengthFollowsForm_ = false;
    endElement();
    getKLVHandler().endLocalSet(key);
}

bool KLVMonitor::startLocalItem(unsigned int tag, unsigned long long length)
{
    // A 2-octet tag with a 2-octet length moves the position by 4 before the value.
    locator_.advancePosition(tagOctets_ + itemLengthOctets_);
    return counted(getKLVHandler().startLocalItem(tag, length), length);
}

void KLVMonitor::endLocalItem(unsigned int tag)
{
    endElement();
    getKLVHandler().endLocalItem(tag);
}

bool KLVMonitor::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    locator_.advancePosition(16 + lengthOctets_);
    return counted(getKLVHandler().startFixedLengthPack(key, length), length);
}

void KLVMonitor::endFixedLengthPack(KLVKey const& key)
{
    endElement();
    getKLVHandler().endFixedLengthPack(key);
}

bool KLVMonitor::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                         KLVLengthType lengthType)
{
    locator_.advancePosition(16 + lengthOctets_);
    setItemLength(lengthType);
    return counted(getKLVHandler().startVariableLengthPack(key, length, lengthType), length);
}

void KLVMonitor::endVariableLengthPack(KLVKey const& key)
{
    itemLengthFollowsForm_ = false;
    endElement();
    getKLVHandler().endVariableLengthPack(key);
}

bool KLVMonitor::startVariableLengthItem(unsigned long long length)
{
    // Items of a pack carry no tag, only a length.
    locator_.advancePosition(itemLengthOctets_);
    return counted(getKLVHandler().startVariableLengthItem(length), length);
}

void KLVMonitor::endVariableLengthItem()
{
    endElement();
    getKLVHandler().endVariableLengthItem();
}

bool KLVMonitor::startWrapper(KLVKey const& key, unsigned long long length, bool simple)
{
    // For an accepted wrapper only this header is added here; the elements inside count themselves
    // through their own events.
    locator_.advancePosition(16 + lengthOctets_);
    return counted(getKLVHandler().startWrapper(key, length, simple), length);
}

void KLVMonitor::endWrapper(KLVKey const& key)
{
    endElement();
    getKLVHandler().endWrapper(key);
}

void KLVMonitor::value(unsigned char const* bytes, unsigned long long count)
{
    // The handler sees the position just after these octets while it handles them.
    locator_.advancePosition(count);
    getKLVHandler().value(bytes, count);
}

// --- KLVTeller -------------------------------------------------------------

KLVTeller::KLVTeller(std::istream& stream, KLVHandler& handler) : KLVMonitor(handler), stream_(stream)
{
    // The position reads -1 until start has asked the stream.
    monitoredLocator().setPosition(-1);
}

// Takes the stream's current read position as the origin instead of counting on from the locator's
// old value. The origin stays -1 if the stream has failed, has no buffer or cannot tell its
// position.
void KLVTeller::start(bool accurateLengths)
{
    KLVHandler& handler = getKLVHandler();
    std::streamoff origin = -1;
    // The stream buffer is asked directly: tellg at end of input would mark
    // the caller's stream failed.
    if (!stream_.fail() && stream_.rdbuf() != nullptr) {
        try {
            // Seeking by 0 from the current place reports the read position without moving it. An
            // exception from the buffer is swallowed, and start goes on with -1.
            origin = stream_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        } catch (...) {
        }
    }
    // Set before the handler gets the locator, so its start already sees the true origin.
    monitoredLocator().setPosition(origin);
    handler.setLocator(getLocator());
    handler.start(accurateLengths);
    resetPending();
}
