/*
 * Reads a metadata document into an element tree and answers questions about its timecode,
 * duration, video format and KLV packets. Parsing also derives a timecode calculator with its
 * base, a table of LTC changes and a table of KLV packets, and stores them together with the tree
 * only when all of them could be made. Some getters read the tree afresh, others the derived
 * state, which does not follow later changes to the tree: the generate and setup methods derive it
 * again, the LTC table before the calculator that takes its drop-frame flag. The checks here throw
 * SDKException, with one code for bad content, one for missing elements or state and one for what
 * is not implemented.
 */
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaParser.h"

#include "KLV/Assertion.h"
#include "Timecode/TimecodeCalculator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ZENTCORE::GDXML {

using namespace NS_NRTMETA;

namespace {

// The code for a document whose content cannot be used: a value missing, out of order or out of
// range. It is the document description's own code, so both report alike.
constexpr std::int32_t ContentCode = NonRealTimeMetaDocument.code;
// For an element or object that has to be there and is not, as opposed to one that is there
// without a usable value.
constexpr std::int32_t InternalCode = -1;
constexpr std::int32_t NotImplementedCode = -9999;

// Callers pass their own __FILE__ and __LINE__, so the exception names the check that failed and
// not this helper. Being noreturn, it lets them use a pointer right after its null check, or end a
// function without a return.
[[noreturn]] void fail(char const* file, unsigned long line, std::int32_t code, std::string const& message)
{
    throw SDKException(file, line, code, message);
}

// The reference borrows from the shared pointer's tree and is good only while something still owns
// that tree.
NonRealTimeMetaElement const& rootOf(std::shared_ptr<NonRealTimeMetaElement> const& root)
{
    if (!root)
        fail(__FILE__, __LINE__, InternalCode, "no root element");
    return *root;
}

// A missing element and an element without a value fail with different codes, so a caller can tell
// the two apart.
unsigned int durationOf(NonRealTimeMetaElement const& root)
{
    auto const duration = root.getDuration();
    if (!duration)
        fail(__FILE__, __LINE__, InternalCode, "no Duration element");
    if (duration->isValueEmpty())
        fail(__FILE__, __LINE__, ContentCode, "no value in Duration");
    return duration->getValueValue();
}

std::shared_ptr<LtcChangeTableElement> ltcChangeTableOf(NonRealTimeMetaElement const& root)
{
    auto table = root.getLtcChangeTable();
    if (!table)
        fail(__FILE__, __LINE__, InternalCode, "no LtcChangeTable element");
    return table;
}

// A missing rate reads as 0, which timecodeBaseFor refuses; getTcFps can therefore answer 0, but
// parse does not accept such a document.
unsigned int tcFpsOf(NonRealTimeMetaElement const& root)
{
    auto const table = ltcChangeTableOf(root);
    return table->isTcFpsEmpty() ? 0 : table->getTcFpsValue();
}

// A missing attribute counts as no half step; only a missing table is a failure.
bool halfStepOf(NonRealTimeMetaElement const& root)
{
    auto const table = ltcChangeTableOf(root);
    return !table->isHalfStepEmpty() && table->getHalfStepValue();
}

// Entries and packets come in frame order, within the clip: a frame before
// the previous one, or past the duration, would make ranges of some 4·10^9
// frames in unsigned arithmetic.
void checkFrameOrder(unsigned int frame, unsigned int previous, unsigned int duration)
{
    // Both bounds are allowed. With a previous frame of 50 and a duration of 100, frames 50 to 100
    // pass, while 49 and 101 throw; an entry on the previous frame or on the duration merely leads
    // to a length of 0.
    if (frame < previous || frame > duration)
        fail(__FILE__, __LINE__, ContentCode, "frameCount = " + std::to_string(frame));
}

// A calculator with its base, made before anything changes.
struct TimecodeBase {
    std::unique_ptr<TimecodeCalculator> calculator;
    // Frames per second as numerator and denominator; a denominator of 1001 is also what marks
    // drop frame later on.
    std::pair<int, int> base;
};

// Makes the calculator and the matching fraction without touching the manager, so a refused
// combination leaves the caller's state as it was. Any failure of the library's factory comes out
// as one content error that names all three arguments.
TimecodeBase timecodeBaseFor(unsigned int rate, bool dropFrame, bool halfStep)
{
    auto const refuse = [&] {
        fail(__FILE__, __LINE__, ContentCode,
             "rounded frame rate = " + std::to_string(rate) + ", drop frame = " + (dropFrame ? "true" : "false") +
                 ", half step = " + (halfStep ? "true" : "false"));
    };
    // The calculator counts in eight bits: 286 would count at 30.
    if (rate == 0 || rate > 255)
        refuse();
    TimecodeBase made;
    try {
        made.calculator = createTimecodeCalculator(static_cast<unsigned char>(rate), dropFrame, halfStep);
    } catch (...) {
        refuse();
    }
    int const numerator = static_cast<int>(rate);
    // A rate of 30 with drop frame becomes 30000/1001, about 29.97; 25 without it becomes 25/1.
    // getRoundedTimecodeBase undoes this step and knows only these two denominators.
    made.base = dropFrame ? std::pair{numerator * 1000, 1001} : std::pair{numerator, 1};
    return made;
}

// The count must not exceed the vector's size, as nothing here checks it; countOf asks for 4 only
// after its own size check.
std::string hexDigits(std::vector<unsigned char> const& bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// The count of the timecode in an LTC value's first four bytes: frames,
// seconds, minutes and hours, each two BCD digits under its flag bits.
unsigned int countOf(TimecodeCalculator const* calculator, std::vector<unsigned char> value)
{
    if (value.size() < 4)
        fail(__FILE__, __LINE__, ContentCode, "ltcValue size = " + std::to_string(value.size()));
    // The masks stand in byte order, frames first. The frames mask leaves out bit 0x40, which
    // parse reads as the drop-frame flag: a first byte of 0x69 is masked to 0x29 and counts as
    // frame 29.
    unsigned char const masks[4] = {0x3F, 0x7F, 0x7F, 0x3F};
    unsigned char digits[4];
    for (int i = 0; i < 4; ++i) {
        unsigned char const masked = value[i] & masks[i];
        // A nibble above 9 is no digit: read as 10 to 15 it would count
        // another timecode.
        if ((masked & 0x0F) > 9 || (masked >> 4) > 9)
            fail(__FILE__, __LINE__, ContentCode, "ltcValue = " + hexDigits(value, 4));
        digits[i] = static_cast<unsigned char>((masked >> 4) * 10 + (masked & 0x0F));
    }
    // Checked after the bytes, so a malformed value is reported as bad content even while there is
    // no calculator.
    if (calculator == nullptr)
        fail(__FILE__, __LINE__, InternalCode, "timecode calculator is not initialized");
    try {
        // The bytes run from frames to hours, the arguments from hours to frames: 12 34 56 01 in
        // hexadecimal is the timecode 01:56:34:12.
        return calculator->absoluteTicksFrom(digits[3], digits[2], digits[1], digits[0], 0);
    } catch (util::assertion_failure const&) {
        // Hours above 23, minutes or seconds above 59, frames not below the
        // rate: callers expect the library's exception.
        fail(__FILE__, __LINE__, ContentCode, "valid timecode");
    }
}

// Builds one entry for each LtcChange, in document order. An entry's length is known only from the
// start of the next one, and the last runs to the duration: starts 0 and 40 with a duration of 100
// give lengths 40 and 60. Any missing part throws, so no partial table gets out.
std::vector<ltcElement> ltcTableOf(NonRealTimeMetaElement const& root)
{
    auto const table = ltcChangeTableOf(root);
    unsigned int const count = table->getNumberOfLtcChange();
    std::vector<ltcElement> entries;
    // Without changes the duration is not asked for, so a document may lack it here; klvTableOf is
    // stricter about an empty table.
    if (count == 0)
        return entries;
    unsigned int const duration = durationOf(root);
    entries.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        auto const change = table->getLtcChange(i);
        if (!change)
            fail(__FILE__, __LINE__, InternalCode, "no LtcChange element");
        if (change->isFrameCountEmpty())
            fail(__FILE__, __LINE__, ContentCode, "no frameCount in LtcChange");
        unsigned int const frame = change->getFrameCountValue();
        // The first entry is held against 0, so it may start later than frame 0.
        checkFrameOrder(frame, entries.empty() ? 0 : entries.back().start, duration);
        if (change->isValueEmpty())
            fail(__FILE__, __LINE__, ContentCode, "no value in LtcChange");
        std::vector<unsigned char> const value = change->getValueAsVector();
        if (change->isStatusEmpty())
            fail(__FILE__, __LINE__, ContentCode, "no status in LtcChange");
        if (!entries.empty())
            entries.back().length = frame - entries.back().start;
        ltcElement entry{};
        entry.start = frame;
        // The entry was zeroed above, so a value of fewer than four bytes leaves zeros behind it,
        // and bytes past the fourth are ignored. The size is not judged here but in countOf.
        std::copy_n(value.begin(), std::min<std::size_t>(value.size(), 4), entry.value);
        entry.status = change->getStatusValue();
        entries.push_back(entry);
    }
    // There is an entry to close: a count of 0 returned early, and each pass of the loop either
    // added one or threw.
    entries.back().length = duration - entries.back().start;
    return entries;
}

// Joins key and length value into the one byte string that getKlvPacket hands out. A length of 0
// marks the packet as open, for closeOpenPacket to complete; the order of the starts is up to the
// caller.
void addPacket(std::vector<KlvTableEntry>& table, unsigned int start, unsigned int length,
               std::vector<unsigned char> const& key, std::vector<unsigned char> const& lengthValue)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(key.size() + lengthValue.size());
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), lengthValue.begin(), lengthValue.end());
    table.emplace_back(ZentExtent::Extent<unsigned int>{start, length}, std::move(bytes));
}

