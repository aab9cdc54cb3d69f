/*
 * Turns lists of essence frames into movies, either by copying the picture bytes into the movie
 * file or by referring to them where they lie. Both ways build track, media and description, add
 * one sample a picture, insert the media into the track, write the file and compare it with what
 * reads back. A frame's offset serves as an index into the loaded essence in the first way and as
 * a file position in the second. The last two functions fetch a reference picture from ffmpeg and
 * measure how far a decoded image is from it.
 */
#include "TestSupport/PictureMovies.h"

#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// Sync samples are the pictures that decode alone.
MediaSampleFlags flagsOf(PictureTrack const& track, EssenceFrame const& frame)
{
    // Tracks without the mpeg mark need only the type: every picture that is not 'I' is marked as
    // not sync.
    return track.mpeg ? pictureFlags(frame) : frame.type == 'I' ? 0 : mediaSampleNotSync;
}

} // namespace

MediaSampleFlags pictureFlags(EssenceFrame const& frame)
{
    switch (frame.type) {
    case 'I':
        return frame.gopStart && frame.closedGop ? 0x40000000u : 0x40010001u;
    case 'P':
        return 0x40000001u;
    default:
        return 0x08000001u;
    }
}

PictureTrack dvTrack()
{
    // DV pictures all have the same size, so the file's length is enough to list them and nothing
    // is parsed. The mpeg mark stays false, which gives display offsets of 0.
    return {fourCC("dvcp"), 720, 576, fixedSizeFrames(fs::file_size(fixturePath("qt_dv_625.dv")), 144000)};
}

PictureTrack mpeg2Track(std::string const& fixture, OSType codec, int width, int height)
{
    // The final true turns on reordering in displayOffset and the MPEG-2 flags in flagsOf.
    return {codec, width, height, mpeg2Frames(readFileBytes(fixturePath(fixture))), true};
}

std::int64_t displayOffset(PictureTrack const& track, std::size_t decodeIndex)
{
    // Pictures decoded as I P B B with display indexes 0, 3, 1, 2 get offsets 0, 200, -100, -100.
    // The decode index is made signed first, since the unsigned difference would wrap for B
    // pictures.
    return track.mpeg ? (track.frames[decodeIndex].displayIndex - static_cast<std::int64_t>(decodeIndex)) *
                            pictureDuration
                      : 0;
}

// The media's data reference decides where the bytes go, so it must already be the alias to the
// movie file. A failed assertion leaves only this function; the caller runs on.
void appendPictures(Media media, PictureTrack const& track, std::vector<unsigned char> const& essence,
                    ImageDescriptionOwner const& description)
{
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        EssenceFrame const& frame = track.frames[i];
        ASSERT_EQ(AddMediaSample2(media, essence.data() + frame.offset, frame.size, pictureDuration,
                                  displayOffset(track, i), description.description(), 1,
                                  flagsOf(track, frame), nullptr),
                  noErr);
    }
}

// Writes the index into the caller's description, and does so before the table is given it, so
// that the references resolve to the essence file.
void referencePictures(Media media, PictureTrack const& track, ImageDescriptionOwner const& description,
                       short dataRefIndex)
{
    (**description.get()).dataRefIndex = dataRefIndex;
    QTMutableSampleTableRef table = nullptr;
    ASSERT_EQ(QTSampleTableCreateMutable(kCFAllocatorDefault, pictureScale, nullptr, &table), noErr);
    QTSampleDescriptionID id = 0;
    ASSERT_EQ(QTSampleTableAddSampleDescription(table, description.description(), 0, &id), noErr);
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        EssenceFrame const& frame = track.frames[i];
        // The offset is a position in the file behind the data reference; no picture bytes are
        // read here.
        ASSERT_EQ(QTSampleTableAddSampleReferences(table, static_cast<SInt64>(frame.offset), frame.size,
                                                   pictureDuration, displayOffset(track, i), 1,
                                                   flagsOf(track, frame), id, nullptr),
                  noErr);
    }
    // Sample numbers start at 1, so this range takes the whole table.
    ASSERT_EQ(AddSampleTableToMedia(media, table, 1, QTSampleTableGetNumberOfSamples(table), nullptr), noErr);
    QTSampleTableRelease(table);
}

Track newVideoTrack(Movie movie, PictureTrack const& track)
{
    return NewMovieTrack(movie, IntToFixed(track.width), IntToFixed(track.height), 0);
}

// Call it after the samples are added, because the length inserted is the media's duration at that
// moment: ten pictures give 1000 units. Media and movie share the scale 2500, so at rate 1 the
// track lasts equally many units.
void insertWhole(Track track)
{
    Media const media = GetTrackMedia(track);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
}

