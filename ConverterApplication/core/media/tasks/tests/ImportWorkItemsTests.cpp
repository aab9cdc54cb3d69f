// Importing clips: the paths kept inside the import folder, the timecode
// status and description, the timecode generator, real imports of the disc
// fixture's clips (frames, handles, sound tracks and timecode checked with
// ffprobe; the placeholder while converting; cancel, a cut clip and other
// failures), the proxy import, and the offline real-time import through a
// script standing in for the outside tool, whose output is read by lines.
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"

#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/TestSupport/WorkerThread.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/movies/tests/MovieRecords.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFTimecode.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

using ImportItems = CatalogueTest;

// Gives back the reason of a Foundation::Exception as text, so a refusal can be compared in one
// line. Any other exception type passes through to the caller. An action that does not fail yields
// "(no failure)", which then shows up in the mismatch message.
std::string importFailure(std::function<void()> const& action)
{
    try {
        action();
    } catch (Foundation::Exception const& failure) {
        return failure.reason();
    }
    return "(no failure)";
}

// Both marks are frame numbers and both are counted in the selection: 100 to 199 is 100 frames.
// The display strings are separate from the marks and are not worked out from them, so a test that
// looks at the description has to pass both.
std::shared_ptr<LumoSubclip> importSelection(std::int64_t in, std::int64_t out, char const* displayIn = "",
                                             char const* displayOut = "")
{
    auto const selection = LumoSubclip::subclipWithDictionary(
        LumoProperties{{LumoSubclipKeys::kMarkFrameInKey, Value(in)}, {LumoSubclipKeys::kMarkFrameOutKey, Value(out)}});
    selection->setDisplayIn(displayIn);
    selection->setDisplayOut(displayOut);
    return selection;
}

// An item whose timer runs on the test's clock.
struct TimedImport : LumoFullResConversionWorkItem {
    using LumoFullResConversionWorkItem::LumoFullResConversionWorkItem;
    // Starts the speed timer without running perform(), so the status can be tested with no file
    // to convert.
    void startTimer(float editRate) { createTimer(editRate); }
};

} // namespace

