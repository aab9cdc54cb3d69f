// The converter over files held in memory: which edit units a selection
// reads from one file or a spanned clip, how a conversion ends (stopped by
// its delegate, cancelled, cut short, failed), what it removes, and the
// per-format answers and sample conversions that do not need a real file.
// Real clips, checked with ffprobe, are in the fixture tests.
#include "fuzz/ConverterEssenceFuzz.h"
#include "FakeImporters.h"
#include "WriterTestSupport.h"
#include "WrittenMovies.h"

#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/Exception.h"
#include "IO/PaldFileStream.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "Devices/Volumes.h"
#include "TestSupport/AtomWalker.h"
#include "TestSupport/Hex.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <limits>
#include <filesystem>
#include <fstream>
#include <thread>
#include <typeinfo>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// Keeps the tracks in file order, so comparing the result with a list checks their order as well
// as how many there are of each kind.
std::vector<std::string> handlers(std::vector<WrittenTrack> const& tracks)
{
    std::vector<std::string> out;
    for (WrittenTrack const& track : tracks)
        out.push_back(track.handler);
    return out;
}

// Finds the nth track of one kind, counted from 0. The decrement stands behind the &&, so tracks
// of other kinds leave nth alone: with vide, soun, soun and nth 1, the first soun lowers nth to 0
// and the second is returned. A missing track records a failure without ending the test, and the
// caller goes on with an empty track.
WrittenTrack trackOf(std::vector<WrittenTrack> const& tracks, std::string const& handler, std::size_t nth = 0)
{
    for (WrittenTrack const& track : tracks)
        if (track.handler == handler && nth-- == 0)
            return track;
    ADD_FAILURE() << "no track " << handler;
    return {};
}

// Copies the fakes' shared pointers into the list type the converters take. The test keeps its own
// pointers to the same objects, so it can look at the recorded reads afterwards.
LumoConverter::Importers files(std::initializer_list<std::shared_ptr<FakeImporter>> list)
{
    return LumoConverter::Importers(list.begin(), list.end());
}

// Gives an empty string when the converter holds no exception, so it can be streamed into a
// failure message whether or not the conversion failed.
std::string reasonOf(LumoConverter const& converter)
{
    return converter.exception() ? converter.exception()->reason() : "";
}

} // namespace

namespace {

// Display order from decode order for a group I B B P B B P ...: where each
// display index's picture is decoded, and what must be decoded first.
class LongGOPIndex : public PaldMXFIndexTable {
public:
    // The table claims more units than the 20 of the clip built below, so its count does not
    // describe that clip.
    long long countOfEditUnit() override { return 100; }
    std::int8_t countOfElementPerEditUnit() override { return 2; }
    long long fileOffsetForEditUnit(long long, std::int8_t) override { return 0; }
    long long byteCountForEditUnit(long long, std::int8_t) override { return 0; }
    std::uint8_t flagsForEditUnit(long long) override { return 0; }
    std::int8_t displayOffsetForEditUnit(long long) override { return 0; }
    // Groups of 6 from 0: the key frame of the group.
    long long prechargeDecodeIndexForDisplayIndex(long long display) override { return display / 6 * 6; }
    // Two more units are decoded past the last one wanted. A selection of display 8 to 9 thus
    // needs decode units 8 / 6 * 6 = 6 up to 9 + 2 = 11, which is six units for two pictures.
    long long overrunDecodeIndexForDisplayIndex(long long display) override { return display + 2; }
};


// A 1440 x 1080 interlaced HDV clip of 20 DV-shaped units with that index.
std::shared_ptr<FakeImporter> longGOPClip()
{
    // The height is that of one field: 540 lines, twice which make the 1080 of the interlaced
    // picture.
    ClipShape shape;
    shape.essenceFormat = 2;
    shape.width = 1440;
    shape.displayHeight = 540;
    shape.duration = 20;
    // The units stay those of the DV clip; the metadata and the index replaced below are what make
    // it a long-GOP clip. Tests that need MPEG pictures put their own units in.
    auto const clip = dvClip(20);
    clip->metadata = clipMetadata(shape);
    // High-1440 pictures are of constant rate.
    (*clip->metadata)["ProfileAndLevel"] = 0x46;
    clip->index = std::make_shared<LongGOPIndex>();
    return clip;
}

// The length is given in pictures, not in edit units: at 25 Hz an edit unit holds 50, so 150
// pictures describe a clip of three units. The nine bytes of decoder information turn up again
// inside the descriptor that buildESDS makes.
Foundation::Dictionary proxyMetadata(int num, int den, long long pictures, int channels = 8)
{
    ClipShape shape;
    shape.essenceFormat = 3;
    shape.rateNumerator = num;
    shape.rateDenominator = den;
    shape.duration = pictures;
    shape.channels = channels;
    shape.width = 352;
    shape.storedHeight = 288;
    Foundation::Dictionary metadata = clipMetadata(shape);
    metadata["DecoderSpecificInfo"] = Foundation::Data{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x08};
    return metadata;
}

} // namespace

TEST(Converter, MovPathsKeepOnlyAnExactMovExtension)
{
    // An upper-case extension is replaced, not kept, and a path without one gains it. The last row
    // has its only dot in a folder name, which must not be taken for the start of an extension.
    struct Case {
        char const* path;
        char const* expected;
    } const cases[] = {
        {"/media/clip.mov", "/media/clip.mov"},
        {"/media/clip.MOV", "/media/clip.mov"},
        {"/media/clip.MXF", "/media/clip.mov"},
        {"/media/clip", "/media/clip.mov"},
        {"/media/c.d/clip", "/media/c.d/clip.mov"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoConverter::makeDotMovPath(c.path), c.expected) << c.path;
}

TEST(ConverterFactory, TheEssenceFormatPicksTheClass)
{
    // An unknown format and a missing one both yield a null converter rather than an exception, so
    // callers have to test the result.
    struct Case {
        std::optional<int> format;
        std::type_info const* type;
    } const cases[] = {
        {0, &typeid(RUZU10Converter)},
        {1, &typeid(MXFDVConverter)},
        {2, &typeid(MXFMPEGHDConverter)},
        {3, &typeid(MXFGDDiscreteAudioProxyConverter)},
        {7, nullptr},
        {std::nullopt, nullptr},
    };
    for (Case const& c : cases) {
        Foundation::Dictionary metadata{{"Duration", 10}};
        if (c.format)
            metadata["EssenceFormat"] = *c.format;
        // The same metadata goes in twice, once on its own and once as that of a file, because the
        // factory has two ways in and both must choose the same class.
        std::shared_ptr<LumoConverter> const made = LumoConverterFactory::createWithMetadata(metadata);
        auto const file = std::make_shared<FakeImporter>();
        file->metadata = metadata;
        std::shared_ptr<LumoConverter> const fromFiles = LumoConverterFactory::createWithImporters({file});
        if (c.type == nullptr) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(fromFiles, nullptr);
            continue;
        }
        // Stops here on a null pointer, since the typeid expressions below dereference both.
        ASSERT_TRUE(made && fromFiles);
        // typeid compares the exact class. The discrete-audio proxy converter is also a
        // MXFGDProxyConverter, so a test by cast would not tell the two apart.
        EXPECT_EQ(typeid(*made), *c.type);
        EXPECT_EQ(typeid(*fromFiles), *c.type);
        EXPECT_EQ(fromFiles->importer(), file);
    }
    // An empty list has no file to take metadata from and gives null, like an unknown format.
    EXPECT_EQ(LumoConverterFactory::createWithImporters({}), nullptr);
}

