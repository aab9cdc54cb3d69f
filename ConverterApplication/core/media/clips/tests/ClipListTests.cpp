/*
 * Covers clip lists from the text of their timecodes up to a list that resolves its clips in the
 * library. The timecode tests parse, count and step times; the reader tests turn the list's XML
 * into references with inclusive ends and a normalised UMID. The subclip test maps single
 * references to in and out points, in the clip's own times or in the list's. The catalogue test
 * then runs one list through its life in a fixed order: unresolved, resolved once a second source
 * joins the library, given a thumbnail, a status and a proxy, and finally restored. That last test
 * shares the global library, database and cache, so its later steps build on the earlier ones.
 */
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Exception.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using Timecode = LumoOmbraClipListTimecode;

std::string const ReferenceFailure = "<not localized - Invalid Clip List reference>";

// Gives two empty strings when the call raises nothing, so a comparison with an expected failure
// then fails by itself. Exceptions of other types pass through and end the test.
std::pair<std::string, std::string> nameAndReasonOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& e) {
        return {e.name(), e.reason()};
    }
    return {};
}

// A clip list as a disc's edit folder holds it.
std::string const ClipList = R"(<?xml version="1.0" encoding="UTF-8"?>
<smil xmlns="urn:schemas-glimmerDisc:edl:ver.1.20" umid="0D2313000000E5C5C98AAAB15687F877F4551E438DAD">
 <body><par>
  <ref src="urn:smpte:umid:060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801"
       begin="smpte-25=00:00:00:00" end="smpte-25=00:00:10:00"
       clipBegin="smpte-25=00:00:00:00" clipEnd="smpte-25=00:00:10:00"/>
  <!-- a forward reference: where the clip ends is not known yet -->
  <ref src="C0002.SMI" begin="smpte-25=00:00:10:00" clipBegin="smpte-25=00:00:05:00"/>
  <video src="urn:smpte:umid:00" clipBegin="smpte-25=00:00:00:00"/>
 </par></body>
</smil>)";

} // namespace

TEST(ClipListTimecode, RatesTimesAndTheirFailures)
{
    struct Case {
        char const* text;
        int numerator, denominator;
        bool dropFrame;
        int hours, minutes, seconds, frame;
    };
    // The nominal rates 24, 30 and 60 stand for 24000/1001, 30000/1001 and 60000/1001, while 25
    // and 50 are whole. The "-drop" suffix leaves the rate alone and sets the flag.
    Case const cases[] = {
        {"smpte-24=01:02:03:04", 24000, 1001, false, 1, 2, 3, 4},
        {"smpte-25=00:00:10:00", 25, 1, false, 0, 0, 10, 0},
        {"smpte-30=10:00:00:29", 30000, 1001, false, 10, 0, 0, 29},
        {"smpte-30-drop=00:01:00:02", 30000, 1001, true, 0, 1, 0, 2},
        {"smpte-50=00:00:00:49", 50, 1, false, 0, 0, 0, 49},
        {"smpte-60=23:59:59:59", 60000, 1001, false, 23, 59, 59, 59},
        {"smpte-60-drop=00:10:00:00", 60000, 1001, true, 0, 10, 0, 0},
    };
    for (Case const& c : cases) {
        Timecode const timecode(c.text);
        // Equality covers the rate and the drop-frame flag as well, so both ways of building a
        // timecode must agree on all seven values.
        EXPECT_EQ(timecode, Timecode(c.hours, c.minutes, c.seconds, c.frame, c.numerator, c.denominator, c.dropFrame))
            << c.text;
    }
    EXPECT_EQ(Timecode("smpte-30-drop=00:01:00:02").description(), "00:01:00:02@30000/1001 (drop frame)");
    // The denominator is padded to two digits, hence "25/01".
    EXPECT_EQ(Timecode("smpte-25=00:00:10:00").description(), "00:00:10:00@25/01");

    struct Failure {
        char const* text;
        char const* reason;
    };
    // The text quoted in the reason shows which stage refused it: the whole string when it does
    // not split into two parts at "=", the part before it for an unknown rate, and the part after
    // it for a bad time. Too few fields, too many, a letter and a number too large for an int are
    // all refused in that last stage.
    Failure const failures[] = {
        {"smpte-29.97=00:00:00:00", "<not localized - Did not recognise the edit rate string 'smpte-29.97'>"},
        {"00:00:00:00", "<not localized - Could not split the timecode '00:00:00:00'>"},
        {"smpte-25=00:00=00:00", "<not localized - Could not split the timecode 'smpte-25=00:00=00:00'>"},
        {"smpte-25=00:00:00", "<not localized - Did not recognise the timecode string '00:00:00'>"},
        {"smpte-25=00:00:00:00:00", "<not localized - Did not recognise the timecode string '00:00:00:00:00'>"},
        {"smpte-25=00:0a:00:00", "<not localized - Did not recognise the timecode string '00:0a:00:00'>"},
        {"smpte-25=99999999999:00:00:00",
         "<not localized - Did not recognise the timecode string '99999999999:00:00:00'>"},
    };
    for (Failure const& f : failures)
        EXPECT_EQ(nameAndReasonOf([&] { Timecode{f.text}; }), std::make_pair(ReferenceFailure, std::string(f.reason)))
            << f.text;
}