// An open packet (length 0) ends at `frame`. One that ends where it began
// holds no frame and goes: kept, its length 0 would read as still open, and
// its end would break the order the lookup searches.
void closeOpenPacket(std::vector<KlvTableEntry>& table, unsigned int frame)
{
    // Only the last entry can be open, because klvTableOf closes it before adding another.
    if (table.empty() || table.back().first.size != 0)
        return;
    unsigned int const start = table.back().first.start;
    // klvTableOf has ruled this out through checkFrameOrder, but setKlvMetadataPreviousSize passes
    // on whatever frame it is given.
    if (frame < start)
        fail(__FILE__, __LINE__, ContentCode, "frameCount = " + std::to_string(frame));
    // A packet opened at frame 10 and closed at 25 gets size 15; closed at 10, it is removed.
    if (frame == start)
        table.pop_back();
    else
        table.back().first.size = frame - start;
}

// Turns the packet elements into ranges of frames. A start at 10 and an over at 25 give the range
// from 10 with size 15; a start at 40 that nothing follows runs to the duration, so size 60 if
// that is 100.
std::vector<KlvTableEntry> klvTableOf(NonRealTimeMetaElement const& root)
{
    std::vector<KlvTableEntry> table;
    if (!root.hasKlvPacketTable())
        return table;
    auto const packets = root.getKlvPacketTable();
    // Read also for an empty table, which a document may still not have
    // without a duration.
    unsigned int const duration = durationOf(root);
    unsigned int previous = 0;
    for (unsigned int i = 0; i < packets->getNumberOfKlvPacket(); ++i) {
        auto const packet = packets->getKlvPacket(i);
        if (!packet)
            fail(__FILE__, __LINE__, InternalCode, "no KlvPacket element");
        if (packet->isStatusEmpty())
            fail(__FILE__, __LINE__, ContentCode, "no status in KlvPacket");
        auto const status = packet->getStatusValue();
        if (packet->isFrameCountEmpty())
            fail(__FILE__, __LINE__, ContentCode, "no frameCount in KlvPacket");
        unsigned int const frame = packet->getFrameCountValue();
        // Compared with the previous element and not with the last table entry, since elements of
        // status none or over, and packets that were removed, leave no entry to compare with.
        checkFrameOrder(frame, previous, duration);
        previous = frame;
        // Every element ends the open packet, whatever its own status. This has to come before the
        // switch: once another entry is added, the open one is no longer last and could not be
        // closed.
        closeOpenPacket(table, frame);
        switch (status) {
        case NS_KLVPACKET::KLVPACKET_NONE:
            break;
        case NS_KLVPACKET::KLVPACKET_START:
            if (packet->isKeyEmpty())
                fail(__FILE__, __LINE__, ContentCode, "no key in KlvPacket (start)");
            // The length 0 leaves the packet open until the next element or the end of the clip.
            addPacket(table, frame, 0, packet->getKeyAsVector(), packet->getLengthValueValue());
            break;
        case NS_KLVPACKET::KLVPACKET_SPOT:
            if (packet->isKeyEmpty())
                fail(__FILE__, __LINE__, ContentCode, "no key in KlvPacket (spot)");
            // A spot covers one frame, and its length of 1 keeps it from being taken for open.
            addPacket(table, frame, 1, packet->getKeyAsVector(), packet->getLengthValueValue());
            break;
        // The packet was already ended above. The key must be present, but it is not compared with
        // the key of the packet that ends.
        case NS_KLVPACKET::KLVPACKET_OVER:
            if (packet->isKeyEmpty())
                fail(__FILE__, __LINE__, ContentCode, "no key in KlvPacket (over)");
            break;
        default:
            fail(__FILE__, __LINE__, ContentCode, "status = " + std::to_string(status));
        }
    }
    // A packet still open lasts to the end of the clip; one that starts exactly at the duration
    // holds no frame and is removed.
    closeOpenPacket(table, duration);
    return table;
}

