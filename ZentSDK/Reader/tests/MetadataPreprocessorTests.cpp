// The facts a disc clip is gathered into, over the disc clip fixtures: what
// the getters answer, what refuses a clip, and the header metadata of the
// synthesized file decoded again by the toolkit: its identity, dates, UIDs
// and picture description from the clip's video file, the S436M data track in
// data-item mode, and the same bytes at every build.
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include "ZentSDK/Reader/MetadataPreprocessor/EssenceFileChecks.h"
#include "ZentSDK/Reader/MetadataPreprocessor/IndexProcessor.h"

#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/AncillaryDescriptors.h"
#include "Model/MultipleDescriptor.h"
#include "ClipGathering.h"
#include "HeaderMetadataParsing.h"
#include "ReaderTestSupport.h"
#include "Stream/ErrorReports.h"
#include "TestSupport/Probes.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture pointer file with record `n`'s data position replaced.
Bytes withPicturePosition(Bytes ppn, std::size_t n, std::uint64_t position)
{
    std::size_t const at = 8 + 8 * n;
    std::uint64_t record = 0;
    for (int i = 7; i >= 0; --i)
        record = record << 8 | ppn[at + static_cast<std::size_t>(i)];
    record = (record & ~((1ull << 38) - 1)) | position;
    for (int i = 0; i < 8; ++i)
        ppn[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(record >> (8 * i));
    return ppn;
}

template <class T, class U>
std::shared_ptr<T const> as(std::shared_ptr<U const> const& set)
{
    return std::dynamic_pointer_cast<T const>(set);
}

// The instance UIDs of every set reachable from the Preface through its
// strong references, the Preface first, and the thisGenerationUID beside.
std::vector<MXFUID> setUIDs(std::shared_ptr<Preface const> const& preface)
{
    ZentMetadataFactory factory;
    std::vector<std::shared_ptr<MetadataRoot const>> queue{preface};
    std::vector<MXFUID> uids;
    for (std::size_t k = 0; k < queue.size(); ++k) {
        uids.push_back(queue[k]->instanceUID());
        MetadataRoot const& set = *queue[k];
        EXPECT_TRUE(factory.canHandleType(typeid(set)));
        for (auto const& child : factory.encodeObject(queue[k]).children)
            queue.push_back(child);
    }
    return uids;
}

template <class T>
std::shared_ptr<T const> packageOf(Preface const& preface)
{
    auto const storage = preface.contentStorage();
    for (std::size_t i = 0; i < storage->countPackages(); ++i)
        if (auto found = as<T>(storage->getPackage(i)))
            return found;
    return nullptr;
}

std::shared_ptr<TimecodeComponent const> timecodeOf(GenericPackage const& package)
{
    auto const sequence = as<Sequence>(package.getTrack(0)->segment());
    return as<TimecodeComponent>(sequence->getComponent(0));
}

std::string hex(MXFUID const& uid)
{
    std::string text;
    for (std::size_t i = 0; i < 16; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", uid.data()[i]);
        text += digits;
    }
    return text;
}

// The UIDs of the header sets, the generation UID and those of the first
// index segments differ from each other.
void expectDistinctUIDs(MetadataPreprocessor const& facts)
{
    ParsedHeaderMetadata const parsed = parseHeaderMetadata(facts.getHeaderMetadata());
    ASSERT_NE(parsed.preface, nullptr);
    std::vector<MXFUID> uids = setUIDs(parsed.preface);
    uids.push_back(parsed.preface->getIdentification(0)->thisGenerationUID());
    for (unsigned n = 0; n < 64; ++n)
        uids.push_back(facts.getIndexInstanceUID(n));
    std::set<std::string> distinct;
    for (MXFUID const& uid : uids)
        distinct.insert(hex(uid));
    EXPECT_EQ(distinct.size(), uids.size());
}

} // namespace

