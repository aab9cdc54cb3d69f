// The SDTI-CP and proxy system items: their coded bytes, what the parsers
// report about keys, order, counts and values, and a proxy body written by
// our coders and read back through the whole reading chain.
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "Labels/EssenceLabels.h"
#include "Stream/MXFGCSplitter.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSDTICPSystem.h"
#include "StreamTestSupport.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Builds the key of a metadata set. `version` goes to octet 8, `kind` to octet 15 and `blocks` to
// octet 16, where the parser looks for the number of items. The builder doesn't tie `blocks` to
// the items passed beside the key, so a test can make the two disagree on purpose.
KLVKey metadataSet(unsigned char version, unsigned char kind, unsigned char blocks)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, version, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, kind,
                        blocks);
}

// Octet 6 is 0x63 here and 0x43 in metadataSet: control data has one-octet tags with four-octet
// lengths, metadata sets one-octet tags with two-octet lengths. The last octet stays 0, since this
// key carries no block count.
KLVKey controlSet(unsigned char kind)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x63, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, kind, 0x00);
}

// Gives items with distinct tags and values, so a lost or swapped item shows up in a comparison:
// itemsOf(3) is 81:00, 82:01, 83:02. Tags start at 0x81, so a count above 127 would pass 0xFF and
// no longer fit the one-octet tags of these sets.
MXFSystemLocalItems itemsOf(std::size_t count)
{
    MXFSystemLocalItems items;
    for (std::size_t i = 0; i < count; ++i)
        items.emplace_back(static_cast<unsigned>(0x81 + i), std::vector<unsigned char>{static_cast<unsigned char>(i)});
    return items;
}

// Gives the fields different values, so that two fields exchanged in coding or parsing can't go
// unnoticed. A bitmap of 0x01 announces control data in the system item; the default 0x00
// announces none.
MXFSDTICPSystemMetadata samplePack(std::uint8_t bitmap = 0x00)
{
    MXFSDTICPSystemMetadata pack;
    pack.bitmap = bitmap;
    pack.contentPackageRate = 0x03;
    pack.contentPackageType = 0x04;
    pack.continuityCount = 0x1234;
    pack.channelHandle = 0x5678;
    pack.label = D10Coding625x50I50;
    pack.creationDateTime.fill(0xC1);
    pack.userDateTime.fill(0xD1);
    return pack;
}

// The coded pack value alone, 57 octets without key and length, as the parser receives it. Tests
// shorten or lengthen it by one octet to get an invalid size.
std::vector<unsigned char> packBytes(std::uint8_t bitmap = 0x00)
{
    std::vector<unsigned char> bytes;
    externalize(bytes, samplePack(bitmap));
    return bytes;
}

// Findings written into a log: "error 4DA25ACF: missing SDTI-CP system metadata".
class ShortFindings : public ErrorHandler {
public:
    explicit ShortFindings(std::vector<std::string>& log) : log_(log) {}
    void warning(ErrorId const& id, std::string const& text) override { add("warning", id, text); }
    void error(ErrorId const& id, std::string const& text) override { add("error", id, text); }
    void fatalError(ErrorId const& id, std::string const& text) override { add("fatal", id, text); }

private:
    // Keeps the first eight characters of the identifier, enough to tell the expected findings
    // apart. Tests pass the same list to this class and to the handler log, so a finding's place
    // among the handler calls is checked as well as its text.
    void add(char const* level, ErrorId const& id, std::string const& text)
    {
        log_.push_back(std::string(level) + " " + toString(id).substr(0, 8) + ": " + text);
    }
    std::vector<std::string>& log_;
};

