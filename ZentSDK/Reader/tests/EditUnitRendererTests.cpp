// Edit units of the disc's clips rendered from what the realtime file reader
// reads of their separate files: each takes exactly its layout's size and
// carries the clip's own essence, found again here from what the clip folder
// records (not from the reader), and as a plan of made bytes and ranges of
// the separate files, also planned from the few bytes a plan needs; the
// refusals; body partition metadata; and a stored
// picture that claims more than its edit unit holds.
#include "ClipGathering.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "LayoutTestSupport.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyPartitionMetadataRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Bytes = std::vector<unsigned char>;

struct Rendering {
    Gathered gathered;
    std::shared_ptr<FileStructureDatabase> layout;
    std::shared_ptr<RealtimeFileReader> reader;
    std::shared_ptr<EditUnitRenderer> renderer;
};

Rendering open(DiscClip const& clip)
{
    Rendering r{gather(clip, _ZENT_DATA_ITEM_MODE_ON), nullptr, nullptr, nullptr};
    auto const& facts = r.gathered.facts;
    r.layout = createFileStructureDatabase(facts);
    r.reader = RealtimeFileReader::create(facts);
    if (facts->isHD())
        r.renderer = HDEditUnitRenderer::create(facts, r.layout, r.reader);
    else if (facts->isDV())
        r.renderer = DVEditUnitRenderer::create(facts, r.layout, r.reader);
    else
        r.renderer = D10EditUnitRenderer::create(facts, r.layout, r.reader);
    return r;
}

// One KLV item of four-octet length at `at`: its key and value.
struct Item {
    KLVKey key;
    Bytes value;
    std::size_t end;
};

Item itemAt(Bytes const& bytes, std::size_t at)
{
    EXPECT_EQ(bytes.at(at + 16), 0x83);
    std::size_t const length = static_cast<std::size_t>(bigEndian(bytes, at + 17, 3));
    return {KLVKey(bytes.data() + at), Bytes(bytes.begin() + static_cast<long>(at + 20),
                                             bytes.begin() + static_cast<long>(at + 20 + length)),
            at + 20 + length};
}

// Skips one fill item at `at`, if there is one.
std::size_t afterFill(Bytes const& bytes, std::size_t at)
{
    if (at < bytes.size() && KLVKey(bytes.data() + at) == FillItemKey)
        return itemAt(bytes, at).end;
    return at;
}

// The 24-bit samples of one slot of a D-10 sound element value, as the
// audio file would hold them (little-endian, `width` octets).
Bytes slotSamples(Bytes const& value, unsigned slot, unsigned width)
{
    Bytes pcm;
    std::size_t const samples = (value.size() - 4) / 32;
    for (std::size_t s = 0; s < samples; ++s) {
        unsigned char const* word = value.data() + 4 + 32 * s + 4 * slot;
        std::uint32_t const v = static_cast<std::uint32_t>(word[0] >> 4) | static_cast<std::uint32_t>(word[1]) << 4 |
                                static_cast<std::uint32_t>(word[2]) << 12 |
                                static_cast<std::uint32_t>(word[3] & 0x0F) << 20;
        if (width == 3)
            pcm.insert(pcm.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                   static_cast<unsigned char>(v >> 16)});
        else
            pcm.insert(pcm.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16)});
    }
    return pcm;
}

// The separate files' bytes, which a plan's verbatim pieces name.
struct SeparateFiles {
    Bytes video;
    std::vector<Bytes> audio;
    Bytes rtmeta;

    explicit SeparateFiles(DiscClip const& clip)
        : video(readFileBytes(clip.videoPath)), rtmeta(readFileBytes(clip.rtMetaPath))
    {
        for (std::string const& path : clip.audioPaths)
            audio.push_back(readFileBytes(path));
    }
};

