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