// The video parts; the root named as these getters always named it.
std::shared_ptr<VideoFormatElement> videoFormatOf(std::shared_ptr<NonRealTimeMetaElement> const& root)
{
    if (!root)
        fail(__FILE__, __LINE__, InternalCode, "no root_ element");
    return root->getVideoFormat();
}

// A missing format is passed on as a null layout, which videoValue turns into the absent answer;
// only a missing root throws.
std::shared_ptr<VideoLayoutElement> videoLayoutOf(std::shared_ptr<NonRealTimeMetaElement> const& root)
{
    auto const format = videoFormatOf(root);
    return format ? format->getVideoLayout() : nullptr;
}

std::shared_ptr<VideoFrameElement> videoFrameOf(std::shared_ptr<NonRealTimeMetaElement> const& root)
{
    auto const format = videoFormatOf(root);
    return format ? format->getVideoFrame() : nullptr;
}

// What `read` answers of a video part, or `absent` without the part.
template <class Part, class Result, class Read>
Result videoValue(std::shared_ptr<Part> const& part, Result absent, Read read)
{
    // Result is deduced from `absent` alone, and what `read` gives is converted to it. That is why
    // the numeric getters cast their 0 to unsigned short: a plain 0 would make it int.
    return managerCall([&]() -> Result { return part ? read(*part) : absent; });
}