// The plan of edit unit `eu`: its pieces follow one another from the unit's
// start to `rendered`'s end, each verbatim range lies inside its file, and
// laid end to end (made bytes from the plan, ranges from the files
// themselves) they are `rendered`. The stored pictures of HD and D-10 and the
// AES3 samples of HD and DV are ranges, not made bytes.
void expectPlanLaysOut(Rendering const& r, DiscClip const& clip, SeparateFiles const& files, unsigned eu,
                       EditUnitExtentBufferBundle const& bundle, Bytes const& rendered)
{
    EditUnitPlan plan;
    ASSERT_EQ(r.renderer->plan(eu, bundle, plan), static_cast<long long>(rendered.size()));
    Bytes laid;
    bool pictureRange = false;
    unsigned sampleRanges = 0;
    for (EditUnitPiece const& piece : plan.pieces) {
        ASSERT_EQ(piece.unitOffset, static_cast<long long>(laid.size()));
        ASSERT_GT(piece.size, 0);
        if (piece.source == EditUnitPiece::Source::Made) {
            ASSERT_LE(piece.unitOffset + piece.size, static_cast<long long>(plan.made.size()));
            laid.insert(laid.end(), plan.made.begin() + piece.unitOffset,
                        plan.made.begin() + piece.unitOffset + piece.size);
            continue;
        }
        Bytes const* file = &files.video;
        if (piece.source == EditUnitPiece::Source::Video) {
            pictureRange = true;
        } else {
            ASSERT_LT(piece.channel, files.audio.size());
            file = &files.audio[piece.channel];
            ++sampleRanges;
        }
        ASSERT_GE(piece.fileOffset, 0);
        ASSERT_LE(piece.fileOffset + piece.size, static_cast<long long>(file->size()));
        laid.insert(laid.end(), file->begin() + piece.fileOffset, file->begin() + piece.fileOffset + piece.size);
    }
    EXPECT_TRUE(laid == rendered);
    EXPECT_EQ(pictureRange, !clip.dv);
    EXPECT_EQ(sampleRanges, clip.d10 ? 0u : clip.audioPaths.size());

    // The same plan from the few bytes a plan needs, each copied alone out
    // of its file (so that a read beyond them is caught): the record, the
    // stored picture's key and length or the whole DV edit unit, the D-10
    // samples. Its verbatim pieces start where the edit unit's verbatim room
    // does, and fit it.
    auto const copied = [](Bytes const& file, ByteExtent const& bytes, long long size) {
        return Bytes(file.begin() + bytes.start, file.begin() + bytes.start + size);
    };
    ByteExtent const record = r.reader->getRtmetaExtent(eu);
    ByteExtent const video = r.reader->getVideoExtent(eu);
    Bytes const recordBytes = copied(files.rtmeta, record, record.size);
    Bytes const videoBytes =
        copied(files.video, video, r.renderer->picturesMade() ? video.size : std::min(video.size, StoredPictureHeader));
    std::vector<Bytes> audioBytes;
    EditUnitInputs inputs{{recordBytes.data(), record.size}, {videoBytes.data(), video.size}, {}};
    for (unsigned c = 0; c < files.audio.size(); ++c) {
        ByteExtent const audio = r.reader->getAudioExtent(eu, c);
        audioBytes.push_back(r.renderer->soundMade() ? copied(files.audio[c], audio, audio.size) : Bytes{});
        inputs.audio.push_back({audioBytes.back().empty() ? nullptr : audioBytes.back().data(), audio.size});
    }
    Bytes made(rendered.size());
    std::vector<EditUnitPiece> pieces;
    ASSERT_EQ(r.renderer->plan(eu, inputs, made.data(), pieces), static_cast<long long>(rendered.size()));
    std::vector<EditUnitPiece> room;
    r.renderer->verbatimRoom(eu, room);
    ASSERT_EQ(pieces.size(), plan.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EditUnitPiece const& piece = pieces[i];
        EXPECT_EQ(piece.source, plan.pieces[i].source);
        EXPECT_EQ(piece.unitOffset, plan.pieces[i].unitOffset);
        EXPECT_EQ(piece.size, plan.pieces[i].size);
        auto const from = static_cast<std::ptrdiff_t>(piece.unitOffset);
        auto const to = static_cast<std::ptrdiff_t>(piece.unitOffset + piece.size);
        if (piece.source == EditUnitPiece::Source::Made) {
            EXPECT_TRUE(std::equal(made.begin() + from, made.begin() + to, rendered.begin() + from)) << i;
            continue;
        }
        EXPECT_TRUE(std::any_of(room.begin(), room.end(), [&](EditUnitPiece const& space) {
            return space.source == piece.source && space.channel == piece.channel &&
                   space.unitOffset == piece.unitOffset && space.fileOffset == piece.fileOffset &&
                   piece.size <= space.size;
        })) << i;
    }
    EXPECT_EQ(room.size(), static_cast<std::size_t>(sampleRanges) + (pictureRange ? 1 : 0));
}

} // namespace

