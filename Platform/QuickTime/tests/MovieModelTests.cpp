// The movie model through its calls: tracks, edit lists, data references,
// samples and sample tables, properties, wired actions and the per-thread
// status.
#include "QuickTime/Model.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace QuickTime;

namespace {

// The member order matters: newMedia fills the pair by position, and tests unpack it by position
// with structured bindings. Swapping the two members would break both.
struct MediaOf {
    Track track;
    Media media;
};

// The track is made first because NewTrackMedia attaches the media to it. Width and height are
// 16.16 Fixed values and default to zero, which suits tracks that show nothing. No status is
// checked here, so a failure would first surface in the calling test.
MediaOf newMedia(Movie movie, OSType type, TimeScale scale, HandleOwner const& dataRef, OSType dataRefType,
                 Fixed width = 0, Fixed height = 0)
{
    Track const track = NewMovieTrack(movie, width, height, 0);
    return {track, NewTrackMedia(track, type, scale, dataRef.handle(), dataRefType)};
}

// Returns the track's own edit vector by reference, so a check made after an insert sees the new
// edits. The reference must not be used once the track is gone.
std::vector<detail::Edit> const& editsOf(Track track)
{
    return track->edits;
}

} // namespace

// Follows one track's edit list through appending, a gap, a split and a change of time scale. Each
// step builds on the edits left by the one before, so the expected counts and durations hold only
// in this order.
TEST(MovieModel, InsertsMakeEditsOfRoundedTotals)
{
    OwnedMovie owner;
    // At 2997 units a second, 48 kHz sample counts seldom come out as whole movie units, so the
    // rounding of edit durations becomes visible.
    SetMovieTimeScale(owner.movie, 2997);
    HandleOwner const memory = handleDataReference();
    auto const [track, media] = newMedia(owner.movie, SoundMediaType, 48000, memory, HandleDataHandlerSubType);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("twos"), 1, 16, 48000);

    // Pieces of 1602 and 1601 samples, each continuing the one before, make
    // one edit that covers their rounded total: 100 pieces of 100.02 or
    // 99.96 units would round to 100 each and drift.
    std::int64_t total = 0;
    for (int i = 0; i < 100; ++i) {
        int const count = i % 2 == 0 ? 1602 : 1601;
        TimeValue at = 0;
        // The size passed is that of the whole piece: two bytes for each mono 16-bit sample, times
        // count. The media time where the piece landed comes back in at and feeds the insert
        // below.
        ASSERT_EQ(AddMediaSampleReference(media, 0, static_cast<unsigned long>(count) * 2, 1,
                                          description.description(), count, 0, &at),
                  noErr);
        // A start of -1 appends at the end of the track. Media and track grow in step, so the new
        // piece continues both the previous edit's media time and its track time, which is what
        // lets the two merge.
        ASSERT_EQ(InsertMediaIntoTrack(track, -1, at, count, fixed1), noErr);
        total += count;
    }
    ASSERT_EQ(editsOf(track).size(), 1u);
    // The 100 pieces hold 160150 samples, and 160150 * 2997 / 48000 is about 9999.4, so the edit
    // lasts 9999 units. Adding 24000, half the divisor, rounds to nearest. Rounding each piece by
    // itself would have given 10000.
    EXPECT_EQ(GetTrackDuration(track), (total * 2997 + 24000) / 48000);

    // An insert past the end leaves an empty edit over the gap; one inside
    // splits the edit there.
    TimeValue const end = GetTrackDuration(track);
    // The 4800 samples become 4800 * 2997 / 48000 = 299.7, rounded to 300 units. The list is then
    // the long edit, a gap of 500 and this edit.
    ASSERT_EQ(InsertMediaIntoTrack(track, end + 500, 0, 4800, fixed1), noErr);
    ASSERT_EQ(editsOf(track).size(), 3u);
    // A media time of -1 marks an edit that plays no media.
    EXPECT_EQ(editsOf(track)[1].mediaTime, -1);
    EXPECT_EQ(editsOf(track)[1].trackDuration, 500);
    // One second of sound goes in at the one second mark. The long edit becomes a head and a tail
    // around the new edit, so three edits become five, and all that followed the insertion point
    // moves 2997 units later.
    ASSERT_EQ(InsertMediaIntoTrack(track, 2997, 0, 48000, fixed1), noErr);
    ASSERT_EQ(editsOf(track).size(), 5u);
    EXPECT_EQ(editsOf(track)[0].trackDuration, 2997);
    // The split point is converted through the time scales: 2997 units are exactly 48000 samples.
    // Taking it in proportion from the rounded edit, 160150 samples over 9999 units, would give
    // about 48002 and repeat or drop samples at the seam.
    EXPECT_EQ(editsOf(track)[0].mediaDuration, 48000);
    EXPECT_EQ(editsOf(track)[2].mediaTime, 48000);
    EXPECT_EQ(GetTrackDuration(track), end + 500 + 300 + 2997);

    // The movie's time scale changes, the edits stay where they are.
    SetMovieTimeScale(owner.movie, 48000);
    // Edit durations are kept in movie units, so they must be converted with the scale: one second
    // was 2997 units and is now 48000. The media durations are in the media's own scale and need
    // no conversion.
    EXPECT_EQ(editsOf(track)[0].trackDuration, 48000);
    EXPECT_EQ(GetMovieDuration(owner.movie), GetTrackDuration(track));

    EXPECT_EQ(InsertMediaIntoTrack(track, -1, 0, -1, fixed1), invalidDuration);
    EXPECT_EQ(InsertMediaIntoTrack(nullptr, -1, 0, 1, fixed1), invalidTrack);
    // The last failing call sets the status, so this reads the null track's error and not the
    // invalidDuration before it.
    EXPECT_EQ(GetMoviesError(), invalidTrack);
}

