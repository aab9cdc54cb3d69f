// The movie storage and the media writers on their own: the file's header
// and chunk arithmetic, when chunks close, what references the chunks
// become, edit corrections, trimming, the failures and what a closed
// storage leaves alone. Files are checked by their bytes and the movie by
// the movie layer's own calls; ffprobe's view is in the fixture tests.
#include "WriterTestSupport.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/LumoMovieUtilities.h"

#include "Foundation/Exception.h"
#include "QuickTime/Samples.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// Raised both when a chunk comes after the file was put away and when the disk refuses one, so the
// tests below compare against this one text. The match is exact, brackets and full stop included.
std::string const couldNotBeImported =
    "<not localized - The clip could not be imported. There may be insufficient disk space.>";

// A chunked movie of one picture track, sound channels and a timecode
// track, made as a converter makes it.
struct ChunkedMovie {
    // Builds the storage first and then the writers, links the sounds and the timecode to the
    // picture writer, and leaves an editing session open. Tests can therefore append at once, and
    // have to end the session themselves before they look at references or durations. With the
    // defaults, a timescale of 2500 over a sample duration of 100 gives the 25 pictures a second
    // of the edit rate.
    explicit ChunkedMovie(MXFMediaClass video, MXFMediaClass sound, MXFMediaClass timecode, int channels = 1,
                   float editRate = 25, int timescale = 2500, int sampleDuration = 100)
    {
        // The provider is filled in before the storage is made with a pointer to it, so nothing
        // that asks it for the rate or the timescale can meet a value from before.
        provider.editRate = editRate;
        provider.timescale = timescale;
        provider.sampleDuration = sampleDuration;
        storage = std::make_shared<RecordingStorage>(path, &provider);
        // Movie and media share one timescale, so a track duration can be compared with a media
        // duration without conversion: ten samples of 100 are 1000 in both.
        SetMovieTimeScale(storage->movie(), timescale);
        pictures = storage->createVideoMediaOfWidth(720, 576, timescale, sampleDuration, video);
        for (int channel = 0; channel < channels; ++channel)
            sounds.push_back(storage->createSoundMediaOfSampleRate(48000, sound));
        timecodes = storage->createTimecodeWithTimescale(timescale, timecode);
        // The picture writer leads: when its chunk closes, the chunks of its dependents are
        // written after it. The order of the calls here is the order in the file, each sound
        // channel first and the timecode last, and the offsets expected further down rest on it.
        auto const master = std::dynamic_pointer_cast<MXFChunkedMedia>(pictures);
        for (auto const& channel : sounds)
            master->addDependentChunkedMedia(channel);
        master->addDependentChunkedMedia(timecodes);
        storage->beginEditingSession();
    }

    // The lengths of the chunks the picture writer wrote, in order: the
    // writes that were followed by the dependents' chunks.
    std::vector<std::uint64_t> pictureChunks() const
    {
        std::vector<std::uint64_t> lengths;
        std::size_t const group = sounds.size() + 2;
        for (std::size_t i = 0; i < storage->writes.size(); i += group)
            lengths.push_back(storage->writes[i].length);
        return lengths;
    }

    // The order of these members matters. The path is made from the folder, and the storage keeps
    // a pointer to the provider, so both have to exist first. Destruction runs the other way: the
    // writers are let go before the storage, the storage before the provider, and the folder goes
    // last.
    TemporaryFolder folder;
    std::string path = folder.path() + "/out.mov";
    TestProvider provider;
    std::shared_ptr<RecordingStorage> storage;
    std::shared_ptr<MXFMedia> pictures;
    std::vector<std::shared_ptr<MXFMedia>> sounds;
    std::shared_ptr<MXFMedia> timecodes;
};

// The sample references of a media, from its first sample on.
std::vector<SampleReference64Record> referencesOf(MXFMedia const& writer)
{
    // Room for 64 references, cut down afterwards to the number the call reports. That number
    // counts references and not samples: a sound chunk of 9600 samples comes back as a single
    // record. A media with more than 64 references would be seen only in part.
    std::vector<SampleReference64Record> references(64);
    long count = 0;
    EXPECT_EQ(GetMediaSampleReferences64(writer.media(), 0, nullptr, nullptr, nullptr, 64, &count, references.data()),
              noErr);
    references.resize(static_cast<std::size_t>(count));
    return references;
}

