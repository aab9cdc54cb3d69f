// The card clip importer against what makeCardClip wrote: its metadata, the
// display and decode orders, every frame's essence and the buffers it keeps.
#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/Probes.h"
#include "QuickTime/Movies.h"
#include "QuickTime/TestSupport/ModelText.h"
#include "TestSupport/TemporaryFolder.h"
#include "WexoFile/TestSupport/CardClip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// The buffer has its full size from the start, so a range that runs past the end of the file
// leaves zeros in the tail, not a shorter vector.
std::vector<unsigned char> cardFileBytes(std::string const& path, std::uint64_t offset, std::uint64_t size)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<unsigned char> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

// A long-GOP 1280x720 card clip at 59.94 progressive.
CardClipSpec cardSpec720p(unsigned frames, unsigned gop)
{
    CardClipSpec spec;
    spec.width = 1280;
    spec.height = 720;
    // 59.94 is 60000/1001; the denominator stays at the CardClipSpec default.
    spec.rateNumerator = 60000;
    spec.interlaced = false;
    spec.formatFps = L"59.94p";
    spec.gop = gop;
    spec.frames = frames;
    return spec;
}

// Returns a copy, which can be compared after the value it came from has changed or gone.
std::vector<unsigned char> bytesOfValue(Foundation::Value const& value)
{
    Foundation::Data const& data = value.as<Foundation::Data>();
    return std::vector<unsigned char>(data.begin(), data.end());
}

} // namespace

