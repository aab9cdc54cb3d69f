// Index table segments written by the coder and read back by the parser, the
// properties each writes, and what the parser reports about bad segments.
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFIndexTable.h"
#include "StreamTestSupport.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// Events and segments are kept apart so that a test can check the order of calls and the decoded
// contents separately.
struct SegmentLog : MXFIndexHandler {
    std::vector<std::string> events;
    std::vector<MXFIndexTableSegment> segments;
    void startIndex() override { events.push_back("startIndex"); }
    void endIndex() override { events.push_back("endIndex"); }
    void handle(MXFIndexTableSegment const& segment) override
    {
        events.push_back("handle");
        // Stores a copy, which remains usable after the call and after the parser is gone.
        segments.push_back(segment);
    }
};

// The local items of every set in a KLV stream, in stream order.
class SetItems : public DullKLVHandler {
public:
    std::vector<LocalItems> sets;

    bool startLocalSet(KLVKey const&, unsigned long long, KLVTagType, KLVLengthType) override
    {
        // Starts a new list that the following item and value events fill. Returning true asks for
        // the contents of the set.
        sets.emplace_back();
        return true;
    }
    bool startLocalItem(unsigned int tag, unsigned long long) override
    {
        sets.back().emplace_back(tag, std::vector<unsigned char>());
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        // Appends instead of assigning, because a value may arrive in several pieces. It relies on
        // a set and an item having been opened before, since back() on an empty vector is
        // undefined.
        sets.back().back().second.insert(sets.back().back().second.end(), bytes, bytes + count);
    }
};

std::string code(std::vector<MXFIndexTableSegment> const& segments)
{
    VerifiedKLVWriter out;
    MXFIndexCoder coder(out.monitor);
    // The coder accepts segments only after startIndex; CoderBreaksContractsOutOfOrder checks that
    // handle fails without it.
    coder.startIndex();
    for (MXFIndexTableSegment const& segment : segments)
        coder.handle(segment);
    coder.endIndex();
    return out.output.str();
}

// Takes any KLV handler, so the same bytes can be read once as raw local items by SetItems and
// once as segments by MXFIndexParser.
void parse(std::string const& bytes, KLVHandler& handler)
{
    std::istringstream in(bytes);
    GenericKLVReader reader(handler);
    reader.parse(in);
}

std::vector<unsigned> tags(LocalItems const& items)
{
    std::vector<unsigned> result;
    for (auto const& item : items)
        result.push_back(item.first);
    return result;
}

std::vector<unsigned char> const& item(LocalItems const& items, unsigned tag)
{
    // Static, so that the reference returned for an absent tag stays valid. A missing item
    // therefore looks the same as an empty one, and callers that care must check the size.
    static std::vector<unsigned char> const none;
    for (auto const& [itemTag, value] : items)
        if (itemTag == tag)
            return value;
    return none;
}

MXFIndexEntry entry(std::int8_t temporalOffset, std::uint8_t flags, unsigned long long streamOffset,
                    std::vector<std::uint32_t> slices = {}, std::vector<MXFRational> positions = {})
{
    MXFIndexEntry e;
    e.temporalOffset = temporalOffset;
    // Given the opposite sign so that a coder or parser that mixed up the two offsets would be
    // noticed whenever they are not zero. The callers pass -1 to 1, which is well within the range
    // of the cast.
    e.keyFrameOffset = static_cast<std::int8_t>(-temporalOffset);
    e.flags = flags;
    e.streamOffset = streamOffset;
    e.sliceOffset = std::move(slices);
    e.posTable = std::move(positions);
    return e;
}

MXFIndexTableSegment constantRate()
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexDuration = 25;
    // A byte count with no index entries describes edit units of one fixed size. The last test
    // spells the same number as the octets 0004C600.
    segment.editUnitByteCount = 312832;
    segment.indexSID = 2;
    segment.bodySID = 1;
    return segment;
}

