// The movie atom by its bytes, read with the test's own atom walker: the
// atom tree and its order, data references as written, the tables chosen by
// the samples, values that do not fit, and writing at an offset.
#include "QuickTime/Model.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"

#include "Foundation/Clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace QuickTime;

namespace {

// Lists the types of a parent's direct children in the order of the walk. A path with another
// slash after the prefix lies deeper and is left out; an empty parent gives the top level. Atoms
// with the same path are not told apart, so the children of several tracks run together unless the
// caller narrows the list first.
std::vector<std::string> childTypes(std::vector<WalkedAtom> const& atoms, std::string const& parent)
{
    std::vector<std::string> types;
    std::string const prefix = parent.empty() ? "" : parent + "/";
    for (WalkedAtom const& atom : atoms)
        if (atom.path.starts_with(prefix) && atom.path.find('/', prefix.size()) == std::string::npos)
            types.push_back(atom.type);
    return types;
}

// A movie with a picture track (samples in an essence file next to the
// movie, B pictures with earlier display times), a sound track held in
// memory and a timecode track, with user data and metadata.
void buildMovie(Movie movie, std::string const& essencePath)
{
    // At 2500 units a second a picture of 100 units lasts 1/25 second, and the five pictures last
    // 500. An ASSERT in this function returns from it alone; the calling test goes on.
    SetMovieTimeScale(movie, 2500);
    Track const video = NewMovieTrack(movie, IntToFixed(720), IntToFixed(576), 0);
    HandleOwner const alias = fileDataReference(essencePath);
    Media const pictures = NewTrackMedia(video, VideoMediaType, 2500, alias.handle(), AliasDataHandlerSubType);
    ImageDescriptionOwner const picture = imageDescription(fourCC("mp2v"), 720, 576);
    // The pixel aspect ratio makes the clean and production widths differ from the encoded one:
    // 720 * 16 / 15 = 768.
    PixelAspectRatioImageDescriptionExtension const pasp{16, 15};
    ICMImageDescriptionSetProperty(picture.get(), kQTPropertyClass_ImageDescription,
                                   kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof pasp, &pasp);
    // I P B B: decode order, with the display offsets and flags the
    // converter gives them.
    struct Picture {
        long offset;
        unsigned long size;
        TimeValue64 displayOffset;
        MediaSampleFlags flags;
    };
    // Decode times are 0, 100, 200, 300 and 400. With the offsets added the display times are 0,
    // 300, 100, 200 and 400, so the second picture decoded is shown fourth. The byte ranges follow
    // each other without gaps and end at 290, the length the tests give the essence file.
    for (Picture const& p : {Picture{0, 100, 0, 0x40000000}, Picture{100, 50, 200, 0x40000001},
                             Picture{150, 20, -100, 0x08000001}, Picture{170, 20, -100, 0x08000001},
                             Picture{190, 100, 0, 0x40010001}}) {
        // Each picture comes through a sample table of its own and is appended at once, so the
        // media has to join the five appends by itself. The table is released each time round.
        QTMutableSampleTableRef table = nullptr;
        QTSampleTableCreateMutable(kCFAllocatorDefault, 2500, nullptr, &table);
        QTSampleDescriptionID id = 0;
        QTSampleTableAddSampleDescription(table, picture.description(), 0, &id);
        QTSampleTableAddSampleReferences(table, p.offset, p.size, 100, p.displayOffset, 1, p.flags, id, nullptr);
        ASSERT_EQ(AddSampleTableToMedia(pictures, table, 1, 1, nullptr), noErr);
        QTSampleTableRelease(table);
    }
    ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, 500, fixed1), noErr);
    // This call gives the picture track the aperture dimensions that the writer puts into 'tapt'.
    ASSERT_EQ(SetTrackApertureModeDimensionsUsingSampleDescription(video, nullptr), noErr);

    Track const audio = NewMovieTrack(movie, 0, 0, 0x100);
    HandleOwner const memory = handleDataReference();
    Media const sound = NewTrackMedia(audio, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
    SoundDescriptionOwner const pcm = soundDescriptionV1(fourCC("twos"), 1, 16, 48000, 2);
    // 1920 mono samples of 2 bytes are 3840 bytes and last 1/25 second at 48000, the length of one
    // picture.
    std::vector<UInt8> const samples(1920 * 2, 7);
    // Five separate appends rather than one, since the test of the tables expects a chunk for
    // each.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(AddMediaSample2(sound, samples.data(), samples.size(), 1, 0, pcm.description(), 1920, 0, nullptr),
                  noErr);
    // The length is in media units: 9600 / 48000 is 0.2 seconds, the same as the pictures' 500 /
    // 2500.
    ASSERT_EQ(InsertMediaIntoTrack(audio, 0, 0, 5 * 1920, fixed1), noErr);
    AudioChannelLayout const left{kAudioChannelLayoutTag_UseChannelDescriptions, 0, 1, {{kAudioChannelLabel_Left, 0, {}}}};
    ASSERT_EQ(QTSetTrackProperty(audio, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, sizeof left, &left),
              noErr);

    Track const timecode = NewMovieTrack(movie, 0, 0, 0);
    // The timecode media uses the same memory reference as the sound, so its sample lands behind
    // the sound bytes in the one 'mdat'.
    Media const tc = NewTrackMedia(timecode, TimeCodeMediaType, 2500, memory.handle(), HandleDataHandlerSubType);
    TimeCodeDescriptionOwner const definition = timeCodeDescription(tc24HourMax, 2500, 100, 25);
    // The frame number is big-endian: 0x00015F90 is 90000, which at 25 frames a second is
    // 01:00:00:00. This single sample covers all five pictures.
    HandleOwner const frame = handleWith({0, 1, 0x5F, 0x90});
    ASSERT_EQ(AddMediaSample(tc, frame.handle(), 0, 4, 500, definition.description(), 1, 0, nullptr), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(timecode, 0, 0, 500, fixed1), noErr);

    HandleOwner const title = handleWith({'T', 'i', 't', 'l', 'e', 0});
    AddUserDataText(GetMovieUserData(movie), title.handle(), fourCC("\xA9nam"), 1, 0);
    QTMetaDataRef metaData = nullptr;
    QTCopyMovieMetaData(movie, &metaData);
    std::string const key = "com.vorn.quel.mxf.umid", value = "0123";
    // An item with a key in QuickTime form is what brings the 'meta' atom with its 'keys' and
    // 'ilst' into the movie atom.
    QTMetaDataAddItem(metaData, kQTMetaDataStorageFormatQuickTime, kQTMetaDataKeyFormatQuickTime,
                      reinterpret_cast<UInt8 const*>(key.data()), key.size(),
                      reinterpret_cast<UInt8 const*>(value.data()), value.size(), kQTMetaDataTypeUTF8, nullptr);
    QTMetaDataRelease(metaData);
}

} // namespace

