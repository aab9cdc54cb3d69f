// Splitting small streams into partitions and regions, read through the
// one-pass reader (which always validates) or a splitter of its own.
#include "KLV/KLVReader.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSplitter.h"
#include "StreamTestSupport.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

struct Outcome {
    std::vector<std::string> log;
    std::string failure; // what() of the exception that ended the read
};

// Reads through MXFReader, or with `validate` false through a bare splitter.
Outcome split(std::string const& text, bool validate = true, bool skipRunIn = true)
{
    Outcome outcome;
    StructureLog structure(outcome.log);
    RegionLog metadata("M", outcome.log);
    RegionLog index("I", outcome.log);
    RegionLog essence("E", outcome.log);
    FindingLog findings(outcome.log);
    std::istringstream in(text);
    try {
        if (validate) {
            MXFReader reader;
            reader.setSkipRunIn(skipRunIn);
            reader.setStructureHandler(structure);
            reader.setMetadataHandler(metadata);
            reader.setIndexHandler(index);
            reader.setEssenceHandler(essence);
            reader.setErrorHandler(findings);
            reader.read(in);
        } else {
            MXFSplitter splitter(structure, metadata, index, essence, false);
            splitter.setErrorHandler(findings);
            GenericKLVReader reader(splitter);
            reader.parse(in);
        }
    } catch (std::exception const& failure) {
        outcome.failure = failure.what();
    }
    return outcome;
}

std::vector<unsigned char> const EmptyPrimer = hexBytes("00000000 00000012");

void headerMetadata(StreamBuilder& s)
{
    s.pack(PrimerPackKey, EmptyPrimer); // 28 octets
    writeKLVLocalSet(s.events(), PrefaceKey, {{0x3C0A, std::vector<unsigned char>(16, 0x11)}}, 0x83); // 40
}

void indexSegment(StreamBuilder& s)
{
    writeKLVLocalSet(s.events(), IndexTableSegmentKey, {{0x3F06, hexBytes("00000002")}}, 0x83); // 28
}

struct SplitCase {
    char const* name;
    std::function<void(StreamBuilder&)> build;
    std::vector<std::string> expected;
    std::string failure = {};
    bool validate = true;
    bool skipRunIn = true;
    // Alters the built bytes: lengths that the emitters would not write.
    std::function<void(std::string&)> patch = {};
};

} // namespace