MXFIndexTableSegment variableRate(std::int64_t duration)
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {30000, 1001};
    segment.indexStartPosition = 100;
    segment.indexDuration = duration;
    segment.indexSID = 2;
    segment.bodySID = 1;
    // One slice means that each entry must carry exactly one slice offset, which makes an entry 4
    // octets longer than the basic 11.
    segment.sliceCount = 1;
    segment.deltaEntryArray = {{0, 0, 0}, {-1, 1, 77312}};
    // Writes as many entries as the duration says, which keeps the segment consistent. The
    // temporal offset cycles through -1, 0 and 1, and the stream and slice offsets grow with i, so
    // misplaced entries would not compare equal. Entry 2, for example, has temporal offset 1,
    // stream offset 200000 and slice offset 77314.
    for (std::int64_t i = 0; i < duration; ++i)
        segment.indexEntryArray.push_back(
            entry(static_cast<std::int8_t>(i % 3 - 1), static_cast<std::uint8_t>(i == 0 ? 0xC0 : 0x22),
                  static_cast<unsigned long long>(i) * 100000, {static_cast<std::uint32_t>(77312 + i)}));
    return segment;
}

} // namespace

TEST(MXFIndexTable, SegmentsRoundTripWithTheirProperties)
{
    MXFIndexTableSegment withPositions;
    withPositions.indexEditRate = {24, 1};
    withPositions.indexDuration = 2;
    withPositions.bodySID = 3;
    // One position per entry and no slices, so this segment exercises the position table by
    // itself.
    withPositions.posTableCount = 1;
    withPositions.indexEntryArray = {entry(0, 0x80, 0, {}, {{1, 2}}), entry(0, 0x22, 900, {}, {{-1, 3}})};

    struct Case {
        char const* name;
        MXFIndexTableSegment segment;
        std::vector<unsigned> tags;
        // Count and element size of the index entry array.
        char const* entryBatch;
    };
    // An entry takes 1 + 1 + 1 + 8 = 11 octets for its two offsets, flags and stream offset. A
    // slice offset adds 4, giving 15 or 0x0F, and a position adds 8, giving 19 or 0x13. The tag
    // lists also fix the order of writing, and show 0x3F09 and 0x3F0E only where delta entries or
    // positions exist.
    Case const cases[] = {
        {"constant rate: empty entry array of element size 0", constantRate(),
         {0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F05, 0x3F06, 0x3F07, 0x3F08, 0x3F0A}, "00000000 00000000"},
        {"variable rate with one slice and delta entries: 15 octets an entry", variableRate(25),
         {0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F05, 0x3F06, 0x3F07, 0x3F08, 0x3F09, 0x3F0A}, "00000019 0000000F"},
        {"a position table: 19 octets an entry", withPositions,
         {0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F05, 0x3F06, 0x3F07, 0x3F08, 0x3F0E, 0x3F0A}, "00000002 00000013"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const bytes = code({c.segment});

        SetItems items;
        parse(bytes, items);
        ASSERT_EQ(items.sets.size(), 1u);
        EXPECT_EQ(tags(items.sets[0]), c.tags);
        // Sixteen hex digits are the first eight octets: the count and the element size. Passing
        // the expected text through hexBytes and hexText removes its space.
        EXPECT_EQ(hexText(item(items.sets[0], 0x3F0A)).substr(0, 16), hexText(hexBytes(c.entryBatch)));

        // The second reading goes through the parser and must give back a segment equal to the one
        // written, with no finding.
        SegmentLog log;
        std::vector<std::string> findings;
        FindingLog errors(findings);
        MXFIndexParser parser(log);
        parser.setErrorHandler(errors);
        parse(bytes, parser);
        EXPECT_EQ(log.events, (std::vector<std::string>{"startIndex", "handle", "endIndex"}));
        ASSERT_EQ(log.segments.size(), 1u);
        EXPECT_EQ(log.segments[0], c.segment);
        EXPECT_EQ(findings, std::vector<std::string>{});
    }
}

TEST(MXFIndexTable, EverySegmentWrittenHasAFreshInstanceUID)
{
    SetItems items;
    parse(code({constantRate(), constantRate()}), items);
    ASSERT_EQ(items.sets.size(), 2u);
    // Checking the size first matters, because item returns an empty value for a missing tag and
    // the comparison below should be between real identifiers.
    EXPECT_EQ(item(items.sets[0], 0x3C0A).size(), 16u);
    EXPECT_NE(item(items.sets[0], 0x3C0A), item(items.sets[1], 0x3C0A));
}

TEST(MXFIndexTable, CoderBreaksContractsOutOfOrder)
{
    VerifiedKLVWriter out;
    MXFIndexCoder coder(out.monitor);
    // The failed call must leave the coder as it was, since the startIndex that follows is
    // expected to succeed.
    EXPECT_THROW(coder.handle(constantRate()), util::assertion_failure);
    coder.startIndex();
    EXPECT_THROW(coder.startIndex(), util::assertion_failure);
}

// Reports name the property; the segment is handed on whatever was wrong.
TEST(MXFIndexTable, ParserReportsMissingInvalidAndInconsistentProperties)
{
    // Coding a good segment and reading it back as raw items gives each case a valid base in which
    // a single item can be removed or damaged.
    auto const coded = [](MXFIndexTableSegment const& segment) {
        SetItems items;
        parse(code({segment}), items);
        return items.sets.at(0);
    };
    auto const without = [](LocalItems items, unsigned tag) {
        std::erase_if(items, [tag](auto const& i) { return i.first == tag; });
        return items;
    };
    // Replaces the value of an item that is present; a tag that is absent is not added. The items
    // are taken by value, so the caller's list is unchanged.
    auto const with = [](LocalItems items, unsigned tag, char const* hex) {
        for (auto& [itemTag, value] : items)
            if (itemTag == tag)
                value = hexBytes(hex);
        return items;
    };
    // Two entries against a duration of 3, plus a byte count next to both entries and the start
    // position of 100 from variableRate. Each of the three contradictions has its own warning.
    MXFIndexTableSegment shortOfEntries = variableRate(2);
    shortOfEntries.indexDuration = 3;
    shortOfEntries.editUnitByteCount = 4;

    struct Case {
        char const* name;
        LocalItems items;
        std::vector<std::string> findings;
        // Both base segments use body SID 1, so only the case that removes it expects 0.
        std::uint32_t bodySID = 1;
    };
    // One fault can lead to a second finding. With a slice count of 1 an entry needs 15 octets,
    // but the damaged array declares 0x0B, or 11, so it is rejected; the segment then has neither
    // entries nor a byte count, which brings the warning as well. The overlong count in the
    // constant-rate segment gives no such warning, because its byte count is still there.
    Case const cases[] = {
        {"a consistent variable-rate segment", coded(variableRate(2)), {}},
        {"no body SID",
         without(coded(constantRate()), 0x3F07),
         {"error(957C1456-077A-4326-BABD-89A2C1950961, missing bodySID)"},
         0},
        {"neither instance UID nor edit rate",
         without(without(coded(constantRate()), 0x3C0A), 0x3F0B),
         {"error(957C1456-077A-4326-BABD-89A2C1950961, missing instanceUID)",
          "error(957C1456-077A-4326-BABD-89A2C1950961, missing indexEditRate)"}},
        {"an edit rate of three octets",
         with(coded(constantRate()), 0x3F0B, "000019"),
         {"error(A10CAA5D-7200-4770-96EB-DAA34DE65D03, invalid indexEditRate value - assertion failure: successful "
          "get())"}},
        {"an entry count beyond what the item holds",
         with(coded(constantRate()), 0x3F0A, "FFFFFFFF 0000000B 00 00 80 0000000000000000"),
         {"error(A10CAA5D-7200-4770-96EB-DAA34DE65D03, invalid indexEntryArray value - assertion failure: valid "
          "external length)"}},
        {"entries shorter than the slice count needs",
         with(coded(variableRate(2)), 0x3F0A, "00000002 0000000B 0000C00000000000000000 000022000000000000000A"),
         {"error(A10CAA5D-7200-4770-96EB-DAA34DE65D03, invalid indexEntryArray value - assertion failure: valid "
          "external length)",
          "warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent editUnitByteCount and indexEntryArray)"}},
        {"no duration and no byte count",
         with(with(coded(constantRate()), 0x3F0D, "0000000000000000"), 0x3F05, "00000000"),
         {"warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent indexDuration and editUnitByteCount)",
          "warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent editUnitByteCount and indexEntryArray)"}},
        {"entries short of the duration, with a byte count and a start position",
         coded(shortOfEntries),
         {"warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent indexDuration and indexEntryArray)",
          "warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent editUnitByteCount and indexStartPosition)",
          "warning(E05591BF-9094-43A0-94C0-9FAD33B4B320, inconsistent editUnitByteCount and indexEntryArray)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        VerifiedKLVWriter out;
        out.monitor.start(true);
        // The sets are written directly, since MXFIndexCoder starts from a segment structure and
        // not from damaged items. The start and end calls that frame the stream must therefore be
        // made here.
        writeKLVLocalSet(out.monitor, IndexTableSegmentKey, c.items, 0x83);
        out.monitor.end();

        SegmentLog log;
        std::vector<std::string> findings;
        FindingLog errors(findings);
        MXFIndexParser parser(log);
        parser.setErrorHandler(errors);
        parse(out.output.str(), parser);
        EXPECT_EQ(findings, c.findings);
        // Exactly one segment must arrive in every case, including those with errors.
        ASSERT_EQ(log.segments.size(), 1u);
        EXPECT_EQ(log.segments[0].bodySID, c.bodySID);
    }
}

// Local tags resolve through the segment's fixed tags only, whatever primer
// the file has; other sets in the region are skipped without a report.
TEST(MXFIndexTable, ParserResolvesOnlyTheSegmentTags)
{
    VerifiedKLVWriter out;
    out.monitor.start(true);
    // A set under another key that uses tag 0x3C0A, as the segment does. It must neither count as
    // a segment nor cause a finding.
    writeKLVLocalSet(out.monitor, PrefaceKey, {{0x3C0A, std::vector<unsigned char>(16, 0x11)}}, 0x83);
    // Tag 0x3F0F is the one that the parser cannot resolve. Tags 0x3F06, 0x3F08 and 0x3F0A are
    // left out, and their absence must not be reported, unlike that of 0x3F07 in the test above.
    LocalItems items = {{0x3C0A, std::vector<unsigned char>(16, 0x22)},
                        {0x3F0B, hexBytes("00000019 00000001")},
                        {0x3F0C, hexBytes("0000000000000000")},
                        {0x3F0D, hexBytes("0000000000000019")},
                        {0x3F0F, hexBytes("01")},
                        {0x3F05, hexBytes("0004C600")},
                        {0x3F07, hexBytes("00000001")}};
    writeKLVLocalSet(out.monitor, IndexTableSegmentKey, items, 0x83);
    out.monitor.end();

    SegmentLog log;
    std::vector<std::string> findings;
    FindingLog errors(findings);
    MXFIndexParser parser(log);
    parser.setErrorHandler(errors);
    parse(out.output.str(), parser);
    EXPECT_EQ(findings,
              std::vector<std::string>{"error(EC6C0698-4574-4D81-92CD-BD00A987614B, tag missing in primer - 3F.0F)"});
    ASSERT_EQ(log.segments.size(), 1u);
    // Both values stand on either side of the unresolved tag, 0x3F0D before it and 0x3F05 after
    // it, so they show that parsing went on past it: 0004C600 is 312832 and 0x19 is 25.
    EXPECT_EQ(log.segments[0].editUnitByteCount, 312832u);
    EXPECT_EQ(log.segments[0].indexDuration, 25);
}