// Every edit unit of every clip, read in runs of seven: its size, and in it
// the system item (continuity count, UMID, KLV metadata after the GOP
// precharge), the stored picture (HD, D-10), every channel's samples and the
// S436M packets; and its plan, laid out, is the same bytes.
TEST(EditUnitRendererFixtures, EveryEditUnitTakesItsSizeAndCarriesTheClipsEssence)
{
    for (std::string const& name : discClipFixtureNames()) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        Rendering const r = open(clip);
        auto const& facts = r.gathered.facts;
        unsigned const frames = facts->getNumberOfFrames();
        ASSERT_EQ(frames, clip.frames);
        unsigned const channels = facts->getNumberOfAudioChannels();
        unsigned const precharge = facts->getGopPrecharge();
        SeparateFiles const files(clip);
        Bytes out;
        for (unsigned first = 0; first < frames; first += 7) {
            unsigned const count = std::min(7u, frames - first);
            auto const bundles = r.reader->getOptimulEditUnits({EditUnitExtent{first, count}});
            for (unsigned eu = first; eu < first + count; ++eu) {
                SCOPED_TRACE("edit unit " + std::to_string(eu));
                long long const size = r.renderer->getSize(eu);
                ASSERT_EQ(size, r.layout->getExtentFromEditUnit(eu).size);
                out.assign(static_cast<std::size_t>(size), 0xAA);
                ASSERT_EQ(r.renderer->render(eu, *bundles->front(), out.data()), size);
                expectPlanLaysOut(r, clip, files, eu, *bundles->front(), out);

                // The system item.
                EXPECT_EQ(bigEndian(out, 25, 2), eu & 0xFFFF);
                EXPECT_TRUE(std::equal(clip.records[eu].ltc.begin(), clip.records[eu].ltc.end(), out.begin() + 61));
                Item const set = itemAt(out, 77);
                Bytes const klv = eu >= precharge ? facts->getKlvMetadata(eu - precharge) : Bytes{};
                EXPECT_EQ(set.key[15], klv.empty() ? 1 : 2);
                EXPECT_TRUE(std::equal(clip.records[eu].umid.begin(), clip.records[eu].umid.end(),
                                       set.value.begin() + 3));
                if (!klv.empty()) {
                    EXPECT_EQ(Bytes(set.value.begin() + 70, set.value.end()), klv);
                }
                std::size_t at = afterFill(out, set.end);
                ASSERT_EQ(at, 512u);

                // The picture.
                Item const picture = itemAt(out, at);
                if (!clip.dv) {
                    EXPECT_EQ(picture.value, clip.pictureValue(eu));
                }
                at = afterFill(out, picture.end);
                ASSERT_EQ(at % 512, 0u);

                // The sound.
                // The rate's cadence repeats.
                std::uint32_t const samples =
                    clip.samplesPerEditUnit[eu % clip.samplesPerEditUnit.size()];
                if (clip.d10) {
                    Item const sound = itemAt(out, at);
                    for (unsigned c = 0; c < 8; ++c) {
                        Bytes const expected = c < channels ? clip.channelPCM(c, clip.sampleOffset(eu), samples)
                                                            : Bytes(samples * clip.bytesPerSample(0), 0);
                        EXPECT_EQ(slotSamples(sound.value, c, clip.bytesPerSample(0)), expected) << "slot " << c;
                    }
                    at = afterFill(out, sound.end);
                } else {
                    for (unsigned c = 0; c < channels; ++c) {
                        Item const sound = itemAt(out, at);
                        EXPECT_EQ(sound.key, aes3SoundElementKey(c, channels));
                        EXPECT_EQ(sound.value, clip.channelPCM(c, clip.sampleOffset(eu), samples)) << c;
                        at = afterFill(out, sound.end);
                    }
                }

                // The ancillary data: the record's packets, without its fill.
                std::size_t const ancillary = static_cast<std::size_t>(facts->getS436MDataSize());
                if (ancillary != 0) {
                    Bytes const& item = clip.records[eu].s436m;
                    std::size_t packets = 0;
                    while (item.size() - packets >= 20 && KLVKey(item.data() + packets) != FillItemKey)
                        packets = itemAt(item, packets).end;
                    ASSERT_GT(packets, 0u);
                    EXPECT_TRUE(std::equal(item.begin(), item.begin() + static_cast<long>(packets),
                                           out.begin() + static_cast<long>(at)));
                    at = afterFill(out, at + packets);
                }
                EXPECT_EQ(at, out.size());
            }
        }
    }
}