TEST(MXFSplitter, SplitsPartitionsIntoRegions)
{
    SplitCase const cases[] = {
        {"header metadata, index and body, footer and random index",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey,
                         Partition().footer(324).headerBytes(68).index(28, 2).body(1));
             headerMetadata(s);
             indexSegment(s);
             s.item(EssenceKey, 120);
             s.partition(FooterClosedCompletePartitionPackKey, Partition().at(324).footer(324));
             s.randomIndex({{1, 0}, {0, 324}});
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "M start@108", "M pack(primer)@128",
          "M set(preface)@156", "M end@176", "I start@176", "I set(segment)@196", "I end@204", "E start@204",
          "E item(essence)@224", "E end@324", "endPartition(header)", "startPartition(footer, this 324, pack 108)",
          "endPartition(footer)", "randomIndex(1@0 0@324)", "endStream"}},
        {"a fill item after the pack belongs to the pack and reaches no handler",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(68));
             s.fill(40);
             headerMetadata(s);
             s.item(EssenceKey, 30);
         },
         {"startStream", "startPartition(header, this 0, pack 148)", "M start@148", "M pack(primer)@168",
          "M set(preface)@196", "M end@216", "E start@216", "E item(essence)@236", "E end@246",
          "endPartition(header)", "endStream"}},
        {"header and index byte counts of 0 send the first item to the body",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().body(1));
             s.pack(PrimerPackKey, EmptyPrimer);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "E start@108", "E pack(primer)@128",
          "E end@136", "endPartition(header)", "endStream"}},
        {"an index byte count of 0 goes from header metadata straight to the body",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(68).body(1));
             headerMetadata(s);
             s.fill(20);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "M start@108", "M pack(primer)@128",
          "M set(preface)@156", "M end@176", "E start@176", "E item(fill)@196", "E end@196",
          "endPartition(header)", "endStream"}},
        {"a stream that ends right after a partition pack",
         [](StreamBuilder& s) { s.partition(HeaderClosedCompletePartitionPackKey, Partition()); },
         {"startStream", "startPartition(header, this 0, pack 108)", "endPartition(header)", "endStream"}},
        {"empty partitions follow each other",
         [](StreamBuilder& s) {
             s.partition(HeaderOpenIncompletePartitionPackKey, Partition());
             s.partition(BodyClosedCompletePartitionPackKey, Partition().at(108).body(1));
             s.partition(FooterClosedCompletePartitionPackKey, Partition().at(216).previous(108).footer(216));
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "endPartition(header)",
          "startPartition(body, this 108, pack 108)", "endPartition(body)",
          "startPartition(footer, this 216, pack 108)", "endPartition(footer)", "endStream"}},
        {"a random index pack with no entries is an error and is not handed on",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition());
             s.randomIndex({});
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "endPartition(header)",
          "error(38344688-34BE-43F1-A04B-6BE924246448, invalid random index value - assertion failure: has entries)",
          "endStream"}},
        {"a random index pack whose overall length is wrong is an error, its entries are still handed on",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition());
             s.pack(RandomIndexPackKey, hexBytes("00000000 00000000 00000000 00000099"));
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "endPartition(header)",
          "error(38344688-34BE-43F1-A04B-6BE924246448, invalid random index value - assertion failure: correct "
          "overall length)",
          "randomIndex(0@0)", "endStream"}},
        // A set whose length runs past its region fails at its start, before
        // anything of it is read.
        {"header metadata that overruns headerByteCount",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(30));
             headerMetadata(s);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "M start@108", "M pack(primer)@128",
          "fatalError(12F0CCE1-5E49-4500-80DC-9189AFCAE3F5, incorrect headerByteCount)", "M end@156",
          "endPartition(header)", "endStream"},
         "incorrect headerByteCount"},
        {"an index that overruns indexByteCount",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().index(20, 2));
             indexSegment(s);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "I start@108",
          "fatalError(12F0CCE1-5E49-4500-80DC-9189AFCAE3F5, incorrect indexByteCount)", "I end@128",
          "endPartition(header)", "endStream"},
         "incorrect indexByteCount"},
        {"a set whose damaged length reaches into the essence",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(68).body(1));
             headerMetadata(s);
             s.item(EssenceKey, 120);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "M start@108", "M pack(primer)@128",
          "fatalError(12F0CCE1-5E49-4500-80DC-9189AFCAE3F5, incorrect headerByteCount)", "M end@156",
          "endPartition(header)", "endStream"},
         "incorrect headerByteCount", true, true,
         // The preface's length octets (after its key at 136 and the form).
         [](std::string& bytes) { bytes.replace(153, 3, "\xFF\xFF\xFF"); }},
        {"a primer pack whose damaged length reaches into the essence",
         [](StreamBuilder& s) {
             s.partition(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(68).body(1));
             headerMetadata(s);
             s.item(EssenceKey, 120);
         },
         {"startStream", "startPartition(header, this 0, pack 108)", "M start@108",
          "fatalError(12F0CCE1-5E49-4500-80DC-9189AFCAE3F5, incorrect headerByteCount)", "M end@128",
          "endPartition(header)", "endStream"},
         "incorrect headerByteCount", true, true, [](std::string& bytes) { bytes.replace(125, 3, "\x7F\xFF\xFF"); }},
        {"a partition pack whose value cannot be decoded",
         [](StreamBuilder& s) { s.pack(HeaderClosedCompletePartitionPackKey, hexBytes("0001 0002 00000200")); },
         {"startStream",
          "fatalError(FED111E5-FF73-4C91-A170-F0FEE3D3038E, invalid partition value - assertion failure: "
          "successful get())",
          "endStream"},
         "invalid partition value - assertion failure: successful get()"},
        {"an element before the first partition pack",
         [](StreamBuilder& s) {
             s.item(EssenceKey, 30);
             s.partition(HeaderClosedCompletePartitionPackKey, Partition());
         },
         {"startStream",
          "fatalError(4B03AE10-A00E-4317-AC4B-3951951987E9, unexpected individual item - "
          "06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.01)",
          "endStream"},
         "unexpected individual item - 06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.01", true, false},
        {"without validation nothing checks the packs",
         [](StreamBuilder& s) { s.partition(BodyClosedCompletePartitionPackKey, Partition().at(7)); },
         {"startStream", "startPartition(body, this 7, pack 108)", "endPartition(body)", "endStream"},
         {},
         false},
    };
    for (SplitCase const& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder builder;
        c.build(builder);
        std::string bytes = builder.text();
        if (c.patch)
            c.patch(bytes);
        Outcome const outcome = split(bytes, c.validate, c.skipRunIn);
        EXPECT_EQ(outcome.log, c.expected);
        EXPECT_EQ(outcome.failure, c.failure);
    }
}