// The TargetMaterial, which must give a UMID.
std::shared_ptr<TargetMaterialElement> targetMaterialOf(NonRealTimeMetaElement const& root)
{
    auto target = root.getTargetMaterial();
    if (!target)
        fail(__FILE__, __LINE__, InternalCode, "no TargetMaterial element");
    if (target->isUmidRefEmpty())
        fail(__FILE__, __LINE__, ContentCode, "no umid in TargetMaterial");
    return target;
}

} // namespace

NonRealTimeMetaManager::NonRealTimeMetaManager() = default;

NonRealTimeMetaManager::~NonRealTimeMetaManager() = default;

// Derives everything into locals first, so a document refused at any step leaves the previous
// tree, calculator and tables in place.
void NonRealTimeMetaManager::parse(std::istream& in)
{
    managerCall([&] {
        std::shared_ptr<NonRealTimeMetaElement> const root = NonRealTimeMetaParser::exec(in);
        unsigned int const rate = tcFpsOf(*root);
        bool const halfStep = halfStepOf(*root);
        // A provisional base, from the rate alone: only its failure counts.
        timecodeBaseFor(rate, rate % 30 == 0, halfStep);
        std::vector<ltcElement> ltcTable = ltcTableOf(*root);
        // The flag sits in the frames byte of the first change, which is why the LTC table has to
        // exist before the final base. It counts only for multiples of 30: with the flag set, a
        // rate of 30 gives 30000/1001, but 25 stays 25/1.
        bool const dropFlag = !ltcTable.empty() && (ltcTable.front().value[0] & 0x40) != 0;
        TimecodeBase base = timecodeBaseFor(rate, rate % 30 == 0 && dropFlag, halfStep);
        std::vector<KlvTableEntry> klvTable = klvTableOf(*root);

        // The one step here that might still throw comes first; the moves and the assignment after
        // it cannot, so tree and derived state change together.
        setRoot(root);
        calculator_ = std::move(base.calculator);
        timecodeBase_ = base.base;
        ltcTable_ = std::move(ltcTable);
        klvTable_ = std::move(klvTable);
    });
}