TEST(EditUnitRendererFixtures, RefusesEditUnitsOutsideTheClipOrTheRun)
{
    for (std::string const name : {"hd_25_4ch", "dv_525", "d10_50_625"}) {
        SCOPED_TRACE(name);
        Rendering const r = open(discClipFixture(name));
        unsigned const frames = r.gathered.facts->getNumberOfFrames();
        // The families share the checks.
        std::string const file = "EditUnitRenderer.cpp";
        auto const bundles = r.reader->getOptimulEditUnits({EditUnitExtent{10, 3}});
        Bytes out(static_cast<std::size_t>(r.renderer->getSize(0)));
        std::string const beyond = "-1: edit unit number = " + std::to_string(frames) + "/" + std::to_string(frames);
        struct Case {
            std::function<void()> call;
            std::string refusal;
        } const cases[] = {
            {[&] { r.renderer->getSize(frames); }, beyond},
            {[&] { r.renderer->render(frames, *bundles->front(), out.data()); }, beyond},
            {[&] { r.renderer->render(9, *bundles->front(), out.data()); }, "-1: edit unit = 9/(10,3)"},
            {[&] { r.renderer->render(13, *bundles->front(), out.data()); }, "-1: edit unit = 13/(10,3)"},
        };
        for (Case const& c : cases) {
            EXPECT_EQ(sdkRefusal(c.call), c.refusal);
            EXPECT_TRUE(sdkFailure(c.call).place.starts_with(placeOf(file))) << c.refusal;
        }
        // A plan refuses what render refuses.
        EditUnitPlan plan;
        EXPECT_EQ(sdkRefusal([&] { r.renderer->plan(frames, *bundles->front(), plan); }), beyond);
        EXPECT_EQ(sdkRefusal([&] { r.renderer->plan(13, *bundles->front(), plan); }), "-1: edit unit = 13/(10,3)");
    }
}

// D-10 clips need the line standard's exact rate and a D-10 codec; the rule
// is the layout's own.
TEST(D10EditUnitRenderer, RefusesRatesAndCodecsOfNoD10Container)
{
    class FakeClip : public MetadataPreprocessor {
    public:
        FakeClip(MXFRational rate, ZENTCORE::GDXML::NS_VIDEOCODEC::VideoCodecTypeValue codec) : rate_(rate)
        {
            codec_.setValue(codec);
        }
        MXFRational getEditRate() const override { return rate_; }
        ZENTCORE::GDXML::VideoCodecType const& getVideoCodec() const override { return codec_; }

    private:
        MXFRational rate_;
        ZENTCORE::GDXML::VideoCodecType codec_;
    };
    using namespace ZENTCORE::GDXML::NS_VIDEOCODEC;
    struct Case {
        MXFRational rate;
        VideoCodecTypeValue codec;
        char const* refusal;
    } const cases[] = {
        {{30, 1}, VIDEOCODEC_MIVO50, "-1: edit rate = 30/1"},
        {{25, 1001}, VIDEOCODEC_MIVO30, "-1: edit rate = 25/1001"},
        {{50, 2}, VIDEOCODEC_MIVO40, "-1: edit rate = 50/2"},
        {{25, 1}, VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14, "-1: video codec = 6"},
    };
    for (Case const& c : cases) {
        auto const facts = std::make_shared<FakeClip>(c.rate, c.codec);
        EXPECT_EQ(sdkRefusal([&] { D10EditUnitRenderer::create(facts, nullptr, nullptr); }), c.refusal);
    }
}