// Compares the file from the outside in: first the names and order of atoms at each level, then
// the payload bytes of single tables, then the offsets that tie the chunk tables to the 'mdat'.
// The expected numbers come from the samples that buildMovie adds, so a change there has to be
// worked through here.
TEST(MovieWriter, WritesTheAtomTreeInItsOrder)
{
    std::string const folder = scratchFolder("writer-tree");
    std::string const essence = folder + "/essence.m2v";
    std::ofstream(essence) << std::string(290, 'x');
    OwnedMovie owner;
    buildMovie(owner.movie, essence);
    std::string const path = folder + "/movie.mov";
    ASSERT_EQ(writeMovieOnly(owner.movie, path), noErr);
    auto const atoms = walkAtoms(path);
    // The walker gives malformed atoms the type "!bad". Stopping here keeps the path checks below
    // from working on a broken tree.
    for (WalkedAtom const& atom : atoms)
        ASSERT_NE(atom.type, "!bad") << atom.path;

    // The held sound samples in an 'mdat' before the movie atom.
    EXPECT_EQ(childTypes(atoms, ""), (std::vector<std::string>{"mdat", "moov"}));
    EXPECT_EQ(childTypes(atoms, "moov"), (std::vector<std::string>{"mvhd", "meta", "udta", "trak", "trak", "trak"}));
    EXPECT_EQ(childTypes(atoms, "moov/meta"), (std::vector<std::string>{"hdlr", "keys", "ilst"}));
    auto const traks = atomsAt(atoms, "moov/trak");
    std::vector<std::vector<std::string>> trackChildren, tables, headers;
    for (WalkedAtom const& trak : traks) {
        // The three tracks share the path moov/trak, so atoms are assigned to a track by whether
        // their offset lies inside its byte range. The 'trak' itself falls in the range too, but
        // its path lacks the prefix and it is not listed as a child.
        std::vector<WalkedAtom> inside;
        for (WalkedAtom const& atom : atoms)
            if (atom.offset >= trak.offset && atom.offset < trak.offset + trak.size)
                inside.push_back(atom);
        trackChildren.push_back(childTypes(inside, "moov/trak"));
        tables.push_back(childTypes(inside, "moov/trak/mdia/minf/stbl"));
        headers.push_back(childTypes(inside, "moov/trak/mdia/minf"));
    }
    using Types = std::vector<std::string>;
    EXPECT_EQ(trackChildren[0], (Types{"tkhd", "tapt", "edts", "mdia"}));
    EXPECT_EQ(trackChildren[1], (Types{"tkhd", "edts", "mdia"}));
    EXPECT_EQ(tables[0],
              (Types{"stsd", "stts", "ctts", "cslg", "stss", "stps", "sdtp", "stsc", "stsz", "stco"}));
    // The sound has no display offsets and was added without sample flags, so it needs neither
    // composition tables nor sync tables. It was given no aperture dimensions either, hence no
    // 'tapt' above.
    EXPECT_EQ(tables[1], (Types{"stsd", "stts", "stsc", "stsz", "stco"}));
    EXPECT_EQ(headers[0], (Types{"vmhd", "hdlr", "dinf", "stbl"}));
    EXPECT_EQ(headers[1], (Types{"smhd", "hdlr", "dinf", "stbl"}));
    EXPECT_EQ(headers[2], (Types{"gmhd", "hdlr", "dinf", "stbl"}));
    // The headers just checked show 'gmhd' in the timecode track and not in the other two, so the
    // whole list can be searched without narrowing it to a track.
    EXPECT_EQ(childTypes(atoms, "moov/trak/mdia/minf/gmhd"), (Types{"gmin", "tmcd"}));

    // The picture tables: composition offsets of version 1 for the negative
    // ones, the sync samples, the partial sync sample, the droppable ones.
    auto const table = [&](std::string const& type) {
        // The first match in the file belongs to the picture track, because that track was made
        // first and is written first.
        return *firstAtomAt(atoms, "moov/trak/mdia/minf/stbl/" + type);
    };
    // After version 1 and a count of four come pairs of run length and offset: one of 0, one of
    // 200 (0xC8), two of -100 (0xFFFFFF9C), one of 0. The two equal offsets share an entry.
    EXPECT_EQ(hexText(table("ctts").payload),
              hexText(hexBytes("01000000 00000004 00000001 00000000 00000001 000000C8 00000002 FFFFFF9C "
                               "00000001 00000000")));
    // The shift of 100 is what lifts the least offset, -100, to zero. Then come the least and
    // greatest offsets, -100 and 200, and the display start and end, 0 and 500.
    EXPECT_EQ(hexText(table("cslg").payload),
              hexText(hexBytes("00000000 00000064 FFFFFF9C 000000C8 00000000 000001F4")));
    // Sample numbers count from 1: the first picture is the one full sync sample, and the fifth
    // goes into the partial sync table instead.
    EXPECT_EQ(hexText(table("stss").payload), hexText(hexBytes("00000000 00000001 00000001")));
    EXPECT_EQ(hexText(table("stps").payload), hexText(hexBytes("00000000 00000001 00000005")));
    // One byte for each sample after the version and flags; the third and fourth pictures are the
    // droppable ones.
    EXPECT_EQ(hexText(table("sdtp").payload), hexText(hexBytes("00000000 00 00 08 08 00")));
    // Contiguous pictures share a chunk; the sizes vary.
    EXPECT_EQ(hexText(table("stsc").payload), hexText(hexBytes("00000000 00000001 00000001 00000005 00000001")));
    // A common size of 0 means that a table of single sizes follows, here for five samples.
    EXPECT_EQ(beField(table("stsz").payload, 4, 4), 0u);
    EXPECT_EQ(beField(table("stsz").payload, 8, 4), 5u);
    // The clean, production and encoded dimensions of the first picture
    // description.
    auto const prof = *firstAtomAt(atoms, "moov/trak/tapt/prof");
    // Dimensions are 16.16 fixed-point numbers: 0x0300 is 768, the width corrected by the 16:15
    // pixels, and 0x0240 is 576.
    EXPECT_EQ(hexText(prof.payload), hexText(hexBytes("00000000 03000000 02400000")));

    // The sound track's layout went with its description.
    auto const descriptions = atomsAt(atoms, "moov/trak/mdia/minf/stbl/stsd");
    ASSERT_EQ(descriptions.size(), 3u);
    std::string const soundDescription = hexText(descriptions[1].payload);
    // The atom is 0x2C = 44 bytes long: 8 of header, 4 of version and flags, 12 for the layout's
    // fixed fields and 20 for its one channel description.
    std::string const chan = hexText(hexBytes("0000002C 6368616E 00000000 00000000 00000000 00000001 "
                                              "00000001 00000000 00000000 00000000 00000000"));
    // The sizes are unsigned, so the subtraction below would wrap round if the description were
    // shorter than the expected tail.
    ASSERT_GT(soundDescription.size(), chan.size());
    EXPECT_EQ(soundDescription.substr(soundDescription.size() - chan.size()), chan);
    // The sound track: one constant size of 2 bytes, one chunk per append,
    // at the offsets of the held bytes in the leading 'mdat'.
    auto const soundTables = atomsAt(atoms, "moov/trak/mdia/minf/stbl/stsz");
    ASSERT_EQ(soundTables.size(), 3u);
    // With a common size no table follows the count: 0x2580 is 9600, five appends of 1920 samples.
    EXPECT_EQ(hexText(soundTables[1].payload), hexText(hexBytes("00000000 00000002 00002580")));
    auto const offsets = atomsAt(atoms, "moov/trak/mdia/minf/stbl/stco");
    auto const mdat = *firstAtomAt(atoms, "mdat");
    EXPECT_EQ(beField(offsets[1].payload, 4, 4), 5u);
    // Chunk offsets count from the start of the file. The 8 steps over the size and type of the
    // 'mdat', and the next chunk lies 3840 bytes on.
    EXPECT_EQ(beField(offsets[1].payload, 8, 4), mdat.offset + 8);
    EXPECT_EQ(beField(offsets[1].payload, 12, 4), mdat.offset + 8 + 3840);
    EXPECT_EQ(beField(offsets[2].payload, 8, 4), mdat.offset + 8 + 5 * 3840);
    // Header, five sound chunks and the 4-byte timecode sample: 19212 bytes. The pictures stay in
    // the essence file and add nothing.
    EXPECT_EQ(mdat.size, 8u + 5 * 3840 + 4);

    // Data references: the alias to the essence (relative, same folder), the
    // handle references as self references.
    auto const drefs = atomsAt(atoms, "moov/trak/mdia/minf/dinf/dref");
    ASSERT_EQ(drefs.size(), 3u);
    // The payload has 4 bytes of version and flags and 4 of count. The first entry then has its
    // size at 8, its type at 12, its flags at 16 and the alias record from 20. Flags of 0 mean
    // that the data is in another file.
    EXPECT_EQ(beField(drefs[0].payload, 12, 4), fourCC("alis"));
    EXPECT_EQ(beField(drefs[0].payload, 16, 4), 0u);
    EXPECT_EQ(beField(drefs[0].payload, 20 + 130, 4), 0x00010001u);
    // An entry of 12 bytes has no alias record at all; the flag 1 alone says that the data is in
    // this same file.
    EXPECT_EQ(hexText(drefs[1].payload), hexText(hexBytes("00000000 00000001 0000000C 616C6973 00000001")));

    expectReadBackEqual(owner.movie, path);
}