// Only the element tree is handed to the writer, so packets added with addKlvMetadata do not get
// into the document.
void NonRealTimeMetaManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    writeDocument(out, getRoot().get(), prefix, NonRealTimeMetaDocument);
}

std::wstring const& NonRealTimeMetaManager::getXmlns() const
{
    return rootOf(getRoot()).getXmlns();
}

std::wstring const& NonRealTimeMetaManager::getXmlnsVorn() const
{
    return rootOf(getRoot()).getXmlnsVorn();
}

std::wstring const& NonRealTimeMetaManager::getXmlnsLib() const
{
    return rootOf(getRoot()).getXmlnsLib();
}

_ZENT_TIMESTAMP NonRealTimeMetaManager::getMetadataLastUpdate() const
{
    return managerCall([&] { return rootOf(getRoot()).getLastUpdateAttributeValue(); });
}

UMID NonRealTimeMetaManager::getUmidRef() const
{
    return managerCall([&] { return targetMaterialOf(rootOf(getRoot()))->getUmidRefValue(); });
}

std::wstring NonRealTimeMetaManager::getUmidRefAsString() const
{
    return managerCall([&] { return targetMaterialOf(rootOf(getRoot()))->getUmidRefAsString(); });
}

unsigned int NonRealTimeMetaManager::getDuration() const
{
    return managerCall([&] { return durationOf(rootOf(getRoot())); });
}

// Changes an existing Duration element and does not create one. The lengths in the LTC and KLV
// tables stay as they were until generateLtcTable and generateKlvMetadataTable derive them again.
void NonRealTimeMetaManager::setDuration(unsigned int duration)
{
    managerCall([&] {
        auto const element = rootOf(getRoot()).getDuration();
        if (!element)
            fail(__FILE__, __LINE__, InternalCode, "no Duration element");
        element->setValue(duration);
    });
}

unsigned int NonRealTimeMetaManager::getTcFps() const
{
    return managerCall([&] { return tcFpsOf(rootOf(getRoot())); });
}

bool NonRealTimeMetaManager::getHalfStep() const
{
    return managerCall([&] { return halfStepOf(rootOf(getRoot())); });
}

unsigned int NonRealTimeMetaManager::getStartTimecode() const
{
    return getTimecode(0);
}

// Only frame 0 is supported. Its timecode is counted from the first LtcChange in the tree, not
// from ltcTable_, but with the stored calculator, so parse or setTimecodeBase must have succeeded
// before.
unsigned int NonRealTimeMetaManager::getTimecode(unsigned int frame) const
{
    return managerCall([&] {
        if (frame != 0)
            fail(__FILE__, __LINE__, NotImplementedCode, "timecode calculation");
        if (!calculator_)
            fail(__FILE__, __LINE__, InternalCode, "timecode calculator is not initialized");
        auto const table = ltcChangeTableOf(rootOf(getRoot()));
        if (table->getNumberOfLtcChange() == 0)
            fail(__FILE__, __LINE__, ContentCode, "no ltcChange in LtcChangeTable");
        auto const first = table->getLtcChange(0);
        if (!first)
            fail(__FILE__, __LINE__, InternalCode, "no LtcChange element");
        return countOf(calculator_.get(), first->getValueAsVector());
    });
}

_ZENT_TIMESTAMP NonRealTimeMetaManager::getCreationDate() const
{
    return managerCall([&] {
        auto const date = rootOf(getRoot()).getCreationDate();
        if (!date)
            fail(__FILE__, __LINE__, InternalCode, "no CreationDate element");
        return date->getValueValue();
    });
}