TEST(Converter, SelectionsDecideWhatIsRead)
{
    using Read = FakeImporter::Read;
    // Selections hold the first and last frame, both included: 2 to 5 is four units from 2. Frames
    // are counted across the files, placeholders included. With files of 10, 5 (placeholder) and
    // 10 units, 8 to 17 takes units 8 and 9 of the first, skips 10 to 14 in the placeholder, and
    // takes 15 to 17 as units 0 to 2 of the third: five pictures in the movie.
    struct Case {
        char const* name;
        std::vector<long long> files; // units of each file; negative: a placeholder of that many
        std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;
        std::vector<std::vector<Read>> reads;
        std::uint64_t pictures;
    } const cases[] = {
        {"whole clip", {10}, std::nullopt, {{{true, 0, 10}}}, 10},
        {"reversed selection", {10}, std::pair{5, 2}, {{{true, 0, 10}}}, 10},
        {"part", {10}, std::pair{2, 5}, {{{false, 2, 4}}}, 4},
        {"end past the clip", {10}, std::pair{7, 100}, {{{false, 7, 3}}}, 3},
        {"two files", {10, 10}, std::nullopt, {{{false, 0, 10}}, {{false, 0, 10}}}, 20},
        {"placeholder between", {10, -5, 10}, std::pair{8, 17}, {{{false, 8, 2}}, {}, {{false, 0, 3}}}, 5},
        {"only the second file", {10, 10}, std::pair{12, 13}, {{}, {{false, 2, 2}}}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<FakeImporter>> clip;
        // A negative count asks for a placeholder of that length. It takes up frames in the clip
        // but is expected to see no read and to add no picture.
        for (long long units : c.files)
            clip.push_back(units < 0 ? placeholderOf(-units) : dvClip(static_cast<std::size_t>(units)));
        auto const converter =
            LumoConverterFactory::createWithImporters(LumoConverter::Importers(clip.begin(), clip.end()));
        ASSERT_TRUE(converter);
        // A selection is set just for the rows that have one, as a converter without one has to
        // fall back on the whole clip.
        if (c.selection)
            converter->setSelection(c.selection->first, c.selection->second);
        TemporaryFolder folder;
        ASSERT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), 0) << reasonOf(*converter);
        for (std::size_t i = 0; i < clip.size(); ++i) {
            // Must hold before the loop below indexes the recorded reads. It also catches a read
            // of a file the selection does not touch, whose expected list is empty.
            ASSERT_EQ(clip[i]->reads.size(), c.reads[i].size()) << i;
            for (std::size_t r = 0; r < c.reads[i].size(); ++r) {
                EXPECT_EQ(clip[i]->reads[r].sequential, c.reads[i][r].sequential);
                // A sequential read is compared by its kind alone; the position and count matter
                // for reads by position.
                if (!c.reads[i][r].sequential) {
                    EXPECT_EQ(clip[i]->reads[r].from, c.reads[i][r].from);
                    EXPECT_EQ(clip[i]->reads[r].count, c.reads[i][r].count);
                }
            }
        }
        // The random reader kept after a read by position answers to the
        // converter, not to what read ahead for it.
        bool const byPosition = std::any_of(c.reads.begin(), c.reads.end(), [](std::vector<Read> const& reads) {
            return std::any_of(reads.begin(), reads.end(), [](Read const& read) { return !read.sequential; });
        });
        if (byPosition) {
            // The cast picks the delegate base of the converter, so that both sides are pointers
            // of the same type to the same part of the object.
            EXPECT_EQ(converter->randomReader()->delegate(), static_cast<PaldMXFReaderDelegate*>(converter.get()));
        }
        std::vector<WrittenTrack> const tracks = writtenTracks(folder.path() + "/clip.mov");
        EXPECT_EQ(trackOf(tracks, "vide").samples, c.pictures);
        EXPECT_EQ(trackOf(tracks, "tmcd").samples, c.pictures);
        // Each picture brings 1920 samples to a channel, so four selected pictures give 7680. The
        // first sound track stands for the others here.
        EXPECT_EQ(trackOf(tracks, "soun").samples, c.pictures * 1920);
    }
    // Without a selection the whole clip becomes the selection.
    auto const converter = LumoConverterFactory::createWithImporters({dvClip(6)});
    TemporaryFolder folder;
    ASSERT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), 0);
    // The end is the last frame and not one past it: six units make 0 to 5.
    EXPECT_EQ(converter->selection(), (FrameRange{0, 5}));
}

TEST(Converter, TheDelegateFollowsAndMayStopTheReading)
{
    // The delegate is asked before each unit with the number of pictures done so far. A stop at 3
    // lets 0, 1 and 2 through and leaves three pictures. A stop is a normal end with status 0,
    // even when the first question is refused and no track comes of it.
    struct Case {
        char const* name;
        std::uint64_t stopAt; // the picture count at which the delegate answers no
        std::uint64_t pictures;
        std::vector<std::string> tracks;
    } const cases[] = {
        {"every unit", 99, 6, {"vide", "soun", "soun", "soun", "soun", "tmcd"}},
        {"stopped at the fourth", 3, 3, {"vide", "soun", "soun", "soun", "soun", "tmcd"}},
        {"refused at once", 0, 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const clip = dvClip(6);
        auto const converter = LumoConverterFactory::createWithImporters({clip});
        RecordingDelegate delegate;
        // 99 lies beyond the six units of the clip, so that row is never stopped.
        delegate.proceed = [&](std::uint64_t frame) { return frame != c.stopAt; };
        converter->setDelegate(&delegate);
        TemporaryFolder folder;
        std::string const path = folder.path() + "/clip.mov";
        ASSERT_EQ(converter->convertToFile(path), 0) << reasonOf(*converter);
        // The loop below indexes by this size, so a wrong count has to end the test here.
        ASSERT_EQ(delegate.did.size(), c.pictures);
        for (std::size_t i = 0; i < delegate.did.size(); ++i) {
            // The call before a unit counts from 0 and the call after it from 1: the first picture
            // is announced as 0 and reported as 1. The total stays 6 when the delegate stops
            // early, because it is the length of the selection and not of what was written.
            EXPECT_EQ(delegate.will[i].frame, i);
            EXPECT_TRUE(delegate.will[i].hadTimecode);
            EXPECT_EQ(delegate.did[i].frame, i + 1);
            EXPECT_EQ(delegate.did[i].of, 6u);
        }
        // Chunked movies report no references; the whole file's read asks
        // whether the task was cancelled only for long-GOP clips.
        EXPECT_TRUE(delegate.added.empty());
        EXPECT_TRUE(converter->mediaReferences().empty());
        std::vector<WrittenTrack> const tracks = writtenTracks(path);
        EXPECT_EQ(handlers(tracks), c.tracks);
        // The refused conversion has no video track, and looking for one would itself record a
        // failure.
        if (!tracks.empty()) {
            EXPECT_EQ(trackOf(tracks, "vide").samples, c.pictures);
        }
    }
}

TEST(Converter, TheAudioBitmapChoosesTheChannelsWritten)
{
    auto const converter = LumoConverterFactory::createWithImporters({dvClip(3)});
    // Bit n stands for channel n: 0x5 sets bits 0 and 2, so two of the clip's four channels become
    // tracks.
    converter->setAudioImportBitmap(0x5);
    TemporaryFolder folder;
    ASSERT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), 0);
    std::vector<WrittenTrack> const tracks = writtenTracks(folder.path() + "/clip.mov");
    EXPECT_EQ(handlers(tracks), (std::vector<std::string>{"vide", "soun", "soun", "tmcd"}));
}