// The partition pack alone in the first body partition, the pack and the
// previous partition's index segment in the others.
TEST(BodyPartitionMetadataRendererFixtures, PackThenThePreviousPartitionsSegment)
{
    Rendering const r = open(discClipFixture("hd_2997_2ch"));
    unsigned const count = r.layout->getNumberOfBodyPartitions();
    ASSERT_GE(count, 2u);
    auto const renderer = BodyPartitionMetadataRenderer::create(r.layout);
    for (unsigned k = 0; k < count; ++k) {
        long long const size = renderer->getSize(k);
        unsigned const first = r.layout->getEditUnitExtentFromPartition(k + 1).start;
        EXPECT_EQ(r.layout->getBodyPartitionExtent(k).start + size, r.layout->getExtentFromEditUnit(first).start);
        Bytes out(static_cast<std::size_t>(size) + 4, 0xAA);
        renderer->render(k, out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 512), *r.layout->getPartitionPack(k + 1));
        Bytes const segment(out.begin() + 512, out.end() - 4);
        EXPECT_EQ(segment, k == 0 ? Bytes{} : r.layout->getIndexTableSegment(k - 1));
        if (k > 0) {
            auto const segments = decodeSegments(segment);
            ASSERT_EQ(segments.size(), 1u);
            EXPECT_EQ(segments[0].indexStartPosition, r.layout->getEditUnitExtentFromPartition(k).start);
        }
        EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xAA));
    }
    std::string const beyond = "-1: body partition number = " + std::to_string(count) + "/" + std::to_string(count);
    Bytes out(512);
    EXPECT_EQ(sdkRefusal([&] { renderer->getSize(count); }), beyond);
    EXPECT_EQ(sdkRefusal([&] { renderer->render(count, out.data()); }), beyond);
    EXPECT_TRUE(sdkFailure([&] { renderer->render(count, out.data()); })
                    .place.starts_with(placeOf("BodyPartitionMetadataRenderer.cpp")));
}

// A picture whose stored length claims more than its edit unit holds is
// refused before it is copied; its neighbours still render.
TEST(EditUnitRendererFixtures, AStoredPictureLongerThanItsRoomIsRefused)
{
    TemporaryFolder folder;
    unsigned const eu = 3;
    DiscClip const clip = withOverlongPicture(discClipFixture("hd_25_4ch"), folder.path() + "/disc", eu);
    std::uint32_t const claimed = clip.pictures[eu].elementSize;
    Rendering const r = open(clip);
    auto const bundles = r.reader->getOptimulEditUnits({EditUnitExtent{eu - 1, 3}});
    for (unsigned n = eu - 1; n <= eu + 1; ++n) {
        Bytes out(static_cast<std::size_t>(r.renderer->getSize(n)));
        auto const render = [&] { r.renderer->render(n, *bundles->front(), out.data()); };
        std::string const refusal = n == eu ? "-2000: picture element size = " + std::to_string(claimed) : "";
        EXPECT_EQ(sdkRefusal(render), refusal);
        EditUnitPlan plan;
        EXPECT_EQ(sdkRefusal([&] { r.renderer->plan(n, *bundles->front(), plan); }), refusal);
    }
}

