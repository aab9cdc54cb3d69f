/*
 * Tests the metadata parser on hand-built regions, and the coder by reading its output back. A
 * case describes a region as data; drive() plays it into the parser as a series of KLV calls,
 * while one recorder keeps what the parser passes on and another keeps its findings. The primer
 * has to come before the sets, because it turns their two-octet tags into labels. The round trip
 * codes a primer and a set, runs the octets through a KLV reader into the parser, and expects both
 * back without a finding.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Stream/MXFMetadataStream.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of calls as texts and the contents in separate members, so a test can check
// either. The texts include counts, as in "primer(3)".
struct SetRecorder : MXFMetadataHandler {
    std::vector<std::string> events;
    MXFPrimer primerEntries;
    std::vector<MXFPrimedSet> sets;
    void startMetadata() override { events.push_back("startMetadata"); }
    void endMetadata() override { events.push_back("endMetadata"); }
    void primer(MXFPrimer const& entries) override
    {
        events.push_back("primer(" + std::to_string(entries.size()) + ")");
        primerEntries = entries;
    }
    // Accepts each key, so a set that does not arrive was held back by the parser and not by this
    // handler.
    bool wantsSet(KLVKey const&) override { return true; }
    void primedSet(MXFPrimedSet const& set) override
    {
        events.push_back("primedSet(" + std::to_string(set.properties.size()) + ")");
        sets.push_back(set);
    }
};

// A label that the static primer does not hold. Binding it to 80.00 brings no finding, while
// binding it to the static tag 3C.0A is an error.
KLVKey const DarkLabel = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 0x7F, 0, 0, 0, 0, 0, 1);

// Builds the entry count, the element size, and then elements of a 2-octet tag and a 16-octet
// label. A larger element size adds zeros after each label, which the parser has to skip: one
// entry of 20 octets gives 8 + 20 = 28. elementSize must be at least 18, or the unsigned
// subtraction wraps around.
std::vector<unsigned char> primerValue(MXFPrimer const& entries, std::uint32_t elementSize = 18)
{
    std::vector<unsigned char> value;
    externalize(value, static_cast<std::uint32_t>(entries.size()));
    externalize(value, elementSize);
    for (auto const& [tag, label] : entries) {
        externalize(value, tag);
        externalize(value, label);
        value.resize(value.size() + (elementSize - 18), 0);
    }
    return value;
}

struct Item {
    unsigned tag;
    std::vector<unsigned char> value;
};

// Drives a region into the parser: primer pack, one Preface set with the items.
struct Region {
    // The length form that passes without a finding. The case with 0x84 gets a warning but loses
    // no data.
    unsigned char form = 0x83;
    std::vector<unsigned char> primer;
    std::vector<Item> items;
    KLVTagType tagType = KLVTagType2;
};

struct Outcome {
    std::vector<std::string> reports;
    SetRecorder handler;
};

// Without a listener the parser reports nothing but reads the same sets.
Outcome drive(Region const& region, bool listening = true)
{
    // Declared before the parser, so that the handler inside it outlives the parser that calls it.
    Outcome outcome;
    RecordingErrorHandler errors;
    MXFMetadataParser parser(outcome.handler);
    if (listening)
        parser.setErrorHandler(errors);
    parser.start(true);
    parser.lengthForm(region.form);
    // The parser can turn an element down by returning false. Its value is then withheld, but the
    // end call is still made. The set and its items below follow the same pattern.
    if (parser.startFixedLengthPack(PrimerPackKey, region.primer.size()))
        parser.value(region.primer.data(), region.primer.size());
    parser.endFixedLengthPack(PrimerPackKey);
    if (parser.startLocalSet(PrefaceKey, 0, region.tagType, KLVLengthType2)) {
        for (Item const& item : region.items) {
            if (parser.startLocalItem(item.tag, item.value.size()))
                parser.value(item.value.data(), item.value.size());
            parser.endLocalItem(item.tag);
        }
    }
    parser.endLocalSet(PrefaceKey);
    parser.end();
    outcome.reports = errors.events;
    return outcome;
}

std::string const Standard = "{ 3C.0A, " + toString(MetadataRootInstanceUID) + " }";

} // namespace

// Primer entries are checked against the static primer and against earlier entries. A tag with an
// unexpected label is an error, a label under an unexpected tag only a warning. When 3C.0A comes a
// second time, for PrefaceVersion, three reports follow in this order: wrong label for a static
// tag, wrong tag for a static label, and a clash with the first entry.
TEST(MXFMetadataParser, PrimerAndSetFindings)
{
    std::vector<unsigned char> const uid(16, 7);
    // The undecodable primer states a count of 1 but has only three of the four octets of the
    // element size, so the static primer takes over and resolves 3B.05. A primer that decodes gets
    // no such help: if it lists only 3C.0A, then 3B.05 is reported as missing and its item is
    // dropped, although the static primer knows it. Of a repeated property, the first value is
    // kept.
    struct Case {
        char const* name;
        Region region;
        std::vector<std::string> reports;
        std::map<KLVKey, std::vector<unsigned char>> properties;
    } const cases[] = {
        {"standard region", {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}}}, {},
         {{MetadataRootInstanceUID, uid}}},
        {"entries of 20 octets", {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}}, 20), {{0x3C0A, uid}}}, {},
         {{MetadataRootInstanceUID, uid}}},
        {"undecodable primer falls back to the static one", {0x83, hexBytes("00000001000000"), {{0x3B05, {1, 2}}}},
         {"error(070F4B68-718B-40A2-8A9C-0C425576BBF6, invalid primer value - assertion failure: successful get())"},
         {{PrefaceVersion, {1, 2}}}},
        {"static tag with another label", {0x83, primerValue({{0x3C0A, DarkLabel}}), {{0x3C0A, uid}}},
         {"error(BDA2CED1-65D9-4461-B793-8D8F4E4A7275, non-standard primer key - { 3C.0A, " + toString(DarkLabel) +
          " })"},
         {{DarkLabel, uid}}},
        {"static label with another tag", {0x83, primerValue({{0x8001, MetadataRootInstanceUID}}), {{0x8001, uid}}},
         {"warning(AC59DD01-41B6-4C34-BDC7-84D8195B819B, non-standard primer tag - { 80.01, " +
          toString(MetadataRootInstanceUID) + " })"},
         {{MetadataRootInstanceUID, uid}}},
        {"dynamic tag", {0x83, primerValue({{0x8000, DarkLabel}}), {{0x8000, {9}}}}, {}, {{DarkLabel, {9}}}},
        {"tag twice", {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}, {0x3C0A, PrefaceVersion}}), {}},
         {"error(BDA2CED1-65D9-4461-B793-8D8F4E4A7275, non-standard primer key - { 3C.0A, " +
              toString(PrefaceVersion) + " })",
          "warning(AC59DD01-41B6-4C34-BDC7-84D8195B819B, non-standard primer tag - { 3C.0A, " +
              toString(PrefaceVersion) + " })",
          "error(87E5C576-8D9A-46FE-99C4-864E1B24EADA, inconsistent primer key - { 3C.0A, " +
              toString(PrefaceVersion) + " })"},
         {}},
        {"label twice", {0x83, primerValue({{0x8000, DarkLabel}, {0x8001, DarkLabel}}), {{0x8001, {1}}}},
         {"warning(9BD0EF25-F5DF-4246-8A34-27FE4EBFA9E3, inconsistent primer tag - { 80.01, " + toString(DarkLabel) +
          " })"},
         {{DarkLabel, {1}}}},
        {"static label under its tag, then under another",
         {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}, {0x8001, MetadataRootInstanceUID}}), {{0x3C0A, uid}}},
         {"warning(AC59DD01-41B6-4C34-BDC7-84D8195B819B, non-standard primer tag - { 80.01, " +
              toString(MetadataRootInstanceUID) + " })",
          "warning(9BD0EF25-F5DF-4246-8A34-27FE4EBFA9E3, inconsistent primer tag - { 80.01, " +
              toString(MetadataRootInstanceUID) + " })"},
         {{MetadataRootInstanceUID, uid}}},
        {"static label under another tag, then under its own",
         {0x83, primerValue({{0x8001, MetadataRootInstanceUID}, {0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}}},
         {"warning(AC59DD01-41B6-4C34-BDC7-84D8195B819B, non-standard primer tag - { 80.01, " +
              toString(MetadataRootInstanceUID) + " })",
          "warning(9BD0EF25-F5DF-4246-8A34-27FE4EBFA9E3, inconsistent primer tag - { 3C.0A, " +
              toString(MetadataRootInstanceUID) + " })"},
         {{MetadataRootInstanceUID, uid}}},
        {"tag missing", {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}, {0x3B05, {1}}}},
         {"error(EC6C0698-4574-4D81-92CD-BD00A987614B, tag missing in primer - 3B.05)"},
         {{MetadataRootInstanceUID, uid}}},
        {"property repeated", {0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}, {0x3C0A, {1}}}},
         {"error(9567B072-0FEF-4C2E-8071-97945DB24E07, unexpected repeated property - 3C.0A)"},
         {{MetadataRootInstanceUID, uid}}},
        {"other length form", {0x84, primerValue({{0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}}},
         {"warning(3C1FE4F5-B067-41A1-8A5D-A131E5EDC0B2, non-standard BER length form - 0x84)"},
         {{MetadataRootInstanceUID, uid}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome const outcome = drive(c.region);
        EXPECT_EQ(outcome.reports, c.reports);
        // None of these findings stops the parser: the set still arrives, without the items that
        // could not be used.
        ASSERT_EQ(outcome.handler.sets.size(), 1u);
        EXPECT_EQ(outcome.handler.sets[0].properties, c.properties);
        EXPECT_EQ(outcome.handler.events.front(), "startMetadata");
        EXPECT_EQ(outcome.handler.events.back(), "endMetadata");
        // The same region without an error handler. Whether anyone listens must not change how
        // tags are resolved.
        Outcome const unheard = drive(c.region, false);
        ASSERT_EQ(unheard.handler.sets.size(), 1u);
        EXPECT_EQ(unheard.handler.sets[0].properties, c.properties);
        EXPECT_EQ(unheard.handler.primerEntries, outcome.handler.primerEntries);
    }

    // Sets with one-octet tags are passed over without a word.
    Region narrow{0x83, primerValue({{0x3C0A, MetadataRootInstanceUID}}), {{0x3C0A, uid}}, KLVTagType1};
    // Primer and item are those of the standard case, so it is the one-octet tag type alone that
    // keeps the set from the handler.
    Outcome const skipped = drive(narrow);
    EXPECT_TRUE(skipped.reports.empty());
    EXPECT_TRUE(skipped.handler.sets.empty());
}

// Findings are for faults in the data; a wrong order of calls throws instead. Without a primer the
// parser has nothing to resolve the set's tags with.
TEST(MXFMetadataParser, SetBeforePrimerIsAContractFailure)
{
    SetRecorder handler;
    MXFMetadataParser parser(handler);
    parser.start(true);
    EXPECT_THROW(parser.startLocalSet(PrefaceKey, 0, KLVTagType2, KLVLengthType2), util::assertion_failure);
    // The failed call above has not closed the region, so it cannot be started again.
    EXPECT_THROW(parser.start(true), util::assertion_failure);
}

TEST(MXFMetadataCoder, WritesWhatTheParserReadsBack)
{
    MXFPrimedSet set;
    set.key = PrefaceKey;
    set.properties[PrefaceVersion] = {1, 2};
    set.properties[MetadataRootInstanceUID] = std::vector<unsigned char>(16, 3);
    // An empty value must come back as a property with no octets and must not vanish from the set.
    set.properties[DarkLabel] = {};
    MXFPrimer const primer{{0x3C0A, MetadataRootInstanceUID}, {0x3B05, PrefaceVersion}, {0x8000, DarkLabel}};

    VerifiedKLVWriter out;
    MXFMetadataCoder coder(out.monitor);
    coder.startMetadata();
    coder.primer(primer);
    coder.primedSet(set);
    coder.endMetadata();
    std::vector<unsigned char> const bytes = out.bytes();
    // Primer pack: key, 83 length, 8 + 18n octets.
    EXPECT_EQ(hexText(std::vector<unsigned char>(bytes.begin() + 16, bytes.begin() + 20)), "8300003E");
    std::string const text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    SetRecorder handler;
    MXFMetadataParser parser(handler);
    RecordingErrorHandler errors;
    parser.setErrorHandler(errors);
    GenericKLVReader reader(parser);
    reader.parse(in);
    EXPECT_TRUE(errors.events.empty());
    EXPECT_EQ(handler.primerEntries, primer);
    ASSERT_EQ(handler.sets.size(), 1u);
    EXPECT_EQ(handler.sets[0], set);
    // Items in label order: the instance UID (01.01...) before the version (01.02...).
    std::size_t const setStart = 20 + 8 + 18 * 3;
    // The primer pack takes 20 + 8 + 54 = 82 octets, and 20 more lead past the set's key and
    // length to the tag of its first item. The version was put into the set first, so writing in
    // order of insertion would give 3B05 here.
    EXPECT_EQ(hexText(std::vector<unsigned char>(bytes.begin() + setStart + 20, bytes.begin() + setStart + 22)),
              "3C0A");

    // A region takes one primer, so the second call must throw. This case and the next each get a
    // new writer, because a failure leaves the region unfinished.
    VerifiedKLVWriter second;
    MXFMetadataCoder again(second.monitor);
    again.startMetadata();
    again.primer(primer);
    EXPECT_THROW(again.primer(primer), util::assertion_failure);
    VerifiedKLVWriter third;
    MXFMetadataCoder conflicting(third.monitor);
    conflicting.startMetadata();
    try {
        // The coder is stricter than the parser: one tag bound to two labels is a reported finding
        // when read, but a failed assertion when written.
        conflicting.primer({{0x3C0A, MetadataRootInstanceUID}, {0x3C0A, PrefaceVersion}});
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: consistent primer tag -> key");
    }
}