TEST(Converter, FailuresRemoveTheMovieAndOnlyTheMovie)
{
    // Each row damages one thing in a good clip of six units, and expects a status, the exact
    // reason and no movie left behind. Cutting the units to four while the file still declares six
    // gives the message its two numbers.
    struct Case {
        char const* name;
        std::function<void(FakeImporter&)> spoil;
        int status;
        char const* reason;
    } const cases[] = {
        {"a unit without a picture",
         [](FakeImporter& file) { file.units[2].erase("Picture"); }, -50,
         "The MXF file contains no picture essence"},
        {"a file that ends early", [](FakeImporter& file) { file.units.resize(4); }, -19,
         "The media file ended after 4 of 6 edit units"},
        {"a sample size the movie cannot hold",
         [](FakeImporter& file) { (*file.metadata)["QuantizationBits"] = 32; }, -50,
         "Unsupported sound sample size"},
        // No AES3 descriptor gave the size: the wrapping is the reason.
        {"sound that is not AES3", [](FakeImporter& file) { (*file.metadata)["QuantizationBits"] = 0; }, -50,
         "A DV or MPEG HD clip whose sound is not wrapped as AES3 (WAVE, for one) is not a clip this system converts: "
         "it reads their sound as AES3, one channel per track"},
        {"a file without metadata", [](FakeImporter& file) { file.metadata.reset(); }, -50,
         "The media file contains no metadata"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // The clip lies where the caller asks for the movie, by the name
        // the caller gives.
        std::string const clipPath = folder.path() + "/clip.MXF";
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the conversion begins.
        std::ofstream(clipPath) << "the clip itself";
        auto const clip = dvClip(6);
        // Set before the row's damage is done, so the file goes on declaring six units after some
        // of them are taken away.
        clip->declaredDuration = 6;
        clip->setPath(clipPath);
        c.spoil(*clip);
        // The class is named directly because the factory chooses by the metadata, which the last
        // row removes.
        auto const converter = std::make_shared<MXFDVConverter>(files({clip}));
        // The path given is that of the clip itself. The movie goes to the same name with .mov, so
        // a clean-up that removed the path as given would delete the source.
        EXPECT_EQ(converter->convertToFile(clipPath), c.status);
        EXPECT_EQ(reasonOf(*converter), c.reason);
        EXPECT_FALSE(fs::exists(folder.path() + "/clip.mov"));
        // Reads the clip back: its text must be untouched, not merely its name still present.
        std::ifstream in(clipPath);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "the clip itself");
    }
    // A delegate that stops the reading is no early end.
    auto const clip = dvClip(6);
    auto const converter = LumoConverterFactory::createWithImporters({clip});
    RecordingDelegate delegate;
    // Two of six units are read, fewer than the file declares, yet the status is 0. The shortfall
    // counts as an error when the file runs out, not when the delegate refuses to go on.
    delegate.proceed = [](std::uint64_t frame) { return frame < 2; };
    converter->setDelegate(&delegate);
    TemporaryFolder folder;
    EXPECT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), 0);
    // Nor a file that does not know its length.
    auto const unknown = dvClip(3);
    // A negative declared length means unknown, so there is nothing to measure the three units
    // against and reaching their end is no failure.
    unknown->declaredDuration = -1;
    EXPECT_EQ(LumoConverterFactory::createWithImporters({unknown})->convertToFile(folder.path() + "/u.mov"), 0);
    // Without a file there is nothing to convert.
    auto const bare = LumoConverterFactory::createWithMetadata(clipMetadata({}));
    // Metadata is enough to create a converter and to ask it about formats, but not to convert.
    // The call reports this by status and exception rather than by throwing.
    EXPECT_EQ(bare->convertToFile(folder.path() + "/bare.mov"), -50);
    EXPECT_EQ(reasonOf(*bare), "Invalid file; no file has been set in the converter");
}

TEST(Converter, CancellingFromAnotherThreadEndsWithMinus128AndNoFile)
{
    auto const clip = dvClip(20);
    auto const converter = LumoConverterFactory::createWithImporters({clip});
    RecordingDelegate delegate;
    // The callback runs inside the conversion and waits for the other thread, so the cancel has
    // returned before a sixth unit can begin, which makes the count below exact. It also means
    // that cancel must not wait for the conversion to end: the two would wait for each other for
    // ever.
    delegate.afterFrame = [&](std::uint64_t frame) {
        if (frame == 5)
            std::thread([&] { converter->cancel(); }).join();
    };
    converter->setDelegate(&delegate);
    TemporaryFolder folder;
    std::string const path = folder.path() + "/clip.mov";
    EXPECT_EQ(converter->convertToFile(path), -128);
    // Cancelling is passed on to the file being read as well as noted by the converter.
    EXPECT_TRUE(clip->cancelled);
    // The unit in progress finished; none came after.
    EXPECT_EQ(delegate.did.size(), 5u);
    EXPECT_FALSE(fs::exists(path));
}

TEST(Converter, ReferencesAreHandedOverWholeAndOnce)
{
    // The proxy writes through the movie layer, which answers where each
    // sample went.
    auto const clip = std::make_shared<FakeImporter>();
    clip->metadata = proxyMetadata(25, 1, 20, 2);
    // Two units of one packet each. Ten pictures at 25 Hz last 0.4 seconds, which is 3200 stereo
    // frames of two bytes: the 6400 bytes of the sound element.
    for (int unit = 0; unit < 2; ++unit) {
        std::vector<std::vector<std::uint8_t>> vops;
        for (unsigned i = 0; i < 10; ++i)
            vops.push_back(proxyVOP(i == 0 ? 0 : 1, 0, i, 5, 50));
        Foundation::Dictionary essence = editUnit(proxyPacket(vops, 76800), {std::vector<std::uint8_t>(6400, 0xD5)});
        clip->units.push_back(std::move(essence));
    }
    // Named directly, because for this format the factory makes the discrete-audio converter; this
    // one writes each stereo element as a sample of its own.
    auto const converter = std::make_shared<MXFGDProxyConverter>(files({clip}));
    RecordingDelegate delegate;
    std::vector<std::size_t> drained;
    // Asking for the references also takes them away. The second call therefore sees 11 and not
    // 22, and a delegate that does not ask in time would find them mixed with later ones.
    delegate.onReferences = [&](int) { drained.push_back(converter->mediaReferences().size()); };
    converter->setDelegate(&delegate);
    TemporaryFolder folder;
    ASSERT_EQ(converter->convertToFile(folder.path() + "/proxy.mov"), 0) << reasonOf(*converter);
    // Ten pictures and one stereo sample an edit unit, drained from inside
    // the delegate's call; nothing is left after.
    EXPECT_EQ(delegate.added, (std::vector<int>{11, 11}));
    EXPECT_EQ(drained, (std::vector<std::size_t>{11, 11}));
    EXPECT_TRUE(converter->mediaReferences().empty());
}

TEST(Converter, TimecodesComeFromTheEssenceOrTheGenerator)
{
    // Records the frame it is asked about and puts that number into the timecode it returns.
    struct Generator : LumoTimecodeGenerator {
        std::vector<std::uint64_t> frames;
        std::shared_ptr<PaldMXFTimecode> timecodeForFrame(std::uint64_t frame, LumoConverter&) override
        {
            frames.push_back(frame);
            return std::make_shared<PaldMXFTimecodeImpl>(1, 0, 0, static_cast<int>(frame));
        }
    };
    for (bool withGenerator : {false, true}) {
        SCOPED_TRACE(withGenerator);
        auto const clip = dvClip(8);
        // With their timecodes erased, the units offer none, so what the delegate sees can come
        // from nowhere but the generator.
        for (auto& unit : clip->units)
            unit.erase("Timecodes");
        (*clip->metadata)["Origin"] = 1;
        auto const converter = LumoConverterFactory::createWithImporters({clip});
        // With the origin of 1, display frames 3 to 5 are decoded from 4 on. Taking the origin off
        // again gives 4 - 1 + 0, 1 and 2, the frames 3, 4 and 5 that the generator must be asked
        // for.
        converter->setSelection(3, 5);
        // The converter is given a plain pointer, so the generator has to live until the
        // conversion has returned.
        Generator generator;
        if (withGenerator)
            converter->setTimecodeGenerator(&generator);
        RecordingDelegate delegate;
        converter->setDelegate(&delegate);
        TemporaryFolder folder;
        ASSERT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), 0) << reasonOf(*converter);
        // One call for each selected unit. The generator's timecodes reach the delegate but not
        // the movie: the tracks expected below are the same with and without it.
        ASSERT_EQ(delegate.will.size(), 3u);
        for (auto const& call : delegate.will)
            EXPECT_EQ(call.hadTimecode, withGenerator);
        // The display frames of the selection: decode start (shifted by the
        // origin), less the origin, plus the pictures so far.
        if (withGenerator) {
            EXPECT_EQ(generator.frames, (std::vector<std::uint64_t>{3, 4, 5}));
        }
        // No essence timecodes: no timecode samples, so the track goes.
        EXPECT_EQ(handlers(writtenTracks(folder.path() + "/clip.mov")),
                  (std::vector<std::string>{"vide", "soun", "soun", "soun", "soun"}));
    }
}