TEST(MovieModel, TrackOffsetIsTheLeadingEmptyEdit)
{
    OwnedMovie owner;
    HandleOwner const memory = handleDataReference();
    auto const [track, media] = newMedia(owner.movie, VideoMediaType, 600, memory, HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 2, 2);
    UInt8 const picture[16] = {};
    ASSERT_EQ(AddMediaSample2(media, picture, 16, 20, 0, description.description(), 1, 0, nullptr), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, -1, 0, 20, fixed1), noErr);
    // The offset is in movie units and is made by an empty edit ahead of the picture, so the
    // duration becomes 600 + 20 = 620.
    SetTrackOffset(track, 600);
    EXPECT_EQ(GetTrackOffset(track), 600);
    EXPECT_EQ(GetTrackDuration(track), 620);
    SetTrackOffset(track, 0);
    EXPECT_EQ(GetTrackOffset(track), 0);
    // Setting the offset to zero must take the empty edit away. One left with zero length would
    // still count as a second edit.
    EXPECT_EQ(editsOf(track).size(), 1u);
}

// Tracks are looked up by 1-based position, by media type and by characteristic. The creation
// order below fixes both the positions and the identifiers that the checks expect: video 1, first
// sound 2, second sound 3, timecode 4.
TEST(MovieModel, TracksByIndexTypeAndCharacteristic)
{
    OwnedMovie owner;
    HandleOwner const memory = handleDataReference();
    auto const video = newMedia(owner.movie, VideoMediaType, 2500, memory, HandleDataHandlerSubType, IntToFixed(720),
                                IntToFixed(576));
    auto const sound1 = newMedia(owner.movie, SoundMediaType, 48000, memory, HandleDataHandlerSubType);
    auto const sound2 = newMedia(owner.movie, SoundMediaType, 48000, memory, HandleDataHandlerSubType);
    auto const timecode = newMedia(owner.movie, TimeCodeMediaType, 2500, memory, HandleDataHandlerSubType);
    EXPECT_EQ(GetMovieTrackCount(owner.movie), 4);
    EXPECT_EQ(GetMovieIndTrack(owner.movie, 3), sound2.track);
    EXPECT_EQ(GetMovieIndTrack(owner.movie, 5), nullptr);
    EXPECT_EQ(GetMoviesError(), badTrackIndex);
    // With a type given, the index counts only the tracks that match. The second sound track is
    // therefore index 2 here, though it is third in the movie.
    EXPECT_EQ(GetMovieIndTrackType(owner.movie, 2, SoundMediaType, movieTrackMediaType), sound2.track);
    EXPECT_EQ(GetMovieIndTrackType(owner.movie, 1, TimeCodeMediaType, movieTrackMediaType), timecode.track);
    EXPECT_EQ(GetMovieIndTrackType(owner.movie, 1, VisualMediaCharacteristic, movieTrackCharacteristic), video.track);
    SetTrackEnabled(sound1.track, false);
    // The enabled-only flag drops tracks before counting. With the first sound track switched off,
    // the second becomes number 1.
    EXPECT_EQ(GetMovieIndTrackType(owner.movie, 1, AudioMediaCharacteristic,
                                   movieTrackCharacteristic | movieTrackEnabledOnly),
              sound2.track);
    EXPECT_EQ(GetTrackID(timecode.track), 4);
    EXPECT_EQ(GetMediaTrack(video.media), video.track);
    EXPECT_EQ(GetTrackMovie(video.track), owner.movie);

    // The natural bounds follow the tracks' matrices: a track moved below
    // the picture adds its height.
    Fixed const timecodeHeight = IntToFixed(20);
    SetTrackDimensions(timecode.track, IntToFixed(720), timecodeHeight);
    MatrixRecord below;
    SetIdentityMatrix(&below);
    // The element at [2][1] of the matrix is the vertical shift. It puts the 20-line timecode
    // track directly under the 576-line picture, so the bounds reach down to 576 + 20 = 596 while
    // the width stays 720.
    below.matrix[2][1] = IntToFixed(576);
    SetTrackMatrix(timecode.track, &below);
    Rect bounds;
    GetMovieNaturalBoundsRect(owner.movie, &bounds);
    EXPECT_EQ(bounds.bottom, 596);
    EXPECT_EQ(bounds.right, 720);

    DisposeMovieTrack(sound1.track);
    EXPECT_EQ(GetMovieTrackCount(owner.movie), 3);
    // Track identifiers are not used again.
    Track const added = NewMovieTrack(owner.movie, 0, 0, 0);
    // Identifier 2 is free after the disposal and three tracks remain, yet the new track gets 5,
    // one past the highest given out. Deriving the identifier from the track count would give 4,
    // which the timecode track still holds.
    EXPECT_EQ(GetTrackID(added), 5);
}