std::vector<std::uint8_t> fileBytes(std::string const& path)
{
    std::vector<unsigned char> const bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// The 32-bit size field holds 1, which in a QuickTime file means that a 64-bit size follows the
// type. The size used has a different value in each of its low five bytes, so a wrong byte order
// or a cut to 32 bits would show.
TEST(MovieStorage, HeaderAndMoviePaths)
{
    std::array<std::uint8_t, 16> const expected{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(MovieDataAtom{0x102030405}.bytes(), expected);

    struct Case {
        char const* path;
        char const* movie;
    };
    // An extension is replaced whatever it is, and one in capitals becomes lower case. Only the
    // last part of the path counts: the dot in the folder "/a.b" is no extension, so ".mov" is
    // added to the name there.
    for (Case const c : {Case{"/a/clip.mov", "/a/clip.mov"}, Case{"/a/clip.MOV", "/a/clip.mov"},
                         Case{"/a/clip", "/a/clip.mov"}, Case{"/a/clip.mxf", "/a/clip.mov"},
                         Case{"/a.b/clip", "/a.b/clip.mov"}})
        EXPECT_EQ(makeDotMovPath(c.path), c.movie) << c.path;
}

// Closed without samples: the header, whose size then covers itself, and
// the movie atom; a second close and the release write nothing more.
TEST(MovieStorage, ClosedWithoutSamples)
{
    // Both kinds of storage have to leave the same file behind, so the whole test runs once for
    // each; the provider's flag decides which kind the factory makes.
    for (bool chunked : {true, false}) {
        TemporaryFolder folder;
        TestProvider provider;
        provider.chunked = chunked;
        auto storage = MXFMovieStorageFactory::storageWithPath(folder.path() + "/empty.MXF", &provider);
        std::string const path = folder.path() + "/empty.mov";
        ASSERT_EQ(storage->path(), path);
        EXPECT_EQ(dynamic_cast<MXFChunkedMovieStorage*>(storage.get()) != nullptr, chunked);
        // Media data start at 4080, not right after the 16 octets of the header. The space between
        // is written as zeros when the storage is made, so the file has its full 4080 octets
        // before any sample arrives.
        EXPECT_EQ(storage->offset(), 4080);
        std::vector<std::uint8_t> const header = fileBytes(path);
        ASSERT_EQ(header.size(), 4080u);
        // While the storage is open the 64-bit size is still zero; the real size is only put in at
        // close, once the length of the media data is known.
        EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.begin() + 16),
                  (std::vector<std::uint8_t>{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(std::all_of(header.begin() + 16, header.end(), [](std::uint8_t b) { return b == 0; }));

        storage->closeMovieStorage();
        std::vector<std::uint8_t> const closed = fileBytes(path);
        std::vector<WalkedAtom> const atoms = walkAtoms(path);
        // The two atoms have to tile the file: the media data atom covers 0 to 4080, the movie
        // atom begins at 4080, and its end is the end of the file. A wrong size in the header
        // would send a reader to the wrong place for the movie.
        ASSERT_GE(atoms.size(), 2u);
        EXPECT_EQ(atoms[0].type, "mdat");
        EXPECT_EQ(atoms[0].size, 4080u);
        EXPECT_EQ(atoms[0].headerSize, 16u);
        EXPECT_EQ(atoms[1].type, "moov");
        EXPECT_EQ(atoms[1].offset, 4080u);
        EXPECT_EQ(atoms[1].offset + atoms[1].size, closed.size());

        storage->closeMovieStorage();
        storage.reset();
        EXPECT_EQ(fileBytes(path), closed);
    }
}

TEST(MovieStorage, ChunksArePaddedToTheirAlignment)
{
    TemporaryFolder folder;
    TestProvider provider;
    std::string const path = folder.path() + "/chunks.mov";
    MXFChunkedMovieStorage storage(path, &provider);
    std::vector<std::uint8_t> const chunk = sampleBytes(1000, 1);
    storage.writeChunk(chunk, 512);
    // 1000 octets are padded to the next multiple of 512, which is 1024, and the offset moves by
    // the padded length.
    EXPECT_EQ(storage.offset(), 4080 + 1024);
    // An empty chunk writes nothing and gets no padding, so the offset stays. The alignment of 0
    // in the next call means no padding at all, and not a division by zero: the offset moves by
    // exactly 1000.
    storage.writeChunk({}, 512);
    EXPECT_EQ(storage.offset(), 4080 + 1024);
    storage.writeChunk(chunk, 0);
    EXPECT_EQ(storage.offset(), 4080 + 1024 + 1000);
    storage.updateMovieStorage();
    std::vector<std::uint8_t> const bytes = fileBytes(path);
    // The two chunks take 1024 and 1000 octets. The first one's data end at 4080 + 1000 = 5080,
    // the 24 octets up to 5104 are zeros, and the second chunk begins there.
    ASSERT_EQ(bytes.size(), 4080u + 2024u);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), bytes.begin() + 4080));
    EXPECT_TRUE(std::all_of(bytes.begin() + 5080, bytes.begin() + 5104, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), bytes.begin() + 5104));

    // No chunk after the file was put away, and none to a plain storage.
    Raised const late = raisedBy([&] { storage.writeChunk(chunk, 512); });
    EXPECT_EQ(late.reason, couldNotBeImported);
    EXPECT_EQ(storage.offset(), 4080 + 2024);
    // The plain storage has the method too but refuses it with an exception of its own, so a chunk
    // handed to the wrong kind of storage does not vanish unnoticed.
    MXFMovieStorage plain(folder.path() + "/plain.mov", &provider);
    Raised const refused = raisedBy([&] { plain.writeChunk(chunk, 512); });
    EXPECT_EQ(refused.name, "Exception");
    EXPECT_EQ(refused.reason, "-writeChunk:alignment: called on non-chunked storage object");
}