// Clips made for the case: a D-10 clip whose channel 2 is not linear PCM
// flags it in slot 2's channel status alone, and the AES3 elements of a
// three-channel HD clip count three in their keys and number 0, 1, 2.
TEST(EditUnitRendererFixtures, ChannelStatusAndKeysFollowTheClipsChannels)
{
    TemporaryFolder folder;
    std::string const disc = folder.path() + "/disc";
    DiscClipSpec d10 = discClipFixtureSpec("d10_50_625", fixturePath(""));
    d10.clipId = L"C0201";
    d10.frames = 2;
    d10.klvPackets.clear();
    d10.audioCodecs = {L"LPCM24", L"LPCM24", L"NonLPCM24", L"LPCM24"};
    DiscClipSpec hd = discClipFixtureSpec("hd_25_4ch", fixturePath(""));
    hd.clipId = L"C0202";
    hd.audioCodecs = {L"LPCM24", L"LPCM24", L"LPCM24"};
    DiscClip const d10Clip = makeDiscClip(d10, disc);
    DiscClip const hdClip = makeDiscClip(hd, disc);

    auto const firstEditUnit = [](Rendering const& r) {
        auto const bundles = r.reader->getOptimulEditUnits({EditUnitExtent{0, 1}});
        Bytes out(static_cast<std::size_t>(r.renderer->getSize(0)));
        EXPECT_EQ(r.renderer->render(0, *bundles->front(), out.data()), static_cast<long long>(out.size()));
        return out;
    };

    Rendering const d10Rendering = open(d10Clip);
    Bytes const d10Unit = firstEditUnit(d10Rendering);
    Item const sound = itemAt(d10Unit, static_cast<std::size_t>(512 + d10Rendering.layout->getPictureElementSize()));
    ASSERT_EQ(sound.key, D10SoundElementKey);
    // Byte 0 of each slot's block from its first eight channel-status bits,
    // the block starting at the clip's first sample.
    for (unsigned slot = 0; slot < 8; ++slot) {
        unsigned byte0 = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            byte0 |= (sound.value[4 + 32 * bit + 4 * slot + 3] >> 6 & 1u) << bit;
        EXPECT_EQ(byte0, slot == 2 ? 0x87u : 0x85u) << "slot " << slot;
    }

    Rendering const hdRendering = open(hdClip);
    Bytes const hdUnit = firstEditUnit(hdRendering);
    std::size_t at = 512 + hdClip.pictures[0].elementSize;
    for (unsigned c = 0; c < 3; ++c) {
        Item const element = itemAt(hdUnit, at);
        EXPECT_EQ(hexText(element.key.data(), 16),
                  hexText(hexBytes("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.03.03.0" + std::to_string(c))));
        at = afterFill(hdUnit, element.end);
    }
    EXPECT_EQ(at, hdUnit.size());
}

// KLV metadata too large for the 512-byte system item is left out of it: the
// edit units are served without the item, and the clip says so once.
TEST(EditUnitRendererFixtures, KlvMetadataTooLargeForTheSystemItemIsLeftOutOnce)
{
    TemporaryFolder folder;
    DiscClipSpec spec = discClipFixtureSpec("d10_50_625", fixturePath(""));
    spec.frames = 4;
    Bytes lengthValue{0x82, 0x01, 0x90};
    lengthValue.resize(3 + 400, 0x4B);
    spec.klvPackets = {{0, L"start", Bytes(16, 0x0E), lengthValue}};
    Rendering const r = open(makeDiscClip(spec, folder.path() + "/disc"));
    ASSERT_EQ(r.gathered.facts->getKlvMetadata(0).size(), 16 + lengthValue.size());
    auto const bundles = r.reader->getOptimulEditUnits({EditUnitExtent{0, 4}});
    testing::internal::CaptureStderr();
    for (unsigned eu = 0; eu < 4; ++eu) {
        Bytes out(static_cast<std::size_t>(r.renderer->getSize(eu)));
        ASSERT_EQ(r.renderer->render(eu, *bundles->front(), out.data()), static_cast<long long>(out.size()));
        Item const set = itemAt(out, 77);
        EXPECT_EQ(set.key[15], 1) << eu;
        EXPECT_EQ(set.value.size(), 67u) << eu;
    }
    std::string const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("KLV metadata of 419 octets"), std::string::npos) << said;
}