// Data references are numbered from 1 in the order they are added. The media starts with none,
// because it is made with a null reference, so the indices checked below come from the calls in
// this test alone.
TEST(MovieModel, DataReferencesByIndex)
{
    OwnedMovie owner;
    Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
    Media const media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    short count = -1;
    ASSERT_EQ(GetMediaDataRefCount(media, &count), noErr);
    EXPECT_EQ(count, 0);
    HandleOwner const alias = fileDataReference("/tmp/clip.mxf");
    std::u16string const clip = u"/Volumes/CLIP/C0001.MXF";
    // The path is stored as the raw bytes of its UTF-16 units, two for each, without a terminator.
    // The reference must come back byte for byte, whatever its content.
    std::vector<std::uint8_t> zent(reinterpret_cast<std::uint8_t const*>(clip.data()),
                                   reinterpret_cast<std::uint8_t const*>(clip.data()) + clip.size() * 2);
    HandleOwner const virtualClip = handleWith(zent);
    short index = 0;
    ASSERT_EQ(AddMediaDataRef(media, &index, alias.handle(), AliasDataHandlerSubType), noErr);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(AddMediaDataRef(media, &index, virtualClip.handle(), VirtualClipDataHandlerSubType), noErr);
    EXPECT_EQ(index, 2);
    Handle copy = nullptr;
    OSType type = 0;
    long attributes = -1;
    ASSERT_EQ(GetMediaDataRef(media, 2, &copy, &type, &attributes), noErr);
    EXPECT_EQ(type, VirtualClipDataHandlerSubType);
    EXPECT_EQ(attributes, 0);
    ASSERT_EQ(GetHandleSize(copy), static_cast<Size>(zent.size()));
    EXPECT_EQ(std::memcmp(*copy, zent.data(), zent.size()), 0);
    // GetMediaDataRef hands out a handle that the caller must dispose of.
    DisposeHandle(copy);
    // An empty alias handle stands for the movie's own file. Once it replaces reference 1, the
    // attributes report dataRefSelfReference, where the ordinary reference above reported 0.
    HandleOwner const self(NewHandle(0));
    ASSERT_EQ(SetMediaDataRef(media, 1, self.handle(), AliasDataHandlerSubType), noErr);
    ASSERT_EQ(GetMediaDataRef(media, 1, nullptr, nullptr, &attributes), noErr);
    EXPECT_EQ(attributes, dataRefSelfReference);
    // SetMediaDataRef only replaces, it does not append: with two references, index 3 is refused.
    // Index 0 is refused too, since counting starts at 1.
    EXPECT_EQ(SetMediaDataRef(media, 3, self.handle(), AliasDataHandlerSubType), badDataRefIndex);
    EXPECT_EQ(GetMediaDataRef(media, 0, nullptr, nullptr, nullptr), badDataRefIndex);
    // A sample's description that names no data reference is refused when
    // its bytes must be stored.
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 1, 1);
    (**description.get()).dataRefIndex = 3;
    UInt8 const picture[4] = {};
    EXPECT_EQ(AddMediaSample2(media, picture, 4, 1, 0, description.description(), 1, 0, nullptr), badDataRefIndex);
}