// Logs each call as a short line and keeps copies of packs and metadata sets for comparison by
// value. All four kinds of metadata set share `sets` in the order of the calls, so an index into
// it depends on what was sent before. Control data is in the log only.
class SDTICPLog : public MXFSDTICPSystemHandler {
public:
    explicit SDTICPLog(std::vector<std::string>& log) : log_(log) {}
    std::vector<MXFSDTICPSystemMetadata> packs;
    std::vector<MXFSystemLocalItems> sets;

    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override
    {
        packs.push_back(pack);
        log_.push_back("pack");
    }
    void packageMetadata(MXFSystemLocalItems const& items) override { set("package", items); }
    void pictureMetadata(MXFSystemLocalItems const& items) override { set("picture", items); }
    void soundMetadata(MXFSystemLocalItems const& items) override { set("sound", items); }
    void dataMetadata(MXFSystemLocalItems const& items) override { set("data", items); }
    // The tag is printed in decimal and the value in hex: tag 0x81 with the value 00 becomes
    // "control(129, 00)".
    void controlData(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        log_.push_back("control(" + std::to_string(tag) + ", " + hexText(value) + ")");
    }

private:
    void set(char const* kind, MXFSystemLocalItems const& items)
    {
        sets.push_back(items);
        log_.push_back(std::string(kind) + "(" + std::to_string(items.size()) + ")");
    }
    std::vector<std::string>& log_;
};

// Returns as hex what `write` sends through the generic system item coder into a verified KLV
// writer. The callback puts its own typed coder on top, so a call passes from typed coder to
// generic coder to KLV events. The stream is ended before the octets are fetched.
std::string written(std::function<void(MXFGCSystemHandler&)> const& write)
{
    VerifiedKLVWriter out;
    out.monitor.start(true);
    MXFGCSystemCoder coder(out.monitor);
    write(coder);
    out.monitor.end();
    return hexText(out.bytes());
}

} // namespace

// The expected lengths can be checked by hand. The pack has 3 single octets, 2 for the channel
// handle, 2 for the continuity count, 16 for the label and 17 for each of the two times: 57, or
// 0x39. The control data set has 1 octet of tag, 4 of length and 2 of value: 7.
TEST(MXFSDTICPSystem, CodesTheElementsOfTheSystemItem)
{
    // The pack: key, a four-octet length of 57, then the channel handle
    // before the continuity count.
    EXPECT_EQ(written([](MXFGCSystemHandler& out) { MXFSDTICPSystemCoder(out).systemMetadata(samplePack(0x01)); }),
              std::string("060E2B34020501010D01030104010100" "83000039" "010304" "5678" "1234") +
                  hexText(D10Coding625x50I50.data(), 16) + hexText(std::vector<unsigned char>(17, 0xC1)) +
                  hexText(std::vector<unsigned char>(17, 0xD1)));
    // 300 items: block count 300 modulo 256; one-octet tags, two-octet lengths.
    std::string const set = written([](MXFGCSystemHandler& out) {
        // Empty values make each item exactly 3 octets, a tag and a two-octet length, so 300 items
        // take 900 octets, 0x384. The count exceeds 255 to show how the one octet in the key
        // wraps: 300 - 256 = 44, or 0x2C.
        MXFSDTICPSystemCoder(out).packageMetadata(MXFSystemLocalItems(300, {0x83, {}}));
    });
    // The first 40 hex digits are the 16-octet key and the 4-octet length; the next 6 are the
    // first item, tag 83 with length 0.
    EXPECT_EQ(set.substr(0, 40), "060E2B34024301010D0103010401022C83000384");
    EXPECT_EQ(set.substr(40, 6), "830000");
    // Control data: one-octet tag, four-octet length.
    EXPECT_EQ(written([](MXFGCSystemHandler& out) { MXFSDTICPSystemCoder(out).controlData(0x01, hexBytes("ABCD")); }),
              "060E2B34026301010D01030104010600" "83000007" "01" "00000002" "ABCD");
}