TEST(ImportItem, PathsStayInsideTheImportFolder)
{
    auto const item = std::make_shared<LumoFullResConversionWorkItem>(std::make_shared<FakeClip>("/media/C0001.MXF"));
    EXPECT_EQ(importFailure([&] { item->absoluteImportedFilePath(); }),
              "-absoluteImportedFilePath called before import path was set");
    // A name alone is not enough: with the import directory still unset, asking for the
    // placeholder path is refused too.
    item->setImportedFilePath("Clip.mov");
    EXPECT_EQ(importFailure([&] { item->importedFilePlaceholderPath(); }),
              "-importedFilePlaceholderPath called before import path was set");
    // The closing slash is deliberate: the expected paths below have a single slash between folder
    // and name.
    item->setImportDirectory("/out/");
    // The placeholder carries the item's own number, so two items importing to the same name in
    // one folder have different placeholders. The number is read from the item because the test
    // cannot know it beforehand.
    std::string const id = std::to_string(item->workItemID());
    struct Case {
        char const* name;
        char const* absolute; // null: refused
        std::string placeholder;
    };
    // The rule works on whole path components: "..mov" merely begins with two dots and is
    // accepted, while a component that is exactly "." or "..", an empty one, or a leading slash is
    // refused. "Disc/" is refused because its last component is empty. The InProgress prefix goes
    // on the last component only, so the placeholder lies in the same folder as the final movie.
    Case const cases[] = {
        {"Clip.mov", "/out/Clip.mov", "/out/InProgress-" + id + "-Clip.mov"},
        {"Disc/Clip (1).mov", "/out/Disc/Clip (1).mov", "/out/Disc/InProgress-" + id + "-Clip (1).mov"},
        {"..mov", "/out/..mov", "/out/InProgress-" + id + "-..mov"},
        {"/etc/Clip.mov", nullptr, ""},
        {"../Clip.mov", nullptr, ""},
        {"Disc/../../Clip.mov", nullptr, ""},
        {"./Clip.mov", nullptr, ""},
        {"Disc//Clip.mov", nullptr, ""},
        {"Disc/", nullptr, ""},
        {"..", nullptr, ""},
        {"", nullptr, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The setter takes even a bad name without complaint; the refusal comes when either path
        // is asked for. The same item is used for each case, so a refused name must not spoil the
        // next one.
        item->setImportedFilePath(c.name);
        if (c.absolute == nullptr) {
            std::string const refusal = std::string("Invalid import file name '") + c.name + "'";
            EXPECT_EQ(importFailure([&] { item->absoluteImportedFilePath(); }), refusal);
            EXPECT_EQ(importFailure([&] { item->importedFilePlaceholderPath(); }), refusal);
            continue;
        }
        EXPECT_EQ(item->absoluteImportedFilePath(), c.absolute);
        EXPECT_EQ(item->importedFilePlaceholderPath(), c.placeholder);
    }
}

TEST(ImportItem, TheStatusShowsTimecodeThenSpeedAndTheDescriptionTheSelection)
{
    // The timer reads this variable through the lambda, so time stands still at 0 until the test
    // moves it.
    std::int64_t now = 0;
    auto const item = std::make_shared<TimedImport>(std::make_shared<FakeClip>("/media/C0001.MXF"));
    item->setTimerClock([&] { return now; });
    item->startTimer(25);
    EXPECT_EQ(item->workItemDescription(), "Importing clip");
    auto const timecode = std::make_shared<PaldMXFTimecodeImpl>(0, 0, 3, 10);
    // 150 frames in 3 seconds at 25: twice real time, once an average is
    // taken more than 2 seconds after the first tick.
    for (std::uint64_t frame = 0; frame < 149; ++frame)
        ASSERT_TRUE(item->willProcessFrame(frame, 300, timecode));
    // The clock has not moved during the 149 frames, so there is no average yet and the status is
    // the timecode alone.
    EXPECT_EQ(item->timecodeStatus(), "00:00:03:10");
    EXPECT_EQ(item->workItemDescription(), "Importing clip: 00:00:03:10");
    now = 3;
    // This is the 150th call, after frames 0 to 148. 150 frames in 3 seconds is 50 a second, and
    // 50 over the edit rate of 25 gives x2.0.
    EXPECT_TRUE(item->willProcessFrame(149, 300, timecode));
    EXPECT_EQ(item->timecodeStatus(), "00:00:03:10 (x2.0)");
    // With a selection set, its display strings take the place of "Importing clip"; the status
    // still follows after the colon.
    item->setSelection(importSelection(100, 199, "00:00:04:00", "00:00:07:24"));
    EXPECT_EQ(item->workItemDescription(), "00:00:04:00 - 00:00:07:24: 00:00:03:10 (x2.0)");

    // Progress rises to 100 and no further; a cancel stops at the next unit.
    for (auto const& [done, of, percent] : {std::tuple{1, 3, 33}, std::tuple{3, 3, 100}, std::tuple{9, 3, 100}}) {
        // Progress is a whole percentage: 1 of 3 is 33.3 and reads 33. 9 of 3 would be 300 and is
        // held at 100.
        item->didProcessFrame(std::uint64_t(done), std::uint64_t(of));
        EXPECT_EQ(item->progress(), percent) << done << " of " << of;
    }
    // cancel() itself stops nothing here; the conversion learns of it when the next
    // willProcessFrame returns false.
    item->cancel();
    EXPECT_FALSE(item->willProcessFrame(150, 300, timecode));
}

TEST_F(ImportItems, TheTimecodeGeneratorCountsFromTheClipsLTCTable)
{
    TemporaryFolder const media;
    struct Case {
        char const* name;
        std::int64_t numerator, denominator;
        bool table;
        char const* frame25; // null: nothing
    };
    // The generator needs both a usable rate and the table. At 25/1, frame 25 is exactly one
    // second on, so 10:00:01:00 is a count from 10:00:00:00. With 30/1 or without the table the
    // answer is null, not a timecode counted from some default.
    Case const cases[] = {
        {"25/1 from the table", 25, 1, true, "10:00:01:00"},
        {"a rate that is no movie format", 30, 1, true, nullptr},
        {"no table", 25, 1, false, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named by its index in the array, so one fake clip's files
        // cannot reach another case.
        std::string const root = media.path() + "/" + std::to_string(&c - cases);
        fs::create_directories(root);
        FakeClipFolder f(root);
        LumoMetadataPackage package = f.package();
        // The package may come without MXF metadata, and the two rate entries below need a
        // dictionary to be written into.
        if (!package.mxfMetadata)
            package.mxfMetadata = Dictionary{};
        (*package.mxfMetadata)["EditRateNumerator"] = Value(c.numerator);
        (*package.mxfMetadata)["EditRateDenominator"] = Value(c.denominator);
        // The LTC table comes with the non-real-time metadata, so dropping that part takes the
        // table away and leaves the edit rate in place.
        if (!c.table)
            package.nrtMetadata = nullptr;
        f.clip->setMetadataPackage(package);
        auto const item = LumoFullResConversionWorkItem::workItemWithFile(f.clip);
        LumoConverter converter(Dictionary{});
        std::shared_ptr<PaldMXFTimecode> const timecode = item->timecodeForFrame(25, converter);
        if (c.frame25 == nullptr) {
            EXPECT_EQ(timecode, nullptr);
            continue;
        }
        ASSERT_NE(timecode, nullptr);
        // Eleven characters and the closing null fit in the 16 bytes when each field has two
        // digits.
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", timecode->hours(), timecode->minutes(),
                      timecode->seconds(), timecode->frame());
        EXPECT_STREQ(text, c.frame25);
    }
}

namespace {

// A disc folder of the fixture's clips and its source, with the clip's
// metadata read.
struct ImportDisc {
    // Members are set up in order: the folder has to hold the disc layout before the source is
    // made on it, and synchronise() has to run before clip() can find anything in the source's
    // list.
    explicit ImportDisc(std::string const& root, DiscLayoutSpec const& spec = DiscLayoutSpec())
        : folder(root + "/disc"), out(root + "/out")
    {
        // This also creates the root when it is not there yet, as with the second disc's folder.
        fs::create_directories(out);
        makeDiscLayoutFolder(spec, folder);
        source = std::make_shared<MXFOmbraFileSource>("Harbour", folder);
        source->setPopulateOnSync(false);
        source->setIsOnline(true);
        source->synchronise();
    }
    // The path is relative to the disc folder and starts with a slash, as in "/Clip/C0001.MXF".
    // Metadata is fetched only while the clip lacks it, so asking again for the same clip returns
    // the same object without another read. Null means the source does not list the path; callers
    // have to check.
    std::shared_ptr<LumoMediaObject> clip(std::string const& relative) const
    {
        for (std::shared_ptr<LumoMediaObject> const& listed : source->files())
            if (listed->relativePath() == relative) {
                if (listed->hasIncompleteMetadata())
                    listed->mergeMetadataPackage(listed->fetchClipMetadata());
                return listed;
            }
        return nullptr;
    }
    std::string folder;
    // Where the movies go.
    std::string out;
    std::shared_ptr<MXFOmbraFileSource> source;
};

// Sees, at the first edit unit, whether the placeholder is there and the
// final movie is not; cancels at a frame when asked.
struct WatchedImport : LumoFullResConversionWorkItem {
    using LumoFullResConversionWorkItem::LumoFullResConversionWorkItem;
    // Empty until the first edit unit. A test that compares it with true therefore also fails when
    // no frame was processed at all.
    std::optional<bool> placeholderAlone;
    std::optional<std::uint64_t> cancelAt;
    std::uint64_t lastFrame = 0;
    bool willProcessFrame(std::uint64_t frame, std::uint64_t of, std::shared_ptr<PaldMXFTimecode> const& tc) override
    {
        // Looked at once only, on the first call. The converter has created its output by then,
        // and the movie must be growing under the placeholder name while the final name stays
        // free.
        if (!placeholderAlone)
            placeholderAlone = fs::exists(importedFilePlaceholderPath()) && !fs::exists(absoluteImportedFilePath());
        // Cancelling before the base class is asked makes the base return false for this very
        // frame, so the conversion is told to stop at once.
        if (cancelAt && frame >= *cancelAt)
            cancel();
        lastFrame = frame;
        return LumoFullResConversionWorkItem::willProcessFrame(frame, of, tc);
    }
};

// The two count options make ffprobe read the whole file and fill in nb_read_frames and
// nb_read_packets, which the tests look up by those names.
std::map<std::string, std::string> importedStreams(std::string const& path)
{
    return ffprobeValues(path, "-count_frames -count_packets -show_streams");
}

// Each stream has one key ending in ".codec_type", so counting those keys with the wanted value
// counts the streams.
int importedStreamCount(std::map<std::string, std::string> const& streams, std::string const& type)
{
    int count = 0;
    for (auto const& [key, value] : streams)
        if (key.ends_with(".codec_type") && value == type)
            ++count;
    return count;
}

// Answers for the first stream of the type in the map's key order. An empty string means there is
// no such stream or it lacks the field, so a comparison with a real value fails instead of the
// lookup.
std::string importedStreamValue(std::map<std::string, std::string> const& streams, std::string const& type,
                                std::string const& field)
{
    for (auto const& [key, value] : streams)
        if (key.ends_with(".codec_type") && value == type) {
            // Cutting "codec_type" off the key leaves the stream's prefix with its dot, and the
            // field name is put in its place: "x.codec_type" leads to "x.nb_read_frames".
            auto const found = streams.find(key.substr(0, key.size() - std::string("codec_type").size()) + field);
            return found != streams.end() ? found->second : std::string();
        }
    return std::string();
}

} // namespace

TEST_F(ImportItems, DiscClipsImportWithHandlesChannelsAndTimecode)
{
    TemporaryFolder const media;
    ImportDisc const disc(media.path());
    DiscLayoutSpec fourChannels;
    fourChannels.clips = {{"hd_25_4ch", "C0001"}};
    fourChannels.editLists = {{"E0001", {{"C0001", 0, 60}}}};
    // Only this disc's clips are used. Its movies go to the first disc's output folder together
    // with the others.
    ImportDisc const second(media.path() + "/second", fourChannels);
    std::string const& out = disc.out;
    struct Case {
        char const* name;
        ImportDisc const* disc;
        std::optional<std::pair<std::int64_t, std::int64_t>> selection;
        float handles;
        std::uint32_t bitmap;
        std::uint32_t handleFrames;
        // 0 means the count is not checked, as for the four-channel clip.
        unsigned long long frames;
        int soundTracks;
        int channelCount;
        char const* timecode; // null: not checked
    };
    // Handles of 2 s at 29.97 frames a second are 59.94, rounded to 60. Frames 100 to 199 with
    // both handles make 60 + 100 + 60 = 220, starting at frame 40. From frame 30 only 30 frames
    // lie before the selection, so 30 + 70 + 60 = 160. Past the end, 308 - 250 leaves 58. In the
    // bitmap, bit n selects channel n: 0b1011 gives three tracks of a four-channel clip but two of
    // a two-channel one, as bit 3 has no channel there.
    Case const cases[] = {
        // The clip's LTC starts at 00:00:59;22, so frame 40 (after the
        // dropped ;00 and ;01 of the first minute) reads 00:01:01;04.
        {"frames 100 to 199 with 2 s of handles", &disc, std::pair{100, 199}, 2.0f, 0xFFFFFFFF, 60, 220, 2, 2,
         "00:01:01;04"},
        {"a selection from frame 30", &disc, std::pair{30, 99}, 2.0f, 0xFFFFFFFF, 60, 160, 2, 2, nullptr},
        // The clip's 310 edit units from its origin at 2: 308 frames.
        {"a selection past the end", &disc, std::pair{250, 400}, 0.0f, 0xFFFFFFFF, 0, 58, 2, 2, nullptr},
        {"channels 0, 1 and 3 of two", &disc, std::nullopt, 0.0f, 0b1011, 0, 308, 2, 2, nullptr},
        {"channels 0, 1 and 3 of four", &second, std::nullopt, 0.0f, 0b1011, 0, 0, 3, 3, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LumoMediaObject> const clip = c.disc->clip("/Clip/C0001.MXF");
        ASSERT_NE(clip, nullptr);
        auto const item = std::make_shared<WatchedImport>(clip);
        item->setImportFormat(1);
        item->setImportDirectory(out);
        // All cases write to the same folder and the finished movies stay there, so each needs a
        // name of its own.
        item->setImportedFilePath(std::string("Clip") + std::to_string(&c - cases) + ".mov");
        // Without a selection the whole clip is imported.
        if (c.selection)
            item->setSelection(importSelection(c.selection->first, c.selection->second));
        item->setClipHandlesInSeconds(c.handles);
        item->setAudioBitmap(c.bitmap);
        // performOnWorkerThread hands back the exception raised in the action, if there was one;
        // false means perform() returned normally.
        EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
        EXPECT_EQ(item->placeholderAlone, true);
        EXPECT_TRUE(item->success());
        // The clip's status tells the outcomes apart in these tests: 2 after a finished import, 3
        // after a failed one, 0 after a cancelled one.
        EXPECT_EQ(clip->fullResConversionStatus(), 2);
        EXPECT_EQ(item->clipHandlesInFrames(), c.handleFrames);
        EXPECT_EQ(item->audioChannelCount(), c.channelCount);
        EXPECT_EQ(item->progress(), 100);
        // Taken before the completion runs, so that the test can check afterwards that this path
        // is empty.
        std::string const placeholder = item->importedFilePlaceholderPath();
        ASSERT_TRUE(fs::exists(placeholder));
        // perform() ends with the movie still under its placeholder name. Giving it the final name
        // is left to the completion actions.
        EXPECT_FALSE(fs::exists(item->absoluteImportedFilePath()));
        std::map<std::string, std::string> const streams = importedStreams(placeholder);
        if (c.frames != 0) {
            EXPECT_EQ(importedStreamValue(streams, "video", "nb_read_frames"), std::to_string(c.frames));
        }
        // The disc is told by its address: the first disc's clip has the rate 2997/100, the
        // four-channel one 25/1.
        EXPECT_EQ(importedStreamValue(streams, "video", "r_frame_rate"), c.disc == &disc ? "2997/100" : "25/1");
        EXPECT_EQ(importedStreamCount(streams, "audio"), c.soundTracks);
        if (c.timecode != nullptr) {
            EXPECT_EQ(ffprobeTag(placeholder, "stream", "timecode"), c.timecode);
        }
        // The completion moves it into place; the item no longer removes it.
        // Shown, the timecode track is still shown when the movie is read again.
        LumoImportActionsCategory::CompletionSettings settings;
        // Only the first case asks for a visible timecode track; the others check that the track
        // exists but stays hidden.
        settings.makeImportedTimecodeTrackVisible = c.timecode != nullptr;
        EXPECT_EQ(LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(*item),
                  item->absoluteImportedFilePath());
        EXPECT_FALSE(fs::exists(placeholder));
        // The moved movie must describe itself exactly as the placeholder did, so neither the move
        // nor showing the timecode track may change what ffprobe reports of the streams.
        EXPECT_EQ(importedStreams(item->absoluteImportedFilePath()), streams);
        std::shared_ptr<QuickTime::QTMovie> const reread = MovieRecords::openMovie(item->absoluteImportedFilePath());
        ASSERT_NE(reread, nullptr);
        // Track indexes start at 1 in this call, so this is the movie's first timecode track.
        QuickTime::Track const timecode = QuickTime::GetMovieIndTrackType(
            reread->quickTimeMovie(), 1, QuickTime::TimeCodeMediaType, QuickTime::movieTrackMediaType);
        ASSERT_NE(timecode, nullptr);
        long flags = 0;
        QuickTime::TCGetTimeCodeFlags(QuickTime::GetMediaHandler(QuickTime::GetTrackMedia(timecode)), &flags);
        EXPECT_EQ((flags & QuickTime::tcdfShowTimeCode) != 0, settings.makeImportedTimecodeTrackVisible);
    }
}

TEST_F(ImportItems, CancelsAndFailuresLeaveNoPlaceholder)
{
    TemporaryFolder const media;
    ImportDisc const disc(media.path());
    std::string const& out = disc.out;
    std::shared_ptr<LumoMediaObject> const clip = disc.clip("/Clip/C0001.MXF");
    ASSERT_NE(clip, nullptr);
    // Each item made here shares the one clip, so the clip's status after a perform() belongs to
    // the item that ran last.
    auto const prepared = [&](char const* name) {
        auto const item = std::make_shared<WatchedImport>(clip);
        item->setImportFormat(1);
        item->setImportDirectory(out);
        item->setImportedFilePath(name);
        return item;
    };

    // Cancelled within an edit unit: no file, status 0, nothing raised; the
    // completion leaves nothing either.
    auto const cancelled = prepared("Cancelled.mov");
    cancelled->cancelAt = 20;
    EXPECT_FALSE(performOnWorkerThread([&] { cancelled->perform(); }));
    // The cancel comes at frame 20; the bound leaves room for one further call and no more.
    EXPECT_LE(cancelled->lastFrame, 21u);
    EXPECT_EQ(clip->fullResConversionStatus(), 0);
    EXPECT_FALSE(cancelled->success());
    EXPECT_EQ(LumoImportActionsCategory().runImportCompletionActionsForWorkItem(*cancelled), "");
    EXPECT_TRUE(fs::is_empty(out));

    // A hostile name: refused, nothing written anywhere.
    auto const hostile = prepared("../Escaped.mov");
    std::optional<Foundation::Exception> raised = performOnWorkerThread([&] { hostile->perform(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->reason(), "Invalid import file name '../Escaped.mov'");
    EXPECT_TRUE(fs::is_empty(out));
    // From the output folder, "../" leads to the media folder, so that is where an escaped movie
    // or its placeholder would appear.
    EXPECT_FALSE(fs::exists(media.path() + "/Escaped.mov"));
    EXPECT_FALSE(fs::exists(media.path() + "/InProgress-" + std::to_string(hostile->workItemID()) + "-Escaped.mov"));

    // A folder that cannot be written (not for root, who writes anyway).
    if (::geteuid() != 0) {
        std::string const locked = media.path() + "/locked";
        fs::create_directories(locked);
        // The folder can be listed and entered but not written to, which perform() must report
        // before it creates anything.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        auto const refused = prepared("Clip.mov");
        refused->setImportDirectory(locked);
        raised = performOnWorkerThread([&] { refused->perform(); });
        ASSERT_TRUE(raised);
        EXPECT_EQ(raised->reason(), "You have no write access to '" + locked + "'");
        fs::permissions(locked, fs::perms::owner_all);
    }

    // The clip's video file cut short: the converter's failure, status 3,
    // the placeholder gone.
    std::string const video = disc.folder + "/Clip/C0001.MXF";
    std::string const cutVideo = video + ".whole";
    // The whole file is kept under another name, because the later cases use the same clip and
    // need it back.
    fs::copy_file(video, cutVideo);
    fs::resize_file(video, fs::file_size(video) * 2 / 3);
    auto const cut = prepared("Cut.mov");
    raised = performOnWorkerThread([&] { cut->perform(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->reason(), "Error reading file 'C0001.MXF' (unsuccessful read())");
    EXPECT_EQ(clip->fullResConversionStatus(), 3);
    EXPECT_FALSE(fs::exists(cut->importedFilePlaceholderPath()));
    EXPECT_TRUE(fs::is_empty(out));
    // The rename replaces the cut file, so the clip is whole again for the cases below.
    fs::rename(cutVideo, video);

    // A clip that is not supported, and an item without a name or a format.
    auto const unsupportedClip = std::make_shared<FakeClip>(clip->pathNoValidate());
    unsupportedClip->supported = false;
    unsupportedClip->setSource(disc.source.get());
    auto const unsupported = LumoFullResConversionWorkItem::workItemWithFile(unsupportedClip);
    unsupported->setImportFormat(1);
    unsupported->setImportDirectory(out);
    unsupported->setImportedFilePath("Unsupported.mov");
    raised = performOnWorkerThread([&] { unsupported->perform(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->reason(),
              "<not localized - There is no codec in the system capable of handling the file 'C0001.MXF'>");
    // A missing name or a format of 0 is not an error: perform() returns without raising and
    // writes nothing, as the check of the empty folder at the end confirms.
    auto const unnamed = prepared("Unnamed.mov");
    unnamed->setImportedFilePath(std::nullopt);
    EXPECT_FALSE(performOnWorkerThread([&] { unnamed->perform(); }));
    auto const unformatted = prepared("Unformatted.mov");
    unformatted->setImportFormat(0);
    EXPECT_FALSE(performOnWorkerThread([&] { unformatted->perform(); }));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ImportItems, AProxyImportsAsAnMPEG4Movie)
{
    TemporaryFolder const media;
    ImportDisc const disc(media.path());
    std::string const& out = disc.out;
    std::shared_ptr<LumoMediaObject> const clip = disc.clip("/Clip/C0001.MXF");
    ASSERT_NE(clip, nullptr);
    // The source picks the item's class by the format number: 2 gives the proxy importer and 3 the
    // offline real-time one, while 0 and 4 give null. The cast yields null if the source returns
    // another class.
    auto const item =
        std::dynamic_pointer_cast<LumoMPEG4ProxyConversionWorkItem>(disc.source->createImporterForClip(*clip, 2));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->importFormat(), 2);
    // The proxy is found from the clip's own name: Clip/C0001.MXF leads to Sub/C0001S01.MXF on the
    // same disc.
    EXPECT_EQ(item->importFilePath(), disc.folder + "/Sub/C0001S01.MXF");
    item->setImportDirectory(out);
    item->setImportedFilePath("Proxy.mov");
    EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
    // No completion has run, so the movie is still at the placeholder path.
    std::map<std::string, std::string> const streams = importedStreams(item->importedFilePlaceholderPath());
    EXPECT_EQ(importedStreamValue(streams, "video", "codec_name"), "mpeg4");
    // The decoder leaves out the proxy's pictures that are not coded.
    EXPECT_EQ(importedStreamValue(streams, "video", "nb_read_packets"), "308");
    EXPECT_EQ(importedStreamValue(streams, "audio", "codec_name"), "pcm_alaw");

    // A clip that is itself a proxy imports its own file; one without a
    // path cannot; the cached variant is not made.
    struct ProxyClip : FakeClip {
        using FakeClip::FakeClip;
        bool isProxy() const override { return true; }
    };
    auto const proxy = std::make_shared<ProxyClip>(disc.folder + "/Sub/C0001S01.MXF");
    EXPECT_EQ(LumoMPEG4ProxyConversionWorkItem(proxy).importFilePath(), disc.folder + "/Sub/C0001S01.MXF");
    auto const pathless = std::make_shared<ProxyClip>();
    EXPECT_EQ(importFailure([&] { LumoMPEG4ProxyConversionWorkItem(pathless).importFilePath(); }),
              "Attempted to import a clip which has no path");
    EXPECT_EQ(importFailure([&] { LumoCachedMPEG4ProxyConversionWorkItem(clip).perform(); }),
              "-[LumoCachedMPEG4ProxyConversionWorkItem perform] is not implemented");
    EXPECT_EQ(disc.source->createImporterForClip(*clip, 0), nullptr);
    EXPECT_EQ(disc.source->createImporterForClip(*clip, 4), nullptr);
    EXPECT_TRUE(disc.source->createImporterForClip(*clip, 3)->isKindOf(&LumoOfflineRTImportWorkItem::itemClass));
}

TEST(ImportItem, TheToolsProgressIsReadByLines)
{
    struct Case {
        char const* name;
        std::vector<std::string> chunks;
        std::optional<float> progress; // of the last chunk, or of the end
    };
    // A value counts only when "progress:" starts the line and a number follows. Pieces are joined
    // until a newline, so "prog", "ress:3" and "7.8\n" give 37.8. Within one chunk the later line
    // wins, and the unfinished "frame" adds nothing. An overlong line is dropped even when its
    // newline arrives at last.
    Case const cases[] = {
        {"whole", {"progress:37.8\n"}, 37.8f},
        {"split across chunks", {"prog", "ress:3", "7.8\n"}, 37.8f},
        {"after another line", {"converting frame 1\nprogress:37.8\n"}, 37.8f},
        {"the last of two", {"progress:10\nprogress:37.8\nframe"}, 37.8f},
        {"other lines", {"progress 40\n", "xprogress:40\n", "progress:\n", "progress:abc\n"}, std::nullopt},
        {"a last line without its end", {"progress:37.8"}, 37.8f},
        {"an overlong line", {"progress:5" + std::string(5000, '0'), "\n"}, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoOfflineRTProgressReader reader;
        // Holds the newest value. A chunk without one leaves it alone, so a later line of other
        // text does not erase earlier progress.
        std::optional<float> seen;
        for (std::string const& chunk : c.chunks)
            if (std::optional<float> const value = reader.addChunk(chunk))
                seen = value;
        // Output may stop without a newline; finish() reads what is still held as the last line.
        if (std::optional<float> const last = reader.finish())
            seen = last;
        EXPECT_EQ(seen, c.progress);
    }
}

namespace {

// The outside tool as a script, with the path the test gives it.
struct ScriptedOfflineImport : LumoOfflineRTImportWorkItem {
    using LumoOfflineRTImportWorkItem::LumoOfflineRTImportWorkItem;
    std::string tool;
    std::string pathToImportTool() const override { return tool; }
};

// The stream is a temporary and closes at the end of its statement, so the script is completely
// written before its permissions change and before anything runs it. An existing script at the
// path is replaced. Without the executable flag the file can be read and written but not run.
std::string writeImportScript(std::string const& path, std::string const& body, bool executable = true)
{
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

// The aspect denominator is fixed at 9, so a numerator of 16 describes a 16:9 clip. The clip has
// no UMID yet; the caller sets one when the import is to find a cached proxy.
std::shared_ptr<FakeClip> offlineClip(std::int64_t aspectNumerator, std::int64_t numerator, std::int64_t denominator)
{
    auto const clip = std::make_shared<FakeClip>("/media/C0001.MXF");
    clip->setMetadataPackage(LumoMetadataPackage{Dictionary{{"EditRateNumerator", Value(numerator)},
                                                            {"EditRateDenominator", Value(denominator)},
                                                            {"AspectRatioNumerator", Value(aspectNumerator)},
                                                            {"AspectRatioDenominator", Value(std::int64_t(9))}},
                                                 nullptr, {}, {}});
    return clip;
}

} // namespace

TEST_F(ImportItems, AnOutsideToolMakesOfflineRealTimeMoviesFromCachedProxies)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const work;
    std::string const out = work.path() + "/out";
    fs::create_directories(out);
    std::string const arguments = work.path() + "/arguments";
    struct Case {
        char const* name;
        std::int64_t aspect, numerator, denominator;
        std::string script;
        std::vector<std::string> tail; // after the two paths
        int status;
        float progress;
        char const* failure; // null: none
    };
    // Writes each argument the tool receives on a line of its own, so the test can compare the
    // list exactly. The closing newline lets a case add a second command after it.
    std::string const record = "printf '%s\\n' \"$@\" > " + arguments + "\n";
    // A 16:9 clip adds -anamorphic, and both rates over 1001 add -ntsc, 24000/1001 included.
    // Progress is kept as a whole number: 37.8 reads 37. A tool that reports nothing leaves it at
    // 0 even when the import succeeds, and an exit status other than 0 is a failure with status 3.
    Case const cases[] = {
        {"16:9 at 30000/1001", 16, 30000, 1001, record + "printf 'progress:37.8\\n'", {"-anamorphic", "-ntsc"}, 2, 37,
         nullptr},
        {"4:3 at 25", 4, 25, 1, record + "printf 'starting\\nprogress:12\\nprogress:37.8\\n'", {}, 2, 37, nullptr},
        {"16:9 at 24000/1001", 16, 24000, 1001, record, {"-anamorphic", "-ntsc"}, 2, 0, nullptr},
        {"exit status 3", 4, 25, 1, record + "exit 3", {}, 3, 0,
         "<not localized - Import task completed with result code '3'>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeClip> const clip = offlineClip(c.aspect, c.numerator, c.denominator);
        // The case's index is the last digit, so each case has its own entry in the cache and
        // cannot pick up the proxy of another.
        std::string const umid = "060a2b340101010501010d4313000000" + std::string(31, '0') + std::to_string(&c - cases);
        clip->setUmidString(umid);
        fs::copy_file(fixturePath("qt_ff_dv25_625.mov"), work.path() + "/proxy.mov",
                      fs::copy_options::overwrite_existing);
        std::optional<std::string> const proxy = cache->storeProxyAtPath(work.path() + "/proxy.mov", umid);
        ASSERT_TRUE(proxy);
        auto const item = std::make_shared<ScriptedOfflineImport>(clip);
        item->tool = writeImportScript(work.path() + "/offlinert", c.script);
        item->setImportDirectory(out);
        item->setImportedFilePath("Clip.mov");
        std::optional<Foundation::Exception> const raised = performOnWorkerThread([&] { item->perform(); });
        EXPECT_EQ(raised ? raised->reason() : std::string("(none)"), c.failure ? c.failure : "(none)");
        EXPECT_EQ(clip->fullResConversionStatus(), c.status);
        EXPECT_EQ(item->progress(), c.progress);
        // The tool is given the path of the proxy inside the cache, not of the file that was
        // stored, and writes to the placeholder, not to the final name. The flags follow both
        // paths.
        std::vector<std::string> expected{*proxy, item->importedFilePlaceholderPath()};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(splitText(readFileText(arguments), '\n'), expected);
    }

    // A cancel terminates the tool and what it started: status 0, nothing
    // raised, no process left.
    std::shared_ptr<FakeClip> const clip = offlineClip(4, 25, 1);
    // Ends in 9, while the cases above end in 0 to 3, so this proxy has its own entry. The
    // refusals below use it again.
    std::string const umid = "060a2b340101010501010d43130000000000000000000000000000000000000009";
    clip->setUmidString(umid);
    fs::copy_file(fixturePath("qt_ff_dv25_625.mov"), work.path() + "/proxy.mov", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(cache->storeProxyAtPath(work.path() + "/proxy.mov", umid));
    std::string const pidFile = work.path() + "/sleeper";
    auto const item = std::make_shared<ScriptedOfflineImport>(clip);
    // The script starts a child of its own and waits for it, so a cancel that ended only the shell
    // would leave the sleep running. The process number is written to another file and then
    // renamed, so the file never appears under its final name half written.
    item->tool = writeImportScript(work.path() + "/offlinert",
                                   "sleep 60 &\necho $! > " + pidFile + ".new\nmv " + pidFile + ".new " + pidFile +
                                       "\nwait");
    item->setImportDirectory(out);
    item->setImportedFilePath("Clip.mov");
    // perform() blocks until the tool ends, so the cancel has to come from another thread. It
    // waits until the child is known to run, for at most 500 times 10 ms, and then cancels in any
    // case so that the test cannot hang on a missing file.
    std::thread canceller([&] {
        for (int wait = 0; wait < 500 && !fs::exists(pidFile); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        item->cancel();
    });
    auto const started = std::chrono::steady_clock::now();
    std::optional<Foundation::Exception> raised = performOnWorkerThread([&] { item->perform(); });
    canceller.join();
    EXPECT_FALSE(raised);
    // The child sleeps for 60 seconds, so coming back within 30 shows that the cancel ended the
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(clip->fullResConversionStatus(), 0);
    pid_t const sleeper = std::stoi(readFileText(pidFile));
    bool gone = false;
    for (int wait = 0; wait < 200 && !gone; ++wait) {
        // Signal 0 delivers nothing and only asks whether the process exists. A process that has
        // ended still exists until its parent collects it, so the question is repeated for up to 2
        // seconds.
        gone = ::kill(sleeper, 0) != 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);

    // What stops it before the tool runs.
    struct Refusal {
        char const* name;
        // Changes one thing in an import that is otherwise complete, so the message can only come
        // from that change.
        std::function<void(ScriptedOfflineImport&, FakeClip&)> arrange;
        char const* failure;
    };
    Refusal const refusals[] = {
        {"a missing tool", [&](ScriptedOfflineImport& i, FakeClip&) { i.tool = work.path() + "/none"; },
         "The OfflineRT import tool is not installed"},
        {"a tool that cannot run",
         [&](ScriptedOfflineImport& i, FakeClip&) { i.tool = writeImportScript(work.path() + "/plain", "", false); },
         "The OfflineRT import tool is not installed"},
        {"no UMID", [](ScriptedOfflineImport&, FakeClip& c) { c.setUmidString(std::nullopt); },
         "Attempted to import an OfflineRT version of a clip for which there is no umid"},
        {"no cached proxy",
         [](ScriptedOfflineImport&, FakeClip& c) {
             // A well-formed UMID under which this test has stored no proxy.
             c.setUmidString("060a2b340101010501010d4313000000ffffffffffffffffffffffffffffffff");
         },
         "Attempted to import an OfflineRT version of a clip for which there is no cached proxy"},
        {"a selection", [](ScriptedOfflineImport& i, FakeClip&) { i.setSelection(importSelection(1, 2)); },
         "Selections not currently supported by the OfflineRT importer"},
    };
    for (Refusal const& r : refusals) {
        SCOPED_TRACE(r.name);
        std::shared_ptr<FakeClip> const refused = offlineClip(4, 25, 1);
        refused->setUmidString(umid);
        auto const refusedItem = std::make_shared<ScriptedOfflineImport>(refused);
        // The script from the cancel case is still on disk and can run, so the tool check passes
        // unless the case replaces the path.
        refusedItem->tool = item->tool;
        refusedItem->setImportDirectory(out);
        refusedItem->setImportedFilePath("Clip.mov");
        r.arrange(*refusedItem, *refused);
        raised = performOnWorkerThread([&] { refusedItem->perform(); });
        EXPECT_EQ(raised ? raised->reason() : std::string("(none)"), r.failure);
        // These refusals leave the status at 0, unlike a tool that ran and failed, which sets 3.
        EXPECT_EQ(refused->fullResConversionStatus(), 0);
    }
    // Asks the plain class, whose path is not overridden. Only the end is compared, since the
    // beginning depends on where the program lies.
    EXPECT_TRUE(LumoOfflineRTImportWorkItem(clip).pathToImportTool().ends_with("/SharedSupport/offlinert"));
}
