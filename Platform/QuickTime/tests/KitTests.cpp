// Alias records, handles and the object wrappers over the model.
#include "QuickTime/Model.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace QuickTime;

// The levels between a movie and the file its alias names: up from the
// movie's folder (counting it) to the folder both share, then down to the
// file.
TEST(AliasRecords, LevelsRelativeToTheMovie)
{
    struct Case {
        std::string target;
        std::string movie;
        std::uint16_t from;
        std::uint16_t to;
    };
    for (Case const& c : {Case{"/a/clip.mxf", "/a/movie.mov", 1, 1}, Case{"/a/clip.mxf", "/a/b/movie.mov", 2, 1},
                          Case{"/a/x/clip.mxf", "/a/y/movie.mov", 2, 2}, Case{"/a/x/clip.mxf", "/a/movie.mov", 1, 2},
                          Case{"/a/x/y/clip.mxf", "/b/movie.mov", 2, 4}}) {
        SCOPED_TRACE(c.target + " from " + c.movie);
        std::vector<std::uint8_t> const record = AliasRecordRelativeTo(c.target, c.movie);
        ASSERT_GT(record.size(), 150u);
        EXPECT_EQ(AliasRecordLevels(record), (std::pair{c.from, c.to}));
        EXPECT_EQ(AliasRecordPath(record), c.target);
        // The file name as a Pascal string at byte 50.
        std::string const name = std::filesystem::path(c.target).filename().string();
        EXPECT_EQ(record[50], name.size());
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(record.data()) + 51, name.size()), name);
    }
    std::vector<std::uint8_t> const absolute = NewAliasRecord("/a/clip.mxf");
    EXPECT_EQ(AliasRecordLevels(absolute), (std::pair<std::uint16_t, std::uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(AliasRecordPath(NewAliasRecord("relative/../clip.mxf")),
              (std::filesystem::current_path() / "clip.mxf").string());
}

// Damaged records name no path and read nothing past their bytes; a record
// with only the colon path names the path below its volume.
TEST(AliasRecords, DamagedRecordsNameNothing)
{
    std::vector<std::uint8_t> const record = NewAliasRecord("/a/clip.mxf");
    EXPECT_FALSE(AliasRecordPath(std::vector<std::uint8_t>(record.begin(), record.begin() + 149)));
    // Cut anywhere in its tags, a record names its path or nothing.
    for (std::size_t cut = 150; cut < record.size(); ++cut) {
        auto const path = AliasRecordPath(std::vector<std::uint8_t>(record.begin(), record.begin() + cut));
        EXPECT_TRUE(!path || *path == "/a/clip.mxf") << cut;
    }
    std::vector<std::uint8_t> colonOnly(150, 0);
    std::string const volume = "Media";
    colonOnly[10] = static_cast<std::uint8_t>(volume.size());
    std::memcpy(colonOnly.data() + 11, volume.data(), volume.size());
    std::string const colonPath = "Media:clips:A001.mxf";
    colonOnly.insert(colonOnly.end(), {0, 2, 0, static_cast<std::uint8_t>(colonPath.size())});
    colonOnly.insert(colonOnly.end(), colonPath.begin(), colonPath.end());
    colonOnly.insert(colonOnly.end(), {0xFF, 0xFF, 0, 0});
    EXPECT_EQ(AliasRecordPath(colonOnly), "/clips/A001.mxf");
    // A tag whose length runs past the record.
    std::vector<std::uint8_t> overlong(colonOnly.begin(), colonOnly.begin() + 150);
    overlong.insert(overlong.end(), {0, 18, 0x10, 0, '/', 'x'});
    EXPECT_FALSE(AliasRecordPath(overlong));
}

TEST(Handles, GrowClearedAndKeepTheirBytes)
{
    Handle const handle = NewHandle(4);
    ASSERT_NE(handle, nullptr);
    std::memcpy(*handle, "abcd", 4);
    SetHandleSize(handle, 4096);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(handle), 4096);
    EXPECT_EQ(std::string(*handle, 4), "abcd");
    EXPECT_EQ(std::count(*handle + 4, *handle + 4096, 0), 4092);
    DisposeHandle(handle);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
}

namespace {

class FakeGrabber : public FrameGrabber {
public:
    std::vector<TimeValue64> asked;
    std::optional<Image> imageAtTime(Movie, TimeValue64 movieTime) override
    {
        asked.push_back(movieTime);
        return Image{2, 1, std::vector<std::uint8_t>(8, 255)};
    }
};

} // namespace