// The coder writes straight into the parser, which takes the same generic system events that the
// coder sends, so no KLV octets are involved. What one does must be undone exactly by the other.
TEST(MXFSDTICPSystem, WhatIsWrittenIsReadBackUnchanged)
{
    std::vector<std::string> log;
    SDTICPLog handler(log);
    ShortFindings findings(log);
    MXFSDTICPSystemParser parser(handler);
    parser.setErrorHandler(findings);
    MXFSDTICPSystemCoder coder(parser);
    // The pack goes first, because the parser reports sets that come without one, and its bitmap
    // 0x01 announces the control data sent last.
    coder.systemMetadata(samplePack(0x01));
    coder.packageMetadata(itemsOf(2));
    coder.pictureMetadata(itemsOf(1));
    coder.soundMetadata(itemsOf(3));
    coder.dataMetadata(itemsOf(1));
    coder.controlData(0x42, hexBytes("0102"));
    // Findings go into this same list, so the comparison also proves that the parser had nothing
    // to report.
    EXPECT_EQ(log, (std::vector<std::string>{"pack", "package(2)", "picture(1)", "sound(3)", "data(1)",
                                             "control(66, 0102)"}));
    ASSERT_EQ(handler.packs.size(), 1u);
    EXPECT_EQ(handler.packs[0], samplePack(0x01));
    // Index 2 is the sound set, after package and picture.
    EXPECT_EQ(handler.sets[2], itemsOf(3));
}