// Sample bytes through a handle reference stay in memory, one after the
// other; what the calls answer of them.
TEST(MovieModel, SamplesAndTheirReferences)
{
    OwnedMovie owner;
    HandleOwner const memory = handleDataReference();
    auto const video = newMedia(owner.movie, VideoMediaType, 2500, memory, HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 4, 4);
    UInt8 picture[64] = {};
    TimeValue64 at = -1;
    for (int i = 0; i < 3; ++i) {
        picture[0] = static_cast<UInt8>(i);
        // Every picture comes with a new description of the same bytes.
        ImageDescriptionOwner const copy = imageDescription(fourCC("raw "), 4, 4);
        // The middle picture has a display offset of -100, and only the first is a sync sample.
        // These differences let the query below show that it reads the right sample's values.
        ASSERT_EQ(AddMediaSample2(video.media, picture, 64, 100, i == 1 ? -100 : 0, copy.description(), 1,
                                  i == 0 ? 0 : mediaSampleNotSync, &at),
                  noErr);
    }
    EXPECT_EQ(at, 200);
    // Descriptions are compared by content and not by handle, so three equal ones are stored once.
    EXPECT_EQ(GetMediaSampleDescriptionCount(video.media), 1);
    // Three pictures of 64 bytes make 192, with no padding between them. The third starts at byte
    // 128, and its first byte is its loop number, 2.
    EXPECT_EQ(video.media->dataRefs[0].memory.size(), 192u);
    EXPECT_EQ(video.media->dataRefs[0].memory[128], 2);

    ByteCount size = 0;
    TimeValue64 decodeTime = 0, duration = 0, offset = 0;
    MediaSampleFlags flags = 0;
    ItemCount descriptionIndex = 0, count = 0;
    // A null buffer of size 0 asks for the size and timing without copying bytes. Time 150 lies
    // inside the second picture, which covers 100 up to 200, so the decode time answered is that
    // sample's start and not the time asked for.
    ASSERT_EQ(GetMediaSample2(video.media, nullptr, 0, &size, 150, &decodeTime, &duration, &offset, nullptr,
                              &descriptionIndex, 1, &count, &flags),
              noErr);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(decodeTime, 100);
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(offset, -100);
    EXPECT_EQ(flags, mediaSampleNotSync);
    EXPECT_EQ(descriptionIndex, 1u);
    EXPECT_EQ(count, 1u);
    UInt8 buffer[64];
    EXPECT_EQ(GetMediaSample2(video.media, buffer, sizeof buffer, &size, 200, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(buffer[0], 2);
    // A buffer one byte short of the 64-byte sample is refused outright; there is no partial copy
    // reported as success.
    EXPECT_EQ(GetMediaSample2(video.media, buffer, 63, &size, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                              nullptr, nullptr),
              paramErr);
    // The three pictures cover 0 up to but not including 300, so the end time itself belongs to no
    // sample.
    EXPECT_EQ(GetMediaSample2(video.media, nullptr, 0, &size, 300, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                              nullptr, nullptr),
              timeNotInMedia);

    // Sound references: the first reference at a media time is its run.
    auto const sound = newMedia(owner.movie, SoundMediaType, 48000, memory, HandleDataHandlerSubType);
    SoundDescriptionOwner const pcm = soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2);
    // Offsets from 2^33 up do not fit in 32 bits, so they show that the 64-bit record is carried
    // whole. The second run starts 3204 bytes on, right behind the first.
    SampleReference64Record references[2] = {{1LL << 33, 3204, 1, 1602, 0}, {(1LL << 33) + 3204, 3202, 1, 1601, 0}};
    TimeValue first = -1;
    ASSERT_EQ(AddMediaSampleReferences64(sound.media, pcm.description(), 2, references, &first), noErr);
    EXPECT_EQ(first, 0);
    SampleReference64Record found[2] = {};
    long entries = 0;
    TimeValue sampleTime = 0;
    long index = 0;
    ASSERT_EQ(GetMediaSampleReferences64(sound.media, 1602 + 100, &sampleTime, nullptr, &index, 2, &entries, found),
              noErr);
    EXPECT_EQ(sampleTime, 1602 + 100);
    EXPECT_EQ(entries, 1);
    // Media time 1702 is 100 samples into the second run of 1601. At two bytes a sample the answer
    // starts 200 bytes in and covers the 1501 samples left, which are 3002 bytes. One entry comes
    // back although there is room for two.
    EXPECT_EQ(found[0].dataOffset, (1LL << 33) + 3204 + 200);
    EXPECT_EQ(found[0].dataSize, 3002u);
    EXPECT_EQ(found[0].numberOfSamples, 1501u);
    // All or none: a reference that does not divide into its samples stops
    // every one of them.
    SampleReference64Record bad[2] = {{0, 4, 1, 2, 0}, {4, 5, 1, 2, 0}};
    EXPECT_EQ(AddMediaSampleReferences64(sound.media, pcm.description(), 2, bad, nullptr), paramErr);
    EXPECT_EQ(GetMediaSampleCount(sound.media), 1602 + 1601);
    // A sample over 4 GiB cannot be held by a file's size table.
    EXPECT_EQ(AddMediaSampleReference(video.media, 0, 0x100000000ul, 100, description.description(), 1, 0, nullptr),
              paramErr);
}

// A sample table's references in its own time scale: pictures are
// converted to the media's, sound samples last one audio frame.
TEST(MovieModel, SampleTablesAddTheirRangeInTheMediasScale)
{
    OwnedMovie owner;
    HandleOwner const alias = fileDataReference("/tmp/clip.mxf");
    auto const video = newMedia(owner.movie, VideoMediaType, 5000, alias, AliasDataHandlerSubType);
    auto const sound = newMedia(owner.movie, SoundMediaType, 48000, alias, AliasDataHandlerSubType);
    ImageDescriptionOwner const picture = imageDescription(fourCC("dvcp"), 720, 576);
    SoundDescriptionOwner const pcm = soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2);
    QTMutableSampleTableRef pictures = nullptr, sounds = nullptr;
    ASSERT_EQ(QTSampleTableCreateMutable(kCFAllocatorDefault, 2500, nullptr, &pictures), noErr);
    ASSERT_EQ(QTSampleTableCreateMutable(kCFAllocatorDefault, 2500, nullptr, &sounds), noErr);
    QTSampleDescriptionID pictureID = 0, soundID = 0;
    ASSERT_EQ(QTSampleTableAddSampleDescription(pictures, picture.description(), 0, &pictureID), noErr);
    ASSERT_EQ(QTSampleTableAddSampleDescription(sounds, pcm.description(), 0, &soundID), noErr);
    SInt64 number = 0;
    for (int i = 0; i < 4; ++i) {
        // The last argument receives the number of the first sample added. Each call adds one
        // picture, so after the fourth it holds 4.
        ASSERT_EQ(QTSampleTableAddSampleReferences(pictures, 1000 + i * 144000, 144000, 100, 0, 1, 0, pictureID,
                                                   &number),
                  noErr);
        ASSERT_EQ(QTSampleTableAddSampleReferences(sounds, 2000 + i * 144000, 2, 1, 0, 1920, 0, soundID, nullptr),
                  noErr);
    }
    EXPECT_EQ(number, 4);
    EXPECT_EQ(QTSampleTableGetNumberOfSamples(sounds), 4 * 1920);
    // An identifier that the table never gave out is refused, so a reference cannot point to a
    // missing description.
    EXPECT_EQ(QTSampleTableAddSampleReferences(pictures, 0, 1, 100, 0, 1, 0, pictureID + 1, nullptr), paramErr);
    // Pictures 2 and 3, sound samples from the middle of the first block.
    TimeValue64 decodeTime = -1;
    ASSERT_EQ(AddSampleTableToMedia(video.media, pictures, 2, 2, &decodeTime), noErr);
    EXPECT_EQ(decodeTime, 0);
    // Each picture lasts 100 units at 2500, which is 200 at the media's 5000, so the two pictures
    // taken last 400.
    EXPECT_EQ(GetMediaDecodeDuration(video.media), 400);
    EXPECT_EQ(video.media->samples.offsetOf(1), 1000u + 2 * 144000);
    // Sample 961 is the 961st of the first block's 1920. The range takes the last 960 samples of
    // that block and the first 960 of the next. Scaling one unit from 2500 to 48000 would have
    // stretched the duration far past 1920.
    ASSERT_EQ(AddSampleTableToMedia(sound.media, sounds, 961, 1920, nullptr), noErr);
    EXPECT_EQ(GetMediaDecodeDuration(sound.media), 1920);
    // The 960 samples skipped take 1920 bytes, so the range starts at 2000 + 1920 = 3920. A block
    // is 3840 bytes long but blocks start 144000 apart, so the two parts cannot share a chunk.
    EXPECT_EQ(sound.media->samples.offsetOf(0), 2000u + 960 * 2);
    EXPECT_EQ(sound.media->samples.chunkCount(), 2u);
    // Two samples from number 4 would need a fifth, and the table has four. The range is refused
    // instead of being cut short.
    EXPECT_EQ(AddSampleTableToMedia(video.media, pictures, 4, 2, nullptr), paramErr);
    QTSampleTableRelease(pictures);
    QTSampleTableRelease(sounds);
}