// The same model written twice gives the same bytes; the writer leaves the
// bytes before its offset alone and fails cleanly when its bound is small.
TEST(MovieWriter, WritesTheSameBytesAtAnyOffset)
{
    // The movie carries time stamps, so the clock is held still before the movie is made. With a
    // running clock two writes could differ in those fields.
    Foundation::ScopedClockSource const clock(
        std::make_shared<Foundation::FixedClockSource>(Foundation::TimePoint(std::chrono::seconds(1700000000))));
    std::string const folder = scratchFolder("writer-offset");
    std::string const essence = folder + "/essence.m2v";
    std::ofstream(essence) << std::string(290, 'x');
    OwnedMovie owner;
    buildMovie(owner.movie, essence);
    std::string const first = folder + "/first.mov", second = folder + "/second.mov";
    ASSERT_EQ(writeMovieOnly(owner.movie, first), noErr);
    std::string const prefix(5000, 'p');
    // The file is filled well past the point where the movie will end, so the write goes over old
    // bytes rather than onto the end of the file.
    std::ofstream(second, std::ios::binary) << prefix << std::string(100000, 'z');
    int const file = ::open(second.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // The held samples alone need 19212 bytes, so a bound of 1000 cannot be met. The next call
    // passes 0, which sets no such bound, and succeeds at the same offset after the failure.
    EXPECT_EQ(PutMovieIntoDataFork64(owner.movie, file, 5000, 1000), maxSizeToGrowTooSmall);
    ASSERT_EQ(PutMovieIntoDataFork64(owner.movie, file, 5000, 0), noErr);
    ::close(file);
    std::string const written = readFileText(second);
    // Checked after both calls, so this covers the refused write as well as the one that went
    // through.
    EXPECT_EQ(written.substr(0, 5000), prefix);
    std::string const alone = readFileText(first);
    auto const atoms = walkAtoms(first);
    // The same movie atom; only the offsets into the leading 'mdat' moved.
    auto const moov = *firstAtomAt(atoms, "moov");
    auto const movedMoov = firstAtomAt(walkAtoms(second, 5000), "moov");
    ASSERT_TRUE(movedMoov);
    EXPECT_EQ(movedMoov->size, moov.size);
    // Both the 'mdat' and the movie atom move by the full 5000 bytes, while the size of the movie
    // atom stays the same.
    EXPECT_EQ(movedMoov->offset - moov.offset, 5000u);
    // Written again at offset 0: byte for byte the first file.
    std::string const again = folder + "/again.mov";
    ASSERT_EQ(writeMovieOnly(owner.movie, again), noErr);
    EXPECT_EQ(readFileText(again), alone);
    auto const mvhd = *firstAtomAt(atoms, "moov/mvhd");
    // QuickTime counts seconds from 1904 and the clock from 1970; 2082844800 is the difference.
    // The sum, 3782844800, still fits an unsigned 32-bit field but not a signed one.
    EXPECT_EQ(beField(mvhd.payload, 4, 4), 1700000000u + 2082844800u);
}

// Data references that name the file being written become self references;
// other kinds are written as they are.
TEST(MovieWriter, DataReferencesAsWritten)
{
    std::string const folder = scratchFolder("writer-drefs");
    std::string const path = folder + "/movie.mov";
    // The movie file is created first, so that the alias made from its path below refers to a file
    // that exists.
    createMovieDataFile(path);
    OwnedMovie owner;
    Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
    HandleOwner const self = fileDataReference(path);
    Media const media = NewTrackMedia(track, fourCC("gnrc"), 600, self.handle(), AliasDataHandlerSubType);
    // These four bytes must appear unchanged as 2F004300 in the expected entry: the writer does
    // not interpret references of this kind.
    std::vector<std::uint8_t> const clip{'/', 0, 'C', 0};
    HandleOwner const zent = handleWith(clip);
    short index = 0;
    AddMediaDataRef(media, &index, zent.handle(), VirtualClipDataHandlerSubType);
    HandleOwner const url = handleWith({'f', 'i', 'l', 'e', ':', '/', '/', 'x', 0});
    AddMediaDataRef(media, &index, url.handle(), URLDataHandlerSubType);
    ASSERT_EQ(finishMovieDataFile(owner.movie, path), noErr);
    auto const dref = *firstAtomAt(walkAtoms(path), "moov/trak/mdia/minf/dinf/dref");
    // Entries keep the order in which they were added. Each size is the 12 bytes of entry header
    // plus the data: 12 for the self reference, 12 + 4 = 0x10, and 12 + 9 = 0x15 with the URL's
    // closing zero.
    EXPECT_EQ(hexText(dref.payload), hexText(hexBytes("00000000 00000003 "
                                                      "0000000C 616C6973 00000001 "
                                                      "00000010 7A454E54 00000000 2F004300 "
                                                      "00000015 75726C20 00000000 66696C653A2F2F7800")));
    expectReadBackEqual(owner.movie, path);
}

// Values that do not fit their field stop the writing with an error: more
// samples than a table counts, samples past the bytes held for them; chunk
// offsets past 4 GiB take 'co64'.
TEST(MovieWriter, WideValuesTakeWideFieldsOrFail)
{
    std::string const folder = scratchFolder("writer-wide");
    ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 1, 1);
    {
        OwnedMovie owner;
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
        HandleOwner const alias = fileDataReference(folder + "/essence");
        Media const media = NewTrackMedia(track, VideoMediaType, 600, alias.handle(), AliasDataHandlerSubType);
        // The offset is above 4294967295, the most a 32-bit 'stco' entry can hold. Nothing here
        // creates the essence file, and the write must still succeed: a reference records a place
        // and brings no bytes.
        ASSERT_EQ(AddMediaSampleReference(media, 5000000000L, 10, 1, description.description(), 1, 0, nullptr), noErr);
        ASSERT_EQ(writeMovieOnly(owner.movie, folder + "/wide.mov"), noErr);
        auto const atoms = walkAtoms(folder + "/wide.mov");
        auto const co64 = firstAtomAt(atoms, "moov/trak/mdia/minf/stbl/co64");
        ASSERT_TRUE(co64);
        // Entries of 'co64' are 8 bytes wide, and the first follows the version and the count.
        EXPECT_EQ(beField(co64->payload, 8, 8), 5000000000u);
        expectReadBackEqual(owner.movie, folder + "/wide.mov");
    }
    {
        OwnedMovie owner;
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
        HandleOwner const alias = fileDataReference(folder + "/essence");
        Media const media = NewTrackMedia(track, VideoMediaType, 600, alias.handle(), AliasDataHandlerSubType);
        // Two appends of 3000000000 one-byte samples. Each count fits 32 bits by itself; the sum
        // of 6000000000 does not.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(AddMediaSampleReference(media, 0, 3000000000ul, 1, description.description(), 3000000000L,
                                              0, nullptr),
                      noErr);
        // The model itself holds the larger count. The error comes when the count has to go into
        // the file's 32-bit field.
        EXPECT_EQ(GetMediaSampleCount(media), 6000000000L);
        EXPECT_EQ(writeMovieOnly(owner.movie, folder + "/too-many.mov"), paramErr);
    }
    {
        // A reference past the bytes a handle reference holds.
        OwnedMovie owner;
        Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
        HandleOwner const memory = handleDataReference();
        Media const media = NewTrackMedia(track, VideoMediaType, 600, memory.handle(), HandleDataHandlerSubType);
        UInt8 const picture[4] = {};
        ASSERT_EQ(AddMediaSample2(media, picture, 4, 1, 0, description.description(), 1, 0, nullptr), noErr);
        // This write succeeds, which ties the failure below to the reference added in between.
        ASSERT_EQ(writeMovieOnly(owner.movie, folder + "/held.mov"), noErr);
        // Four bytes from offset 2 end at byte 6, but the handle holds 4. Adding the reference
        // succeeds, and the writer finds the overrun when it collects the held bytes.
        ASSERT_EQ(AddMediaSampleReference(media, 2, 4, 1, description.description(), 1, 0, nullptr), noErr);
        EXPECT_EQ(writeMovieOnly(owner.movie, folder + "/past-held.mov"), paramErr);
    }
}

