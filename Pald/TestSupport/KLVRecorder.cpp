/*
 * Writes each KLV or error event as one line, its name with any arguments in brackets, so that a
 * test can compare whole event sequences as text. KLV events other than setLocator go through
 * record(), which may add the stream position, and start events then answer from the accept
 * settings. The error handler pushes its lines directly and has no positions. Nothing is sent on
 * to another handler.
 */
#include "TestSupport/KLVRecorder.h"

#include "TestSupport/Hex.h"

#include <sstream>

namespace {
std::string key(KLVKey const& k)
{
    return toString(k);
}
std::string form(unsigned char f)
{
    std::ostringstream text;
    // The cast makes the stream print a number instead of a character, and the added zero keeps
    // two digits: 4 gives "0x04" and 0x83 gives "0x83".
    text << "0x" << std::hex << std::uppercase << (f < 0x10 ? "0" : "") << static_cast<unsigned>(f);
    return text.str();
}
} // namespace

void KLVRecorder::record(std::string line)
{
    // An event that comes before setLocator gets no position even when positions are wanted. The
    // casts turn the stream position into a plain integer for to_string.
    if (withPositions && locator != nullptr)
        line += "@" + std::to_string(static_cast<long long>(static_cast<std::streamoff>(locator->getPosition())));
    events.push_back(std::move(line));
}

void KLVRecorder::setLocator(Locator& l)
{
    // Only the address is kept, so the locator must outlive the events recorded with positions.
    locator = &l;
    // Pushed directly, so this line is the same with and without positions.
    events.push_back("setLocator");
}
void KLVRecorder::start(bool accurateLengths)
{
    record(std::string("start(") + (accurateLengths ? "true" : "false") + ")");
}
void KLVRecorder::end() { record("end"); }
void KLVRecorder::lengthForm(unsigned char f) { record("lengthForm(" + form(f) + ")"); }
bool KLVRecorder::startIndividualItem(KLVKey const& k, unsigned long long length)
{
    // Recorded before answering, so declined elements show up too.
    record("startIndividualItem(" + key(k) + ", " + std::to_string(length) + ")");
    return answer(k);
}
void KLVRecorder::endIndividualItem(KLVKey const& k) { record("endIndividualItem(" + key(k) + ")"); }
bool KLVRecorder::startLabel(KLVKey const& k)
{
    record("startLabel(" + key(k) + ")");
    return answer(k);
}
void KLVRecorder::endLabel(KLVKey const& k) { record("endLabel(" + key(k) + ")"); }
bool KLVRecorder::startUniversalSet(KLVKey const& k, unsigned long long length)
{
    record("startUniversalSet(" + key(k) + ", " + std::to_string(length) + ")");
    return answer(k);
}
void KLVRecorder::endUniversalSet(KLVKey const& k) { record("endUniversalSet(" + key(k) + ")"); }
bool KLVRecorder::startLocalSet(KLVKey const& k, unsigned long long length, KLVTagType tagType,
                                KLVLengthType lengthType)
{
    // The two types are written as numbers, not as names.
    record("startLocalSet(" + key(k) + ", " + std::to_string(length) + ", " + std::to_string(tagType) + ", " +
           std::to_string(lengthType) + ")");
    return answer(k);
}
void KLVRecorder::endLocalSet(KLVKey const& k) { record("endLocalSet(" + key(k) + ")"); }
bool KLVRecorder::startLocalItem(unsigned int tag, unsigned long long length)
{
    // The tag is written in decimal: 0x3C0A appears as 15370.
    record("startLocalItem(" + std::to_string(tag) + ", " + std::to_string(length) + ")");
    return accept && declinedTags.count(tag) == 0;
}
void KLVRecorder::endLocalItem(unsigned int tag) { record("endLocalItem(" + std::to_string(tag) + ")"); }
bool KLVRecorder::startFixedLengthPack(KLVKey const& k, unsigned long long length)
{
    record("startFixedLengthPack(" + key(k) + ", " + std::to_string(length) + ")");
    return answer(k);
}
void KLVRecorder::endFixedLengthPack(KLVKey const& k) { record("endFixedLengthPack(" + key(k) + ")"); }
bool KLVRecorder::startVariableLengthPack(KLVKey const& k, unsigned long long length, KLVLengthType lengthType)
{
    record("startVariableLengthPack(" + key(k) + ", " + std::to_string(length) + ", " + std::to_string(lengthType) +
           ")");
    return answer(k);
}
void KLVRecorder::endVariableLengthPack(KLVKey const& k) { record("endVariableLengthPack(" + key(k) + ")"); }
bool KLVRecorder::startVariableLengthItem(unsigned long long length)
{
    record("startVariableLengthItem(" + std::to_string(length) + ")");
    // This item has neither key nor tag, so `accept` alone decides.
    return accept;
}
void KLVRecorder::endVariableLengthItem() { record("endVariableLengthItem"); }
bool KLVRecorder::startWrapper(KLVKey const& k, unsigned long long length, bool simple)
{
    record("startWrapper(" + key(k) + ", " + std::to_string(length) + ", " + (simple ? "true" : "false") + ")");
    return answer(k);
}
void KLVRecorder::endWrapper(KLVKey const& k) { record("endWrapper(" + key(k) + ")"); }
void KLVRecorder::value(unsigned char const* bytes, unsigned long long count)
{
    // The limit itself still gives hexadecimal: by default 64 octets become 128 digits, 65 become
    // "65 octets", and an empty value gives "value()".
    if (count <= valueTextLimit)
        record("value(" + hexText(bytes, static_cast<std::size_t>(count)) + ")");
    else
        record("value(" + std::to_string(count) + " octets)");
}

void RecordingErrorHandler::warning(ErrorId const& id, std::string const& text)
{
    events.push_back("warning(" + toString(id) + ", " + text + ")");
}
void RecordingErrorHandler::error(ErrorId const& id, std::string const& text)
{
    events.push_back("error(" + toString(id) + ", " + text + ")");
}
void RecordingErrorHandler::fatalError(ErrorId const& id, std::string const& text)
{
    // Does not throw, so whether work goes on after a fatal error is up to the caller.
    events.push_back("fatalError(" + toString(id) + ", " + text + ")");
}