// The display range of reordered pictures: from the earliest display start
// to the latest display end, whatever the decode order.
TEST(MovieModel, DisplayRangeOfReorderedPictures)
{
    struct Case {
        std::vector<TimeValue64> displayOffsets;
        TimeValue64 start;
        TimeValue64 duration;
    };
    // I P B B as a long GOP stores them; two GOPs of I B B; a first picture
    // shown before its decode time; none.
    for (Case const& c : {Case{{0, 200, -100, -100}, 0, 400}, Case{{200, -100, -100, 200, -100, -100}, 0, 600},
                          Case{{-100, 100, -100}, -100, 400},
                          Case{{0, 0, 0}, 0, 300}, Case{{}, 0, 0}}) {
        OwnedMovie owner;
        HandleOwner const alias = fileDataReference("/tmp/clip.mp4");
        auto const video = newMedia(owner.movie, VideoMediaType, 2997, alias, AliasDataHandlerSubType);
        ImageDescriptionOwner const picture = imageDescription(fourCC("xdvb"), 1920, 1080);
        QTMutableSampleTableRef table = nullptr;
        ASSERT_EQ(QTSampleTableCreateMutable(kCFAllocatorDefault, 2997, nullptr, &table), noErr);
        QTSampleDescriptionID id = 0;
        ASSERT_EQ(QTSampleTableAddSampleDescription(table, picture.description(), 0, &id), noErr);
        for (std::size_t i = 0; i < c.displayOffsets.size(); ++i)
            ASSERT_EQ(QTSampleTableAddSampleReferences(table, 1000 * static_cast<SInt64>(i), 1000, 100,
                                                       c.displayOffsets[i], 1, 0, id, nullptr),
                      noErr);
        // The case without pictures has no sample 1 to start a range from, so the add is left out
        // and the queries meet empty media, which must answer zero for both values.
        if (!c.displayOffsets.empty()) {
            ASSERT_EQ(AddSampleTableToMedia(video.media, table, 1, QTSampleTableGetNumberOfSamples(table), nullptr),
                      noErr);
        }
        QTSampleTableRelease(table);
        EXPECT_EQ(GetMediaDisplayStartTime(video.media), c.start);
        EXPECT_EQ(GetMediaDisplayDuration(video.media), c.duration);
    }
    EXPECT_EQ(GetMediaDisplayDuration(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
}

// A failed append (full disk, a file that is gone) answers its status and
// records no sample.
TEST(MovieModel, FailedAppendsRecordNothing)
{
    std::string const folder = scratchFolder("failed-append");
    struct Case {
        std::string path;
        OSErr expected;
    };
    // On Linux, /dev/full opens normally but fails writes for lack of space. The second path names
    // a file that was not created, so the append must report it as not found and not make a new
    // one.
    for (Case const& c : {Case{"/dev/full", dskFulErr}, Case{folder + "/gone.mov", fnfErr}}) {
        SCOPED_TRACE(c.path);
        OwnedMovie owner;
        HandleOwner const alias = fileDataReference(c.path);
        auto const video = newMedia(owner.movie, VideoMediaType, 600, alias, AliasDataHandlerSubType);
        ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 1, 1);
        UInt8 const picture[4] = {1, 2, 3, 4};
        EXPECT_EQ(AddMediaSample2(video.media, picture, 4, 1, 0, description.description(), 1, 0, nullptr),
                  c.expected);
        EXPECT_EQ(GetMoviesError(), c.expected);
        EXPECT_EQ(GetMediaSampleCount(video.media), 0);
        // The description must not stay behind either: the bytes have to be stored before anything
        // is recorded in the media.
        EXPECT_EQ(GetMediaSampleDescriptionCount(video.media), 0);
    }
    // The file of an alias grows by what was appended, where the sample says.
    std::string const path = folder + "/movie.mov";
    // The temporary stream closes at the end of this statement, so the six bytes are in the file
    // before the sample is appended. The sample then starts at offset 6, and the file ends at 10.
    std::ofstream(path) << "header";
    OwnedMovie owner;
    HandleOwner const alias = fileDataReference(path);
    auto const video = newMedia(owner.movie, VideoMediaType, 600, alias, AliasDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 1, 1);
    UInt8 const picture[4] = {1, 2, 3, 4};
    ASSERT_EQ(AddMediaSample2(video.media, picture, 4, 1, 0, description.description(), 1, 0, nullptr), noErr);
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
    EXPECT_EQ(video.media->samples.offsetOf(0), 6u);

    // Samples are read through the file kept open from the first read: one
    // appended since lies past the length first seen and is read as well,
    // and one that the file no longer holds whole fails.
    auto const readAt = [&](TimeValue64 time, UInt8* into) {
        return GetMediaSample2(video.media, into, 4, nullptr, time, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                               nullptr, nullptr);
    };
    UInt8 read[4] = {};
    ASSERT_EQ(readAt(0, read), noErr);
    EXPECT_EQ(read[3], 4);
    UInt8 const second[4] = {5, 6, 7, 8};
    ASSERT_EQ(AddMediaSample2(video.media, second, 4, 1, 0, description.description(), 1, 0, nullptr), noErr);
    ASSERT_EQ(readAt(1, read), noErr);
    EXPECT_EQ(read[0], 5);
    // The second sample occupies bytes 10 to 13, so a length of 12 leaves only half of it and the
    // read fails. The first, in bytes 6 to 9, is still whole and stays readable after that
    // failure.
    std::filesystem::resize_file(path, 12);
    EXPECT_EQ(readAt(1, read), readErr);
    EXPECT_EQ(readAt(0, read), noErr);
}

TEST(MovieModel, ApertureDimensionsFromTheFirstDescription)
{
    OwnedMovie owner;
    HandleOwner const memory = handleDataReference();
    auto const video = newMedia(owner.movie, VideoMediaType, 2500, memory, HandleDataHandlerSubType, IntToFixed(720),
                                IntToFixed(576));
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), 720, 576);
    // The clean width is the fraction 41472/59, about 702.9 encoded pixels. Multiplied by the
    // pixel aspect of 59/54 it gives 41472/54 = 768 exactly. The production aperture applies the
    // same aspect to all 720 pixels, about 786.67.
    CleanApertureImageDescriptionExtension const clap{41472, 59, 576, 1, 0, 1, 0, 1};
    PixelAspectRatioImageDescriptionExtension const pasp{59, 54};
    ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                   kICMImageDescriptionPropertyID_CleanAperture, sizeof clap, &clap);
    ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                   kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof pasp, &pasp);
    UInt8 const picture[8] = {};
    ASSERT_EQ(AddMediaSample2(video.media, picture, 8, 100, 0, description.description(), 1, 0, nullptr), noErr);

    Boolean has = true;
    ASSERT_EQ(QTGetTrackProperty(video.track, kQTPropertyClass_Visual, kQTVisualPropertyID_HasApertureModeDimensions,
                                 sizeof has, &has, nullptr),
              noErr);
    EXPECT_FALSE(has);
    // Before this call the track has no aperture dimensions, as the check above shows. The null
    // description makes it use the media's first one, so a sample with the extensions must have
    // been added already.
    ASSERT_EQ(SetTrackApertureModeDimensionsUsingSampleDescription(video.track, nullptr), noErr);
    struct Case {
        QTPropertyID id;
        OSType mode;
        double width;
        double height;
    };
    for (Case const& c : {Case{kQTVisualPropertyID_CleanApertureDimensions, kQTApertureMode_CleanAperture, 768, 576},
                          Case{kQTVisualPropertyID_ProductionApertureDimensions, kQTApertureMode_ProductionAperture,
                               720.0 * 59 / 54, 576},
                          Case{kQTVisualPropertyID_EncodedPixelsDimensions, kQTApertureMode_EncodedPixels, 720, 576},
                          Case{kQTVisualPropertyID_ClassicApertureDimensions, kQTApertureMode_Classic, 720, 576}}) {
        FixedPoint dimensions;
        ASSERT_EQ(QTGetTrackProperty(video.track, kQTPropertyClass_Visual, c.id, sizeof dimensions, &dimensions,
                                     nullptr),
                  noErr);
        // The dimensions are 16.16 fixed-point, which cannot hold 720 * 59 / 54 exactly, hence the
        // small tolerance. The track's dimensions below must equal the property bit for bit.
        EXPECT_NEAR(FixedToDouble(dimensions.x), c.width, 0.001);
        EXPECT_NEAR(FixedToDouble(dimensions.y), c.height, 0.001);
        // The movie's mode gives every video track that mode's dimensions.
        ASSERT_EQ(QTSetMovieProperty(owner.movie, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode,
                                     sizeof c.mode, &c.mode),
                  noErr);
        Fixed width, height;
        GetTrackDimensions(video.track, &width, &height);
        EXPECT_EQ(width, dimensions.x);
        EXPECT_EQ(height, dimensions.y);
    }
    OSType const unknown = fourCC("wide");
    EXPECT_EQ(QTSetMovieProperty(owner.movie, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode,
                                 sizeof unknown, &unknown),
              paramErr);
    QTPropertyValueType type = 0;
    ByteCount size = 0;
    ASSERT_EQ(QTGetTrackPropertyInfo(video.track, kQTPropertyClass_Visual,
                                     kQTVisualPropertyID_ProductionApertureDimensions, &type, &size, nullptr),
              noErr);
    EXPECT_EQ(size, sizeof(FixedPoint));
    // The movie's own properties: its mode, and no sound output's layout.
    ASSERT_EQ(QTGetMoviePropertyInfo(owner.movie, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode, &type,
                                     &size, nullptr),
              noErr);
    EXPECT_EQ(type, kQTPropertyType_OSType);
    EXPECT_EQ(size, sizeof(OSType));
    EXPECT_EQ(QTGetMoviePropertyInfo(owner.movie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout,
                                     nullptr, &size, nullptr),
              kQTPropertyNotSupportedErr);
}