// Samples of no bytes have a table of sizes: a single size of 0 would say
// that a table follows.
TEST(MovieWriter, EmptySamplesHaveATableOfSizes)
{
    std::string const path = scratchFolder("writer-empty") + "/movie.mov";
    OwnedMovie owner;
    Track const track = NewMovieTrack(owner.movie, 0, 0, 0);
    HandleOwner const memory = handleDataReference();
    Media const media = NewTrackMedia(track, fourCC("gnrc"), 600, memory.handle(), HandleDataHandlerSubType);
    // A bare description without fields of its own media type: its size comes first, and the
    // closing 1 is the index of the data reference.
    SampleDescription const generic{sizeof(SampleDescription), fourCC("gnrc"), 0, 0, 1};
    HandleOwner const description = handleWith(
        std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t const*>(&generic),
                                  reinterpret_cast<std::uint8_t const*>(&generic) + sizeof generic));
    // Two samples in one call with no data and a size of 0, so null is passed for the bytes.
    ASSERT_EQ(AddMediaSample2(media, nullptr, 0, 10, 0, reinterpret_cast<SampleDescriptionHandle>(description.handle()),
                              2, 0, nullptr),
              noErr);
    ASSERT_EQ(writeMovieOnly(owner.movie, path), noErr);
    auto const stsz = firstAtomAt(walkAtoms(path), "moov/trak/mdia/minf/stbl/stsz");
    ASSERT_TRUE(stsz);
    // Common size 0, count 2, then two entries of 0. Had the writer treated 0 as a shared size and
    // left out the entries, a reader would look for a table that is not there.
    EXPECT_EQ(hexText(stsz->payload), hexText(hexBytes("00000000 00000000 00000002 00000000 00000000")));
    expectReadBackEqual(owner.movie, path);
}