// Chunks of several megabytes in many pieces, which go out a part at a
// time: every octet lands where it belongs, empty pieces and all.
TEST(MovieStorage, LongChunksOfManyPiecesLandWhole)
{
    TemporaryFolder folder;
    TestProvider provider;
    std::string const path = folder.path() + "/long.mov";
    MXFChunkedMovieStorage storage(path, &provider);
    std::vector<std::uint8_t> const picture = sampleBytes(3000320, 1);
    std::vector<std::uint8_t> const sound = sampleBytes(69120, 2);
    std::vector<std::uint8_t> const small = sampleBytes(7, 3);
    // The first 4080 octets only stand in for the header, so that positions in this vector equal
    // offsets in the file; the comparison at the end skips them.
    std::vector<std::uint8_t> expected(4080);
    auto add = [&](std::vector<std::uint8_t> const& piece) { expected.insert(expected.end(), piece.begin(), piece.end()); };
    for (int chunk = 0; chunk < 3; ++chunk) {
        // The small pieces at both ends keep the large ones off even boundaries, and the empty
        // ones must neither end the chunk early nor shift what follows them.
        storage.writeChunkPieces({small, {}, picture, sound, {}, small}, 512);
        add(small);
        add(picture);
        add(sound);
        add(small);
        // Padding is counted from the start of the media data at 4080, which is itself no multiple
        // of 512. One chunk here is 7 + 3000320 + 69120 + 7 = 3069454 octets and grows to 5996 *
        // 512 = 3069952, so 498 zeros follow it.
        expected.resize((expected.size() - 4080 + 511) / 512 * 512 + 4080);
        EXPECT_EQ(storage.offset(), static_cast<std::int64_t>(expected.size()));
    }
    storage.writeChunkPieces({sound, sound}, 0);
    add(sound);
    add(sound);
    storage.updateMovieStorage();
    std::vector<std::uint8_t> const bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin() + 4080, expected.end(), bytes.begin() + 4080));
}