TEST(ClipListTimecode, CountsAndArithmeticAtEveryMode)
{
    // Published drop-frame counts at 29.97.
    struct Count {
        char const* text;
        std::uint64_t frames;
    };
    // Drop frame skips two numbers in each minute except every tenth. So 00:01:00:02 is 1800 + 2 -
    // 2 = 1800, ten minutes are 18000 - 18 = 17982, and an hour is 108000 - 108 = 107892. The
    // out-of-range row gives 0, the same count as midnight, so the count alone does not tell a
    // caller that the timecode was invalid.
    Count const counts[] = {
        {"smpte-30-drop=00:01:00:02", 1800},   {"smpte-30-drop=00:10:00:00", 17982},
        {"smpte-30-drop=01:00:00:00", 107892}, {"smpte-30-drop=23:59:59:29", 2589407},
        {"smpte-25=00:00:10:00", 250},         {"smpte-30=00:01:00:00", 1800},
        {"smpte-25=25:00:00:00", 0}, // out of range: cannot be counted
    };
    for (Count const& c : counts)
        EXPECT_EQ(Timecode(c.text).absoluteFrame(), c.frames) << c.text;

    // Adding frames wraps round midnight in both directions.
    EXPECT_EQ(Timecode("smpte-25=23:59:59:24").timecodeByAddingFrames(1), Timecode("smpte-25=00:00:00:00"));
    EXPECT_EQ(Timecode("smpte-25=00:00:00:00").timecodeByAddingFrames(-1), Timecode("smpte-25=23:59:59:24"));
    // Numbers 00 and 01 do not exist at the start of minute 1, so the next frame after 59:29 is
    // numbered 02.
    EXPECT_EQ(Timecode("smpte-30-drop=00:00:59:29").timecodeByAddingFrames(1), Timecode("smpte-30-drop=00:01:00:02"));
    // A timecode that cannot be counted gives no result, which callers must expect from the
    // optional.
    EXPECT_EQ(Timecode("smpte-25=00:00:70:00").timecodeByAddingFrames(1), std::nullopt);
    // Stepping back a frame differs from adding -1 at midnight: it stays at zero where the
    // addition wraps to 23:59:59:24.
    Timecode start("smpte-25=00:00:00:00");
    start.removeLastTimecode();
    EXPECT_EQ(start, Timecode("smpte-25=00:00:00:00")); // frame 0 stays
    // Frame 1800 becomes 1799, which is 59 * 30 + 29, so the step crosses the skipped numbers
    // correctly.
    Timecode drop("smpte-30-drop=00:01:00:02");
    drop.removeLastTimecode();
    EXPECT_EQ(drop, Timecode("smpte-30-drop=00:00:59:29"));
    Timecode broken("smpte-25=00:00:99:00");
    broken.removeLastTimecode();
    EXPECT_EQ(broken, Timecode("smpte-25=00:00:99:00")); // unchanged when it cannot be counted
}