TEST(MovieModel, SoundTrackLayoutMuteAndMetering)
{
    OwnedMovie owner;
    HandleOwner const memory = handleDataReference();
    auto const sound = newMedia(owner.movie, SoundMediaType, 48000, memory, HandleDataHandlerSubType);
    SoundDescriptionOwner const stereo = soundDescriptionV0(fourCC("twos"), 2, 16, 48000);
    UInt8 const samples[4] = {};
    ASSERT_EQ(AddMediaSample2(sound.media, samples, 4, 1, 0, stereo.description(), 1, 0, nullptr), noErr);
    // Without a layout of its own, the track's layout names its channels.
    AudioChannelLayout layout{};
    ASSERT_EQ(QTGetTrackProperty(sound.track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, sizeof layout,
                                 &layout, nullptr),
              noErr);
    // The low 16 bits of a layout tag hold the channel count, so this checks for two channels
    // without depending on which stereo layout is chosen.
    EXPECT_EQ(layout.mChannelLayoutTag & 0xFFFF, 2u);
    // A layout of descriptions, set and read back whole.
    std::vector<std::uint8_t> storage(AudioChannelLayoutSize(2));
    auto* set = reinterpret_cast<AudioChannelLayout*>(storage.data());
    set->mNumberChannelDescriptions = 2;
    set->mChannelDescriptions[0].mChannelLabel = kAudioChannelLabel_Left;
    set->mChannelDescriptions[1].mChannelLabel = kAudioChannelLabel_Unused;
    ASSERT_EQ(QTSetTrackProperty(sound.track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout,
                                 storage.size(), set),
              noErr);
    // The size must match the number of descriptions the layout announces. The refused value must
    // leave the stored layout alone, since the next calls still read back the full one.
    EXPECT_EQ(QTSetTrackProperty(sound.track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout,
                                 storage.size() - 1, set),
              kQTPropertyBadValueSizeErr);
    ByteCount size = 0;
    ASSERT_EQ(QTGetTrackPropertyInfo(sound.track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, nullptr,
                                     &size, nullptr),
              noErr);
    ASSERT_EQ(size, storage.size());
    std::vector<std::uint8_t> back(size);
    ASSERT_EQ(QTGetTrackProperty(sound.track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, size,
                                 back.data(), nullptr),
              noErr);
    EXPECT_EQ(back, storage);
    for (QTPropertyID const id : {kQTAudioPropertyID_Mute, kQTAudioPropertyID_VolumeMeteringEnabled}) {
        Boolean flag = true;
        ASSERT_EQ(QTSetTrackProperty(sound.track, kQTPropertyClass_Audio, id, sizeof flag, &flag), noErr);
        // Cleared so that a getter which answers noErr without writing cannot pass the check.
        flag = false;
        ASSERT_EQ(QTGetTrackProperty(sound.track, kQTPropertyClass_Audio, id, sizeof flag, &flag, nullptr), noErr);
        EXPECT_TRUE(flag);
    }
    // There is no audio device whose layout could be read.
    AudioChannelLayout device{};
    EXPECT_NE(QTGetMovieProperty(owner.movie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout,
                                 sizeof device, &device, nullptr),
              noErr);
    UInt32 dataSize = sizeof(UInt32);
    UInt32 tag = 0;
    EXPECT_NE(AudioFormatGetProperty(kAudioFormatProperty_TagForChannelLayout, static_cast<UInt32>(storage.size()),
                                     set, &dataSize, &tag),
              noErr);
}