// A file that may not grow: the chunk fails with the could-not-be-imported
// text, the offset stays and the file ends there.
TEST(MovieStorage, FailingWriteKeepsTheOffset)
{
    TemporaryFolder folder;
    TestProvider provider;
    std::string const path = folder.path() + "/full.mov";
    MXFChunkedMovieStorage storage(path, &provider);
    storage.writeChunk(sampleBytes(512, 1), 512);

    // Lowers the process's file size limit for one scope and puts it back in the destructor, so
    // the tests that follow can write again even if the scope is left early. Only the soft limit
    // is changed, because an ordinary process may raise that one back up to the hard limit.
    struct Limit {
        Limit()
        {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // Going over the limit raises SIGXFSZ, whose default action ends the process. With the
            // signal ignored the write fails with an error instead, and that is what the storage
            // has to handle.
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // The file is 4080 + 512 = 4592 octets long at this point, so a chunk of 10000 can
            // begin below the limit of 8192 but cannot be finished. That makes a partial write
            // possible, which is harder to undo than one refused outright.
            limited.rlim_cur = 8192;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~Limit()
        {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        rlimit saved{};
        void (*previous)(int) = nullptr;
    };
    {
        Limit const limit;
        Raised const raised = raisedBy([&] { storage.writeChunk(sampleBytes(10000, 2), 512); });
        EXPECT_EQ(raised.name, "Exception");
        EXPECT_EQ(raised.reason, couldNotBeImported);
    }
    // Neither the offset nor the file may keep a trace of the failed chunk. If the two disagreed,
    // later references would point at the wrong octets.
    EXPECT_EQ(storage.offset(), 4592);
    EXPECT_EQ(fs::file_size(path), 4592u);
    // With the limit lifted the storage goes on as before: the new chunk begins at 4592, where the
    // failed one had begun, and its 100 octets are padded to 512, ending at 5104.
    storage.writeChunk(sampleBytes(100, 3), 512);
    EXPECT_EQ(storage.offset(), 5104);
}

TEST(MovieStorage, MissingFileAtCloseFails)
{
    for (bool chunked : {true, false}) {
        TemporaryFolder folder;
        TestProvider provider;
        provider.chunked = chunked;
        auto storage = MXFMovieStorageFactory::storageWithPath(folder.path() + "/gone.mov", &provider);
        // The file is taken away behind the storage's back, so the close has nothing to put the
        // movie atom into.
        fs::remove(storage->path());
        Raised const raised = raisedBy([&] { storage->closeMovieStorage(); });
        EXPECT_EQ(raised.name, Pald::MovieConversionExceptionName);
        EXPECT_EQ(raised.reason, "FSOpenFork failed while updating movie atom");
        EXPECT_EQ(raised.status, -43);
        // The movie is given up although the close failed. The storage therefore counts as closed,
        // and the second close neither raises again nor makes the file anew.
        EXPECT_EQ(storage->movie(), nullptr);
        storage->closeMovieStorage();
        EXPECT_FALSE(fs::exists(storage->path()));
    }
}

TEST(MovieStorage, HeaderThatCannotBeWritten)
{
    TestProvider provider;
    // The header is written by the constructor, so a path in a folder that does not exist fails
    // right here and no storage comes into being.
    Raised const raised = raisedBy([&] { MXFChunkedMovieStorage("/nonexistent-folder/x.mov", &provider); });
    EXPECT_EQ(raised.reason, "Failed to write movie header");
}

// A chunk keeps what was added in order: copies in a buffer whose place in
// the page is the place chunks have in the file, through every growth, and
// large pieces of values it holds (the callers' copies of the values gone),
// read where they lie.
TEST(MediaWriters, ChunkBuffersKeepTheirBytesAndTheirPlace)
{
    ChunkBuffer buffer;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t const*> heldAt;
    // The place of the buffer's first octet within a page of 4096. It is worked out anew at each
    // call, because the buffer may move when it grows.
    auto const place = [&] { return reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096; };
    struct Case {
        // Whether the piece is handed over together with the value that owns it. Only such a piece
        // can stay where it lies, and only from HeldPiece octets on; smaller ones are copied all
        // the same. One case has exactly that size, to fix the boundary.
        std::size_t size;
        bool kept;
    };
    std::uint32_t seed = 1;
    for (Case const c : {Case{0, false}, {1, false}, {511, false}, {4096, true}, {300000, false},
                         {ChunkBuffer::HeldPiece, true}, {5, false}, {300000, true}, {300000, true}}) {
        std::vector<std::uint8_t> const bytes = sampleBytes(c.size, seed++);
        if (c.kept) {
            // This value ends with the block, so from then on the buffer has to keep the octets
            // alive itself. The address is noted now and looked for among the pieces after the
            // loop.
            Foundation::Data const value(bytes);
            buffer.append(EssenceBytes::of(value), value);
            if (c.size >= ChunkBuffer::HeldPiece)
                heldAt.push_back(value.data());
        } else {
            buffer.append(bytes);
        }
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(buffer.size(), expected.size());
        // There is no buffer to check until something has been stored in it; the first case has no
        // octets.
        if (buffer.data() != nullptr) {
            EXPECT_EQ(place(), static_cast<std::uintptr_t>(MovieDataStart % 4096)) << c.size;
        }
    }
    // Joined in order, the pieces must give back everything appended, with copied and held parts
    // correctly interleaved. That the held addresses turn up among them shows those parts were not
    // copied.
    std::vector<std::uint8_t> held;
    std::vector<std::uint8_t const*> pieceAt;
    for (std::span<std::uint8_t const> const piece : buffer.pieces()) {
        held.insert(held.end(), piece.begin(), piece.end());
        pieceAt.push_back(piece.data());
    }
    EXPECT_EQ(held, expected);
    for (std::uint8_t const* at : heldAt)
        EXPECT_NE(std::find(pieceAt.begin(), pieceAt.end(), at), pieceAt.end());
    // Clearing empties the buffer but keeps its memory, so the next chunk can be gathered without
    // growing from nothing again.
    std::size_t const capacity = buffer.capacity();
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(buffer.pieces().empty());
    EXPECT_EQ(buffer.capacity(), capacity);
}

// Pictures per chunk: the edit rate times the class's factor, rounded.
TEST(MediaWriters, PicturesPerChunk)
{
    struct Case {
        MXFMediaClass writer;
        float rate;
        std::uint32_t pictures;
    };
    using M = MXFMedia;
    // The counts fit factors of 0.4, 0.5, 0.8 and 1.2. For example 23.976 * 0.4 = 9.59 gives 10,
    // 25 * 0.5 = 12.5 is rounded up to 13, and 29.97 * 1.2 = 35.96 gives 36. A rate of zero gives
    // zero pictures.
    Case const cases[] = {
        {M::make<MXFMPEGHDVideoMedia>, 23.976f, 10}, {M::make<MXFMPEGHDVideoMedia>, 24, 10},
        {M::make<MXFMPEGHDVideoMedia>, 25, 10},      {M::make<MXFMPEGHDVideoMedia>, 29.97f, 12},
        {M::make<MXFMPEGHDVideoMedia>, 30, 12},      {M::make<MXFMPEGHDVideoMedia>, 50, 20},
        {M::make<MXFMPEGHDVideoMedia>, 59.94f, 24},  {M::make<MXFMPEGHDVideoMedia>, 60, 24},
        {M::make<RUZU10VideoMedia>, 23.976f, 12},    {M::make<RUZU10VideoMedia>, 25, 13},
        {M::make<MXFDVVideoMedia>, 29.97f, 15},      {M::make<MXFDVVideoMedia>, 50, 25},
        {M::make<RUZU10VideoMedia>, 59.94f, 30},     {M::make<MXFMPEGHDFullHeightVBR35MbsVideoMedia>, 25, 10},
        {M::make<MXFMPEGHDFullHeightVBR175MbsVideoMedia>, 25, 20},
        {M::make<MXFMPEGHDHalfHeightVideoMedia>, 29.97f, 24},
        {M::make<MXFMPEGHDHalfHeight875VideoMedia>, 29.97f, 36},
        {M::make<MXFMPEGHDVideoMedia>, 0, 0},
    };
    for (Case const& c : cases) {
        ChunkedMovie movie(c.writer, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>, 0, c.rate);
        auto const writer = std::dynamic_pointer_cast<MXFChunkedSampleTableMedia>(movie.pictures);
        EXPECT_EQ(writer->samplesPerChunk(nullptr), c.pictures) << c.rate;
    }
}

// Where picture chunks close: at the chunk size for D-10 and DV, at group
// starts for MPEG HD (the first after the pictures per chunk), and before
// four times the chunk size when no group starts.
TEST(MediaWriters, PictureChunksClose)
{
    struct Case {
        char const* name;
        MXFMediaClass writer;
        float rate;
        std::size_t pictureSize;
        int gopLength; // 0: no group starts
        int pictures;
        std::vector<int> chunks;
    };
    using M = MXFMedia;
    // With 15 a group at 29.97, 12 pictures are due and the next group starts at picture 15, so 15
    // go out; at 25, 10 are due and the next start is at 12. Without a start the size decides: 27
    // pictures of 300000 octets make 8.1 million and still fit, a 28th would make 8.4 million. For
    // the same reason a group of 15 pictures of a million octets is split after 8.
    Case const cases[] = {
        {"D-10", M::make<RUZU10VideoMedia>, 25, 250020, 0, 20, {8, 8, 4}},
        {"DV", M::make<MXFDVVideoMedia>, 25, 144000, 0, 17, {7, 7, 3}},
        {"MPEG HD 29.97, 15 a group", M::make<MXFMPEGHDVideoMedia>, 29.97f, 50000, 15, 40, {15, 15, 10}},
        {"MPEG HD 25, 6 a group", M::make<MXFMPEGHDVideoMedia>, 25, 50000, 6, 30, {12, 12, 6}},
        {"MPEG HD 29.97, 15 a group, bigger than 4 chunks", M::make<MXFMPEGHDVideoMedia>, 29.97f, 1000000, 15, 15,
         {8, 7}},
        {"MPEG HD without group starts", M::make<MXFMPEGHDVideoMedia>, 29.97f, 300000, 0, 60, {27, 27, 6}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // There are no sound channels and the timecode writer gets no samples, so every write the
        // storage records is a picture chunk.
        ChunkedMovie movie(c.writer, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>, 0, c.rate);
        for (int i = 0; i < c.pictures; ++i)
            movie.pictures->appendPictureSample(
                pictureSample(sampleBytes(c.pictureSize, i), fourCC("tst1"), c.gopLength && i % c.gopLength == 0));
        // Ending the session writes the last chunk although nothing has filled it; the short
        // counts at the end of each case come from here.
        movie.storage->endEditingSession();
        std::vector<std::uint64_t> expected;
        for (int count : c.chunks)
            expected.push_back(count * c.pictureSize);
        std::vector<std::uint64_t> written;
        for (auto const& write : movie.storage->writes)
            written.push_back(write.length);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(GetMediaSampleCount(movie.pictures->media()), c.pictures);
    }
}

// A sound or timecode chunk is one reference of the chunk's samples.
TEST(MediaWriters, SoundAndTimecodeChunksBecomeOneReference)
{
    using M = MXFMedia;
    {
        ChunkedMovie dv(M::make<MXFDVVideoMedia>, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>);
        // Sound and timecodes arrive by turns but are gathered by separate writers. No picture is
        // appended at all, and ending the session still writes what the dependents hold.
        for (int i = 0; i < 5; ++i) {
            dv.sounds[0]->appendSoundSample(soundSample(sampleBytes(3840, i), 2));
            dv.timecodes->appendTimecodeSample(timecodeSample(i, 2500, 100, 25));
        }
        dv.storage->endEditingSession();
        std::vector<SampleReference64Record> const sound = referencesOf(*dv.sounds[0]);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].dataOffset, 4080);
        // Five pieces of 3840 octets make 19200, and at two octets a sample that is 9600 samples.
        // The reference gives the true length; the padding only shows in where the next chunk
        // begins.
        EXPECT_EQ(sound[0].dataSize, 19200u);
        EXPECT_EQ(sound[0].numberOfSamples, 9600u);
        EXPECT_EQ(sound[0].durationPerSample, 1);
        std::vector<SampleReference64Record> const timecode = referencesOf(*dv.timecodes);
        ASSERT_EQ(timecode.size(), 1u);
        // The sound's 19200 octets are padded to 38 * 512 = 19456, and the timecode chunk follows
        // directly.
        EXPECT_EQ(timecode[0].dataOffset, 4080 + 19456);
        EXPECT_EQ(timecode[0].numberOfSamples, 5u);
        EXPECT_EQ(timecode[0].durationPerSample, 100);
    }
    {
        ChunkedMovie d10(M::make<RUZU10VideoMedia>, M::make<RUZU10SoundMedia>, M::make<RUZU10TimecodeMedia>);
        for (int i = 0; i < 10; ++i)
            d10.timecodes->appendTimecodeSample(timecodeSample(i, 2500, 100, 25));
        d10.sounds[0]->appendSoundSample(soundSample(sampleBytes(5760, 1), 3));
        d10.storage->endEditingSession();
        std::vector<SampleReference64Record> const timecode = referencesOf(*d10.timecodes);
        ASSERT_EQ(timecode.size(), 1u);
        // A timecode sample takes four octets, so ten of them make 40.
        EXPECT_EQ(timecode[0].dataSize, 40u);
        EXPECT_EQ(timecode[0].numberOfSamples, 10u);
        EXPECT_EQ(timecode[0].durationPerSample, 100);
        std::vector<SampleReference64Record> const sound = referencesOf(*d10.sounds[0]);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].numberOfSamples, 1920u);
    }
    {
        // A timescale of 2997 with 125 a sample gives 23.976 a second. The duration in the
        // reference has to be these 125 and not the 100 of the other cases.
        ChunkedMovie hd(M::make<MXFMPEGHDVideoMedia>, M::make<MXFMPEGHDSoundMedia>, M::make<MXFMPEGHDTimecodeMedia>, 1,
                 23.976f, 2997, 125);
        hd.timecodes->appendTimecodeSample(timecodeSample(0, 2997, 125, 24));
        // 24-bit sound counts three bytes a sample, as its description says.
        hd.sounds[0]->appendSoundSample(soundSample(sampleBytes(5760, 1), 3));
        hd.storage->endEditingSession();
        std::vector<SampleReference64Record> const timecode = referencesOf(*hd.timecodes);
        ASSERT_EQ(timecode.size(), 1u);
        EXPECT_EQ(timecode[0].durationPerSample, 125);
        std::vector<SampleReference64Record> const sound = referencesOf(*hd.sounds[0]);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].numberOfSamples, 1920u);
    }
}