TEST(Converter, TheSourceMediumNamesTheReelAndLabelsTheMovie)
{
    auto const converter = LumoConverterFactory::createWithImporters({dvClip(2)});
    converter->setSourceMediaName("DISC 0042");
    converter->setSourceMediaId("urn:disc:0042");
    TemporaryFolder folder;
    std::string const path = folder.path() + "/clip.mov";
    ASSERT_EQ(converter->convertToFile(path), 0) << reasonOf(*converter);
    // The timecode description's source reference: a 'name' atom holding
    // a text item of the name.
    std::vector<std::uint8_t> const description = trackOf(writtenTracks(path), "tmcd").firstDescription;
    // Built from the whole range and not as a C string, since the description holds zero bytes
    // that would end the text before the name.
    std::string const bytes(description.begin(), description.end());
    EXPECT_NE(bytes.find("name"), std::string::npos);
    EXPECT_NE(bytes.find("DISC 0042"), std::string::npos);
    // The id of the medium goes into the movie's metadata, while its name goes into the timecode
    // track; the two settings are checked in different places.
    MovieIdentity const identity = readMovieIdentity(path);
    EXPECT_NE(std::find(identity.metadata.begin(), identity.metadata.end(),
                        std::pair<std::string, std::string>{"com.vorn.quel.mxf.mediaid", "urn:disc:0042"}),
              identity.metadata.end());
}

// ---- formats ------------------------------------------------------------------------

namespace {

// An AES3 element of `count` samples: eight little-endian slots each,
// channel c of sample i holding `word(c, i)`.
std::vector<std::uint8_t> aes3Element(std::uint8_t validMask, std::size_t count,
                                      std::function<std::uint32_t(int, std::size_t)> const& word)
{
    // The header is four bytes, the last of which marks the valid channels, one bit each. The
    // eight slots are written whatever the mask says, so the size depends on the count alone: 1602
    // samples make 4 + 1602 * 32 = 51268 bytes.
    std::vector<std::uint8_t> element{0x00, 0x00, 0x00, validMask};
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 8; ++c) {
            std::uint32_t const value = word(c, i);
            // Least significant byte first: 0x0ABCDEF0 is stored as F0 DE BC 0A.
            for (int b = 0; b < 4; ++b)
                element.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        }
    return element;
}

Foundation::Dictionary d10Metadata(int channels, int bits, bool anamorphic = false)
{
    // The aspect is changed just for the anamorphic case, where the converter is expected to
    // correct the picture's own header.
    ClipShape shape;
    shape.essenceFormat = 0;
    shape.channels = channels;
    shape.quantizationBits = bits;
    shape.bitRate = 50000000;
    if (anamorphic) {
        shape.aspectNumerator = 16;
        shape.aspectDenominator = 9;
    }
    return clipMetadata(shape);
}

Foundation::Dictionary d10Unit(std::vector<std::uint8_t> picture, std::vector<std::uint8_t> sound)
{
    Foundation::Dictionary unit = editUnit(std::move(picture), {std::move(sound)}, 0);
    // Sixteen equal bytes serve as the element's key, so a test can recognise them at the front of
    // the stored picture.
    PaldMXFEssenceMutators::setPictureElementKey(unit, Foundation::Data(16, 0x11));
    return unit;
}

} // namespace