TEST(MetadataPreprocessorFixtures, AnswersTheClipsFacts)
{
    for (std::string const& name : discClipFixtureNames()) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        Gathered const g = gather(clip, _ZENT_DATA_ITEM_MODE_ON);
        MetadataPreprocessor const& f = *g.facts;

        EXPECT_EQ(f.isHD(), clip.hd);
        EXPECT_EQ(f.isD10(), clip.d10);
        EXPECT_EQ(f.isDV(), clip.dv);
        EXPECT_EQ(f.isSD(), !clip.hd);
        // HD counts the picture table, SD the clip's dur.
        EXPECT_EQ(f.getNumberOfFrames(), clip.hd ? clip.pictures.size() : clip.duration);
        EXPECT_EQ(f.getEffectiveDuration(), clip.duration);
        EXPECT_EQ(f.getGopPrecharge(), clip.spec.clipBegin);
        EXPECT_EQ(f.getEditRate(), clip.editRate);
        EXPECT_EQ(f.getReferenceAnnulusLength(), clip.editRate.denominator == 1 ? 50u : 60u);
        EXPECT_EQ(f.getNumberOfAudioChannels(), clip.spec.audioCodecs.size());
        EXPECT_EQ(f.getMpUmid(), clip.clipUmid);
        EXPECT_EQ(f.getVideoUmid(), clip.videoUmid);
        EXPECT_EQ(util::narrow(f.getVideoFileName()), clip.videoPath);
        EXPECT_EQ(util::narrow(f.getRtmetaFileName()), clip.rtMetaPath);
        EXPECT_EQ(f.getVideoHeaderSize(), static_cast<std::uint64_t>(clip.spec.videoHeader));
        EXPECT_EQ(f.getRtMetadataHeaderSize(), static_cast<std::uint64_t>(clip.spec.rtmetaHeader));
        EXPECT_EQ(f.getRtmetaEditUnitSize(), 6144u);
        for (unsigned ch = 0; ch < clip.spec.audioCodecs.size(); ++ch) {
            EXPECT_EQ(f.getAudioSampleSize(ch), clip.bytesPerSample(ch)) << ch;
            EXPECT_EQ(f.getAudioSampleRate(ch), (MXFRational{48000, 1}));
            EXPECT_EQ(util::narrow(f.getAudioFileName(ch)), clip.audioPaths[ch]);
            EXPECT_EQ(f.getAudioHeaderSize(ch), static_cast<std::uint64_t>(clip.spec.audioHeader));
            EXPECT_EQ(f.getAudioUmid(ch), clip.audioUmids[ch]);
            EXPECT_EQ(f.getAudioTrackDestination(ch), ch + 1);
            EXPECT_EQ(f.isNonLPCM(ch), clip.spec.audioCodecs[ch].starts_with(L"NonLPCM"));
        }
        // Data-item mode: 1024 octets for "s436m_anc1024", none for "basic".
        EXPECT_EQ(f.getS436MDataSize(), clip.s436mDataSize);
        EXPECT_EQ(f.getPictureEditUnitSize(), clip.pictureEditUnitSize);
        if (clip.d10)
            EXPECT_EQ(f.getD10PictureDataSize(), clip.d10PictureDataSize);
        else
            EXPECT_EQ(sdkRefusal([&] { f.getD10PictureDataSize(); }).rfind("-1: video codec = ", 0), 0u);
        auto const [an, ad] = f.getAspectRatio();
        EXPECT_EQ(an * 3 == ad * 4 ? L"4:3" : an * 9 == ad * 16 ? L"16:9" : L"mixed", clip.spec.aspectRatio);

        if (clip.hd) {
            ASSERT_EQ(f.getPictureTableArray().size(), clip.pictures.size());
            std::int32_t maxGop = 1, bRun = 0, run = 0, gop = 0;
            bool first = true;
            for (std::size_t i = 0; i < clip.pictures.size(); ++i) {
                DiscPicture const& p = clip.pictures[i];
                EXPECT_EQ(f.getPictureTable(static_cast<unsigned>(i)).streamOffset,
                          static_cast<std::int64_t>(p.elementOffset));
                EXPECT_EQ(f.getPictureTable(static_cast<unsigned>(i)).elementSize, p.elementSize);
                run = p.codingType == 3 ? run + 1 : 0;
                bRun = std::max(bRun, run);
                if (p.gopStart && !first)
                    maxGop = std::max(maxGop, gop);
                if (p.gopStart) {
                    gop = 0;
                    first = false;
                }
                ++gop;
            }
            EXPECT_EQ(f.getMaxGop(), maxGop);
            EXPECT_EQ(f.getBPictureCount(), bRun);
        } else {
            EXPECT_EQ(f.getMaxGop(), 0);
            EXPECT_EQ(f.getBPictureCount(), 0);
            EXPECT_EQ(sdkRefusal([&] { f.getPictureTable(0); }), "-1: picture table access in SD");
            EXPECT_EQ(sdkRefusal([&] { f.getPictureTableArray(); }), "-1: picture table access in SD");
        }
        for (DiscKlvPacket const& packet : clip.spec.klvPackets)
            if (packet.status == L"start" || packet.status == L"spot") {
                EXPECT_FALSE(f.getKlvMetadata(packet.frameCount).empty()) << packet.frameCount;
            }

        // The thin view of the same entry answers alike.
        auto const view = IndexProcessor::create(g.index, util::widen(clip.disc), clip.spec.clipId);
        EXPECT_EQ(view->getDuration(), f.getEffectiveDuration());
        EXPECT_EQ(view->getChannelCount(), f.getNumberOfAudioChannels());
        EXPECT_EQ(view->getClipUmid(), f.getMpUmid());
        EXPECT_EQ(view->getVideoUmid(), f.getVideoUmid());
        EXPECT_EQ(view->getVideoFilePath(), f.getVideoFileName());
        EXPECT_EQ(view->getVideoClipBegin(), f.getGopPrecharge());
        EXPECT_EQ(static_cast<std::uint64_t>(view->getVideoHeader()), f.getVideoHeaderSize());
        EXPECT_EQ(view->getVideoType(), f.getVideoCodec());
        EXPECT_EQ(util::narrow(view->getNrtMetaFilePath()), clip.nrtMetaPath);
        EXPECT_EQ(view->getRtmetaFilePath(), f.getRtmetaFileName());
        EXPECT_EQ(static_cast<std::uint64_t>(view->getRtmetaHeader()), f.getRtMetadataHeaderSize());
        if (clip.hd) {
            EXPECT_EQ(util::narrow(view->getPictPtrFilePath()), clip.pictPtrPath);
        }
        for (unsigned ch = 0; ch < f.getNumberOfAudioChannels(); ++ch) {
            EXPECT_EQ(view->getAudioFilePath(ch), f.getAudioFileName(ch));
            EXPECT_EQ(view->getAudioType(ch), f.getAudioCodec(ch));
            EXPECT_EQ(static_cast<std::uint64_t>(view->getAudioHeader(ch)), f.getAudioHeaderSize(ch));
            EXPECT_EQ(static_cast<std::uint32_t>(view->getAudioTrackDst(ch).getTrackNumber()),
                      f.getAudioTrackDestination(ch));
        }

        // Outside data-item mode there is no S436M data.
        EXPECT_EQ(gather(clip, 0).facts->getS436MDataSize(), 0u);
    }
}