_ZENT_TIMESTAMP NonRealTimeMetaManager::getEssenceLastUpdate() const
{
    return managerCall([&] {
        auto const date = rootOf(getRoot()).getLastUpdate();
        // This date is optional, unlike the creation date: without the element the answer is a
        // cleared timestamp and not an exception.
        if (!date) {
            _ZENT_TIMESTAMP cleared;
            return NS_TIMESTAMP::clearTimeStamp(cleared);
        }
        return date->getValueValue();
    });
}

NS_VIDEOCODEC::VideoCodecTypeValue NonRealTimeMetaManager::getVideoCodecAsValue() const
{
    return videoValue(videoFrameOf(getRoot()), NS_VIDEOCODEC::VIDEOCODEC_NOT_SET,
                      [](auto& f) { return f.getVideoCodecValue(); });
}

std::wstring NonRealTimeMetaManager::getVideoCodecAsString() const
{
    return videoValue(videoFrameOf(getRoot()), std::wstring(), [](auto& f) { return f.getVideoCodecAsString(); });
}

std::wstring NonRealTimeMetaManager::getCaptureFpsAsString() const
{
    // A missing attribute and a missing frame element both answer with an empty string, so callers
    // cannot tell them apart.
    return videoValue(videoFrameOf(getRoot()), std::wstring(),
                      [](auto& f) { return f.isCaptureFpsEmpty() ? std::wstring() : f.getCaptureFpsAsString(); });
}

std::wstring NonRealTimeMetaManager::getRecFpsAsString() const
{
    return videoValue(videoFrameOf(getRoot()), std::wstring(),
                      [](auto& f) { return f.isRecFpsEmpty() ? std::wstring() : f.getRecFpsAsString(); });
}

std::wstring NonRealTimeMetaManager::getFormatFpsAsString() const
{
    return videoValue(videoFrameOf(getRoot()), std::wstring(), [](auto& f) { return f.getFormatFpsAsString(); });
}

unsigned short NonRealTimeMetaManager::getPixel() const
{
    return videoValue(videoLayoutOf(getRoot()), static_cast<unsigned short>(0),
                      [](auto& l) { return l.getPixelValue(); });
}

std::wstring NonRealTimeMetaManager::getPixelAsString() const
{
    return videoValue(videoLayoutOf(getRoot()), std::wstring(), [](auto& l) { return l.getPixelAsString(); });
}

unsigned short NonRealTimeMetaManager::getNumOfVerticalLine() const
{
    return videoValue(videoLayoutOf(getRoot()), static_cast<unsigned short>(0),
                      [](auto& l) { return l.getNumOfVerticalLineValue(); });
}

std::wstring NonRealTimeMetaManager::getNumOfVerticalLineAsString() const
{
    return videoValue(videoLayoutOf(getRoot()), std::wstring(),
                      [](auto& l) { return l.getNumOfVerticalLineAsString(); });
}

std::wstring NonRealTimeMetaManager::getAspectRatioAsString() const
{
    return videoValue(videoLayoutOf(getRoot()), std::wstring(),
                      [](auto& l) { return l.isAspectRatioEmpty() ? std::wstring() : l.getAspectRatioAsString(); });
}

// A document without a title gives an empty string; without a root this throws.
std::wstring NonRealTimeMetaManager::getTitle() const
{
    return managerCall([&] {
        auto const title = rootOf(getRoot()).getTitle();
        return title ? title->getUsAsciiAsString() : std::wstring();
    });
}

// Frames that no packet covers get the shared empty vector instead of an exception. The reference
// points into the manager, so it must not be kept across a parse or any other change to the packet
// table.
std::vector<unsigned char> const& NonRealTimeMetaManager::getKlvPacket(unsigned int frame) const
{
    // The first packet that ends after the frame; the ends ascend with the
    // frames, which the table's builder sees to. In 64 bits, so that a
    // packet at the last frame a 32-bit count can name still ends after it.
    auto const found = std::ranges::upper_bound(klvTable_, std::uint64_t{frame}, {}, [](KlvTableEntry const& entry) {
        return std::uint64_t{entry.first.start} + entry.first.size;
    });
    // The search looks at ends only, so the start is checked here. With packets on frames 10 to 14
    // and on 20, the ends are 15 and 21: frame 12 finds the first, while frame 17 finds the
    // second, which starts too late, and gets the empty one.
    if (found == klvTable_.end() || frame < found->first.start)
        return emptyKlvPacket_;
    return found->second;
}