TEST(ClipListReader, ReferencesRangesAndTheListsOwnUmid)
{
    // The reader is given the document's text directly, so this test needs no file.
    LumoOmbraClipListReader const reader = LumoOmbraClipListReader::readerWithData(ClipList);
    // 44 digits, as the index stores them: the first ten bytes come back.
    EXPECT_EQ(reader.umid(), "060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad");
    ASSERT_TRUE(reader.references().has_value());
    // The forward reference counts although it has neither an end nor a UMID.
    ASSERT_EQ(reader.references()->size(), 2u); // the video element is no reference
    LumoOmbraClipListReference const& first = reader.references()->at(0);
    // A reference keeps the letter case of its source text, unlike the list's own UMID above,
    // which is lower-cased. Comparing the two kinds therefore has to ignore case.
    EXPECT_EQ(first.umid, "060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801");
    // The document's end is the first frame after the range, 00:00:10:00, and the reader steps it
    // back to the last frame inside, 00:00:09:24. The duration counts both ends: 249 - 0 + 1 =
    // 250.
    EXPECT_EQ(first.clipEnd, Timecode("smpte-25=00:00:09:24"));
    EXPECT_EQ(first.end, Timecode("smpte-25=00:00:09:24"));
    EXPECT_EQ(first.clipDuration(), 250);
    EXPECT_FALSE(first.isForwardReference());
    LumoOmbraClipListReference const& forward = reader.references()->at(1);
    // The source is a file name, so no UMID can be read from it, but the reference is kept with
    // its times.
    EXPECT_EQ(forward.umid, std::nullopt); // not a UMID reference
    EXPECT_TRUE(forward.isForwardReference());
    // Without a clip end there is no length yet, and 0 is reported instead of a failure.
    EXPECT_EQ(forward.clipDuration(), 0);
    EXPECT_EQ(forward.description(), "(null): clipBegin=00:00:05:00@25/01, clipEnd=(null), "
                                     "begin=00:00:10:00@25/01, end=(null)");

    // The persisted forms read back to the same references.
    Foundation::Value const form = LumoOmbraClipListReader::referencesForm(*reader.references());
    // The references are stored in this form in a metadata package, so a field lost on the way
    // would change a list restored from the catalogue.
    EXPECT_EQ(LumoOmbraClipListReader::referencesFromForm(form), reader.references());
    Foundation::Dictionary const timecode = first.clipEnd->archiveForm();
    EXPECT_EQ(Foundation::valueForKey(timecode, "$class"), Foundation::Value("LumoOmbraClipListTimecode"));
    EXPECT_EQ(Foundation::valueForKey(first.archiveForm(), "$class"), Foundation::Value("LumoOmbraClipListReference"));
    // The right class name is not enough: a form without its time fields gives nothing, and
    // neither does a value that is no dictionary.
    EXPECT_EQ(LumoOmbraClipListTimecode::fromArchiveForm(Foundation::Dictionary{{"$class", "LumoOmbraClipListTimecode"}}),
              std::nullopt);
    EXPECT_EQ(LumoOmbraClipListReference::fromArchiveForm(Foundation::Value("text")), std::nullopt);

    // Other forms of the list's UMID: lower-cased as it is, or none.
    struct Case {
        char const* root;
        std::optional<std::string> umid;
    };
    // Already 64 digits long, so no bytes are put in front.
    Case const cases[] = {
        {"<smil umid=\"060A2B340101010501010D2313000000E5C5C98AAAB15687F877F4551E438DAD\"/>",
         "060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad"},
        {"<smil/>", std::nullopt},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoOmbraClipListReader::readerWithData(c.root).umid(), c.umid) << c.root;
}

