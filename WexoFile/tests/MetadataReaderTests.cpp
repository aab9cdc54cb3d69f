// The card clip's metadata document: the four values read from it, the
// document chosen (an external file before the box), and the refusals.
#include "WexoFile/NRTReader.h"
#include "WexoFile/TestSupport/CardClip.h"
#include "WexoFile/WexoFileClip.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace nsWexoFile;
using namespace std::string_literals;
using nsWexoException::WexoException;

namespace {

// Widens one char at a time with no decoding, so it suits only ASCII text such as these paths.
std::wstring widened(std::string const& text)
{
    return std::wstring(text.begin(), text.end());
}

std::vector<unsigned char> bytes(std::string const& text)
{
    // Takes the string's own length, so no terminating zero is added to the document.
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

// Each row goes out through cardMetadataDocument and back through NRTReader. With the drop-frame
// flag set, two frame numbers are skipped each minute except every tenth: 01:00:00:00 at 30 gives
// 108000 - 2 * 54 = 107892, and 00:01:00:02 gives 1802 - 2 = 1800.
TEST(CardMetadata, ValuesOfTheDocument)
{
    // The first three fields shape the document; the last three are what the reader must make of
    // it.
    struct Row {
        std::wstring formatFps;
        std::array<unsigned char, 4> ltc;
        // The rate the timecode counts in, which need not be the format's: the 50p row counts at
        // 25, so ten minutes are 600 * 25 frames.
        unsigned tcFps;
        bool progressive;
        bool dropFrame;
        unsigned startTimecode;
    };
    // frames, seconds, minutes, hours in BCD; bit 6 of the frames byte is
    // the drop-frame flag.
    std::vector<Row> const rows{
        {L"59.94i", {0x40, 0x00, 0x00, 0x01}, 30, false, true, 107892},
        {L"29.97p", {0x00, 0x00, 0x00, 0x01}, 30, true, false, 108000},
        {L"50i", {0x12, 0x34, 0x56, 0x01}, 25, false, false, ((1 * 60 + 56) * 60 + 34) * 25 + 12},
        {L"50p", {0x00, 0x00, 0x10, 0x00}, 25, true, false, 600 * 25},
        {L"", {0x42, 0x00, 0x01, 0x00}, 30, true, true, 1800},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.formatFps.begin(), row.formatFps.end()));
        CardClipSpec spec;
        spec.formatFps = row.formatFps;
        spec.startLtc = row.ltc;
        spec.tcFps = row.tcFps;
        UMID const umid(UMID::MixedComponents, UMID::Basic);
        auto document = cardMetadataDocument(spec, umid, 100);
        // A new reader for each row, so no value can be left over from the row before.
        NRTReader reader;
        EXPECT_TRUE(reader.Parse(document));
        EXPECT_EQ(reader.umid, umid);
        EXPECT_EQ(reader.progressive, row.progressive);
        EXPECT_EQ(reader.dropFrame, row.dropFrame);
        EXPECT_EQ(reader.startTimecode, row.startTimecode);
    }
    EXPECT_FALSE(IsProgressive(L"59.94i"));
    EXPECT_FALSE(IsProgressive(L"50i"));
    EXPECT_TRUE(IsProgressive(L"23.98p"));
}

TEST(CardMetadata, ADocumentWithoutTimecodeStillReads)
{
    CardClipSpec spec;
    // With no start timecode in the spec, Parse must still succeed, leaving a start of 0 and no
    // drop-frame.
    spec.startLtc.reset();
    UMID const umid(UMID::MixedComponents, UMID::Basic);
    auto document = cardMetadataDocument(spec, umid, 10);
    NRTReader reader;
    EXPECT_TRUE(reader.Parse(document));
    EXPECT_EQ(reader.umid, umid);
    EXPECT_EQ(reader.startTimecode, 0u);
    EXPECT_FALSE(reader.dropFrame);
}

TEST(CardMetadata, RefusedDocuments)
{
    CardClipSpec withoutUmid;
    withoutUmid.withUmid = false;
    struct Row {
        char const* name;
        std::vector<unsigned char> document;
    };
    std::vector<Row> const rows{
        {"no target UMID", cardMetadataDocument(withoutUmid, UMID(UMID::Basic), 10)},
        {"not well formed", bytes("<NonRealTimeMeta><Duration value='3'>")},
        {"empty", {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        NRTReader reader;
        // Taken before Parse, to show below that a refused document leaves the reader's UMID as it
        // was constructed.
        UMID const before = reader.umid;
        auto document = row.document;
        try {
            reader.Parse(document);
            // Reached only if Parse returns, whatever its result: a refusal has to be an
            // exception.
            ADD_FAILURE() << "read";
        } catch (WexoException const& failure) {
            EXPECT_STREQ(failure.what(), "Condition Failure- Non Real Time Metadata XML validation");
            EXPECT_EQ(failure.code(), -403);
            // The framework's own message.
            EXPECT_NE(std::string(failure.detail()), "");
        }
        EXPECT_EQ(reader.umid, before);
        EXPECT_EQ(reader.umid.size(), 32u);
        EXPECT_EQ(reader.umid[10], UMID::MixedComponents);
    }
}

TEST(CardMetadata, TheClipsDocumentOrAnExternalOne)
{
    TemporaryFolder folder;
    CardClipSpec spec;
    spec.frames = 15;
    // The s suffix keeps both zero bytes; a plain literal would end at the first one.
    spec.documentPadding = "  \r\n\0\0"s;
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");

    // An empty second path selects the document inside the clip.
    WexoFileClip fromBox(widened(made.path), L"");
    fromBox.Open();
    EXPECT_EQ(fromBox.Umid(), made.umid);
    EXPECT_FALSE(fromBox.IsProgressive());
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not two whole documents.
    EXPECT_TRUE(fromBox.NRT().xml == made.document) << "the box's bytes after its version and flags, padding kept";
    EXPECT_EQ(fromBox.StartTimecode(), 108000u);

    // The same clip is opened with a document of another UMID and a progressive format, so both
    // values show which document was read.
    CardClipSpec other = spec;
    other.formatFps = L"29.97p";
    UMID const otherUmid(UMID::MixedComponents, UMID::Basic);
    std::string const external = folder.write("M01.XML", cardMetadataDocument(other, otherUmid, 15));
    WexoFileClip fromFile(widened(made.path), widened(external));
    fromFile.Open();
    EXPECT_EQ(fromFile.Umid(), otherUmid);
    EXPECT_TRUE(fromFile.IsProgressive());

    // The clip's own document is readable, yet a named external file that cannot be opened is an
    // error, with no falling back to the box. Its code, -155, differs from the -403 of a document
    // that fails to parse.
    WexoFileClip missing(widened(made.path), widened(folder.path() + "/none.xml"));
    try {
        missing.Open();
        ADD_FAILURE() << "opened";
    } catch (WexoException const& failure) {
        EXPECT_EQ(std::string(failure.what()), "Condition Failure- cannot open " + folder.path() + "/none.xml");
        EXPECT_EQ(failure.code(), -155);
    }
}