// Only the first description a chunked writer is given describes its
// samples; later ones are disposed of (the sanitizer sees any left over).
TEST(MediaWriters, FirstDescriptionServes)
{
    using M = MXFMedia;
    ChunkedMovie movie(M::make<MXFDVVideoMedia>, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>);
    OSType const codecs[] = {fourCC("dvcp"), fourCC("dvc "), fourCC("tst2")};
    for (int i = 0; i < 3; ++i) {
        movie.pictures->appendPictureSample(pictureSample(sampleBytes(1000, i), codecs[i]));
        SoundSample sound = soundSample(sampleBytes(100, i), 2);
        // From the second piece on the sound comes with another format. The chunk must still be
        // described by the first, which the "twos" below confirms.
        if (i > 0)
            sound.description = copyOf(soundDescriptionV0(fourCC("sowt"), 1, 16, 48000));
        movie.sounds[0]->appendSoundSample(std::move(sound));
    }
    movie.storage->endEditingSession();
    Media const pictures = movie.pictures->media();
    ASSERT_EQ(GetMediaSampleDescriptionCount(pictures), 1);
    // An empty handle is enough, as the call sizes it to the description it copies in. The same
    // handle serves for picture and sound, and the test has to dispose of it.
    auto const description = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(pictures, 1, description);
    EXPECT_EQ((*description)->dataFormat, fourCC("dvcp"));
    GetMediaSampleDescription(movie.sounds[0]->media(), 1, description);
    EXPECT_EQ((*description)->dataFormat, fourCC("twos"));
    EXPECT_EQ(GetMediaSampleDescriptionCount(movie.sounds[0]->media()), 1);
    DisposeHandle(reinterpret_cast<Handle>(description));
}