TEST(MXFSDTICPSystem, ParserChecksKeysOrderAndCounts)
{
    // One letter per element: K a pack announcing no control data, k one
    // announcing it, 5 and 8 packs of 56 and 58 octets, p i s d package,
    // picture, sound and data metadata of one item, I picture metadata of
    // three items counted as two, v package metadata of key version 02, c
    // control data, e control data without items, x a metadata set of kind
    // 07, y a control-data key of kind 05.
    auto const run = [](std::string const& elements) {
        // Handler and parser are new for each run, so no case sees the state of another. Within a
        // run the parser stays the same, because repeated sets and missing control data can only
        // be noticed across several elements.
        std::vector<std::string> log;
        SDTICPLog handler(log);
        ShortFindings findings(log);
        MXFSDTICPSystemParser parser(handler);
        parser.setErrorHandler(findings);
        for (char const element : elements) {
            switch (element) {
            case 'K': parser.systemFixedLengthPack(SDTICPSystemMetadataPackKey, packBytes()); break;
            case 'k': parser.systemFixedLengthPack(SDTICPSystemMetadataPackKey, packBytes(0x01)); break;
            case '5': {
                // One octet too few: reading the fields fails, and the pack is reported but not
                // handed to the handler.
                std::vector<unsigned char> bytes = packBytes();
                bytes.pop_back();
                parser.systemFixedLengthPack(SDTICPSystemMetadataPackKey, bytes);
                break;
            }
            case '8': {
                // One octet too many: the fields can be read but the length check fails, so this
                // pack isn't handed on either.
                std::vector<unsigned char> bytes = packBytes();
                bytes.push_back(0);
                parser.systemFixedLengthPack(SDTICPSystemMetadataPackKey, bytes);
                break;
            }
            case 'p': parser.systemLocalSet(metadataSet(0x01, 0x02, 1), itemsOf(1)); break;
            case 'i': parser.systemLocalSet(metadataSet(0x01, 0x03, 1), itemsOf(1)); break;
            // The key announces 2 blocks and 3 items follow. The parser only warns and still hands
            // on all three.
            case 'I': parser.systemLocalSet(metadataSet(0x01, 0x03, 2), itemsOf(3)); break;
            case 's': parser.systemLocalSet(metadataSet(0x01, 0x04, 1), itemsOf(1)); break;
            case 'd': parser.systemLocalSet(metadataSet(0x01, 0x05, 1), itemsOf(1)); break;
            case 'v': parser.systemLocalSet(metadataSet(0x02, 0x02, 1), itemsOf(1)); break;
            case 'c': parser.systemLocalSet(controlSet(0x06), itemsOf(1)); break;
            // An empty control data set gives an error and no controlData call, but it still
            // counts as a set that came: no missing control data is reported for it.
            case 'e': parser.systemLocalSet(controlSet(0x06), {}); break;
            case 'x': parser.systemLocalSet(metadataSet(0x01, 0x07, 1), itemsOf(1)); break;
            case 'y': parser.systemLocalSet(controlSet(0x05), itemsOf(1)); break;
            // Catches a mistyped letter in the table below, which would otherwise silently test
            // less than the case says.
            default: ADD_FAILURE() << "no element " << element;
            }
        }
        return log;
    };
    struct Case {
        char const* name;
        char const* elements;
        std::vector<std::string> expected;
    };
    // Expected lines stand in the order of events. Missing control data is noticed when the next
    // pack arrives, so its error comes before that second "pack". A new pack also starts the
    // bookkeeping afresh: in the first case the same sets come again without an error, while "Kpp"
    // repeats one within a single item. Errors about order or repetition don't hold a set back; it
    // is reported and then delivered. After "p" without a pack, "c" is reported as unexpected
    // control data, not as a second missing pack.
    Case const cases[] = {
        {"a full system item, twice", "kpisdc kpisdc",
         {"pack", "package(1)", "picture(1)", "sound(1)", "data(1)", "control(129, 00)", "pack", "package(1)",
          "picture(1)", "sound(1)", "data(1)", "control(129, 00)"}},
        {"a short pack, then a set without a missing-pack report", "5p",
         {"error 4DA25ACF: invalid SDTI-CP system metadata value - assertion failure: successful read()",
          "package(1)"}},
        {"a long pack", "8", {"error 4DA25ACF: invalid SDTI-CP system metadata value - assertion failure: valid "
                              "external length"}},
        {"announced control data that does not come", "kpKp",
         {"pack", "package(1)", "error 2C6323C8: missing SDTI-CP control data", "pack", "package(1)"}},
        {"a block count that differs from the items", "KI",
         {"pack", "warning F7E604D5: incorrect SDTI-CP picture metadata block count", "picture(3)"}},
        {"the same set twice in one system item", "Kpp",
         {"pack", "package(1)", "error 68E90974: unexpected extra SDTI-CP package metadata", "package(1)"}},
        {"sets before any pack", "pc",
         {"error 4DA25ACF: missing SDTI-CP system metadata", "package(1)",
          "error 2C6323C8: unexpected SDTI-CP control data", "control(129, 00)"}},
        {"control data without items", "ke", {"pack", "error 2C6323C8: incorrect SDTI-CP control data block count"}},
        {"unknown set kinds", "Kxy",
         {"pack",
          "error 56276C93: invalid SDTI-CP system element - 06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.07.01",
          "error 56276C93: invalid SDTI-CP system element - 06.0E.2B.34.02.63.01.01.0D.01.03.01.04.01.05.00"}},
        {"another key version of a set", "Kv", {"pack", "package(1)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string elements = c.elements;
        // Spaces only separate system items for the reader; left in, they would reach the default
        // branch and fail the test.
        std::erase(elements, ' ');
        EXPECT_EQ(run(elements), c.expected);
    }
}

TEST(MXFSDTICPSystem, ParserWantsOnlyItsElements)
{
    struct Case {
        KLVKey key;
        bool wanted;
    };
    KLVKey packVersion2 = SDTICPSystemMetadataPackKey;
    packVersion2[7] = 0x02;
    // The pack must match in its version octet, while metadata sets are accepted in another
    // version. controlSet(0x05) is wanted here although its kind is unknown: the kind is judged
    // only when the set itself arrives, as the letter y shows in the previous test. The last key
    // differs from a metadata set in octet 6, 0x53 instead of 0x43, so its items would be coded
    // with other tag and length sizes.
    Case const cases[] = {
        {SDTICPSystemMetadataPackKey, true},
        {packVersion2, false},
        {metadataSet(0x02, 0x02, 0x01), true},
        {controlSet(0x05), true},
        {createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01),
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(toString(c.key));
        std::vector<std::string> log;
        SDTICPLog handler(log);
        ShortFindings findings(log);
        MXFSDTICPSystemParser parser(handler);
        parser.setErrorHandler(findings);
        EXPECT_EQ(parser.wantsSystem(c.key), c.wanted);
        // Refusing a key also reports it, so wantsSystem is more than a query; accepting one
        // leaves the log empty.
        EXPECT_EQ(log, c.wanted ? std::vector<std::string>{}
                                : std::vector<std::string>{"error 56276C93: invalid SDTI-CP system element - " +
                                                           toString(c.key)});
    }
    std::vector<std::string> log;
    SDTICPLog handler(log);
    MXFSDTICPSystemParser parser(handler);
    // Elements sent through the wrong call are a caller's mistake, not bad stream data, and so
    // throw instead of becoming findings: first a set's key given as a pack, then the pack's key
    // given as a variable-length pack.
    EXPECT_THROW(parser.systemFixedLengthPack(metadataSet(0x01, 0x02, 1), packBytes()), util::assertion_failure);
    EXPECT_THROW(parser.systemVariableLengthPack(SDTICPSystemMetadataPackKey, {}), util::assertion_failure);
}

// --- proxy system item -----------------------------------------------------------

namespace {

// Only the first octet varies, so it identifies a timecode in the log: timecode(0x10) prints as
// 10020301E0E1E2E3.
MXFGDProxyTimecode timecode(unsigned char frame)
{
    return {frame, 0x02, 0x03, 0x01, 0xE0, 0xE1, 0xE2, 0xE3};
}

// Prints the frame count beside the timecodes actually received, so a disagreement stays visible:
// "proxy(5)" is five frames announced and no timecodes.
class ProxyLog : public MXFGDProxySystemHandler {
public:
    explicit ProxyLog(std::vector<std::string>& log) : log_(log) {}
    void proxyMetadata(unsigned int frameCount, std::vector<MXFGDProxyTimecode> const& timecodes) override
    {
        std::string line = "proxy(" + std::to_string(frameCount);
        for (MXFGDProxyTimecode const& t : timecodes)
            line += " " + hexText(t.data(), t.size());
        log_.push_back(line + ")");
    }

private:
    std::vector<std::string>& log_;
};

} // namespace

TEST(MXFGDProxySystem, CodesFrameCountAndTimecodes)
{
    // The set's items have two-octet tags and two-octet lengths. The frame count takes 2 + 2 + 4 =
    // 8 octets. The timecodes take 2 + 2 plus a value of 24 (0x18): entry count, entry size and
    // two entries of 8. Together that makes 36, the 0x24 in the set's length.
    EXPECT_EQ(written([](MXFGCSystemHandler& out) {
                  MXFGDProxySystemCoder(out).proxyMetadata(2, {timecode(0x10), timecode(0x11)});
              }),
              "060E2B34025301010D01030114020100" "83000024" "0101" "0004" "00000002" "0102" "0018" "00000002" "00000008"
              "10020301E0E1E2E3" "11020301E0E1E2E3");
}

TEST(MXFGDProxySystem, ParserReportsItemsAndHandsTheSetOn)
{
    struct Case {
        char const* name;
        MXFSystemLocalItems items;
        std::vector<std::string> expected;
    };
    std::vector<unsigned char> const two = hexBytes("00000002");
    // A batch: four octets of entry count, four of entry size, then the entries.
    std::vector<unsigned char> const timecodes = hexBytes("00000002 00000008 10020301E0E1E2E3 11020301E0E1E2E3");
    // Each case ends in one proxyMetadata call, whatever was reported before. Count and timecodes
    // are compared after all items are read, so their order doesn't matter. An unreadable count
    // becomes 0 and then disagrees with two timecodes; of two counts the first is kept. Absent
    // timecodes are reported as missing, not as inconsistent, while an empty batch with a count of
    // 0 is valid. Entries of ten octets are stepped over by their stated size and cut to the first
    // 8, dropping FFFF; entries of six are too short, which leaves the list empty.
    Case const cases[] = {
        {"timecodes before the frame count", {{0x0102, timecodes}, {0x0101, two}},
         {"proxy(2 10020301E0E1E2E3 11020301E0E1E2E3)"}},
        {"no timecodes", {{0x0101, hexBytes("00000005")}},
         {"error 7A5A35F3: missing timecodes", "proxy(5)"}},
        {"more frames than timecodes", {{0x0101, hexBytes("00000003")}, {0x0102, timecodes}},
         {"warning A73F8285: inconsistent frameCount and timecodes",
          "proxy(3 10020301E0E1E2E3 11020301E0E1E2E3)"}},
        {"a frame count of two octets", {{0x0101, hexBytes("0002")}},
         {"error A73F8285: invalid frameCount value - assertion failure: successful get()",
          "error 7A5A35F3: missing timecodes", "proxy(0)"}},
        {"a frame count of five octets", {{0x0101, hexBytes("0000000200")}, {0x0102, timecodes}},
         {"error A73F8285: invalid frameCount value - assertion failure: valid external length",
          "warning A73F8285: inconsistent frameCount and timecodes",
          "proxy(0 10020301E0E1E2E3 11020301E0E1E2E3)"}},
        {"a second frame count", {{0x0101, two}, {0x0101, hexBytes("00000007")}, {0x0102, timecodes}},
         {"error B2039CDC: unexpected repeated frameCount", "proxy(2 10020301E0E1E2E3 11020301E0E1E2E3)"}},
        {"an item the set does not define",
         {{0x0101, hexBytes("00000000")}, {0x0201, two}, {0x0102, hexBytes("0000000000000008")}},
         {"warning 6E9A7ACE: unrecognized GDProxy metadata item - 02.01", "proxy(0)"}},
        {"timecode entries of ten octets",
         {{0x0101, hexBytes("00000001")}, {0x0102, hexBytes("00000001 0000000A 10020301E0E1E2E3 FFFF")}},
         {"proxy(1 10020301E0E1E2E3)"}},
        {"timecode entries of six octets",
         {{0x0101, hexBytes("00000001")}, {0x0102, hexBytes("00000001 00000006 100203010000")}},
         {"error A73F8285: invalid timecodes value - assertion failure: valid external length",
          "warning A73F8285: inconsistent frameCount and timecodes", "proxy(1)"}},
        {"nothing", {}, {"error 7A5A35F3: missing frameCount", "error 7A5A35F3: missing timecodes", "proxy(0)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        ProxyLog handler(log);
        ShortFindings findings(log);
        MXFGDProxySystemParser parser(handler);
        parser.setErrorHandler(findings);
        parser.systemLocalSet(GCSystemScheme1ElementKey, c.items);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(MXFGDProxySystem, ParserWantsOnlyTheProxySet)
{
    std::vector<std::string> log;
    ProxyLog handler(log);
    ShortFindings findings(log);
    MXFGDProxySystemParser parser(handler);
    parser.setErrorHandler(findings);
    EXPECT_TRUE(parser.wantsSystem(GCSystemScheme1ElementKey));
    EXPECT_FALSE(parser.wantsSystem(SDTICPSystemMetadataPackKey));
    EXPECT_EQ(log, std::vector<std::string>{"error 9B4D184F: invalid GDProxy system element - "
                                            "06.0E.2B.34.02.05.01.01.0D.01.03.01.04.01.01.00"});
    // A key the parser refuses, and the right key sent as either kind of pack, throw: only a local
    // set with the proxy key is a proper call.
    EXPECT_THROW(parser.systemLocalSet(SDTICPSystemMetadataPackKey, {}), util::assertion_failure);
    EXPECT_THROW(parser.systemFixedLengthPack(GCSystemScheme1ElementKey, {}), util::assertion_failure);
    EXPECT_THROW(parser.systemVariableLengthPack(GCSystemScheme1ElementKey, {}), util::assertion_failure);
}

// A proxy body written by our own coders (no other tool writes the item):
// each content package has the proxy item and a picture, and reading the
// file back gives each package its frames and timecodes.
TEST(MXFGDProxySystem, ProxyBodyWrittenByTheCodersIsReadBack)
{
    KLVKey const proxyPicture =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00);
    StreamBuilder s;
    s.partition(HeaderClosedCompletePartitionPackKey, Partition().body(1));
    // Both coders write into the builder's own KLV events, so the proxy sets and the picture items
    // land in one stream in the order of the calls below.
    MXFGCSystemCoder system(s.events());
    MXFGDProxySystemCoder proxy(system);
    // Package n gets n + 1 frames, and the first timecode octet is n * 4 + frame. The packages
    // thus have different counts and no timecode in common: package 2 has 08, 09 and 0A. A set
    // delivered with the wrong package would show in the log.
    for (unsigned char package = 0; package < 3; ++package) {
        std::vector<MXFGDProxyTimecode> timecodes;
        for (unsigned char frame = 0; frame <= package; ++frame)
            timecodes.push_back(timecode(static_cast<unsigned char>(package * 4 + frame)));
        proxy.proxyMetadata(package + 1u, timecodes);
        // 60 octets in all, less 16 of key and 4 of length, leave the 40 that the picture handler
        // logs.
        s.item(proxyPicture, 60);
    }

    std::vector<std::string> log;
    ShortFindings findings(log);
    ProxyLog handler(log);
    MXFGDProxySystemParser parser(handler);
    parser.setErrorHandler(findings);
    // One object takes both the structure and the essence events, and it shares the log with the
    // proxy handler. The brackets therefore show which package each proxy set and picture was
    // delivered in.
    struct Packages : MXFGCStructureHandler, MXFGCEssenceHandler {
        std::vector<std::string>& log;
        explicit Packages(std::vector<std::string>& l) : log(l) {}
        void start(unsigned long long) override {}
        void end() override {}
        void startContentPackage() override { log.push_back("["); }
        void endContentPackage() override { log.push_back("]"); }
        void startElement() override {}
        void endElement() override {}
        void startPaddedBlock(unsigned long long) override {}
        void endPaddedBlock() override {}
        void startAlignedBlock(unsigned long long) override {}
        void endAlignedBlock() override {}
        // Accepts every essence element, so that the pictures reach pictureElement.
        bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
        void pictureElement(KLVKey const&, unsigned char const*, unsigned long long length) override
        {
            log.push_back("picture " + std::to_string(length));
        }
        void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void lengthForm(unsigned char) override {}
    } packages(log);
    // The reader passes the partition's essence to the splitter, which sends system items to the
    // proxy parser, and pictures and package boundaries to `packages`. The handlers are all set
    // before read(), which delivers the events while it runs.
    MXFGCSplitter splitter;
    splitter.setStructureHandler(packages);
    splitter.setSystemHandler(parser);
    splitter.setEssenceHandler(packages);
    splitter.setErrorHandler(findings);
    MXFReader reader;
    reader.setEssenceHandler(splitter);
    std::istringstream in(s.text());
    reader.read(in);

    // A proxy item opens each package, so "]" and "[" come between a picture and the next proxy
    // line; the last package is closed by the end of the stream. No finding may appear among these
    // lines.
    EXPECT_EQ(log, (std::vector<std::string>{"[", "proxy(1 00020301E0E1E2E3)", "picture 40", "]", "[",
                                             "proxy(2 04020301E0E1E2E3 05020301E0E1E2E3)", "picture 40", "]", "[",
                                             "proxy(3 08020301E0E1E2E3 09020301E0E1E2E3 0A020301E0E1E2E3)",
                                             "picture 40", "]"}));
}