TEST(D10Converter, SoundIsSplitFromTheAES3Element)
{
    // The descriptor decides how many channels come out and the mask decides which of them are
    // silent. Mask 0x05 with four channels gives sound, silence, sound, silence; mask 0xFF with
    // two channels gives two. An element of three bytes has no complete header and gives no sound
    // at all.
    struct Case {
        char const* name;
        int channels;
        int bits;
        std::uint8_t mask;
        std::size_t elementSize; // 0: made from the samples
        // Per channel: hex of the first sample, "0" for silence.
        std::vector<std::string> expected;
    } const cases[] = {
        {"24 bits", 4, 24, 0x0F, 0, {"ABCDEF", "ABCDEF", "ABCDEF", "ABCDEF"}},
        {"16 bits", 4, 16, 0x0F, 0, {"ABCD", "ABCD", "ABCD", "ABCD"}},
        {"eight in the metadata, four valid", 8, 24, 0x0F, 0,
         {"ABCDEF", "ABCDEF", "ABCDEF", "ABCDEF", "0", "0", "0", "0"}},
        {"two of four valid", 4, 16, 0x03, 0, {"ABCD", "ABCD", "0", "0"}},
        {"channels 0 and 2", 4, 24, 0x05, 0, {"ABCDEF", "0", "ABCDEF", "0"}},
        {"none valid", 4, 16, 0x00, 0, {"0", "0", "0", "0"}},
        {"valid beyond the descriptor's channels", 2, 16, 0xFF, 0, {"ABCD", "ABCD"}},
        {"an element shorter than its header", 4, 16, 0x0F, 3, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RUZU10Converter converter(d10Metadata(c.channels, c.bits));
        // The audio lies in bits 4 to 27 of the word. The first sample 0x0ABCDEF0 thus holds
        // ABCDEF, of which a 16-bit clip keeps the upper part, ABCD. Later samples carry channel *
        // 16 + index, so that neighbouring channels differ.
        std::vector<std::uint8_t> element = aes3Element(c.mask, 1602, [](int c, std::size_t i) {
            return i == 0 ? 0x0ABCDEF0u : static_cast<std::uint32_t>(c * 16 + i) << 4;
        });
        if (c.elementSize != 0)
            element.resize(c.elementSize);
        std::vector<SoundSample> const sounds =
            converter.convertEssenceToSoundSamplesAndDescriptions(d10Unit({1}, element));
        // A wrong number of channels ends the test before the expected list is indexed beyond its
        // size.
        ASSERT_EQ(sounds.size(), c.expected.size());
        for (std::size_t channel = 0; channel < sounds.size(); ++channel) {
            SCOPED_TRACE(channel);
            SoundSample const& sound = sounds[channel];
            // Every channel as long as the element, at the clip's size.
            std::size_t const bytes = static_cast<std::size_t>(c.bits / 8);
            // A silent channel has the full length too: 1602 samples are 3204 bytes at 16 bits and
            // 4806 at 24. A shorter one would let its track fall behind the others.
            ASSERT_EQ(sound.size(), 1602 * bytes);
            EXPECT_EQ(sound.count, 1602u);
            EXPECT_EQ(sound.bytesPerSample, static_cast<int>(bytes));
            ASSERT_TRUE(sound.description);
            // The handle is dereferenced once to reach the bytes, which are read with the version
            // 1 layout; the version is checked just below. A frame is as large as a sample,
            // because each record holds one channel.
            auto const& description = *reinterpret_cast<SoundDescriptionV1 const*>(*sound.description);
            EXPECT_EQ(description.desc.dataFormat, fourCC("twos"));
            EXPECT_EQ(description.desc.version, 1);
            EXPECT_EQ(description.desc.sampleSize, c.bits);
            EXPECT_EQ(description.bytesPerFrame, bytes);
            if (c.expected[channel] == "0") {
                EXPECT_TRUE(std::all_of(sound.sample.begin(), sound.sample.end(), [](std::uint8_t b) { return b == 0; }));
                continue;
            }
            EXPECT_EQ(hexText(sound.sample.data(), bytes), c.expected[channel]);
            // Sample 1 of the channel: its word's audio bits, big-endian.
            std::uint32_t const audio = static_cast<std::uint32_t>(channel * 16 + 1) << 8;
            EXPECT_EQ(sound.sample[bytes], static_cast<std::uint8_t>(audio >> 24));
            EXPECT_EQ(sound.sample[bytes + 1], static_cast<std::uint8_t>(audio >> 16));
        }
    }
}

// Channels the elements mark invalid are silent tracks as long as the
// others, in every channel the descriptor has or only those imported; a
// sample size the sound media cannot take still fails the conversion.
TEST(D10Converter, InvalidChannelsAreSilentTracks)
{
    // The mask may change from unit to unit, but the tracks of a movie may not come and go. With
    // masks 0x03, 0xFF and 0x00 the clip still has eight tracks, each of 3 * 1920 = 5760 samples,
    // silent where its bit is clear.
    struct Case {
        char const* name;
        int bits;
        std::uint32_t bitmap;
        std::vector<std::uint8_t> masks; // per unit
        int status;
        std::size_t soundTracks;
    } const cases[] = {
        {"all eight imported", 24, 0xFFFFFFFFu, {0x0F, 0x0F, 0x0F}, 0, 8},
        {"the valid four imported", 24, 0x0Fu, {0x0F, 0x0F, 0x0F}, 0, 4},
        {"the mask changing", 16, 0xFFFFFFFFu, {0x03, 0xFF, 0x00}, 0, 8},
        {"four-byte samples", 32, 0xFFFFFFFFu, {0x0F, 0x0F, 0x0F}, -50, 0},
        {"one-byte samples", 8, 0x03u, {0x03, 0x03, 0x03}, -50, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const clip = std::make_shared<FakeImporter>();
        clip->metadata = d10Metadata(8, c.bits);
        for (std::size_t i = 0; i < c.masks.size(); ++i)
            clip->units.push_back(d10Unit(sampleBytes(2000, static_cast<std::uint32_t>(i)),
                                          aes3Element(c.masks[i], 1920, [](int, std::size_t) { return 0x01234560u; })));
        auto const converter = LumoConverterFactory::createWithImporters({clip});
        converter->setAudioImportBitmap(c.bitmap);
        TemporaryFolder folder;
        // Takes whatever the conversion logs out of the test's output. The text is thrown away,
        // since the status and the exception are what is checked.
        testing::internal::CaptureStderr();
        int const status = converter->convertToFile(folder.path() + "/clip.mov");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << reasonOf(*converter);
        if (c.status != 0) {
            // The name is read through this pointer, so a missing exception must end the test
            // first.
            ASSERT_TRUE(converter->exception());
            EXPECT_EQ(converter->exception()->name(), "Invalid D10 Audio");
            EXPECT_FALSE(fs::exists(folder.path() + "/clip.mov"));
            continue;
        }
        std::vector<WrittenTrack> const tracks = writtenTracks(folder.path() + "/clip.mov");
        std::vector<std::string> expected{"vide"};
        // Inserts as many sound entries as the row expects, between the video and the timecode
        // track, which is the order in the movie.
        expected.insert(expected.end(), c.soundTracks, "soun");
        expected.push_back("tmcd");
        EXPECT_EQ(handlers(tracks), expected);
        for (std::size_t t = 0; t < c.soundTracks; ++t)
            EXPECT_EQ(trackOf(tracks, "soun", t).samples, 1920u * c.masks.size()) << t;
    }
}

TEST(D10Converter, PicturesAreStoredAsTheirKLVItem)
{
    // A sequence header: 720 x 608, aspect 2 (4:3) and frame rate 4.
    std::vector<std::uint8_t> const picture = hexBytes("00 00 01 B3 2D 02 60 24 FF FF E0 18 00 00 01 00 55 55");
    // The upper half of byte 7 of the sequence header is the aspect and the lower half the frame
    // rate. For an anamorphic clip 0x24 becomes 0x34, aspect 3 (16:9), and the rate 4 stays.
    struct Case {
        bool anamorphic;
        std::uint8_t aspect;
    } const cases[] = {{false, 0x24}, {true, 0x34}};
    for (Case const& c : cases) {
        RUZU10Converter converter(d10Metadata(4, 16, c.anamorphic));
        // The samples refer to the essence, which stays while they are used.
        Foundation::Dictionary const unit = d10Unit(picture, {});
        std::vector<PictureSample> samples = converter.convertEssenceToPictureSamplesAndDescriptions(unit);
        ASSERT_EQ(samples.size(), 1u);
        std::span<std::uint8_t const> const stored = samples[0].contiguous();
        std::vector<std::uint8_t> expected(16, 0x11);
        // The length in its long form: 0x83 says that three bytes follow, and 00 00 12 is 18, the
        // size of the picture. Three bytes reach up to 16777215, one less than the 2^24 refused
        // below.
        for (std::uint8_t b : {0x83, 0x00, 0x00, 0x12})
            expected.push_back(b);
        expected.insert(expected.end(), picture.begin(), picture.end());
        // The picture begins after 16 bytes of key and 4 of length, so its byte 7 is byte 27 of
        // the sample. This is the single byte of the picture that the converter may change.
        expected[20 + 7] = c.aspect;
        EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), expected);
        EXPECT_TRUE(samples[0].sync);
    }
    // Four length bytes cannot say 2^24.
    auto const huge = std::make_shared<FakeImporter>();
    huge->metadata = d10Metadata(4, 16);
    // One byte more than the length can express. The conversion must fail, as a length cut to its
    // low 24 bits would read as zero.
    huge->units.push_back(d10Unit(std::vector<std::uint8_t>(std::size_t{1} << 24, 0x55), {}));
    auto const big = LumoConverterFactory::createWithImporters({huge});
    TemporaryFolder folder;
    EXPECT_EQ(big->convertToFile(folder.path() + "/big.mov"), -50);
    EXPECT_EQ(reasonOf(*big), "The D-10 picture element is too large for a four-byte length");
}