// The media's new time goes into the track less the corrections: all of it
// from 100 up to 50 before its end, or nothing when they take it all.
TEST(MediaWriters, EndOfEditsAppliesCorrections)
{
    struct Case {
        long insert;
        long duration;
        TimeValue trackDuration;
    };
    // Ten timecodes of 100 make 1000 units of media. With 100 and 50 the part from 100 to 950 goes
    // in, 850 long. 600 and 400 leave exactly nothing, and 900 and 200 would leave less than
    // nothing, which also has to end as an empty track and not as a negative duration.
    for (Case const c : {Case{0, 0, 1000}, Case{100, 50, 850}, Case{600, 400, 0}, Case{900, 200, 0}}) {
        using M = MXFMedia;
        ChunkedMovie movie(M::make<RUZU10VideoMedia>, M::make<RUZU10SoundMedia>, M::make<RUZU10TimecodeMedia>);
        movie.timecodes->setInsertTimeCorrection(c.insert);
        movie.timecodes->setDurationCorrection(c.duration);
        for (int i = 0; i < 10; ++i)
            movie.timecodes->appendTimecodeSample(timecodeSample(i, 2500, 100, 25));
        movie.storage->endEditingSession();
        QuickTime::Track const track = movie.timecodes->track();
        // The corrections only touch the edit in the track; the media keeps all its samples and
        // its full 1000.
        EXPECT_EQ(GetMediaDuration(movie.timecodes->media()), 1000);
        EXPECT_EQ(GetTrackDuration(track), c.trackDuration) << c.insert << " " << c.duration;
    }
}