TEST(Kit, MovieWrapperOverTheModel)
{
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, 2500);
    HandleOwner const memory = handleDataReference();
    Track const track = NewMovieTrack(movie, IntToFixed(720), IntToFixed(576), 0);
    Media const media = NewTrackMedia(track, VideoMediaType, 2500, memory.handle(), HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 1, 1);
    UInt8 const picture[4] = {};
    for (int i = 0; i < 10; ++i)
        AddMediaSample2(media, picture, 4, 100, 0, description.description(), 1, 0, nullptr);
    InsertMediaIntoTrack(track, 0, 0, 1000, fixed1);

    Foundation::Error error;
    EXPECT_EQ(QTMovie::movieWithQuickTimeMovie(nullptr, false, false, &error), nullptr);
    EXPECT_EQ(error.code, invalidMovie);
    std::shared_ptr<QTMovie> wrapper = QTMovie::movieWithQuickTimeMovie(movie, true, true, &error);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(GetMovieActive(movie));
    EXPECT_EQ(wrapper->duration(), QTMakeTime(1000, 2500));
    // Times in another scale are converted to the movie's.
    wrapper->setSelection({QTMakeTime(2, 25), QTMakeTime(4, 25)});
    EXPECT_EQ(wrapper->selectionStart(), QTMakeTime(200, 2500));
    EXPECT_EQ(wrapper->selectionEnd(), QTMakeTime(600, 2500));
    wrapper->setCurrentTime(QTMakeTime(1, 5));
    EXPECT_EQ(wrapper->currentTime(), QTMakeTime(500, 2500));
    EXPECT_EQ(wrapper->apertureMode(), "classic");
    EXPECT_TRUE(wrapper->setApertureMode("production"));
    EXPECT_EQ(wrapper->apertureMode(), "production");
    EXPECT_FALSE(wrapper->setApertureMode("prod"));
    EXPECT_FALSE(wrapper->isEditable());
    wrapper->setEditable(true);
    EXPECT_TRUE(wrapper->isEditable());

    auto const tracks = wrapper->tracksOfMediaType("vide");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->quickTimeTrack(), track);
    EXPECT_EQ(tracks[0]->media()->mediaType(), "vide");
    EXPECT_TRUE(wrapper->tracksOfMediaType("soun").empty());

    // Frame images come from the installed grabber, at movie times.
    EXPECT_FALSE(wrapper->frameImageAtTime(QTMakeTime(0, 25)));
    auto const grabber = std::make_shared<FakeGrabber>();
    SetFrameGrabber(grabber);
    SetMoviePosterTime(movie, 300);
    std::optional<Image> const image = wrapper->frameImageAtTime(QTMakeTime(3, 25));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(image->width * image->height * 4));
    ASSERT_TRUE(wrapper->posterImage());
    EXPECT_EQ(grabber->asked, (std::vector<TimeValue64>{300, 300}));
    SetFrameGrabber(nullptr);
    // The track wrapper keeps the movie wrapper, which disposes the movie
    // when the last of them goes.
    wrapper.reset();
    EXPECT_EQ(tracks[0]->quickTimeTrack()->movie, movie);
}

TEST(Kit, DataReferencesOwnTheirHandles)
{
    auto const file = QTDataReference::dataReferenceWithReferenceToFile("/media/clip.mxf");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dataRefType(), "alis");
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*file->dataRef());
    EXPECT_EQ(AliasRecordPath({bytes, static_cast<std::size_t>(GetHandleSize(file->dataRef()))}), "/media/clip.mxf");
    EXPECT_EQ(file->referenceFile(), "/media/clip.mxf");
    Handle const inner = NewHandle(0);
    auto const memory = QTDataReference::dataReferenceWithReferenceToHandle(inner);
    EXPECT_EQ(memory->dataRefType(), "hndl");
    EXPECT_EQ(memory->referenceFile(), std::nullopt);
    // A damaged record, or a record under another type, names no file.
    std::uint8_t const zeros[20] = {};
    Handle const damaged = NewHandleWithBytes(zeros, 20);
    EXPECT_EQ(QTDataReference::dataReferenceWithDataRef(damaged, "alis")->referenceFile(), std::nullopt);
    DisposeHandle(damaged);
    EXPECT_EQ(QTDataReference::dataReferenceWithDataRef(file->dataRef(), "url ")->referenceFile(), std::nullopt);
    EXPECT_EQ(GetHandleSize(memory->dataRef()), static_cast<Size>(sizeof(Handle)));
    DisposeHandle(inner);
    EXPECT_EQ(OSTypeFromString(memory->dataRefType()), HandleDataHandlerSubType);
    EXPECT_EQ(StringFromOSType(URLDataHandlerSubType), QTDataReferenceTypeURL);
    EXPECT_EQ(OSTypeFromString("al"), 0u);
}