TEST(ClipListReader, MissingFilesGiveNothingAndBadOnesRaise)
{
    // No path and no file both give absent references, which differs from a list that was read and
    // holds none.
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath(std::nullopt).references(), std::nullopt);
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath("/nonexistent/E0001E01.SMI").references(), std::nullopt);
    TemporaryFolder const folder;
    // The elements are left open, so the XML parser fails. The exception then carries the list's
    // own failure name and the parser's line in its reason.
    std::string const broken = folder.write("E0002E01.SMI", std::string("<smil><body>"));
    auto const [name, reason] = nameAndReasonOf([&] { LumoOmbraClipListReader::readerWithPath(broken); });
    EXPECT_EQ(name, "<not localized - Invalid Clip List>");
    EXPECT_NE(reason.find("line 1"), std::string::npos) << reason;
    // This document is well formed, so the failure comes from the timecode and keeps the name for
    // an invalid reference. Callers can tell the two cases apart by name.
    std::string const badRate = folder.write("E0003E01.SMI",
        std::string("<smil><body><par><ref clipBegin=\"smpte-29.97=00:00:00:00\"/></par></body></smil>"));
    EXPECT_EQ(nameAndReasonOf([&] { LumoOmbraClipListReader::readerWithPath(badRate); }).first, ReferenceFailure);
    std::string const good = folder.write("E0004E01.SMI", ClipList);
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath(good).references()->size(), 2u);
}

// --- clip lists: their references as subclips, and the clips they reference ---------------

namespace {

// Splits a frame count at 25 frames a second: 90000 frames to the hour, 1500 to the minute. Frame
// 1099 becomes 00:00:43:24.
LumoOmbraClipListTimecode at25(std::uint64_t frame)
{
    return LumoOmbraClipListTimecode(int(frame / 90000), int(frame / 1500 % 60), int(frame / 25 % 60),
                                     int(frame % 25), 25, 1, false);
}

// The ends given here are inclusive frames, as the reader leaves them, not the exclusive ends of
// the XML. An absent clip end makes a forward reference, and an absent end leaves the length to
// the clip range.
LumoOmbraClipListReference referenceOf(std::string umid, std::optional<std::uint64_t> clipBegin,
                                       std::optional<std::uint64_t> clipEnd, std::optional<std::uint64_t> begin,
                                       std::optional<std::uint64_t> end = std::nullopt)
{
    LumoOmbraClipListReference reference;
    reference.umid = std::move(umid);
    auto const timecode = [](std::optional<std::uint64_t> frame) {
        return frame ? std::optional(at25(*frame)) : std::nullopt;
    };
    reference.clipBegin = timecode(clipBegin);
    reference.clipEnd = timecode(clipEnd);
    reference.begin = timecode(begin);
    reference.end = timecode(end);
    return reference;
}

// A clip whose support, channels and playable length the test sets.
struct StubClip : LumoOmbraClipMedia {
    StubClip(std::string const& path, bool supported, int channels, std::int64_t loaded)
        : LumoOmbraClipMedia(path), supported(supported), channels(channels), loaded(loaded)
    {
    }
    bool isSupported() const override { return supported; }
    int channelCount() const override { return channels; }
    Foundation::Array loadedProxyMoviePortions() const override
    {
        // A single portion from frame 0, as if the proxy had loaded from its start.
        return {Foundation::Value(Foundation::Dictionary{{"start", Foundation::Value(0)},
                                                         {"length", Foundation::Value(loaded)}})};
    }
    bool supported;
    int channels;
    std::int64_t loaded;
};

// A list that, as a card take does, finds clips in other sources.
struct ExternalList : LumoOmbraClipListMedia {
    using LumoOmbraClipListMedia::LumoOmbraClipListMedia;
    bool checkForExternalClipUmids() const override { return true; }
};

} // namespace