// Tracks whose media stayed empty go; the writers of what was trimmed, and
// every writer once the storage is closed, keep away from the movie.
TEST(MediaWriters, EmptyTracksAreTrimmed)
{
    using M = MXFMedia;
    ChunkedMovie movie(M::make<MXFDVVideoMedia>, M::make<MXFDVSoundMedia>, M::make<MXFDVTimecodeMedia>, 3);
    movie.pictures->appendPictureSample(pictureSample(sampleBytes(1000, 1), fourCC("dvcp")));
    movie.sounds[1]->appendSoundSample(soundSample(sampleBytes(100, 1), 2));
    // The session has to end before the trimming. Until then the samples only wait in the writers,
    // and the tracks of the picture and of the second channel would still have empty media.
    movie.storage->endEditingSession();
    movie.storage->trimEmptyTracks();
    // Of five tracks, one picture, three sound and one timecode, only the two given samples
    // remain. Trimming again finds nothing more to remove.
    EXPECT_EQ(GetMovieTrackCount(movie.storage->movie()), 2);
    EXPECT_NE(movie.pictures->media(), nullptr);
    EXPECT_EQ(movie.sounds[0]->media(), nullptr);
    EXPECT_NE(movie.sounds[1]->media(), nullptr);
    EXPECT_EQ(movie.timecodes->media(), nullptr);
    movie.storage->trimEmptyTracks();
    EXPECT_EQ(GetMovieTrackCount(movie.storage->movie()), 2);

    movie.storage->closeMovieStorage();
    // Closing disposes of the movie, so the writers must no longer hold its media. Beginning or
    // ending edits afterwards raises an error instead of using a media that is gone.
    EXPECT_EQ(movie.pictures->media(), nullptr);
    Raised const raised = raisedBy([&] { movie.pictures->beginMediaEdits(); });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "beginMediaEdits: _media is nil");
    EXPECT_EQ(raisedBy([&] { movie.sounds[1]->endMediaEdits(); }).reason, "endMediaEdits: _media is nil");
}

// Pending pictures of a writer released while its storage is open are
// written, with the dependents' chunks; after the storage closed they are
// dropped and nothing touches the file or the disposed movie.
TEST(MediaWriters, ReleasedPictureWriters)
{
    using M = MXFMedia;
    {
        // A writer made apart from the storage's list, so that nothing but
        // the test holds it.
        ChunkedMovie open(M::make<MXFMPEGHDVideoMedia>, M::make<MXFMPEGHDSoundMedia>, M::make<MXFMPEGHDTimecodeMedia>);
        std::shared_ptr<QTDataReference> const reference = open.storage->mediaDataReference();
        // The track is made by hand in the storage's own movie, so that its media can still be
        // examined after the writer is gone.
        Media const media = NewTrackMedia(NewMovieTrack(open.storage->movie(), 0, 0, 0), VideoMediaType, 2500,
                                          reference->dataRef(), HandleDataHandlerSubType);
        std::shared_ptr<MXFMedia> writer = M::make<MXFMPEGHDVideoMedia>(media, open.storage, 100);
        // Only the sound is made a dependent of this writer, so one picture chunk and one sound
        // chunk are expected, in that order, and no timecode.
        std::dynamic_pointer_cast<MXFChunkedMedia>(writer)->addDependentChunkedMedia(open.sounds[0]);
        writer->beginMediaEdits();
        writer->appendPictureSample(pictureSample(sampleBytes(1000, 1), fourCC("xdv2"), true));
        open.sounds[0]->appendSoundSample(soundSample(sampleBytes(100, 1), 2));
        // Letting go of the last pointer destroys the writer, which has to write its pending
        // picture first. No end of edits was asked for, yet the sample must be in the media
        // afterwards.
        writer.reset();
        ASSERT_EQ(open.storage->writes.size(), 2u);
        EXPECT_EQ(open.storage->writes[0].length, 1000u);
        EXPECT_EQ(open.storage->writes[1].length, 100u);
        EXPECT_EQ(GetMediaSampleCount(media), 1);
    }
    {
        ChunkedMovie closed(M::make<MXFMPEGHDVideoMedia>, M::make<MXFMPEGHDSoundMedia>,
                            M::make<MXFMPEGHDTimecodeMedia>);
        closed.pictures->appendPictureSample(pictureSample(sampleBytes(1000, 1), fourCC("xdv2"), true));
        // The picture is still pending when the storage closes. The file is read after the close
        // and again after the writer is let go, and the two must be the same.
        closed.storage->closeMovieStorage();
        std::vector<std::uint8_t> const bytes = fileBytes(closed.path);
        closed.pictures.reset();
        EXPECT_TRUE(closed.storage->writes.empty());
        EXPECT_EQ(fileBytes(closed.path), bytes);
    }
}