std::string selfContainedPictureMovie(std::string const& folder, PictureTrack const& pictures,
                                      std::vector<unsigned char> const& essence,
                                      std::function<void(ImageDescriptionHandle)> const& describe)
{
    std::string const path = folder + "/movie.mov";
    // The file has to exist with its header before samples are appended, and finishMovieDataFile
    // does not create it.
    createMovieDataFile(path);
    MovieOwner owner;
    Track const track = newVideoTrack(owner.movie, pictures);
    HandleOwner const self = fileDataReference(path);
    Media const media = NewTrackMedia(track, VideoMediaType, pictureScale, self.handle(), AliasDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(pictures.codec, pictures.width, pictures.height);
    // Changes to the description come before the first sample is added with it.
    if (describe)
        describe(description.get());
    appendPictures(media, pictures, essence, description);
    insertWhole(track);
    EXPECT_EQ(finishMovieDataFile(owner.movie, path), noErr);
    expectReadBackEqual(owner.movie, path);
    return path;
}


Media referencedPictureTrack(Movie movie, PictureTrack const& pictures, std::string const& essencePath)
{
    Track const track = newVideoTrack(movie, pictures);
    // The media starts without a data reference. The alias is added next, and the index that call
    // returns goes into the description.
    Media const media = NewTrackMedia(track, VideoMediaType, pictureScale, nullptr, 0);
    HandleOwner const alias = fileDataReference(essencePath);
    short index = 0;
    EXPECT_EQ(AddMediaDataRef(media, &index, alias.handle(), AliasDataHandlerSubType), noErr);
    ImageDescriptionOwner const description = imageDescription(pictures.codec, pictures.width, pictures.height);
    referencePictures(media, pictures, description, index);
    insertWhole(track);
    return media;
}

// The movie holds only references, so the essence file must stay at its path for the pictures to
// be found.
void referencePictureMovie(std::string const& path, PictureTrack const& pictures, std::string const& essencePath)
{
    MovieOwner owner;
    referencedPictureTrack(owner.movie, pictures, essencePath);
    ASSERT_EQ(writeMovieOnly(owner.movie, path), noErr);
    expectReadBackEqual(owner.movie, path);
}

std::string mpeg4PictureMovie(std::string const& folder, Mpeg4Configuration where)
{
    std::vector<unsigned char> const essence = readFileBytes(fixturePath("qt_mpeg4.m4v"));
    std::vector<unsigned char> const streamConfiguration = mpeg4DecoderConfiguration(essence);
    EXPECT_FALSE(streamConfiguration.empty());
    EXPECT_LT(streamConfiguration.size(), 200u);
    // For StreamOnly the configuration is empty: the descriptor is still written, with a length of
    // 0 for the decoder specific information.
    std::vector<unsigned char> const configuration =
        where == Mpeg4Configuration::StreamOnly ? std::vector<unsigned char>{} : streamConfiguration;
    // The nested lengths follow from n. The decoder configuration has 13 fixed bytes, then the tag
    // and length of the specific information and its n bytes: n + 15. Around it come 3 bytes in
    // front, its own tag and length, and the 3 closing bytes: n + 23. For n = 40 they are 55 and
    // 63.
    auto const n = static_cast<std::uint8_t>(configuration.size());
    // Version and flags, elementary stream descriptor, decoder configuration
    // (MPEG-4 visual, visual stream), decoder specific information, then the
    // synchronisation layer descriptor.
    std::vector<std::uint8_t> esds{0, 0, 0, 0, 3, static_cast<std::uint8_t>(n + 23), 0, 0, 0, 4,
                                   static_cast<std::uint8_t>(n + 15), 0x20, 0x11, 0x25, 0x80, 0, 0, 2, 0x58, 0,
                                   0, 2, 0x58, 0, 5, n};
    esds.insert(esds.end(), configuration.begin(), configuration.end());
    esds.insert(esds.end(), {6, 1, 2});

    PictureTrack pictures{fourCC("mp4v"), 176, 144, mpeg4Frames(essence)};
    EXPECT_EQ(pictures.frames.size(), 10u);
    if (where == Mpeg4Configuration::DescriptionOnly && !pictures.frames.empty()) {
        // The first picture begins with the configuration headers. Moving its start and shortening
        // it by the same amount cuts them off while its end stays put.
        pictures.frames[0].offset += configuration.size();
        pictures.frames[0].size -= configuration.size();
    }
    return selfContainedPictureMovie(folder, pictures, essence, [&esds](ImageDescriptionHandle description) {
        EXPECT_EQ(ICMImageDescriptionSetProperty(description, kQTPropertyClass_ImageDescription,
                                                 kICMImageDescriptionPropertyID_ESDS, esds.size(), esds.data()),
                  noErr);
    });
}

std::vector<unsigned char> ffmpegPicture(std::string const& movie, std::string const& inputOptions, long displayIndex,
                                         int width, int height)
{
    std::string const out = (fs::path(movie).parent_path() / ("frame-" + std::to_string(displayIndex) + ".rgba")).string();
    // The comma inside eq() is escaped because a bare one would separate filters. Paths stand in
    // single quotes, so they must not contain any. The output lies beside the movie and is
    // overwritten by a later call for the same index.
    CommandOutput const run = runCommand("ffmpeg -v error -y " + inputOptions + " -i '" + movie +
                                             "' -map 0:v:0 -vf \"select=eq(n\\," + std::to_string(displayIndex) +
                                             "),scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                             "\" -frames:v 1 -f rawvideo -pix_fmt rgba '" + out + "'",
                                         true);
    EXPECT_EQ(run.status, 0) << run.text;
    return readFileBytes(out);
}

int largestDifference(Image const& image, std::vector<unsigned char> const& expected)
{
    // 256 is more than two 8-bit channels can differ, so a size mismatch exceeds every tolerance a
    // test can sensibly set.
    if (image.rgba.size() != expected.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        largest = std::max(largest, std::abs(int{image.rgba[i]} - int{expected[i]}));
    return largest;
}