TEST(ClipListSubclips, EachReferenceIsASubclipOfItsRangeUnlessItRunsBackwards)
{
    struct Case {
        char const* name;
        LumoOmbraClipListReference reference;
        bool ownerTimes;
        std::optional<std::pair<std::int64_t, std::int64_t>> frames;
        char const* displayIn;
        char const* displayDuration;
    };
    // With owner times the range lies on the list's timeline. Without an end the clip's length is
    // used, so 100 frames from 1000 reach 1000 + 100 - 1 = 1099; with the end 1024 there are 25
    // frames, one second. The row with 50 and 40 gives nothing although its clip range 0 to 10 is
    // in order, because the chosen times are the ones checked.
    Case const cases[] = {
        {"clip times", referenceOf("AB", 100, 199, 1000), false, std::pair{100, 199}, "00:00:04:00", "00:00:04:00"},
        {"owner times without an end", referenceOf("AB", 100, 199, 1000), true, std::pair{1000, 1099}, "00:00:40:00",
         "00:00:04:00"},
        {"owner times with an end", referenceOf("AB", 100, 199, 1000, 1024), true, std::pair{1000, 1024},
         "00:00:40:00", "00:00:01:00"},
        {"one frame", referenceOf("AB", 7, 7, 0), false, std::pair{7, 7}, "00:00:00:07", "00:00:00:01"},
        {"begin after end", referenceOf("AB", 200, 100, 0), false, std::nullopt, "", ""},
        {"owner begin after end", referenceOf("AB", 0, 10, 50, 40), true, std::nullopt, "", ""},
        {"forward reference", referenceOf("AB", 0, std::nullopt, 0), false, std::nullopt, "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LumoSubclip> const subclip = LumoClipListBase::referenceAsInOutPoint(c.reference, 3, c.ownerTimes);
        // Checks presence before use, so the rows that expect no subclip can be skipped below.
        ASSERT_EQ(subclip != nullptr, c.frames.has_value());
        if (!subclip)
            continue;
        // The out frame is the last one inside the range, so the one-frame row has equal in and
        // out frames and still lasts one frame.
        EXPECT_EQ(subclip->frameInAsLongLong(), std::uint64_t(c.frames->first));
        EXPECT_EQ(subclip->frameOutAsLongLong(), std::uint64_t(c.frames->second));
        EXPECT_EQ(subclip->displayIn(), c.displayIn);
        EXPECT_EQ(subclip->displayDuration(), c.displayDuration);
        EXPECT_EQ(subclip->indexAsInt(), 3);
        EXPECT_TRUE(subclip->enabledAsBool());
        EXPECT_FALSE(subclip->editableAsBool());
        EXPECT_TRUE(LumoClipListBase::referenceEqualsInOutPoint(c.reference, *subclip, c.ownerTimes));
        // In the rows that give a subclip the two time bases hold different frames, for example
        // 100 to 199 against 1000 to 1099, so matching in the wrong base must fail.
        EXPECT_FALSE(LumoClipListBase::referenceEqualsInOutPoint(c.reference, *subclip, !c.ownerTimes));
        LumoOmbraClipListReference other = c.reference;
        other.umid = "ab";
        EXPECT_TRUE(LumoClipListBase::referenceEqualsInOutPoint(other, *subclip, c.ownerTimes)) << "UMIDs ignore case";
        other.umid = "CD";
        EXPECT_FALSE(LumoClipListBase::referenceEqualsInOutPoint(other, *subclip, c.ownerTimes));
    }
    // Numbered from 1 among those that give one.
    LumoOmbraClipListMedia const list("/disc/Edit/E0001E01.SMI");
    // The middle reference runs from 9 back to 0 and gives no subclip. The third one is therefore
    // numbered 2, not 3, and a subclip's index cannot be used as an index into the references.
    LumoClipProperties::Points const points = list.referencesAsSubclips(
        {referenceOf("A", 0, 9, 0), referenceOf("B", 9, 0, 10), referenceOf("C", 20, 29, 10)});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->indexAsInt(), 1);
    EXPECT_EQ(points[1]->indexAsInt(), 2);
    EXPECT_EQ(points[1]->clipUmid(), Foundation::Value("C"));
}

using ClipListCatalogue = CatalogueTest;