// Counts the ranges in the table, not the elements in the document: a start and its over make one
// packet.
unsigned int NonRealTimeMetaManager::getNumberOfKlvPackets() const
{
    return static_cast<unsigned int>(klvTable_.size());
}

void NonRealTimeMetaManager::setTimecodeBase(unsigned int rate, bool dropFrame, bool halfStep)
{
    // Made before either member is assigned, so a refused rate keeps the old calculator and base,
    // which always have to match.
    TimecodeBase made = timecodeBaseFor(rate, dropFrame, halfStep);
    calculator_ = std::move(made.calculator);
    timecodeBase_ = made.base;
}

std::pair<int, int> NonRealTimeMetaManager::getTimecodeBase() const
{
    return timecodeBase_;
}

// Takes back the scaling of timecodeBaseFor: 30000/1001 gives 30 and 25/1 gives 25. A denominator
// of 0 means there is no base and gives 0 instead of failing.
int NonRealTimeMetaManager::getRoundedTimecodeBase() const
{
    auto const [numerator, denominator] = timecodeBase_;
    switch (denominator) {
    case 0:
        return 0;
    case 1:
        return numerator;
    case 1001:
        return numerator / 1000;
    default:
        fail(__FILE__, __LINE__, ContentCode,
             "timecode base = " + std::to_string(numerator) + "/" + std::to_string(denominator));
    }
}

bool NonRealTimeMetaManager::isDropFrame() const
{
    return timecodeBase_.second == 1001;
}

std::shared_ptr<LtcChangeTableElement> NonRealTimeMetaManager::getLtcChangeTable() const
{
    return ltcChangeTableOf(rootOf(getRoot()));
}

// Derives the table again from the current tree, for instance after setDuration. The old table is
// replaced only if that succeeds.
void NonRealTimeMetaManager::generateLtcTable()
{
    managerCall([&] { ltcTable_ = ltcTableOf(rootOf(getRoot())); });
}

// Rate and half step come from the tree, but the drop-frame flag from ltcTable_, so after a change
// to the LTC elements generateLtcTable has to run first. An empty table means no drop frame.
void NonRealTimeMetaManager::setupTCCalcFromLtcTable()
{
    unsigned int const rate = getTcFps();
    bool const dropFlag = !ltcTable_.empty() && (ltcTable_.front().value[0] & 0x40) != 0;
    setTimecodeBase(rate, rate % 30 == 0 && dropFlag, getHalfStep());
}

// Replaces the whole table, including packets that were added through addKlvMetadata.
void NonRealTimeMetaManager::generateKlvMetadataTable()
{
    managerCall([&] { klvTable_ = klvTableOf(rootOf(getRoot())); });
}

void NonRealTimeMetaManager::setKlvMetadataPreviousSize(unsigned int frame)
{
    closeOpenPacket(klvTable_, frame);
}

// Nothing checks the order here: getKlvPacket searches by ascending ends, so packets have to be
// added in frame order. With length 0 the packet covers no frame until setKlvMetadataPreviousSize
// gives it an end, which must happen before the next one is added.
void NonRealTimeMetaManager::addKlvMetadata(unsigned int start, unsigned int length,
                                            std::vector<unsigned char> const& key,
                                            std::vector<unsigned char> const& lengthValue)
{
    addPacket(klvTable_, start, length, key, lengthValue);
}

// Needs at least four bytes in the order of an LtcChange value, and the calculator that parse or
// setTimecodeBase has stored; the tree itself is not used.
unsigned int NonRealTimeMetaManager::CalcTimecode(std::vector<unsigned char> ltcValue) const
{
    return managerCall([&] { return countOf(calculator_.get(), std::move(ltcValue)); });
}

} // namespace ZENTCORE::GDXML