TEST(MovieModel, MovieChangedActionTellsTheObservers)
{
    OwnedMovie owner;
    int changes = 0;
    // The observer holds owner and changes by reference, so both must outlive its registration.
    // The number returned is what removes it later.
    long const observer = AddMovieChangedObserver(owner.movie, [&](Movie movie) {
        EXPECT_EQ(movie, owner.movie);
        ++changes;
    });
    // Builds a container with one action atom whose child carries the action code, then executes
    // it. The lambda returns void, which the ASSERT macros require; a failed one leaves only the
    // lambda and not the whole test.
    auto const run = [&](long action) {
        QTAtomContainer container = nullptr;
        ASSERT_EQ(QTNewAtomContainer(&container), noErr);
        QTAtom atom = 0;
        ASSERT_EQ(QTInsertChild(container, kParentAtomIsContainer, kAction, 1, 0, 0, nullptr, &atom), noErr);
        // The code is stored with its highest byte first, as atom data is big-endian whatever the
        // machine. Shifting the bytes out avoids depending on the host's order.
        unsigned char const code[4] = {static_cast<unsigned char>(action >> 24), static_cast<unsigned char>(action >> 16),
                                       static_cast<unsigned char>(action >> 8), static_cast<unsigned char>(action)};
        ASSERT_EQ(QTInsertChild(container, atom, kWhichAction, 1, 0, 4, code, nullptr), noErr);
        EXPECT_EQ(MovieExecuteWiredActions(owner.movie, 0, container), noErr);
        EXPECT_EQ(QTDisposeAtomContainer(container), noErr);
    };
    run(kActionMovieChanged);
    // Another action code is accepted with noErr but must not reach the observer, so the two runs
    // leave the count at 1.
    run(1024);
    EXPECT_EQ(changes, 1);
    RemoveMovieChangedObserver(owner.movie, observer);
    run(kActionMovieChanged);
    EXPECT_EQ(changes, 1);
}

TEST(MovieModel, EnvironmentAndPerThreadStatus)
{
    SInt32 version = 0;
    ASSERT_EQ(Gestalt(gestaltQuickTime, &version), noErr);
    EXPECT_GT(version, 0x07100000);
    ASSERT_EQ(Gestalt(gestaltSystemVersion, &version), noErr);
    EXPECT_GT(version, 0x1050);
    EXPECT_EQ(Gestalt(fourCC("xxxx"), &version), gestaltUndefSelectorErr);
    EXPECT_EQ(EnterMoviesOnThread(0), noErr);
    EXPECT_EQ(ExitMoviesOnThread(), noErr);

    GetMovieDuration(nullptr);
    ASSERT_EQ(GetMoviesError(), invalidMovie);
    // Starts at a value other than noErr, so the check below passes only if the thread really
    // wrote its status. The join comes before the read, which keeps the two threads from touching
    // it at once.
    OSErr other = -1;
    std::thread([&] {
        EnterMoviesOnThread(0);
        other = GetMoviesError();
        ExitMoviesOnThread();
    }).join();
    EXPECT_EQ(other, noErr);
    // The error is still there after being read once and after the other thread entered and left:
    // reading does not clear it, and another thread's calls do not reset it.
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}