// Writes each clip with makeCardClip and reads it back through the importer. Most expectations are
// taken from the spec itself; the table spells out just those that have to be derived from it.
TEST(CardImporter, MetadataFollowsTheClip)
{
    TemporaryFolder const folder;
    struct Case {
        char const* name;
        CardClipSpec spec;
        long long height;
        long long bitRate;
        long long profile;
        bool progressive;
    };
    CardClipSpec wide;
    wide.rateNumerator = 25;
    wide.rateDenominator = 1;
    wide.formatFps = L"50i";
    wide.tcFps = 25;
    wide.frames = 30;
    // Starts from the 25 frame clip, so the other bit rate and profile expected for it come from
    // the width and megabits changed here.
    CardClipSpec hdv = wide;
    hdv.width = 1440;
    hdv.megabitsPerSecond = 25;
    CardClipSpec small;
    small.width = 1280;
    small.height = 720;
    small.rateNumerator = 60000;
    small.interlaced = false;
    small.formatFps = L"59.94p";
    small.frames = 24;
    small.gop = 12;
    // The heights are those of one stored field: 1080 interlaced lines give 540, while the
    // progressive clip keeps its full 720.
    Case const cases[] = {
        {"1080i at 25, 35 Mb/s", wide, 540, 35000000, 0x44, false},
        {"1440x1080i at 25, 25 Mb/s", hdv, 540, 25000000, 0x46, false},
        {"720p at 59.94", small, 720, 35000000, 0x44, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, so the clip has to be written before its importer
        // is made.
        CardClip const made = makeCardClip(c.spec, folder.path() + "/clip.mp4");
        std::shared_ptr<PaldMXF> const importer = LumoKlobImporterFactory::importerWithPath(made.path);
        ASSERT_NE(importer, nullptr);
        EXPECT_FALSE(importer->placeholder());
        std::optional<Foundation::Dictionary> const md = importer->userMetadata();
        ASSERT_TRUE(md.has_value());
        auto const number = [&](char const* key) { return Foundation::valueForKey(*md, key).integerValue(); };
        EXPECT_EQ(number("EssenceFormat"), 2);
        EXPECT_EQ(number("Duration"), c.spec.frames);
        EXPECT_EQ(importer->duration(), c.spec.frames);
        EXPECT_EQ(number("Origin"), made.shift);
        EXPECT_EQ(number("EditRateNumerator"), c.spec.rateNumerator);
        EXPECT_EQ(number("EditRateDenominator"), c.spec.rateDenominator);
        EXPECT_EQ(number("BitRate"), c.bitRate);
        EXPECT_EQ(number("ProfileAndLevel"), c.profile);
        EXPECT_EQ(number("ChannelCount"), 2);
        EXPECT_EQ(Foundation::valueForKey(*md, "IsProgressive").boolValue(), c.progressive);
        Foundation::Dictionary const& picture = Foundation::valueForKey(*md, "PictureDescriptor").as<Foundation::Dictionary>();
        EXPECT_EQ(Foundation::valueForKey(picture, "DisplayHeight").integerValue(), c.height);
        EXPECT_EQ(Foundation::valueForKey(picture, "StoredWidth").integerValue(), c.spec.width);
        EXPECT_EQ(bytesOfValue(Foundation::valueForKey(*md, "MaterialPackageUID")), made.umid.bytes());
        // The card codec of the characteristics.
        std::uint32_t const codec = LumoKlobCodec::movieCodecForMetadata(*md);
        // Zero is what a converter reports when no card codec fits, so the test asks for a match
        // without naming the codec.
        EXPECT_NE(codec, 0u);
    }
}

// An offset tells how far a stored frame's display lies from its stored place, with one duration
// meaning no shift. For I P B B the offsets 1, 3, 0, 0 put stored frames 0 to 3 at display places
// 0, 3, 1, 2. The table is read by display place and holds stored minus display: place 1 shows
// stored frame 2, hence 1, and place 3 shows stored frame 1, hence -2.
TEST(CardImporter, TheInverseCompositionTableChecksBothBounds)
{
    struct Case {
        char const* name;
        std::vector<std::int32_t> offsets;
        std::int64_t duration;
        std::size_t frames;
        std::vector<std::int32_t> table; // empty: refused
    };
    std::int32_t const d = 1001;
    // The refused cases leave the range at either end: an offset of 0 on stored frame 0 gives
    // display place -1, and 3 durations on stored frame 2 of 3 give place 4. Without offsets, or
    // with a duration of 0, the table is all zeros, which means display order equals stored order.
    Case const cases[] = {
        {"I P B B", {d, 3 * d, 0, 0}, d, 4, {0, 1, 1, -2}},
        {"shown as stored", {d, d, d}, d, 3, {0, 0, 0}},
        {"an offset below the duration first", {0, d, d}, d, 3, {}},
        {"shown past the end", {d, d, 3 * d}, d, 3, {}},
        {"a duration of 0", {d, 3 * d, 0, 0}, 0, 4, {0, 0, 0, 0}},
        {"no offsets", {}, d, 3, {0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.table.empty()) {
            EXPECT_EQ(failureOf([&] { LumoKlobImporterImpl::inverseOffsetTable(c.offsets, c.duration, c.frames); }),
                      "storage to display index out of range");
            continue;
        }
        EXPECT_EQ(LumoKlobImporterImpl::inverseOffsetTable(c.offsets, c.duration, c.frames), c.table);
    }
}

// Follows one clip of 30 frames through the importer: first the mapping between display and stored
// order, then the failures, then the bytes of the frames and finally the random reader.
TEST(CardImporter, OrdersFramesAndHandsOverTheirEssence)
{
    TemporaryFolder const folder;
    CardClipSpec spec;
    spec.frames = 30;
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
    auto const importer =
        std::dynamic_pointer_cast<LumoKlobImporterImpl>(LumoKlobImporterFactory::importerWithPath(made.path));
    ASSERT_NE(importer, nullptr);
    // The importer is its own index table, so both pointers must name the same object.
    EXPECT_EQ(importer->indexTable().get(), static_cast<PaldMXFIndexTable*>(importer.get()));

    // Display position to stored position, as the file's tables order them.
    std::vector<std::int32_t> const& inverse = importer->inverseOffsetTable();
    ASSERT_EQ(inverse.size(), made.pictures.size());
    for (std::size_t stored = 0; stored < made.pictures.size(); ++stored) {
        auto const display = made.pictures[stored].displayIndex;
        // Adding the table's entry to a display place must lead back to the stored place: an entry
        // of -2 at place 3 gives stored frame 1.
        ASSERT_EQ(display + inverse[static_cast<std::size_t>(display)], static_cast<std::int64_t>(stored)) << stored;
        // The read has to reach the later of the two positions: a frame shown at 1 but stored at 2
        // needs 2, and one shown at 3 but stored at 1 needs 3.
        EXPECT_EQ(importer->overrunDecodeIndexForDisplayIndex(display),
                  std::max<long long>(display, static_cast<long long>(stored)));
    }
    // The second I picture at or before the frame's stored position.
    long long const last = static_cast<long long>(made.pictures.size()) - 1;
    std::vector<long long> intra;
    for (std::size_t stored = 0; stored < made.pictures.size(); ++stored)
        if (made.pictures[stored].type == 'I' && stored > 0)
            intra.push_back(static_cast<long long>(stored));
    long long const lastStored = last + inverse[static_cast<std::size_t>(last)];
    std::vector<long long> before;
    for (long long i : intra)
        if (i <= lastStored)
            before.push_back(i);
    EXPECT_EQ(importer->prechargeDecodeIndexForDisplayIndex(last), before.size() >= 2 ? before[before.size() - 2] : 0);
    EXPECT_EQ(importer->prechargeDecodeIndexForDisplayIndex(0), 0);

    // Out of range, and the index table's file operations.
    struct Failure {
        char const* name;
        std::function<void()> action;
        char const* reason;
    };
    // With 30 frames, 30 and -1 are the nearest values outside the range. The last three entries
    // call index table operations that the importer inherits but answers by raising their names.
    Failure const failures[] = {
        {"precharge past the end", [&] { importer->prechargeDecodeIndexForDisplayIndex(30); }, "display index out of range"},
        {"overrun before the start", [&] { importer->overrunDecodeIndexForDisplayIndex(-1); }, "display index out of range"},
        {"count", [&] { importer->countOfEditUnit(); }, "[LumoKlobImporter countOfEditUnit]"},
        {"offset", [&] { importer->fileOffsetForEditUnit(0, 0); }, "[LumoKlobImporter fileOffsetForEditUnit:element:]"},
        {"flags", [&] { importer->flagsForEditUnit(0); }, "[LumoKlobImporter flagsForEditUnit:]"},
    };
    for (Failure const& f : failures)
        EXPECT_EQ(failureOf(f.action), f.reason) << f.name;

    // Every frame's picture as stored; a frame kept past the next read keeps
    // its bytes.
    EXPECT_FALSE(importer->frameEssenceAtIndex(30).has_value());
    // Reading a frame out of range gives an empty result, where the two index queries above raise.
    EXPECT_FALSE(importer->frameEssenceAtIndex(-1).has_value());
    std::optional<Foundation::Dictionary> const first = importer->frameEssenceAtIndex(0);
    ASSERT_TRUE(first.has_value());
    // Copied before the loop, while the dictionary itself is held through it. If the importer
    // reused a buffer for later reads, the two would differ at the end.
    std::vector<unsigned char> const firstPicture = bytesOfValue(Foundation::valueForKey(*first, "Picture"));
    for (long long n = 1; n < 30; ++n) {
        std::optional<Foundation::Dictionary> const essence = importer->frameEssenceAtIndex(n);
        ASSERT_TRUE(essence.has_value()) << n;
        // The frame index counts in stored order here, so it matches the list of pictures directly
        // and needs no inverse table.
        CardPicture const& picture = made.pictures[static_cast<std::size_t>(n)];
        ASSERT_EQ(bytesOfValue(Foundation::valueForKey(*essence, "Picture")),
                  cardFileBytes(made.path, picture.offset, picture.size))
            << n;
        ASSERT_EQ(Foundation::valueForKey(*essence, "SoundChannels").as<Foundation::Array>().size(), 2u);
    }
    // The first check shows that the held frame did not change during 29 further reads, the second
    // that it was right to begin with.
    EXPECT_EQ(bytesOfValue(Foundation::valueForKey(*first, "Picture")), firstPicture);
    EXPECT_EQ(firstPicture, cardFileBytes(made.path, made.pictures[0].offset, made.pictures[0].size));

    // The random reader hands a run of frames to its delegate.
    struct Counting : PaldMXFReaderDelegate {
        int frames = 0;
        // Returns true for the first four frames and false on the fifth, which asks the reader to
        // stop.
        bool editUnitDidEnd(Foundation::Dictionary const&) override { return ++frames < 5; }
    } delegate;
    std::shared_ptr<PaldMXFRandomReader> const reader = importer->createRandomReader();
    // The reader is declared after the delegate and so is destroyed before it, which keeps this
    // pointer good for the reader's whole life.
    reader->setDelegate(&delegate);
    // Ten frames are asked for from index 10; the delegate ends the run after five, and the reader
    // reports the early end as false.
    EXPECT_FALSE(reader->getEssenceStartingAtIndex(10, 10));
    EXPECT_EQ(delegate.frames, 5);
}

TEST(CardImporter, AFileThatIsNoCardClipRaisesOnFirstUse)
{
    TemporaryFolder const folder;
    std::string const path = folder.path() + "/not.mp4";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // importer looks at it.
    std::ofstream(path) << "no boxes here";
    // Making the importer must not raise for such a file: the call stands outside failureOf, and
    // the failure is expected from the first query for metadata.
    std::shared_ptr<PaldMXF> const importer = LumoKlobImporterFactory::importerWithPath(path);
    std::string const failure = failureOf([&] { importer->userMetadata(); });
    // Finding the text at position 0 means the reason starts with it; whatever follows is free to
    // vary.
    EXPECT_EQ(failure.rfind("Exception opening Ombra Wexo file", 0), 0u) << failure;
}

// A clip whose picture description the reader cannot take (its elementary
// stream descriptor's box renamed) fails as the importer fails, with the
// reader's reason, rather than with the reader's own kind of exception,
// which no caller of the importer takes.
TEST(CardImporter, ABrokenStreamDescriptorRaisesTheImportersFailure)
{
    TemporaryFolder const folder;
    CardClip const made = makeCardClip(cardSpec720p(12, 12), folder.path() + "/clip.mp4");
    std::string bytes;
    {
        // The inner block closes the input stream before the same path is opened again for
        // writing.
        std::ifstream in(made.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t const esds = bytes.find("esds");
    // Stops the test here when the box is absent; otherwise the next line would write outside the
    // string.
    ASSERT_NE(esds, std::string::npos);
    // Changes one letter of the box type and no length, so the sizes and offsets in the rest of
    // the file still hold and the descriptor is the one thing the reader cannot find.
    bytes[esds + 3] = 'X';
    std::ofstream(made.path, std::ios::binary) << bytes;
    std::shared_ptr<PaldMXF> const importer = LumoKlobImporterFactory::importerWithPath(made.path);
    std::string const failure = failureOf([&] { importer->userMetadata(); });
    EXPECT_NE(failure.find("Elementary stream descriptor"), std::string::npos) << failure;
}

namespace {

// Gives the failed assertions below a text to print; it is empty when the converter failed without
// an exception.
std::string cardConversionReason(LumoConverter const& converter)
{
    return converter.exception() ? converter.exception()->reason() : "";
}

// As videoPacketHashes gives a packet: "size md5".
std::string cardPacketHash(std::vector<unsigned char> const& bytes)
{
    return std::to_string(bytes.size()) + " " + md5Text(bytes.data(), bytes.size());
}

} // namespace

// Converts two kinds of card clip and compares the movie with the card file itself. Equal packet
// hashes show that the pictures were carried over byte for byte and not encoded anew; the sound is
// compared after decoding.
TEST(CardConverter, ConvertsWithTheCardCodecsAndTheFilesOwnBytes)
{
    TemporaryFolder const folder;
    struct Case {
        char const* name;
        CardClipSpec spec;
        char const* tag;
    };
    CardClipSpec wide;
    wide.rateNumerator = 25;
    wide.rateDenominator = 1;
    wide.formatFps = L"50i";
    wide.tcFps = 25;
    wide.frames = 20;
    wide.sound = {{2, 48000}};
    CardClipSpec small;
    small.width = 1280;
    small.height = 720;
    small.rateNumerator = 60000;
    small.interlaced = false;
    small.formatFps = L"59.94p";
    small.frames = 24;
    small.gop = 12;
    // Two tracks of one channel here, against one track of two channels above. Both layouts must
    // come out as one movie track for each channel.
    small.sound = {{1, 48000}, {1, 48000}};
    Case const cases[] = {{"1080i at 25", wide, "xdvc"}, {"720p at 59.94", small, "xdv9"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CardClip const made = makeCardClip(c.spec, folder.path() + "/clip.mp4");
        std::shared_ptr<LumoConverter> const converter =
            LumoKlobConverterFactory::createWithImporters({LumoKlobImporterFactory::importerWithPath(made.path)});
        ASSERT_NE(converter, nullptr);
        std::string const movie = folder.path() + "/clip.mov";
        ASSERT_EQ(converter->convertToFile(movie), 0) << cardConversionReason(*converter);
        EXPECT_EQ(ffprobeValues(movie, "-select_streams v:0 -show_entries stream=codec_tag_string")
                      ["streams.stream.0.codec_tag_string"],
                  c.tag);
        // The pictures are the file's own, in decode order.
        std::vector<std::string> const packets = videoPacketHashes(movie);
        // Equal counts are needed before the loop, which indexes both lists with the same number.
        ASSERT_EQ(packets.size(), made.pictures.size());
        for (std::size_t n = 0; n < made.pictures.size(); ++n) {
            std::vector<unsigned char> const bytes = cardFileBytes(made.path, made.pictures[n].offset, made.pictures[n].size);
            ASSERT_EQ(packets[n], cardPacketHash(bytes)) << n;
        }
        // Each output channel decodes to the card's samples of that channel.
        std::size_t channel = 0;
        for (std::size_t track = 0; track < c.spec.sound.size(); ++track)
            for (unsigned k = 0; k < c.spec.sound[track].channels; ++k, ++channel) {
                std::vector<unsigned char> expected;
                std::vector<unsigned char> const& pcm = made.pcm[track];
                // Samples are two bytes and the channels alternate. In a stereo track the step is
                // 4, so channel 1 takes bytes 2 and 3, then 6 and 7.
                unsigned const step = c.spec.sound[track].channels * 2;
                for (std::size_t at = k * 2; at + 1 < pcm.size(); at += step)
                    expected.insert(expected.end(), pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                    pcm.begin() + static_cast<std::ptrdiff_t>(at + 2));
                // Asks for raw big-endian 16-bit samples, the form in which they are compared byte
                // by byte with the card's.
                CommandOutput const decoded = runCommand("ffmpeg -v error -i '" + movie + "' -map 0:a:" +
                                                         std::to_string(channel) + " -f s16be -");
                ASSERT_EQ(decoded.status, 0);
                // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the
                // complete sample data.
                EXPECT_TRUE(std::vector<unsigned char>(decoded.text.begin(), decoded.text.end()) == expected)
                    << "channel " << channel << ": " << decoded.text.size() << " bytes, " << expected.size()
                    << " expected";
            }
    }
}

// The take is 5 absent frames, a clip of 30, 20 absent frames and a clip of 40: 95 frames in all,
// of which 70 have pictures.
TEST(CardConverter, AnAbsentPartOfATakeBecomesAStandInOfItsLength)
{
    TemporaryFolder const folder;
    CardClipSpec spec = cardSpec720p(30, 10);
    CardClip const first = makeCardClip(spec, folder.path() + "/A0001.mp4");
    spec.frames = 40;
    CardClip const last = makeCardClip(spec, folder.path() + "/C0001.mp4");
    std::shared_ptr<LumoConverter> const converter = LumoKlobConverterFactory::createWithImporters(
        {LumoKlobImporterFactory::standinImporterWithDuration(5), LumoKlobImporterFactory::importerWithPath(first.path),
         LumoKlobImporterFactory::standinImporterWithDuration(20), LumoKlobImporterFactory::importerWithPath(last.path)});
    ASSERT_NE(converter, nullptr);
    // The metadata of the first part there is.
    EXPECT_EQ(Foundation::valueForKey(*converter->userMetadata(), "Duration").integerValue(), 30);
    std::string const movie = folder.path() + "/take.mov";
    ASSERT_EQ(converter->convertToFile(movie), 0) << cardConversionReason(*converter);
    // The movie lasts the whole take: each stand-in an empty stretch of its
    // length in every track.
    QuickTime::Movie const read = readMovieFile(movie);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(QuickTime::GetMovieDuration(read), 95 * 100); // 59.94 movies count 100 a frame
    // Track indexes count from 1 in QuickTime, so the count itself is the last valid one.
    for (long index = 1; index <= QuickTime::GetMovieTrackCount(read); ++index)
        EXPECT_EQ(QuickTime::GetTrackDuration(QuickTime::GetMovieIndTrack(read, index)), 95 * 100) << "track " << index;
    QuickTime::DisposeMovie(read);
    // Its 70 pictures (as stored, edits aside) are the card files' own.
    std::vector<PacketHash> const packets = framemd5Packets(movie, "-ignore_editlist 1", "0:v");
    ASSERT_EQ(packets.size(), 70u);
    for (std::size_t n = 0; n < 70; ++n) {
        CardClip const& part = n < 30 ? first : last;
        // Packets 0 to 29 come from the first file; packet 30 is picture 0 of the second.
        CardPicture const& picture = part.pictures[n < 30 ? n : n - 30];
        ASSERT_EQ(std::to_string(packets[n].size) + " " + packets[n].hash,
                  cardPacketHash(cardFileBytes(part.path, picture.offset, picture.size)))
            << n;
    }
    // Only stand-ins: no converter.
    EXPECT_EQ(LumoKlobConverterFactory::createWithImporters({LumoKlobImporterFactory::standinImporterWithDuration(5)}),
              nullptr);
}

// The groups are 12 pictures long and the selection starts inside one, so its first picture cannot
// be decoded from the selected pictures alone. What the movie shows must still begin exactly at
// the selection.
TEST(CardConverter, ASelectionOfLongGOPPicturesConvertsToExactlyThosePictures)
{
    TemporaryFolder const folder;
    CardClipSpec spec = cardSpec720p(30, 12);
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
    // The reference: hashes of the card clip's pictures as decoded, in the order shown.
    std::vector<std::string> const all = decodedPictureHashes(made.path);
    // Also guards the iterators at the end, which reach to position 21 of this list.
    ASSERT_EQ(all.size(), 30u);
    // The whole clip shows the card's pictures in their order.
    std::shared_ptr<LumoConverter> const whole =
        LumoKlobConverterFactory::createWithImporters({LumoKlobImporterFactory::importerWithPath(made.path)});
    ASSERT_EQ(whole->convertToFile(folder.path() + "/whole.mov"), 0) << cardConversionReason(*whole);
    // Checked first, so that a wrong order in an unselected conversion is not mistaken for a fault
    // of the selection.
    EXPECT_EQ(decodedPictureHashes(folder.path() + "/whole.mov"), all);
    std::shared_ptr<LumoConverter> const converter =
        LumoKlobConverterFactory::createWithImporters({LumoKlobImporterFactory::importerWithPath(made.path)});
    ASSERT_NE(converter, nullptr);
    // Both ends are included: 10 to 20 is 11 pictures, which is why the expected range below ends
    // before position 21.
    converter->setSelection(10, 20);
    std::string const movie = folder.path() + "/selection.mov";
    ASSERT_EQ(converter->convertToFile(movie), 0) << cardConversionReason(*converter);
    EXPECT_EQ(decodedPictureHashes(movie), std::vector<std::string>(all.begin() + 10, all.begin() + 21));
}

// A converter can be made from metadata that fits no codec. It then reports codec 0, and the three
// queries that depend on the codec raise when they are called.
TEST(CardConverter, WithoutACardCodecThePictureRecordsAreRefused)
{
    // A height of 360 with interlaced scan describes one field of a 720 line picture.
    Foundation::Dictionary const metadata{
        {"EssenceFormat", Foundation::Value(2)},
        {"EditRateNumerator", Foundation::Value(60000)},
        {"EditRateDenominator", Foundation::Value(1001)},
        {"BitRate", Foundation::Value(35000000)},
        {"IsProgressive", Foundation::Value(false)}, // 720 lines come progressive only
        {"PictureDescriptor", Foundation::Value(Foundation::Dictionary{{"DisplayWidth", Foundation::Value(1280)},
                                                                       {"DisplayHeight", Foundation::Value(360)}})},
    };
    std::shared_ptr<LumoConverter> const converter = LumoKlobConverterFactory::createWithMetadata(metadata);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->getMovieCodec(), 0u);
    // Wrapped in std::function because the lambdas have three different types and an initializer
    // list needs one.
    for (auto const& record : {std::function<void()>([&] { converter->cleanAperture(); }),
                               std::function<void()>([&] { converter->pixelAspectRatio(); }),
                               std::function<void()>([&] { converter->fieldInfo(); })})
        EXPECT_EQ(failureOf(record), "Unknown codec");
    // Another essence format has no card converter.
    Foundation::Dictionary other = metadata;
    // The copy differs from the accepted metadata in this entry alone, so the null below can only
    // come from the essence format.
    other["EssenceFormat"] = Foundation::Value(1);
    EXPECT_EQ(LumoKlobConverterFactory::createWithMetadata(other), nullptr);
}

TEST(CardConverter, SoundAtAnotherRateBecomesSilenceOfItsLength)
{
    TemporaryFolder const folder;
    CardClipSpec spec;
    spec.rateNumerator = 25;
    spec.rateDenominator = 1;
    spec.formatFps = L"50i";
    spec.tcFps = 25;
    spec.frames = 15;
    // One channel at 44.1 kHz, where the movie's sound runs at 48 kHz. The conversion has to
    // succeed and still give the movie a sound track, which the decoding below selects by number.
    spec.sound = {{1, 44100}};
    CardClip const made = makeCardClip(spec, folder.path() + "/clip.mp4");
    std::shared_ptr<LumoConverter> const converter =
        LumoKlobConverterFactory::createWithImporters({LumoKlobImporterFactory::importerWithPath(made.path)});
    ASSERT_NE(converter, nullptr);
    std::string const movie = folder.path() + "/clip.mov";
    ASSERT_EQ(converter->convertToFile(movie), 0) << cardConversionReason(*converter);
    CommandOutput const decoded = runCommand("ffmpeg -v error -i '" + movie + "' -map 0:a:0 -f s16be -");
    ASSERT_EQ(decoded.status, 0);
    // 15 frames at 25 a second of 48 kHz samples, two bytes each.
    EXPECT_EQ(decoded.text, std::string(15 * 1920 * 2, '\0'));
}