TEST(MXFSplitter, EveryKindOfElementAfterTheRandomIndexIsFatal)
{
    using Emit = std::function<void(KLVHandler&)>;
    KLVKey const universal =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00);
    KLVKey const variable =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x00);
    KLVKey const wrapper =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x03, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00);
    KLVKey const label = OP1aMultiTrack;
    struct Row {
        char const* text;
        KLVKey key;
        Emit emit;
    } const rows[] = {
        {"unexpected individual item", EssenceKey,
         [](KLVHandler& h) { writeKLVItem(h, EssenceKey, nullptr, 0); }},
        {"unexpected label", label,
         [&](KLVHandler& h) {
             h.startLabel(label);
             h.endLabel(label);
         }},
        {"unexpected universal set", universal,
         [&](KLVHandler& h) {
             h.startUniversalSet(universal, 0);
             h.endUniversalSet(universal);
         }},
        {"unexpected local set", PrefaceKey, [](KLVHandler& h) { writeKLVLocalSet(h, PrefaceKey, {}, 0x83); }},
        {"unexpected fixed length pack", BodyClosedCompletePartitionPackKey,
         [](KLVHandler& h) {
             std::vector<unsigned char> coded;
             externalize(coded, MXFPartitionValue{});
             writeKLVFixedLengthPack(h, BodyClosedCompletePartitionPackKey, coded);
         }},
        {"unexpected variable length pack", variable,
         [&](KLVHandler& h) { writeKLVVariableLengthPack(h, variable, {{0x01}}, 0x83); }},
        {"unexpected wrapper", wrapper,
         [&](KLVHandler& h) {
             h.startWrapper(wrapper, 0, true);
             h.endWrapper(wrapper);
         }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        StreamBuilder builder;
        builder.partition(HeaderClosedCompletePartitionPackKey, Partition());
        builder.randomIndex({{0, 0}});
        row.emit(builder.events());
        Outcome const outcome = split(builder.text());
        std::string const text = std::string(row.text) + " - " + toString(row.key);
        EXPECT_EQ(outcome.failure, text);
        ASSERT_GE(outcome.log.size(), 2u);
        EXPECT_EQ(outcome.log[outcome.log.size() - 2],
                  "fatalError(4B03AE10-A00E-4317-AC4B-3951951987E9, " + text + ")");
        EXPECT_EQ(outcome.log.back(), "endStream");
    }
}

TEST(MXFSplitter, PackLengthsBeyondTheLimitAreInvalidWithoutBeingBuffered)
{
    // Length fields of 2^40 octets on a stream of a few hundred: nothing may
    // be reserved from them.
    auto const stream = [](std::string const& hex) {
        std::vector<unsigned char> const bytes = hexBytes(hex);
        return std::string(bytes.begin(), bytes.end());
    };
    std::string const huge = " 88 0000010000000000";
    StreamBuilder header;
    header.partition(HeaderClosedCompletePartitionPackKey, Partition());

    Outcome outcome = split(stream(hexText(HeaderClosedCompletePartitionPackKey.data(), 16) + huge));
    EXPECT_EQ(outcome.failure, "invalid partition value - assertion failure: valid pack length");
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"startStream",
                                                     "fatalError(FED111E5-FF73-4C91-A170-F0FEE3D3038E, invalid "
                                                     "partition value - assertion failure: valid pack length)",
                                                     "endStream"}));

    outcome = split(header.text() + stream(hexText(RandomIndexPackKey.data(), 16) + huge + " 00000000"));
    // The pack is skipped; the stream then ends inside its value.
    EXPECT_EQ(outcome.failure, "unsuccessful seekg()");
    EXPECT_EQ(outcome.log,
              (std::vector<std::string>{
                  "startStream", "startPartition(header, this 0, pack 108)", "endPartition(header)",
                  "error(38344688-34BE-43F1-A04B-6BE924246448, invalid random index value - assertion failure: valid "
                  "pack length)",
                  "fatalError(F229DCF6-A799-4D3D-8638-1064290C9362, unsuccessful seekg())", "endStream"}));
}

TEST(MXFSplitter, ExceptionsFromHandlersLeaveTheReadUnchanged)
{
    struct Stop {};
    struct ThrowingStructure : DullMXFStructureHandler {
        void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { throw Stop{}; }
    };
    struct ThrowingFindings : ErrorHandler {
        void warning(ErrorId const&, std::string const&) override { throw Stop{}; }
        void error(ErrorId const&, std::string const&) override {}
        void fatalError(ErrorId const&, std::string const&) override {}
    };
    StreamBuilder builder;
    builder.partition(HeaderClosedCompletePartitionPackKey, Partition().version(1, 3));
    std::string const text = builder.text();

    for (bool fromStructure : {true, false}) {
        ThrowingStructure structure;
        ThrowingFindings findings;
        MXFReader reader;
        if (fromStructure)
            reader.setStructureHandler(structure);
        else
            reader.setErrorHandler(findings);
        std::istringstream in(text);
        EXPECT_THROW(reader.read(in), Stop);
    }
}