TEST_F(ClipListCatalogue, ReferencedClipsResolveOnceAllAreFoundAndGiveWhatTheListShows)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    // Makes a source on a folder of its own, with an id from the database and set online, before
    // any clip is added to it.
    auto const located = [&](std::string const& name) {
        std::string const path = folder.path() + "/" + name;
        std::filesystem::create_directories(path);
        auto const source = std::make_shared<MXFFileSource>(name, path);
        source->setPersistentSourceID(db.uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
        source->setIsOnline(true);
        return source;
    };
    // Four distinct 64-digit UMIDs, the length the reader produces, so that each lookup can match
    // one object only.
    std::string const u1(64, '1'), u2(64, '2'), u3(64, '3'), listUmid(64, 'a');
    std::shared_ptr<MXFFileSource> const own = located("own");
    // The clips differ in support, channel count and loaded frames, so each answer of the list
    // shows which clip it came from.
    auto const c1 = std::make_shared<StubClip>(folder.path() + "/own/C0001.MXF", false, 4, 100);
    auto const c2 = std::make_shared<StubClip>(folder.path() + "/own/C0002.MXF", true, 2, 30);
    ASSERT_TRUE(own->addClip(c1, u1, std::nullopt, false));
    ASSERT_TRUE(own->addClip(c2, u2, std::nullopt, false));
    auto const list = std::make_shared<ExternalList>(folder.path() + "/own/E0001E01.SMI");
    ASSERT_TRUE(own->addClip(list, listUmid, std::nullopt, false));
    // The references follow each other on the list's timeline: 60 frames from 0, then 45 frames
    // (10 to 54) from 60, then the third from 105.
    std::vector<LumoOmbraClipListReference> const references{
        referenceOf(u1, 0, 59, 0), referenceOf(u2, 10, 54, 60),
        // Forward: its clip's range is not known yet.
        referenceOf(u3, 0, std::nullopt, 105)};
    // No list file is written: the references reach the list through its package, in their
    // persisted form, as they would from the catalogue.
    list->setMetadataPackage(
        LumoMetadataPackage{std::nullopt, nullptr, LumoOmbraClipListReader::referencesForm(references), std::nullopt});
    MXFSource::library().setSources({own});

    // The third clip is in no known source: nothing resolved, nothing shown.
    EXPECT_FALSE(list->clipReferencesAsClips().has_value());
    EXPECT_TRUE(list->mediaObjects().empty());
    EXPECT_FALSE(list->isSupported());
    EXPECT_EQ(list->channelCount(), 0);

    std::shared_ptr<MXFFileSource> const later = located("later");
    auto const c3 = std::make_shared<StubClip>(folder.path() + "/later/C0003.MXF", false, 8, 50);
    ASSERT_TRUE(later->addClip(c3, u3, std::nullopt, true));
    // The library is given both sources, and the earlier failure must not stick: the same list is
    // asked again and now resolves.
    MXFSource::library().setSources({own, later});
    std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const clips = list->clipReferencesAsClips();
    ASSERT_TRUE(clips.has_value());
    // The clips come in the order of the references, across both sources.
    EXPECT_EQ(*clips, (std::vector<std::shared_ptr<LumoMediaObject>>{c1, c2, c3}));
    EXPECT_EQ(list->mediaObjects().size(), 3u);
    // The first and third clips are unsupported; the second is enough.
    EXPECT_TRUE(list->isSupported()) << "one of its clips plays";
    // Neither the largest count, 8, nor that of the supported clip, 2.
    EXPECT_EQ(list->channelCount(), 4) << "of its first clip";
    EXPECT_FALSE(list->referencedClipsHaveProxies());

    // What plays so far: the first reference whole, the second up to its
    // clip's 30 loaded frames; the forward reference nothing.
    Foundation::Array const portions = list->loadedProxyMoviePortions();
    ASSERT_EQ(portions.size(), 2u);
    auto const portion = [&](std::size_t at, char const* key) {
        return Foundation::valueForKey(portions[at].as<Foundation::Dictionary>(), key).integerValue();
    };
    // Starts are on the list's timeline, so the second portion begins at 60 and not at its clip's
    // frame 10. The first is cut to the reference's 60 frames although its clip has 100 loaded.
    EXPECT_EQ(portion(0, "start"), 0);
    EXPECT_EQ(portion(0, "length"), 60);
    EXPECT_EQ(portion(1, "start"), 60);
    EXPECT_EQ(portion(1, "length"), 21);
    EXPECT_EQ(list->displayTimecodeForFrame(10), "--:--:--:--") << "a list without a movie";

    // The first reference's thumbnail becomes the list's own.
    EXPECT_TRUE(list->proxyThumbnail().isNull());
    QImage thumbnail(16, 16, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    // Stored under the first clip's UMID, yet the check below also finds one under the list's
    // UMID.
    cache->storeThumbnail(thumbnail, u1);
    EXPECT_FALSE(list->proxyThumbnail().isNull());
    EXPECT_TRUE(cache->cachedThumbnailForUMID(listUmid).has_value());

    for (auto const& clip : {c1, c2, c3})
        clip->setProxyConversionStatus(2);
    // All three clips stand at 2, and the list takes that value over in this update.
    list->updateClipListProxyStatusAndKeyframe();
    EXPECT_EQ(list->proxyConversionStatus(), 2);

    // What the clips agree on, and nothing where they differ.
    EXPECT_EQ(list->valueForClipsKeyPath("clipType"), c1->displayMetadata().valueForKey("clipType"));
    // Rules out that the comparison above held because both sides were empty.
    ASSERT_TRUE(list->valueForClipsKeyPath("clipType"));
    EXPECT_FALSE(list->valueForClipsKeyPath("clipDisplayOrder"));

    // Once the second clip's proxy is cached, its reference's subclip shows
    // the timecodes of its media; the first keeps those of the reference.
    // Each subclip is named after its clip.
    std::string const movie = folder.path() + "/proxy.mov";
    // Three seconds at 25 frames make 75 frames, enough for the referenced range up to frame 54.
    // The start timecode written into the movie is what the second subclip has to pick up.
    ASSERT_EQ(runCommand("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -t 3 -c:v dvvideo -pix_fmt yuv420p "
                         "-timecode 10:00:00:00 '" + movie + "'")
                  .status,
              0);
    ASSERT_TRUE(cache->storeProxyAtPath(movie, u2));
    // The subclips must be in the list's properties first, since the next call corrects those.
    list->properties()->setInOutPoints(list->referencesAsSubclips(references));
    list->fixupSubclipTimecodes();
    std::map<std::string, std::vector<std::string>> shown;
    // The point for the whole clip is passed over, and the forward reference gave no subclip, so
    // two entries are expected.
    for (std::shared_ptr<LumoSubclip> const& point : list->properties()->inOutPoints())
        if (!point->wholeClipAsBool())
            shown[point->clipUmid().value_or(Foundation::Value("")).as<std::string>()] = {
                point->displayIn(), point->displayOut(), list->displayNameForSubclip(*point)};
    // Frame 59 is 2 * 25 + 9, shown as 00:00:02:09. No proxy is cached for this clip, so the count
    // starts at zero.
    EXPECT_EQ(shown[u1], (std::vector<std::string>{"00:00:00:00", "00:00:02:09",
                                                   "<not localized - Subclip 1> (C0001.MXF)"}));
    // Frames 10 and 54 are counted from the movie's start at 10:00:00:00, which gives 10:00:00:10
    // and 10:00:02:04.
    EXPECT_EQ(shown[u2], (std::vector<std::string>{"10:00:00:10", "10:00:02:04",
                                                   "<not localized - Subclip 2> (C0002.MXF)"}));

    // Restored from the catalogue, a list resolves its clips at once.
    auto const restored = std::make_shared<ExternalList>(folder.path() + "/own/E0002E01.SMI");
    restored->setMetadataPackage(
        LumoMetadataPackage{std::nullopt, nullptr, LumoOmbraClipListReader::referencesForm(references), std::nullopt});
    ASSERT_TRUE(own->addClip(restored, std::string(64, 'b'), std::nullopt, false));
    // The clips are already in the library, but a new list does not look for them just because its
    // support is asked for.
    EXPECT_FALSE(restored->isSupported()) << "nothing resolved yet";
    restored->populateFromOfflineCacheUsingUMIDID(0);
    EXPECT_TRUE(restored->isSupported());
    // The status was never set on this list; it matches what its three clips were given above.
    EXPECT_EQ(restored->proxyConversionStatus(), 2);
    // The library is shared by the whole process, so the sources are taken out before the test's
    // folder goes.
    MXFSource::library().setSources({});
}