namespace {

// The references a media's samples make from a media time on, as text
// "offset+size x count".
std::vector<std::string> appendedReferences(Media media)
{
    std::vector<std::string> lines;
    TimeValue time = 0;
    while (true) {
        SampleReference64Record references[16];
        long count = 0;
        TimeValue first = 0;
        if (GetMediaSampleReferences64(media, time, &first, nullptr, nullptr, 16, &count, references) != noErr ||
            count == 0)
            break;
        for (long i = 0; i < count; ++i) {
            lines.push_back(std::to_string(references[i].dataOffset) + "+" +
                            std::to_string(references[i].dataSize / references[i].numberOfSamples) + " x" +
                            std::to_string(references[i].numberOfSamples) +
                            (references[i].sampleFlags != 0 ? " f" + std::to_string(references[i].sampleFlags) : ""));
            first += references[i].durationPerSample * static_cast<TimeValue>(references[i].numberOfSamples);
        }
        time = first;
    }
    return lines;
}

std::vector<std::string> appendedEdits(Track track)
{
    std::vector<std::string> lines;
    for (detail::Edit const& edit : track->edits)
        lines.push_back(std::to_string(edit.trackDuration) + "@" + std::to_string(edit.mediaTime));
    return lines;
}

} // namespace

// A selection appended to another movie: each track's samples in the range
// as references to the same bytes of the same files, at the movie's end; a
// track of a type the movie lacks is made; nothing of the essence is read
// (the files do not exist) and samples held in memory are left out.
TEST(Kit, AppendSelectionCopiesReferencesNotEssence)
{
    OwnedMovie source;
    SetMovieTimeScale(source.movie, 25);
    HandleOwner const pictures = fileDataReference("/nowhere/pictures.mxf");
    HandleOwner const sound = fileDataReference("/nowhere/sound.mxf");
    HandleOwner const memory = handleDataReference();
    ImageDescriptionOwner const image = imageDescription(fourCC("mp4v"), 352, 288);
    SoundDescriptionOwner const alaw = soundDescriptionV1(fourCC("alaw"), 2, 16, 48000, 2);
    TimeCodeDescriptionOwner const timecode = timeCodeDescription(0, 25, 1, 25);

    Track const video = NewMovieTrack(source.movie, IntToFixed(352), IntToFixed(288), 0);
    Media const videoMedia = NewTrackMedia(video, VideoMediaType, 25, pictures.handle(), AliasDataHandlerSubType);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(AddMediaSampleReference(videoMedia, 1000 + 100 * i, 100, 1, image.description(), 1,
                                          i == 0 ? 0 : mediaSampleNotSync, nullptr),
                  noErr);
    // The pictures start one frame in.
    ASSERT_EQ(InsertMediaIntoTrack(video, 1, 0, 10, fixed1), noErr);
    Track const audio = NewMovieTrack(source.movie, 0, 0, 0x100);
    Media const audioMedia = NewTrackMedia(audio, SoundMediaType, 48000, sound.handle(), AliasDataHandlerSubType);
    ASSERT_EQ(AddMediaSampleReference(audioMedia, 1LL << 20, 2 * 1920 * 11, 1, alaw.description(), 1920 * 11, 0,
                                      nullptr),
              noErr);
    ASSERT_EQ(InsertMediaIntoTrack(audio, 0, 0, 1920 * 11, fixed1), noErr);
    Track const clock = NewMovieTrack(source.movie, 0, 0, 0);
    Media const clockMedia = NewTrackMedia(clock, TimeCodeMediaType, 25, memory.handle(), HandleDataHandlerSubType);
    UInt8 const frameNumber[4] = {0, 0, 0, 0};
    ASSERT_EQ(AddMediaSample2(clockMedia, frameNumber, 4, 11, 0, timecode.description(), 1, 0, nullptr), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(clock, 0, 0, 11, fixed1), noErr);
    std::shared_ptr<QTMovie> const from = QTMovie::movieWithQuickTimeMovie(source.movie, false, false, nullptr);
    // A movie handed to another thread needs nothing but itself.
    EXPECT_EQ(DetachMovieFromCurrentThread(source.movie), noErr);
    EXPECT_EQ(AttachMovieToCurrentThread(source.movie), noErr);
    EXPECT_EQ(DetachMovieFromCurrentThread(nullptr), invalidMovie);
    EXPECT_EQ(AttachMovieToCurrentThread(nullptr), invalidMovie);

    Movie const target = NewMovie(0);
    SetMovieTimeScale(target, 600);
    std::shared_ptr<QTMovie> const into = QTMovie::movieWithQuickTimeMovie(target, true, false, nullptr);
    // Nothing selected: nothing added.
    EXPECT_EQ(into->appendSelectionFromMovie(*from), noErr);
    EXPECT_EQ(GetMovieTrackCount(target), 0);

    // Frames 0 to 4, twice: the pictures' empty first frame stays a gap.
    from->setSelection({QTMakeTime(0, 25), QTMakeTime(5, 25)});
    EXPECT_EQ(into->appendSelectionFromMovie(*from), noErr);
    EXPECT_EQ(into->appendSelectionFromMovie(*from), noErr);
    ASSERT_EQ(GetMovieTrackCount(target), 3);
    Track const video2 = GetMovieIndTrackType(target, 1, VideoMediaType, movieTrackMediaType);
    Track const audio2 = GetMovieIndTrackType(target, 1, SoundMediaType, movieTrackMediaType);
    Track const clock2 = GetMovieIndTrackType(target, 1, TimeCodeMediaType, movieTrackMediaType);
    ASSERT_TRUE(video2 && audio2 && clock2);
    EXPECT_EQ(GetMovieDuration(target), 2 * 5 * 24);
    EXPECT_EQ(appendedEdits(video2), (std::vector<std::string>{"24@-1", "96@0", "24@-1", "96@4"}));
    EXPECT_EQ(appendedReferences(GetTrackMedia(video2)),
              (std::vector<std::string>{"1000+100 x1", "1100+100 x3 f1", "1000+100 x1", "1100+100 x3 f1"}));
    EXPECT_EQ(appendedEdits(audio2), (std::vector<std::string>{"240@0"}));
    EXPECT_EQ(appendedReferences(GetTrackMedia(audio2)),
              (std::vector<std::string>{"1048576+2 x9600", std::to_string(1 << 20) + "+2 x9600"}));
    // The data references were copied once each, the description and the
    // key frame flags (f1: not a key frame) came along.
    short count = 0;
    GetMediaDataRefCount(GetTrackMedia(video2), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetTrackMedia(video2)->dataRefs[0].path, std::optional<std::string>("/nowhere/pictures.mxf"));
    // The description names the copied data reference (the source's 0
    // stands for its first).
    std::vector<detail::Bytes> described = videoMedia->descriptions;
    detail::storeNative<SInt16>(described.at(0).data() + 14, 1);
    EXPECT_EQ(GetTrackMedia(video2)->descriptions, described);
    EXPECT_EQ(GetTrackMedia(audio2)->dataRefs[0].path, std::optional<std::string>("/nowhere/sound.mxf"));
    // The timecode lay in memory: its track is there, without samples.
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(clock2)), 0);

    // A selection from mid-edit in a movie of the same scale lands at the
    // end; its first sample is referenced whole and the edit starts inside
    // it.
    Movie const same = NewMovie(0);
    SetMovieTimeScale(same, 25);
    std::shared_ptr<QTMovie> const third = QTMovie::movieWithQuickTimeMovie(same, true, false, nullptr);
    from->setSelection({QTMakeTime(3, 25), QTMakeTime(2, 25)});
    EXPECT_EQ(third->appendSelectionFromMovie(*from), noErr);
    Track const video3 = GetMovieIndTrackType(same, 1, VideoMediaType, movieTrackMediaType);
    EXPECT_EQ(appendedEdits(video3), (std::vector<std::string>{"2@0"}));
    EXPECT_EQ(appendedReferences(GetTrackMedia(video3)), (std::vector<std::string>{"1200+100 x2 f1"}));
}