TEST(MetadataPreprocessorFixtures, RefusesClipsItCannotSynthesize)
{
    DiscClip const& hd = discClipFixture("hd_25_4ch");
    DiscClip const& anc = discClipFixture("hd_25_8ch_anc");
    DiscClip const& d10 = discClipFixture("d10_50_625");
    std::uint64_t const videoSize = std::filesystem::file_size(hd.videoPath);
    Bytes const ppn = readFile(hd.pictPtrPath);

    struct Case {
        char const* name;
        DiscClip const& clip;
        std::function<void(AlteredDisc&)> alter;
        _ZENT_DATA_ITEM_MODE mode;
        std::string refusal;
    } const cases[] = {
        {"S436M data on an SD clip",
         d10,
         [](AlteredDisc& d) { d.index(L"type=\"basic\"", L"type=\"s436m_anc1024\""); },
         _ZENT_DATA_ITEM_MODE_ON,
         "-6: S436M data is specified for SD clip"},
        {"A-Law channel 0",
         hd,
         [](AlteredDisc& d) { d.index(L"type=\"LPCM24\"", L"type=\"A-Law\""); },
         0,
         "-1: audio codec = 5"},
        {"16-bit channel 2 beside 24-bit",
         hd,
         [](AlteredDisc& d) { d.index(L"A03.MXF\" type=\"LPCM24\"", L"A03.MXF\" type=\"LPCM16\""); },
         0,
         "-1: audio codec @ ch 2 = 1"},
        {"A-Law channel 2 beside 24-bit",
         hd,
         [](AlteredDisc& d) { d.index(L"A03.MXF\" type=\"LPCM24\"", L"A03.MXF\" type=\"A-Law\""); },
         0,
         "-1: audio codec @ ch 2 = 5"},
        {"ch 4 with two audio elements",
         discClipFixture("hd_2997_2ch"),
         [](AlteredDisc& d) { d.index(L"ch=\"2\"", L"ch=\"4\""); },
         0,
         "-1: channel count = 4/2"},
        {"no M01.XML", hd, [](AlteredDisc& d) { d.remove("M01.XML"); }, 0,
         "-1006: cannot read nrt metadata for C0001"},
        {"no I01.PPN", hd, [](AlteredDisc& d) { d.remove("I01.PPN"); }, 0,
         "-1007: cannot read picture pointer for C0001"},
        {"a picture in the video header", hd,
         [&](AlteredDisc& d) { d.replace("I01.PPN", withPicturePosition(ppn, 0, 100)); }, 0,
         "-2007: picture pointer record = 0"},
        {"a record before the file", hd,
         [&](AlteredDisc& d) { d.replace("I01.PPN", withPicturePosition(ppn, 0, 4)); }, 0,
         "-2007: picture pointer record = 0"},
        // Stored at the place of the picture stored before it: pictures lie
        // in table order.
        {"a picture out of order", hd,
         [&](AlteredDisc& d) {
             d.replace("I01.PPN", withPicturePosition(ppn, hd.pictures[1].displayIndex, hd.pictures[0].elementOffset + 20));
         },
         0, "-2007: picture pointer record = 1"},
        {"a picture past the end", hd,
         [&](AlteredDisc& d) { d.replace("I01.PPN", withPicturePosition(ppn, 0, videoSize - 100)); }, 0,
         "-2007: picture pointer record = 0"},
        {"garbage video file", d10, [](AlteredDisc& d) { d.replace("V01.MXF", Bytes(4096, 0x5A)); }, 0,
         "-2000: unknown error while parsing MXF header"},
        {"S436M data outside data-item mode", anc, [](AlteredDisc&) {}, 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        AlteredDisc disc(c.clip);
        c.alter(disc);
        EXPECT_EQ(sdkRefusal([&] { gather(disc.disc(), c.clip.spec.clipId, c.mode); }), c.refusal);
    }

    // A video file that cannot be opened: -1108 with its path, for HD (its
    // pictures are held against it) and for SD when its header is read.
    for (DiscClip const* clip : {&hd, &d10}) {
        AlteredDisc disc(*clip);
        disc.remove("V01.MXF");
        EXPECT_EQ(sdkRefusal([&] { gather(disc.disc(), clip->spec.clipId); }), "-1108: " + disc.file("V01.MXF"));
    }
}

TEST(MetadataPreprocessorFixtures, HeaderMetadataTakesTheVideoFilesIdentity)
{
    for (std::string const& name : discClipFixtureNames()) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        Gathered const g = gather(clip, _ZENT_DATA_ITEM_MODE_ON);
        Bytes const& header = g.facts->getHeaderMetadata();
        ASSERT_EQ(g.facts->getHeaderMetadataSize(), header.size());

        // Two builds of one clip give the same bytes.
        EXPECT_TRUE(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts->getHeaderMetadata() == header);

        // The format's fixed primer comes first.
        PaldEssenceFormat::Enum const format = clip.hd    ? PaldEssenceFormat::MPEGHD
                                               : clip.dv ? PaldEssenceFormat::DV
                                                         : PaldEssenceFormat::D10;
        ASSERT_GT(header.size(), 20u);
        EXPECT_EQ(KLVKey(header.data()), PrimerPackKey);
        std::size_t const primerLength = std::size_t{header[17]} << 16 | std::size_t{header[18]} << 8 | header[19];
        EXPECT_EQ(primerLength, 8 + 18 * getPrimerForEssenceFormat(format).size());

        ParsedHeaderMetadata const first = parseHeaderMetadata(header);
        ASSERT_NE(first.preface, nullptr);
        ParsedHeaderMetadata const parsed = parseHeaderMetadata(header, first.preface->essenceContainers());
        ASSERT_NE(parsed.preface, nullptr);
        Preface const& preface = *parsed.preface;
        bool const dataItem = clip.s436mDataSize != 0;
        if (dataItem) {
            // The house profile has no ANC data track: the extra track of each
            // package and the ANC descriptor are all the validator reports.
            std::string const count = "warning(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected ";
            EXPECT_EQ(parsed.findings, (std::vector<std::string>{count + "GenericPackage.tracks count)",
                                                                 count + "GenericPackage.tracks count)",
                                                                 count + "MultipleDescriptor.subDescriptors count)"}));
        } else {
            EXPECT_EQ(parsed.findings, std::vector<std::string>{});
        }

        DiscVideoIdentity const& video = clip.videoIdentity;
        auto const identification = preface.getIdentification(0);
        EXPECT_TRUE(identification->companyName() == video.companyName);
        EXPECT_TRUE(identification->productName() == video.productName);
        EXPECT_TRUE(identification->versionString() == video.versionString);
        EXPECT_EQ(identification->productUID(), video.productUID);
        EXPECT_EQ(identification->modificationDate(), video.modificationDate);
        EXPECT_FALSE(identification->hasProductVersion());
        EXPECT_FALSE(identification->hasToolkitVersion());
        EXPECT_FALSE(identification->hasPlatform());

        // The Preface's UID is the video file's, and every set's, with the
        // index segments', differs from every other.
        EXPECT_EQ(preface.instanceUID(), video.prefaceInstanceUID);
        expectDistinctUIDs(*g.facts);
        if (dataItem)
            expectDistinctUIDs(*gather(clip, 0).facts);
        InstanceUIDGenerator const fromVideo(video.prefaceInstanceUID);
        EXPECT_EQ(identification->instanceUID(), fromVideo.get(1));
        EXPECT_EQ(identification->thisGenerationUID(), fromVideo.get(2));
        EXPECT_EQ(g.facts->getIndexInstanceUID(0), fromVideo.get(clip.hd ? 60 : 59));

        // Dates: the non-real-time metadata's LastUpdate, else the video
        // file's own (dv_525 has no LastUpdate).
        MXFTimestamp const updated = clip.spec.lastUpdate.year != 0
                                         ? NS_TIMESTAMP::toMXFTimestamp(clip.spec.lastUpdate, false)
                                         : video.modificationDate;
        EXPECT_EQ(preface.lastModifiedDate(), updated);
        auto const material = packageOf<MaterialPackage>(preface);
        auto const source = packageOf<SourcePackage>(preface);
        ASSERT_NE(material, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(material->packageModifiedDate(), updated);
        EXPECT_EQ(material->packageUID(), clip.clipUmid);
        UMID expectedSource = video.sourcePackageUID;
        expectedSource[10] = 0x0D;
        EXPECT_EQ(source->packageUID(), expectedSource);
        for (auto const* package : {static_cast<GenericPackage const*>(material.get()),
                                    static_cast<GenericPackage const*>(source.get())}) {
            EXPECT_EQ(timecodeOf(*package)->startTimecode(), video.startTimecode);
            EXPECT_EQ(timecodeOf(*package)->dropFrame(), video.dropFrame);
        }
        for (std::size_t t = 1; t < material->countTracks(); ++t) {
            auto const clipOf = as<SourceClip>(as<Sequence>(material->getTrack(t)->segment())->getComponent(0));
            EXPECT_EQ(clipOf->sourcePackageID(), expectedSource) << t;
        }

        auto const multiple = as<MultipleDescriptor>(source->descriptor());
        ASSERT_NE(multiple, nullptr);
        auto const picture = as<PictureDescriptor>(multiple->getSubDescriptor(0));
        ASSERT_NE(picture, nullptr);
        // Numbered sets: the packages, the descriptors, the first tracks.
        EXPECT_EQ(material->instanceUID(), fromVideo.get(5));
        EXPECT_EQ(source->instanceUID(), fromVideo.get(27));
        EXPECT_EQ(multiple->instanceUID(), fromVideo.get(49));
        EXPECT_EQ(picture->instanceUID(), fromVideo.get(50));
        EXPECT_EQ(material->getTrack(0)->instanceUID(), fromVideo.get(6));
        EXPECT_EQ(source->getTrack(1)->instanceUID(), fromVideo.get(31));
        for (std::size_t i = 0; i < std::min<std::size_t>(4, clip.d10 ? 1 : clip.spec.audioCodecs.size()); ++i) {
            EXPECT_EQ(multiple->getSubDescriptor(1 + i)->instanceUID(), fromVideo.get(clip.d10 ? 53 : 54 + i)) << i;
            EXPECT_EQ(material->getTrack(2 + i)->instanceUID(), fromVideo.get(12 + 3 * i)) << i;
            EXPECT_EQ(source->getTrack(2 + i)->instanceUID(), fromVideo.get(34 + 3 * i)) << i;
        }
        EXPECT_TRUE(picture->hasFieldDominance());
        EXPECT_FALSE(picture->hasActiveFormatDescriptor());
        // Alpha transparency cannot be told from the decoded set, which
        // defaults it; the fixed primer has no tag for it, so no coded set
        // holds it.

        // The cached M01.XML is the XML metadata item.
        ASSERT_EQ(parsed.xml.size(), 1u);
        EXPECT_TRUE(parsed.xml[0] == readFile(clip.nrtMetaPath));

        std::size_t const soundTracks = clip.d10 ? 1 : clip.spec.audioCodecs.size();
        std::size_t const tracks = 2 + soundTracks + (clip.dv ? 1 : 0) + (dataItem ? 1 : 0);
        EXPECT_EQ(material->countTracks(), tracks);
        EXPECT_EQ(source->countTracks(), tracks);
        if (dataItem) {
            auto const materialData = material->getTrack(tracks - 1);
            auto const sourceData = source->getTrack(tracks - 1);
            EXPECT_EQ(materialData->trackNumber(), 0u);
            EXPECT_EQ(sourceData->trackNumber(), 0x17010201u);
            auto const anc = as<ANCDataDescriptor>(multiple->getSubDescriptor(multiple->countSubDescriptors() - 1));
            ASSERT_NE(anc, nullptr);
            EXPECT_EQ(anc->linkedTrackID(), sourceData->trackID());
            EXPECT_EQ(anc->sampleRate(), clip.editRate);
            EXPECT_EQ(preface.essenceContainers().back(), ANCDataContainerLabel);
        }
    }
}

TEST(MetadataPreprocessorFixtures, WithoutTheVideoHeaderTheSourcesValuesStand)
{
    DiscClip const& clip = discClipFixture("hd_2997_2ch");
    Gathered const g = gather(clip, 0, false);
    ParsedHeaderMetadata const parsed = parseHeaderMetadata(g.facts->getHeaderMetadata());
    ASSERT_NE(parsed.preface, nullptr);
    auto const identification = parsed.preface->getIdentification(0);
    EXPECT_TRUE(identification->companyName() == L"VORN");
    EXPECT_TRUE(identification->productName() == L"Opt ");
    EXPECT_TRUE(identification->versionString() == L"1.00");
    EXPECT_NE(parsed.preface->instanceUID(), clip.videoIdentity.prefaceInstanceUID);

    // A cache that holds no copy of M01.XML gives no XML metadata item.
    struct NoCopies : VolumeMetadataCache {
        explicit NoCopies(std::wstring root) : VolumeMetadataCache(std::move(root)) { updateIndex(); }
        std::uint64_t getNrtMetaSize(std::wstring const&) const override { return 0; }
        unsigned char const* getNrtMetaData(std::wstring const&) const override { return nullptr; }
    };
    auto const cache = std::make_shared<NoCopies>(util::widen(clip.disc));
    auto const withoutCopies =
        MetadataPreprocessor::create(cache, g.index, util::widen(clip.disc), clip.spec.clipId, 0, true);
    EXPECT_TRUE(parseHeaderMetadata(withoutCopies->getHeaderMetadata()).xml.empty());
}

// MPEG HD clips of channel counts no fixture has, on one disc: every header
// set and index segment keeps a UID of its own, in data-item mode or not, and
// only the ANC track is what the validator reports.
TEST(MetadataPreprocessorFixtures, EveryChannelCountKeepsItsUIDsApart)
{
    TemporaryFolder folder;
    std::string const disc = folder.path() + "/disc";
    unsigned id = 200;
    for (std::size_t const channels : {1u, 3u, 6u}) {
        SCOPED_TRACE(channels);
        DiscClipSpec spec = discClipFixtureSpec("hd_25_8ch_anc", fixturePath(""));
        spec.clipId = L"C0" + std::to_wstring(id++);
        spec.audioCodecs.assign(channels, L"LPCM24");
        DiscClip const clip = makeDiscClip(spec, disc);
        for (_ZENT_DATA_ITEM_MODE const mode : {0u, _ZENT_DATA_ITEM_MODE_ON}) {
            Gathered const g = gather(clip, mode);
            expectDistinctUIDs(*g.facts);
            ParsedHeaderMetadata const first = parseHeaderMetadata(g.facts->getHeaderMetadata());
            ASSERT_NE(first.preface, nullptr);
            ParsedHeaderMetadata const parsed =
                parseHeaderMetadata(g.facts->getHeaderMetadata(), first.preface->essenceContainers());
            EXPECT_EQ(parsed.findings.size(), mode == 0 ? 0u : 3u);
            auto const material = packageOf<MaterialPackage>(*parsed.preface);
            EXPECT_EQ(material->countTracks(), 2 + channels + (mode == 0 ? 0 : 1));
        }
    }
}

// A sound file is known by its own header: its partition pack, after a
// run-in or not, names a sound container, and a clip-wrapped AES3 or
// broadcast wave element's value begins where the clip's sound does. Other
// elements, another offset, another container are refused.
TEST(EssenceFileChecksFixtures, ASoundFileIsKnownByItsOwnHeader)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    Bytes const sound = readFile(clip.audioPaths[0]);
    auto const header = static_cast<long long>(clip.spec.audioHeader);
    long long const size = static_cast<long long>(clip.samples * clip.bytesPerSample(0));
    Bytes const label(AES3ClipWrappedContainerLabel.data(), AES3ClipWrappedContainerLabel.data() + 16);
    std::size_t const labelAt =
        static_cast<std::size_t>(std::search(sound.begin(), sound.begin() + 512, label.begin(), label.end()) - sound.begin());
    ASSERT_LT(labelAt, 512u);
    auto const changed = [&](std::size_t at, unsigned char octet) {
        Bytes bytes = sound;
        bytes[at] = octet;
        return bytes;
    };
    std::size_t const elementType = static_cast<std::size_t>(header) - 25 + 14;
    struct Case {
        char const* what;
        Bytes file;
        ByteExtent essence;
        // Why the file is refused; none when it is taken.
        std::string reason;
    } const cases[] = {
        {"as the disc holds it", sound, {header, size}, ""},
        {"after a run-in", [&] {
             Bytes bytes(1000, 0x11);
             bytes.insert(bytes.end(), sound.begin(), sound.end());
             return bytes;
         }(),
         {header + 1000, size}, ""},
        {"a broadcast wave element", changed(elementType, 0x02), {header, size}, ""},
        {"a frame-wrapped element", changed(elementType, 0x03), {header, size},
         "no sound element begins at header = " + std::to_string(header)},
        {"one octet into the samples", sound, {header + 1, size - 1},
         "no sound element begins at header = " + std::to_string(header + 1)},
        {"a picture container", changed(labelAt + 13, 0x04), {header, size}, "no sound essence container"},
        {"the file's end past the sound it holds", sound, {header, size + 3},
         std::to_string(size + 3) + " octets of sound from header = " + std::to_string(header) +
             " pass the file's end at " + std::to_string(sound.size())},
        {"more sound than its element holds", [&] {
             Bytes bytes = sound;
             bytes.resize(bytes.size() + 16);
             return bytes;
         }(),
         {header, size + 3},
         "sound element of " + std::to_string(size) + " octets, the clip's take " + std::to_string(size + 3)},
    };
    for (Case const& c : cases) {
        TemporaryFolder folder;
        std::string const file = folder.write("A01.MXF", c.file);
        std::string const refusal =
            sdkRefusal([&] { checkSoundFile(*defaultSeparateFileIO(), util::widen(folder.path()), util::widen(file), c.essence); });
        EXPECT_EQ(refusal, c.reason.empty() ? "" : "-2000: " + file + ": " + c.reason) << c.what;
    }
}