// The balance of the sound tracks' media: clamped when set, written in the
// sound header as a signed 8.8 number, read back from it.
TEST(MovieWriter, TheSoundBalanceGoesIntoItsHeaderAndBack)
{
    std::string const folder = scratchFolder("writer-balance");
    std::string const essence = folder + "/essence.m2v";
    std::ofstream(essence) << std::string(290, 'x');
    struct Case {
        Float32 set;
        char const* header;
        Float32 readBack;
    };
    // Signed 8.8 means the value times 256: -0.5 gives -128 or FF80, 0.25 gives 64 or 0040. A
    // balance of 2.0 is held to 1.0, written as 0100, and so reads back as 1.0.
    for (Case const c : {Case{-0.5f, "00000000 FF80 0000", -0.5f}, Case{0.25f, "00000000 0040 0000", 0.25f},
                         Case{2.0f, "00000000 0100 0000", 1.0f}, Case{0.0f, "00000000 0000 0000", 0.0f}}) {
        // Each case builds a new movie, so no balance carries over from the case before; the file
        // is written to the same path again.
        OwnedMovie owner;
        buildMovie(owner.movie, essence);
        ASSERT_EQ(SetMovieAudioBalance(owner.movie, c.set, 0), noErr);
        std::string const path = folder + "/movie.mov";
        ASSERT_EQ(writeMovieOnly(owner.movie, path), noErr);
        auto const header = firstAtomAt(walkAtoms(path), "moov/trak/mdia/minf/smhd");
        ASSERT_TRUE(header);
        // The payload is 4 bytes of version and flags, 2 of balance and 2 of zero.
        EXPECT_EQ(hexText(header->payload), hexText(hexBytes(c.header))) << c.set;
        Movie const read = readMovieFile(path);
        ASSERT_NE(read, nullptr);
        // 9 lies outside the range of a balance, so an output left untouched cannot pass.
        Float32 balance = 9;
        EXPECT_EQ(GetMovieAudioBalance(read, &balance, 0), noErr);
        // An exact comparison works because these values are whole multiples of 1/256 and lose
        // nothing in the file.
        EXPECT_EQ(balance, c.readBack) << c.set;
        DisposeMovie(read);
    }
    OwnedMovie owner;
    // NaN is neither below nor above any limit, so it cannot be clamped like 2.0 and is refused
    // instead.
    EXPECT_EQ(SetMovieAudioBalance(owner.movie, std::nanf(""), 0), paramErr);
    Float32 none = 9;
    // A movie without sound tracks is no error when the balance is read: the call succeeds and
    // gives 0, the centre.
    EXPECT_EQ(GetMovieAudioBalance(owner.movie, &none, 0), noErr);
    EXPECT_EQ(none, 0.0f);
}