TEST(MediaWriters, Failures)
{
    using M = MXFMedia;
    ChunkedMovie movie(M::make<RUZU10VideoMedia>, M::make<RUZU10SoundMedia>, M::make<RUZU10TimecodeMedia>);
    PictureSample empty = pictureSample({}, fourCC("mx5p"));
    Raised raised = raisedBy([&] { movie.pictures->appendPictureSample(std::move(empty)); });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "No picture sample data");

    // The data and the description are in order here; only the stated sample width is changed, so
    // the refusal has to come from the check of that width.
    SoundSample wide = soundSample(sampleBytes(8, 1), 2);
    wide.bytesPerSample = 4;
    raised = raisedBy([&] { movie.sounds[0]->appendSoundSample(std::move(wide)); });
    EXPECT_EQ(raised.name, "Invalid D10 Audio");
    EXPECT_EQ(raised.reason, "Tne number of bytes per sample for D10 audio must be 2 or 3");
    // An empty channel record is refused the same way.
    EXPECT_EQ(raisedBy([&] { movie.sounds[0]->appendSoundSample({}); }).name, "Invalid D10 Audio");

    // The missing description is not noticed on appending: six octets at three a sample pass the
    // width check. It only fails when the session ends and the waiting chunk has to become a
    // reference.
    SoundSample bare = soundSample(sampleBytes(6, 1), 3);
    bare.description.reset();
    movie.sounds[0]->appendSoundSample(std::move(bare));
    raised = raisedBy([&] { movie.storage->endEditingSession(); });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "No sample description");

    TemporaryFolder folder;
    TestProvider provider;
    provider.chunked = false;
    auto plain = MXFMovieStorageFactory::storageWithPath(folder.path() + "/plain.mov", &provider);
    // A direct writer has no chunk to wait for, so it refuses both the missing data and the
    // missing description in the append itself, and not at the end of the session.
    auto direct = plain->createVideoMediaOfWidth(720, 576, 2500, 100, M::make<MXFMedia>);
    plain->beginEditingSession();
    raised = raisedBy([&] { direct->appendPictureSample(pictureSample({}, fourCC("tst1"))); });
    EXPECT_EQ(raised.reason, "No picture sample data");
    PictureSample undescribed = pictureSample(sampleBytes(10, 1), fourCC("tst1"));
    undescribed.description.reset();
    raised = raisedBy([&] { direct->appendPictureSample(std::move(undescribed)); });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "No picture sample description");
}

TEST(MediaReferenceRecords, Accessors)
{
    using namespace MXFMediaSampleDescription;
    // A fresh record reads as zeros and has no description. One that is present but empty is
    // treated the same, so a caller gets null and not a handle without contents.
    MediaReferenceRecord record;
    EXPECT_EQ(sampleOffset(record), 0);
    EXPECT_EQ(sampleTrackID(record), 0);
    EXPECT_EQ(sampleCount(record), 0u);
    EXPECT_EQ(sampleDescription(record), nullptr);
    EXPECT_EQ(sampleDataReference(record), nullptr);
    record.description = std::vector<std::uint8_t>{};
    EXPECT_EQ(sampleDescription(record), nullptr);

    // The values are chosen to show narrowing: the offset does not fit 32 bits, the count does not
    // fit a signed 16-bit number, and flags of -1 have to keep their sign.
    record.offset = 1LL << 40;
    record.size = 250020;
    record.count = 40000;
    record.flags = -1;
    record.track = 3;
    record.description = std::vector<std::uint8_t>{0, 0, 0, 16, 't', 's', 't', '1', 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(sampleOffset(record), 1LL << 40);
    EXPECT_EQ(sampleSize(record), 250020u);
    EXPECT_EQ(sampleCount(record), 40000u);
    EXPECT_EQ(sampleFlags(record), -1);
    EXPECT_EQ(sampleTrackID(record), 3);
    // The accessor hands out a new handle holding a copy of the record's octets, and the caller
    // has to dispose of it.
    SampleDescriptionHandle const copy = sampleDescription(record);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(copy)), 16);
    EXPECT_TRUE(std::equal(record.description->begin(), record.description->end(),
                           reinterpret_cast<std::uint8_t const*>(*copy)));
    DisposeHandle(reinterpret_cast<Handle>(copy));
}

// The in-memory reference points at an empty handle of its own, which goes
// with it; the storage's file reference replaces it at close.
TEST(MovieUtilities, HandleDataReferences)
{
    std::shared_ptr<QTDataReference> const reference = LumoMovieUtilities::handleDataReference();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->dataRefType(), "hndl");
    // The data of a handle reference are themselves a handle, so the outer one is exactly as large
    // as a pointer and has to be read once more to reach the inner one.
    ASSERT_EQ(GetHandleSize(reference->dataRef()), static_cast<Size>(sizeof(Handle)));
    Handle const inner = *reinterpret_cast<Handle*>(*reference->dataRef());
    EXPECT_EQ(GetHandleSize(inner), 0);

    QuickTime::Movie const movie = NewMovie(0);
    for (OSType type : {VideoMediaType, SoundMediaType, SoundMediaType})
        NewTrackMedia(NewMovieTrack(movie, 0, 0, 0), type, 600, reference->dataRef(), HandleDataHandlerSubType);
    std::shared_ptr<QTDataReference> const file = QTDataReference::dataReferenceWithReferenceToFile("/tmp/x.mov");
    // Only media of the type passed in are moved to the file. Both sound tracks change, so it does
    // not stop at the first match, and the picture track keeps its handle reference.
    LumoMovieUtilities::setMovie(movie, *file, SoundMediaType);
    std::vector<OSType> types;
    // Tracks are counted from 1 in the movie layer, as are data references, hence the 1 passed for
    // the first and only reference of each media.
    for (long index = 1; index <= 3; ++index) {
        OSType type = 0;
        GetMediaDataRef(GetTrackMedia(GetMovieIndTrack(movie, index)), 1, nullptr, &type, nullptr);
        types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<OSType>{HandleDataHandlerSubType, AliasDataHandlerSubType, AliasDataHandlerSubType}));
    DisposeMovie(movie);
}