TEST(FullResolutionConverters, CodecsAndPictureExtensions)
{
    // An empty optional means that the extension must be absent, not that it goes unchecked. The
    // two apertures are numerators as stored: 41472 belongs to a 720 wide picture and is no width
    // in pixels.
    struct Case {
        char const* name;
        ClipShape shape;
        char const* codec;
        int displayWidth;
        std::optional<std::pair<int, int>> cleanAperture;
        std::optional<std::pair<int, int>> aspect;
        std::optional<std::pair<int, int>> field;
    };
    // Builds a row's clip from the values that choose the codec: format, picture rate, bit rate,
    // width and scan. The two HDV rows show the display width at work: 1440 stored pixels at 4:3
    // are 1440 * 4 / 3 = 1920.
    auto shape = [](int format, int num, int den, long long rate, int width, bool progressive = false,
                    int aspectNumerator = 4, int aspectDenominator = 3) {
        ClipShape s;
        s.essenceFormat = format;
        s.rateNumerator = num;
        s.rateDenominator = den;
        s.bitRate = rate;
        s.width = width;
        s.progressive = progressive;
        s.aspectNumerator = aspectNumerator;
        s.aspectDenominator = aspectDenominator;
        return s;
    };
    Case const cases[] = {
        {"D-10 50 at 25", shape(0, 25, 1, 50000000, 720), "mx5p", 720, std::pair{41472, 576}, std::pair{59, 54},
         std::pair{2, 9}},
        {"D-10 45 at 25", shape(0, 25, 1, 45000000, 720), "mx5n", 720, std::pair{41472, 576}, std::pair{59, 54},
         std::pair{2, 9}},
        {"D-10 30 at 29.97, 16:9", shape(0, 30000, 1001, 30000000, 720, false, 16, 9), "mx3n", 720,
         std::pair{704, 480}, std::pair{40, 33}, std::pair{2, 14}},
        {"DV 625", shape(1, 25, 1, 25000000, 720), "dvcp", 720, std::pair{41472, 576}, std::pair{59, 54},
         std::pair{2, 14}},
        {"DV 525", shape(1, 30000, 1001, 25000000, 720), "dvc ", 720, std::pair{704, 480}, std::pair{10, 11},
         std::pair{2, 14}},
        {"HDV 1080i50", shape(2, 25, 1, 25000000, 1440), "hdv3", 1920, std::pair{1416, 1062}, std::pair{4, 3},
         std::pair{2, 9}},
        {"HDV 1080p30", shape(2, 30000, 1001, 25000000, 1440, true), "hdv8", 1920, std::pair{1416, 1062},
         std::pair{4, 3}, std::pair{1, 0}},
        {"MPEG HD 720 wide", shape(2, 25, 1, 25000000, 720), "mp2v", 720, std::nullopt, std::nullopt, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Foundation::Dictionary metadata = clipMetadata(c.shape);
        // High-1440 pictures are of constant rate.
        if (c.shape.essenceFormat == 2)
            metadata["ProfileAndLevel"] = 0x46;
        // No file is attached, so the codec, the width and the extensions all have to come from
        // the metadata.
        std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithMetadata(metadata);
        EXPECT_EQ(LumoExtensions::ostypeToString(converter->getMovieCodec()), c.codec);
        EXPECT_EQ(converter->getMovieDisplayWidth(), c.displayWidth);
        // No picture is passed either. The owner has to stay in scope, because the plain handle
        // taken from it on the next line is used to the end of the loop.
        UniqueHandle<ImageDescription> const description = converter->getPictureSampleDescription(nullptr);
        ImageDescriptionHandle const handle = description.get();
        EXPECT_EQ((*handle)->cType, converter->getMovieCodec());
        CleanApertureImageDescriptionExtension clap{};
        PixelAspectRatioImageDescriptionExtension pasp{};
        FieldInfoImageDescriptionExtension2 fiel{};
        // Reading the property succeeds when the description carries the extension, so the result
        // doubles as the test for its presence. The structures start zeroed and are looked at just
        // after a successful read.
        bool const hasClap = ICMImageDescriptionGetProperty(handle, kQTPropertyClass_ImageDescription,
                                                            kICMImageDescriptionPropertyID_CleanAperture, sizeof clap,
                                                            &clap, nullptr) == noErr;
        bool const hasPasp = ICMImageDescriptionGetProperty(handle, kQTPropertyClass_ImageDescription,
                                                            kICMImageDescriptionPropertyID_PixelAspectRatio,
                                                            sizeof pasp, &pasp, nullptr) == noErr;
        bool const hasFiel = ICMImageDescriptionGetProperty(handle, kQTPropertyClass_ImageDescription,
                                                            kICMImageDescriptionPropertyID_FieldInfo, sizeof fiel,
                                                            &fiel, nullptr) == noErr;
        // Presence has to agree before the values are compared, since the expected optional is
        // dereferenced below.
        ASSERT_EQ(hasClap, c.cleanAperture.has_value());
        ASSERT_EQ(hasPasp, c.aspect.has_value());
        ASSERT_EQ(hasFiel, c.field.has_value());
        if (hasClap) {
            EXPECT_EQ(std::pair(clap.cleanApertureWidthN, clap.cleanApertureHeightN), *c.cleanAperture);
        }
        if (hasPasp) {
            EXPECT_EQ(std::pair(pasp.hSpacing, pasp.vSpacing), *c.aspect);
        }
        if (hasFiel) {
            // The two fields are widened to int so that the pair has the type of the expected one.
            EXPECT_EQ(std::pair(int{fiel.fields}, int{fiel.detail}), *c.field);
        }
    }
}


// A clip without sound (0 channels) is valid and logs nothing; another
// count the format does not expect is logged once.
TEST(FullResolutionConverters, UnexpectedChannelCountsAreLoggedOnce)
{
    // The counts accepted silently differ by format: 4 or 8 for D-10, 4 for DV, and 2, 4 or 8 for
    // MPEG HD, with 0 accepted by each. An unexpected count is reported but still returned
    // unchanged.
    struct Case {
        int format;
        int channels;
        char const* logged; // "" for nothing
    } const cases[] = {
        {0, 0, ""},
        {0, 4, ""},
        {0, 8, ""},
        {0, 2, "D-10/Mivo converter: expected number of sound channels to be 4 or 8, not 2"},
        {1, 0, ""},
        {1, 4, ""},
        {1, 2, "DV importer: expected number of sound channels to be 4. Instead I got 2"},
        {2, 0, ""},
        {2, 2, ""},
        {2, 8, ""},
        {2, 3, "MPEG-HD importer: expected number of sound channels to be 2, 4 or 8. Instead I got 3"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " with " + std::to_string(c.channels));
        ClipShape shape;
        shape.essenceFormat = c.format;
        shape.channels = c.channels;
        shape.width = c.format == 2 ? 1920 : 720;
        std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithMetadata(clipMetadata(shape));
        ASSERT_TRUE(converter);
        // The capture spans two calls with the same answer. The log must hold one line and not
        // two, so the converter has to remember that it has already complained.
        testing::internal::CaptureStderr();
        EXPECT_EQ(converter->getMovieSoundChannelCount(), c.channels);
        EXPECT_EQ(converter->getMovieSoundChannelCount(), c.channels);
        std::string const log = testing::internal::GetCapturedStderr();
        // An empty text in the row stands for no output, in which case no line end may be expected
        // either.
        EXPECT_EQ(log, *c.logged ? std::string(c.logged) + "\n" : "");
    }
}

TEST(MPEGHDConverter, ASelectionReadsItsPrechargeAndOverrun)
{
    auto const clip = longGOPClip();
    // After the temporary reference the picture header's next three bits are 001, an intra
    // picture, so each unit can be decoded by itself. Each of the four channels gets 3840 bytes,
    // which is 1920 samples of two bytes.
    for (int i = 0; i < 20; ++i) {
        // Each picture after a group header, temporal reference 0.
        std::vector<std::uint8_t> picture = hexBytes("00 00 01 B8 00 08 00 00 00 00 01 00 00 0F FF F8");
        std::vector<std::vector<std::uint8_t>> sound(4, std::vector<std::uint8_t>(3840, 0x01));
        clip->units[static_cast<std::size_t>(i)] = editUnit(picture, sound, i);
    }
    auto const converter = LumoConverterFactory::createWithImporters({clip});
    // The index answers 6 as the first unit to decode for display 8, and 11 as the last for
    // display 9.
    converter->setSelection(8, 9);
    TemporaryFolder folder;
    std::string const path = folder.path() + "/clip.mov";
    ASSERT_EQ(converter->convertToFile(path), 0) << reasonOf(*converter);
    // Pictures 6 to 11 are read; two are dropped at the start and two at
    // the end of every track.
    ASSERT_EQ(clip->reads.size(), 1u);
    EXPECT_EQ(clip->reads[0].from, 6u);
    EXPECT_EQ(clip->reads[0].count, 6u);
    std::vector<WrittenTrack> const tracks = writtenTracks(path);
    WrittenTrack const video = trackOf(tracks, "vide");
    // The precharge and the overrun stay in the track as samples; the edit is what hides them. A
    // player can then decode from picture 6 and show from picture 8.
    EXPECT_EQ(video.samples, 6u);
    ASSERT_EQ(video.edits.size(), 1u);
    // An edit begins at a media time, and a picture lasts 100 units of it: two pictures in are
    // 200.
    EXPECT_EQ(video.edits[0].second, 2 * 100);
    // The sound drops exactly the samples of the two pictures.
    WrittenTrack const sound = trackOf(tracks, "soun");
    ASSERT_EQ(sound.edits.size(), 1u);
    // Here the media time is in samples: 2 * 1920. It happens to equal the 3840 bytes that one
    // unit holds for a channel, but it is not that number.
    EXPECT_EQ(sound.edits[0].second, 3840);
}

// The origin and duration are the file's word: corrections that the movie's
// 32-bit times cannot hold, or a selection they move past 64 bits, are
// refused rather than wrapped.
TEST(MPEGHDConverter, OriginsAndDurationsPastTheMoviesTimesAreRefused)
{
    // Without a selection, a large positive origin fails where the start is corrected, and a large
    // negative one where the duration is. With a selection the origin is added to its frames
    // first: 8 plus the largest 64-bit value no longer fits, and has to be noticed before the sum
    // is made.
    struct Case {
        char const* name;
        std::int64_t origin, duration;
        bool selection;
        char const* reason;
    } const cases[] = {
        {"insert correction past 32 bits", 0x7FFFFFFF, 20, false, "Origin out of range"},
        {"duration correction past 32 bits", -(1LL << 40), 20, false, "Duration out of range"},
        {"selection moved past 64 bits", std::numeric_limits<std::int64_t>::max(), 20, true, "Origin out of range"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const clip = longGOPClip();
        // The units are sound, as in the selection test above, so the origin is the one thing left
        // for the conversion to refuse.
        for (int i = 0; i < 20; ++i) {
            std::vector<std::uint8_t> picture = hexBytes("00 00 01 B8 00 08 00 00 00 00 01 00 00 0F FF F8");
            std::vector<std::vector<std::uint8_t>> sound(4, std::vector<std::uint8_t>(3840, 0x01));
            clip->units[static_cast<std::size_t>(i)] = editUnit(picture, sound, i);
        }
        (*clip->metadata)["Origin"] = c.origin;
        (*clip->metadata)["Duration"] = c.duration;
        auto const converter = LumoConverterFactory::createWithImporters({clip});
        // The third row depends on this: without a selection there are no frames for the origin to
        // move.
        if (c.selection)
            converter->setSelection(8, 9);
        TemporaryFolder folder;
        EXPECT_EQ(converter->convertToFile(folder.path() + "/clip.mov"), -50);
        EXPECT_EQ(reasonOf(*converter), c.reason);
    }
}

TEST(MPEGHDConverter, ASelectionOnADiscIsReadThroughAWindowOfTheFile)
{
    // A folder that the mount table calls a disc volume, or a plain one.
    for (bool disc : {true, false}) {
        SCOPED_TRACE(disc);
        TemporaryFolder folder;
        // The folder plays the part of the system's /proc as well as holding the clip, so the
        // mount table can be written without a real disc.
        fs::create_directories(folder.path() + "/proc/self");
        struct stat info;
        ASSERT_EQ(::stat(folder.path().c_str(), &info), 0);
        // The table identifies a mount by its device numbers. They are taken from the folder
        // itself, so that an entry matches what a real stat of the clip reports.
        std::string const device = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
        std::ofstream(folder.path() + "/proc/self/mountinfo")
            << "1 0 " << device << " / / rw - ext4 /dev/root rw\n"
            << "2 1 " << device << " / " << folder.path() << " rw - " << (disc ? "glimmer" : "ext4")
            << " /dev/sr0 rw\n";
        // This replaces a setting of the whole process, so it has to be undone before anything can
        // leave the test.
        Devices::setSystemRoots({folder.path() + "/proc", folder.path() + "/sys"});
        std::string const clipPath = folder.path() + "/clip.mxf";
        // The content is filler. The file has to exist so that the converter can ask where it
        // lies, while the edit units still come from the clip in memory.
        std::ofstream(clipPath) << std::string(4096, 'x');

        auto const clip = longGOPClip();
        clip->setStream(PaldFileStreamFactory::streamWithFile(clipPath));
        auto const converter = LumoConverterFactory::createWithImporters({clip});
        converter->setSelection(8, 9);
        // The status is kept and checked after the system roots are restored. An ASSERT at this
        // point would return at once and leave later tests with a mount table in a deleted folder.
        int const status = converter->convertToFile(folder.path() + "/clip.mov");
        Devices::setSystemRoots({});
        ASSERT_EQ(status, 0) << reasonOf(*converter);
        // On the disc one sequential read of a window over the selection,
        // else a random read of the selection with its precharge.
        ASSERT_EQ(clip->reads.size(), 1u);
        EXPECT_EQ(clip->reads[0].sequential, disc);
        // The converter exchanges the clip's stream for one that covers part of the file when the
        // clip is on a disc, and leaves the plain stream in place otherwise.
        EXPECT_EQ(std::dynamic_pointer_cast<PaldPartialGetFileStream>(clip->stream()) != nullptr, disc);
    }
}

// ---- the disc proxy -----------------------------------------------------------------

namespace {

// An edit unit of five 25 Hz packets of ten pictures.
Foundation::Dictionary proxyUnit(std::size_t elements, std::size_t elementSize)
{
    // Five packets of ten make the 50 pictures of a two-second edit unit. The first picture of
    // each packet is made as type 0 and the others as type 1. The picture number starts again
    // every 25: the sixth picture of the third packet is (20 + 5) % 25 = 0.
    std::vector<std::uint8_t> picture;
    for (int packet = 0; packet < 5; ++packet) {
        std::vector<std::vector<std::uint8_t>> vops;
        for (unsigned i = 0; i < 10; ++i)
            vops.push_back(proxyVOP(i == 0 ? 0 : 1, 0, (10 * packet + i) % 25, 5, 20));
        std::vector<std::uint8_t> const bytes = proxyPacket(vops, 76800);
        picture.insert(picture.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::vector<std::uint8_t>> sound;
    // Each element gets its own seed, k + 1, so its bytes can be told apart after interleaving:
    // element 2 is made from seed 3.
    for (std::size_t k = 0; k < elements; ++k)
        sound.push_back(sampleBytes(elementSize, static_cast<std::uint32_t>(k + 1)));
    return editUnit(picture, sound);
}

} // namespace

TEST(GDProxyConverter, EditUnitsHoldGroupsOfPictures)
{
    MXFGDProxyConverter converter(proxyMetadata(25, 1, 200));
    // An edit unit covers two seconds at the nominal rate: 2 * 24, 2 * 25 and 2 * 30 pictures.
    struct Case {
        int num;
        int den;
        std::uint32_t perEditUnit;
    } const rates[] = {{24000, 1001, 48}, {25, 1, 50}, {30000, 1001, 60}};
    for (auto const& rate : rates) {
        MXFGDProxyConverter one(proxyMetadata(rate.num, rate.den, 100));
        EXPECT_EQ(MXFGDProxyConverter::picturesPerEditUnit(one.proxyConfig()), rate.perEditUnit);
    }
    MXFGDProxyConverter ntsc(proxyMetadata(30000, 1001, 100));
    // 37 pictures of 1001/30000 seconds at 8000 frames a second are 9876.53 frames. The result is
    // the next whole number, not the one the fraction would be cut to.
    EXPECT_EQ(ntsc.soundFramesForPictures(37), 9877u);
    // Construction accepts the odd rate; the complaint comes when the proxy format is asked for,
    // which is why just that call stands in the try block.
    MXFGDProxyConverter other(proxyMetadata(50, 1, 100));
    try {
        other.proxyConfig();
        ADD_FAILURE() << "an edit rate of 50 has no proxy format";
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.name(), "Unknown Proxy Edit Rate");
        EXPECT_EQ(failure.reason(), "Don't understand a edit rate of 50.00");
    }

    // Pictures 120 to 149 lie in edit unit 2; 20 are dropped at its start.
    auto const clip = std::make_shared<FakeImporter>();
    // 150 pictures are the three units pushed below. Each has one stereo element of 32000 bytes,
    // or 16000 frames of two bytes: two seconds.
    clip->metadata = proxyMetadata(25, 1, 150, 2);
    for (int i = 0; i < 3; ++i)
        clip->units.push_back(proxyUnit(1, 32000));
    auto const proxy = std::make_shared<MXFGDProxyConverter>(files({clip}));
    // Selections count pictures while the file is read in edit units. Unit 120 / 50 = 2 begins at
    // picture 100, so 20 pictures are dropped at its start; picture 149 is its last, so none are
    // dropped at the end.
    proxy->setSelection(120, 149);
    TemporaryFolder folder;
    std::string const path = folder.path() + "/proxy.mov";
    ASSERT_EQ(proxy->convertToFile(path), 0) << reasonOf(*proxy);
    ASSERT_EQ(clip->reads.size(), 1u);
    EXPECT_EQ(clip->reads[0].from, 2u);
    EXPECT_EQ(clip->reads[0].count, 1u);
    EXPECT_EQ(proxy->getFramesPerEditUnit(), 50);
    WrittenTrack const video = trackOf(writtenTracks(path), "vide");
    // The movie stores the unit whole, 50 pictures for the 30 selected, and the edit skips the
    // first 20.
    EXPECT_EQ(video.samples, 50u);
    ASSERT_EQ(video.edits.size(), 1u);
    EXPECT_EQ(video.edits[0].second, 20 * 100);
}

TEST(GDProxyConverter, SoundOfTheEditUnitsPictures)
{
    // An element holds a stereo pair, two bytes a frame. 32200 bytes are cut to 16000 * 2 = 32000;
    // shorter elements stay as they are. Interleaving four elements makes frames of eight bytes:
    // 640 bytes each are 320 frames, or 2560 in one record. Elements that do not match the channel
    // count (six channels need three, eight need four), or that hold no whole frame, give no
    // sound.
    struct Case {
        char const* name;
        bool discrete;
        int channels;
        std::size_t elements;
        std::size_t elementSize;
        std::vector<std::size_t> sizes; // bytes of each record
    } const cases[] = {
        // 50 pictures at 25 Hz: 16000 frames of each element.
        {"stereo, cut to the pictures", false, 8, 4, 32200, {32000, 32000, 32000, 32000}},
        {"stereo, shorter elements", false, 8, 4, 640, {640, 640, 640, 640}},
        {"interleaved, short elements", true, 8, 4, 640, {2560}},
        {"interleaved, cut to the pictures", true, 8, 4, 32200, {128000}},
        {"six channels in four elements", false, 6, 4, 640, {}},
        {"interleaved, three elements", true, 8, 3, 640, {}},
        {"interleaved, no whole frame", true, 8, 4, 1, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds are held by a pointer to the base class, so the calls below reach the
        // discrete version through its overrides.
        std::unique_ptr<MXFGDProxyConverter> converter =
            c.discrete ? std::make_unique<MXFGDDiscreteAudioProxyConverter>(proxyMetadata(25, 1, 50, c.channels))
                       : std::make_unique<MXFGDProxyConverter>(proxyMetadata(25, 1, 50, c.channels));
        // Kept in a variable because samples may refer to the essence they were made from, which
        // must outlive them.
        Foundation::Dictionary const unit = proxyUnit(c.elements, c.elementSize);
        ASSERT_EQ(converter->convertEssenceToPictureSamplesAndDescriptions(unit).size(), 50u);
        std::vector<SoundSample> sounds = converter->convertEssenceToSoundSamplesAndDescriptions(unit);
        ASSERT_EQ(sounds.size(), c.sizes.size());
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            EXPECT_EQ(sounds[i].size(), c.sizes[i]);
            // A frame is eight bytes when four stereo elements are interleaved and two bytes when
            // an element stands alone.
            EXPECT_EQ(sounds[i].count, c.sizes[i] / (c.discrete ? 8 : 2));
            // 'alaw' of 36 bytes and version 0, or a version 2 description
            // with its channel layout after the 72 bytes.
            SoundDescription const& description = **sounds[i].description;
            EXPECT_EQ(description.dataFormat, fourCC("alaw"));
            EXPECT_EQ(description.version, c.discrete ? 2 : 0);
            EXPECT_EQ(description.descSize, c.discrete ? 72 + 8 + 176 : 36);
        }
        // Rows without sound have no record to look into.
        if (c.discrete && !sounds.empty()) {
            // Frame 1 of element 2 lies at bytes 4 and 5 of interleaved frame 1.
            std::vector<std::uint8_t> const element = sampleBytes(c.elementSize, 3);
            std::span<std::uint8_t const> const mixed = sounds[0].contiguous();
            EXPECT_EQ(mixed[8 + 4], element[2]);
            EXPECT_EQ(mixed[8 + 5], element[3]);
        }
    }
}

TEST(GDProxyConverter, TheElementaryStreamDescriptor)
{
    MXFGDProxyConverter converter(proxyMetadata(25, 1, 50));
    std::optional<std::vector<std::uint8_t>> const esds = converter.buildESDS();
    // The hex text below needs a value to print, so an absent descriptor ends the test here.
    ASSERT_TRUE(esds);
    // n = 11 prefix bytes + the metadata's 9.
    EXPECT_EQ(hexText(esds->data(), esds->size()), "00000000032B00000004232011258000000258000002580005"
                                                   "14000001B094000001B50C8F"
                                                   "000001000000012008"
                                                   "060102");
    // Each descriptor's length covers what follows it up to its end.
    EXPECT_EQ(esds->size() - 6, (*esds)[5]);
    // The whole is 49 bytes. The outer length at byte 5 is 49 - 6 = 43 (0x2B). The inner one at
    // byte 10 leaves out the 11 bytes up to and including itself, and the 3 of the closing
    // descriptor that follows it: 35 (0x23).
    EXPECT_EQ(esds->size() - 11 - 3, (*esds)[10]);
    Foundation::Dictionary none = proxyMetadata(25, 1, 50);
    // Without the decoder information there is nothing to put in the descriptor, and the answer is
    // an empty optional rather than a descriptor with a gap.
    none.erase("DecoderSpecificInfo");
    EXPECT_FALSE(MXFGDProxyConverter(none).buildESDS());
}

TEST(ConverterEssence, TheFuzzEntryPointTakesDamagedAndCutEssence)
{
    // Real-looking edit units of each format, then cut and damaged copies.
    std::vector<std::vector<std::uint8_t>> inputs;
    // Packs one edit unit the way the entry point expects it: three bytes for format, channels and
    // bits, then the picture and the sound elements, each behind a two-byte length with the high
    // byte first.
    auto const unit = [](std::uint8_t format, std::uint8_t channels, std::uint8_t bits,
                         std::vector<std::uint8_t> const& picture, std::vector<std::vector<std::uint8_t>> const& sound) {
        std::vector<std::uint8_t> bytes{format, channels, bits};
        auto const part = [&](std::vector<std::uint8_t> const& b) {
            // Two bytes cannot express more than 65535, so a longer part is cut to that and its
            // length always matches the bytes that follow.
            std::size_t const length = std::min<std::size_t>(b.size(), 0xFFFF);
            bytes.push_back(static_cast<std::uint8_t>(length >> 8));
            bytes.push_back(static_cast<std::uint8_t>(length));
            bytes.insert(bytes.end(), b.begin(), b.begin() + static_cast<long>(length));
        };
        part(picture);
        for (auto const& element : sound)
            part(element);
        return bytes;
    };
    std::vector<std::uint8_t> const sequence = hexBytes("00 00 01 B3 2D 02 60 24 FF FF E0 18 00 00 01 B8 00 08 00 00 "
                                                        "00 00 01 00 00 0F FF F8 55 55 55");
    inputs.push_back(unit(0, 0x88, 24, sequence, {aes3Element(0x0F, 40, [](int c, std::size_t i) {
                                                     return static_cast<std::uint32_t>(c + i) << 4;
                                                 })}));
    // The second element has 101 bytes, which is no whole number of 16-bit samples; the sizes are
    // uneven on purpose in the inputs that follow as well.
    inputs.push_back(unit(1, 4, 16, sampleBytes(300, 1), {sampleBytes(100, 2), sampleBytes(101, 3)}));
    inputs.push_back(unit(2, 4, 20, sequence, {sampleBytes(99, 4)}));
    std::vector<std::vector<std::uint8_t>> vops;
    for (unsigned i = 0; i < 10; ++i)
        vops.push_back(proxyVOP(i == 0 ? 0 : 1, 0, i, 5, 30));
    std::vector<std::uint8_t> packet = proxyPacket(vops, 2000);
    // Elements of unequal length, one of them empty, to be interleaved: the shortest must set the
    // limit, or the others would be read past their ends.
    inputs.push_back(unit(3, 8, 8, packet, {sampleBytes(64, 5), sampleBytes(64, 6), sampleBytes(63, 7), {}}));
    // Taken before the loop, which appends to the same list. Testing against the growing size
    // would cut and damage the copies in turn without end.
    std::size_t const whole = inputs.size();
    for (std::size_t i = 0; i < whole; ++i) {
        // A copy and not a reference, because appending to the list may move its elements.
        std::vector<std::uint8_t> const good = inputs[i];
        // The first cut has size 0, so an input without a single byte, and so without a format, is
        // among those tried.
        for (std::size_t size = 0; size < good.size(); size += 5)
            inputs.emplace_back(good.begin(), good.begin() + static_cast<long>(size));
        // Starts after the three bytes of format, channels and bits, so a damaged copy still goes
        // to the converter it was made for. Lengths are damaged as well as content, and the change
        // varies with the position.
        for (std::size_t at = 3; at < good.size(); at += 3) {
            std::vector<std::uint8_t> damaged = good;
            damaged[at] ^= static_cast<std::uint8_t>(0x5A + at);
            inputs.push_back(std::move(damaged));
        }
    }
    // There is nothing to compare: the test passes when each call returns. An exception that
    // escapes fails it, and a read out of bounds shows up as a crash or under a memory checker.
    for (auto const& input : inputs)
        fuzz::converterEssence(input.data(), input.size());
}
