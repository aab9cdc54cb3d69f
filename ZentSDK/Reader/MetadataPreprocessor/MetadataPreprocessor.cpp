/*
 * Gathers and checks the facts of one clip in create, then answers getters from them. Checks on
 * the index entry come first, then the XML document, then for MPEG HD the picture pointers against
 * the video file. After that the object is built, its header metadata is coded into memory and the
 * annulus length is worked out from the edit rate. HD picture facts come from the picture table,
 * SD ones from the index entry and fixed size tables, so the codec decides which path a getter
 * takes.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include "KLV/KLVWriter.h"
#include "ZentSDK/Reader/MetadataPreprocessor/EssenceFileChecks.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataSources.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"
#include "ZentSDK/Reader/RealtimeFileReader/AudioOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/SDVideoOffsetCalculator.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <sys/stat.h>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Bytes a sample takes in the files and the synthesized elements: 2 or 3, 0
// for a codec of neither width.
std::uint32_t sampleWidth(GDXML::AudioCodecType const& codec)
{
    // The 0 is a marker, not a size: checkAudio skips its comparison on it and getAudioSampleSize
    // refuses it.
    return codec.is16Bit() ? 2 : codec.is24Bit() ? 3 : 0;
}

std::string codecNumber(GDXML::AudioCodecType const& codec)
{
    return std::to_string(codec.getValue());
}

// The clip's audio elements agree with its channel count and share one
// sample width: the layouts, the offsets and the D-10 multiplexer size every
// channel by channel 0. A channel 0 of no known width is left to the
// metadata source, which names it.
void checkAudio(GDXML::IndexFileManager const& index, std::wstring const& clipId)
{
    // The two counts come from different places in the index. The getters loop over the elements,
    // so a differing ch would leave channels out or ask for ones that do not exist.
    unsigned int const ch = index.getClipCh(clipId);
    unsigned int const elements = index.getNumberOfAudio(clipId);
    assertionCheck(__FILE__, __LINE__, ch == elements, SDKError::Internal,
                   "channel count = " + std::to_string(ch) + "/" + std::to_string(elements));
    // A clip without sound is accepted. The return has to come before channel 0 is looked up,
    // since there is none.
    if (elements == 0)
        return;
    std::uint32_t const width = sampleWidth(index.getAudioType(clipId, 0));
    if (width == 0)
        return;
    // Widths are compared, not codecs: different codecs of the same width pass. With widths 3, 3,
    // 2 the refusal names channel 2, the first that differs.
    for (unsigned int c = 1; c < elements; ++c) {
        GDXML::AudioCodecType const& codec = index.getAudioType(clipId, c);
        assertionCheck(__FILE__, __LINE__, sampleWidth(codec) == width, SDKError::Internal,
                       "audio codec @ ch " + std::to_string(c) + " = " + codecNumber(codec));
    }
}

// Every picture's element lies after the video file's header and inside the
// file, so that its block numbers and reads stay in the file; and each starts
// after the one before it starts, as the pictures are stored in table order:
// the byte-to-picture searches and the ring layout rely on that.
void checkPictures(PicturePointerProcessor const& pictures, std::wstring const& discFolder,
                   std::wstring const& videoPath, std::uint64_t header)
{
    struct stat status {};
    // The file type is looked at after statInside has succeeded and filled status. A directory or
    // device under the video file's name is refused just like a file that cannot be opened.
    assertionCheck(__FILE__, __LINE__,
                   PATH::statInside(discFolder, videoPath, status) && S_ISREG(status.st_mode), SDKError::VideoFileOpen, videoPath);
    auto const size = static_cast<std::uint64_t>(status.st_size);
    auto const& table = pictures.getPictureTableArray();
    for (std::size_t n = 0; n < table.size(); ++n) {
        PictureTableElement const& picture = table[n];
        // The order of the tests matters: the sign is tested before the cast, and the offset
        // against the size before the subtraction, which would otherwise wrap to a huge unsigned
        // number. In a file of 1000 octets with a header of 100, an element at 900 may take 100
        // octets, but not 101.
        bool const inside = picture.streamOffset >= 0 && static_cast<std::uint64_t>(picture.streamOffset) >= header &&
                            static_cast<std::uint64_t>(picture.streamOffset) <= size &&
                            picture.elementSize <= size - static_cast<std::uint64_t>(picture.streamOffset);
        // Two records with the same offset are refused too. Only the starts are compared, so an
        // element's length plays no part in the order.
        bool const ordered = n == 0 || picture.streamOffset > table[n - 1].streamOffset;
        assertionCheck(__FILE__, __LINE__, inside && ordered, SDKError::PictPtrContent, "picture pointer record = " + std::to_string(n));
    }
}

// The clip's dur counts edit units after its GOP precharge: none, or more
// than the picture table holds, would make a file whose header promises
// pictures it does not have.
void checkDuration(GDXML::IndexFileManager const& index, std::wstring const& clipId,
                   PicturePointerProcessor const* pictures)
{
    // Called twice by create: without pictures for every clip, before any document is read, and
    // again for HD once the picture table is there.
    unsigned int const dur = index.getClipDur(clipId);
    assertionCheck(__FILE__, __LINE__, dur != 0, SDKError::Content, "dur = 0");
    if (pictures == nullptr)
        return;
    // Added in 64 bits so that a large dur cannot wrap and pass. With clipBegin 2 and dur 300 the
    // table must hold at least 302 pictures; 301 are refused.
    unsigned long long const wanted = static_cast<unsigned long long>(index.getVideoClipBegin(clipId)) + dur;
    assertionCheck(__FILE__, __LINE__, wanted <= pictures->getNumberOfFrames(), SDKError::Content,
                   "dur = " + std::to_string(dur) + " after clipBegin = " +
                       std::to_string(index.getVideoClipBegin(clipId)) + ", the picture pointers give " +
                       std::to_string(pictures->getNumberOfFrames()) + " pictures");
}

// The header metadata carries the clip's M01.XML as one item whose length
// has three octets: a longer document (a huge title, a change table of a
// million entries) cannot be part of the synthesized file. Told before the
// document is parsed.
void checkNrtMetaSize(VolumeMetadataCache const& cache, std::wstring const& root, std::wstring const& clipId)
{
    // The largest value three octets can hold; a document of exactly this length still passes.
    // generateHeaderMetadata relies on this bound when it narrows the size.
    constexpr std::uint64_t LargestItem = 0xFFFFFF;
    std::uint64_t const size = cache.getNrtMetaSize(clipId);
    assertionCheck(__FILE__, __LINE__, size <= LargestItem, SDKError::NrtMetaContent,
                   util::narrow(PATH::DrelNRTMetaPath(root, clipId)) + " of " + std::to_string(size) +
                       " octets, the header metadata holds at most " + std::to_string(LargestItem));
}

// Picks the column in the SD size tables below: true takes the smaller sizes, any other rate the
// larger ones.
bool family5994(GDXML::FpsType const& fps)
{
    return fps.isDropFrameRate(); // "59.94i", "59.94p", "29.97p"
}

} // namespace

// Only stores what create has already checked. The header metadata stays empty and the annulus
// length 0 until create runs the two steps that fill them, so an object must not be handed out
// before that.
MetadataPreprocessor::MetadataPreprocessor(std::wstring discFolder, std::wstring clipId, std::uint64_t s436mDataSize,
                                           std::shared_ptr<VolumeMetadataCache> cache,
                                           std::shared_ptr<GDXML::IndexFileManager const> index,
                                           std::shared_ptr<GDXML::NonRealTimeMetaManager> nrtMeta,
                                           std::shared_ptr<PicturePointerProcessor> pictures,
                                           std::shared_ptr<InstanceUIDGenerator> uids)
    : rootPath_(std::move(discFolder)), clipId_(std::move(clipId)), s436mDataSize_(s436mDataSize),
      cache_(std::move(cache)), index_(std::move(index)), nrtMeta_(std::move(nrtMeta)), pictures_(std::move(pictures)),
      uids_(std::move(uids))
{
}

MetadataPreprocessor::~MetadataPreprocessor() = default;

std::shared_ptr<MetadataPreprocessor> MetadataPreprocessor::create(
    std::shared_ptr<VolumeMetadataCache> const& cache, std::shared_ptr<GDXML::IndexFileManager const> const& index,
    std::wstring const& discFolder, std::wstring const& clipId, _ZENT_DATA_ITEM_MODE const& mode,
    bool readEssenceHeader)
{
    bool const hd = index->getVideoType(clipId).isMPEG2HD();
    std::uint64_t s436m = 0;
    // Outside data-item mode the size stays 0 even when the index gives one. In the mode, an SD
    // clip is refused only when its S436M size is not 0.
    if (mode == _ZENT_DATA_ITEM_MODE_ON) {
        s436m = index->getRtmetaS436MDataSize(clipId);
        assertionCheck(__FILE__, __LINE__, s436m == 0 || hd, SDKError::NotSupported, "S436M data is specified for SD clip");
    }
    checkAudio(*index, clipId);
    checkDuration(*index, clipId, nullptr);

    // Has to precede the parse below, which would otherwise work through a document that cannot be
    // used.
    checkNrtMetaSize(*cache, discFolder, clipId);
    auto nrtMeta = std::make_shared<GDXML::NonRealTimeMetaManager>();
    nrtMeta->parse(*cache->getNrtMetaStream(clipId));

    // Stays null for a clip that is not MPEG HD. getPictureTable and getPictureTableArray take
    // that null as their sign to refuse.
    std::shared_ptr<PicturePointerProcessor> pictures;
    if (hd) {
        pictures = PicturePointerProcessor::create(cache->getPictPtrStream(clipId));
        checkPictures(*pictures, discFolder, PATH::DrelVideoPath(discFolder, clipId),
                      static_cast<std::uint64_t>(index->getVideoHeader(clipId)));
        checkDuration(*index, clipId, pictures.get());
    }

    // Plain new, because std::make_shared cannot reach the private constructor.
    std::shared_ptr<MetadataPreprocessor> preprocessor(new MetadataPreprocessor(
        discFolder, clipId, s436m, cache, index, std::move(nrtMeta), std::move(pictures),
        std::make_shared<InstanceUIDGenerator>()));
    // These steps run on the built object because they use its getters and members: the metadata
    // source for HD needs the picture table, and the file checks need the paths, header sizes and
    // frame count.
    preprocessor->generateHeaderMetadata(clipId, readEssenceHeader);
    preprocessor->calculateReferenceAnnulusLength();
    if (readEssenceHeader)
        preprocessor->checkSeparateFiles();
    return preprocessor;
}

// Turns the clip's whole run of edit units into an extent of each file and has it checked there.
// The HD video file is left out, as checkPictures has already measured its elements against the
// file's size.
void MetadataPreprocessor::checkSeparateFiles() const
{
    SeparateFileIO& io = *defaultSeparateFileIO();
    // For HD this is the picture table's count, precharge included, so the metadata and sound
    // files are checked over more edit units than dur when the table holds more.
    EditUnitExtent const all{0, getNumberOfFrames()};
    if (isSD())
        checkSDVideoFile(io, rootPath_, getVideoFileName(),
                         SDVideoOffsetCalculator::create(all.size, static_cast<long long>(getVideoHeaderSize()),
                                                         static_cast<long long>(getPictureEditUnitSize()))
                             ->getExtentFromEditUnitExtent(all));
    checkRealTimeMetadataFile(io, rootPath_, getRtmetaFileName(),
                              RTMetaOffsetCalculator::create(static_cast<long long>(getRtmetaEditUnitSize()),
                                                             static_cast<long long>(getRtMetadataHeaderSize()))
                                  ->getExtentFromEditUnitExtent(all));
    for (unsigned int ch = 0; ch < getNumberOfAudioChannels(); ++ch)
        checkSoundFile(io, rootPath_, getAudioFileName(ch),
                       AudioOffsetCalculator::create(getEditRate(), getAudioSampleRate(ch), getAudioSampleSize(ch),
                                                     static_cast<long long>(getAudioHeaderSize(ch)))
                           ->getExtentFromEditUnitExtent(all));
}

// Codes the Preface model, then the clip's XML document, between startMetadata and endMetadata,
// into headerMetadata_. The source chosen by codec supplies both the essence format for the coder
// and the values for the model.
void MetadataPreprocessor::generateHeaderMetadata(std::wstring const& clipId, bool readEssenceHeader)
{
    std::uint64_t const xmlSize = cache_->getNrtMetaSize(clipId);
    // Emptied before the sink is attached, so that no octets of an earlier run stand before the
    // new ones.
    headerMetadata_.clear();
    MemoryOutputStream out{MemorySink(headerMetadata_)};
    GenericKLVWriter writer(out);
    std::shared_ptr<PaldDefaultMetadata> const source = createMetadataSource();
    ZentMetadataCoder coder(writer, source->getEssenceFormat());
    coder.startMetadata();
    coder.model({createOmbraHeaderMetadata(source, readEssenceHeader)});
    unsigned char const* const xml = cache_->getNrtMetaData(clipId);
    // An empty document gets no item. The cast loses nothing even where unsigned long has 32 bits,
    // as create has refused anything above 0xFFFFFF.
    if (xmlSize != 0 && xml != nullptr)
        coder.xmlMetadata(xml, static_cast<unsigned long>(xmlSize));
    coder.endMetadata();
    // getHeaderMetadataSize answers with the vector's length, so whatever the stream still holds
    // must reach the vector before this returns.
    out.flush();
}

// Twice the nominal rate in whole edit units: 25/1 gives 50. For a denominator of 1001, dividing
// by 500 is the same as 2 * numerator / 1000, so 30000/1001 gives 60 and 60000/1001 gives 120. The
// fraction is taken as written, not reduced: 50/2 would be refused although it equals 25.
void MetadataPreprocessor::calculateReferenceAnnulusLength()
{
    MXFRational const rate = getEditRate();
    if (rate.denominator == 1)
        referenceAnnulusLength_ = 2 * static_cast<std::uint32_t>(rate.numerator);
    else if (rate.denominator == 1001)
        referenceAnnulusLength_ = static_cast<std::uint32_t>(rate.numerator) / 500;
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                           "edit rate = " + std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
}

// A codec of none of the three kinds is refused here, during create, so a clip that create returns
// is HD, DV or D-10.
std::shared_ptr<PaldDefaultMetadata> MetadataPreprocessor::createMetadataSource() const
{
    if (isHD())
        return std::make_shared<HDMetadataSource>(clipId_, index_, pictures_, 0);
    if (isDV())
        return std::make_shared<DVMetadataSource>(clipId_, index_, 0);
    if (isD10())
        return std::make_shared<D10MetadataSource>(clipId_, index_, 0);
    throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unknown video codec type");
}

// For HD this can exceed getEffectiveDuration: with clipBegin 2, dur 300 and 302 table entries it
// is 302, the effective duration 300. create ensures that for HD precharge plus effective duration
// never exceed it.
std::uint32_t MetadataPreprocessor::getNumberOfFrames() const
{
    return isHD() ? pictures_->getNumberOfFrames() : index_->getClipDur(clipId_);
}

std::uint32_t MetadataPreprocessor::getGopPrecharge() const
{
    return index_->getVideoClipBegin(clipId_);
}

std::uint32_t MetadataPreprocessor::getEffectiveDuration() const
{
    return index_->getClipDur(clipId_);
}

// The index's pair is passed on unreduced, which calculateReferenceAnnulusLength depends on when
// it tells the denominators 1 and 1001 apart.
MXFRational MetadataPreprocessor::getEditRate() const
{
    auto const [n, d] = index_->getClipFps(clipId_).getFrameRate();
    return {static_cast<std::int32_t>(n), static_cast<std::int32_t>(d)};
}

std::uint32_t MetadataPreprocessor::getNumberOfAudioChannels() const
{
    return index_->getNumberOfAudio(clipId_);
}

UMID MetadataPreprocessor::getMpUmid() const
{
    return index_->getClipUmid(clipId_);
}

std::uint64_t MetadataPreprocessor::getHeaderMetadataSize() const
{
    return headerMetadata_.size();
}

// A reference to the member, so it must not outlive this object.
std::vector<unsigned char> const& MetadataPreprocessor::getHeaderMetadata() const
{
    return headerMetadata_;
}

std::uint32_t MetadataPreprocessor::getReferenceAnnulusLength() const
{
    return referenceAnnulusLength_;
}

std::pair<std::uint32_t, std::uint32_t> MetadataPreprocessor::getAspectRatio() const
{
    auto const [n, d] = index_->getClipAspectRatio(clipId_).getRatio();
    return {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d)};
}

std::wstring MetadataPreprocessor::getRtmetaFileName() const
{
    return PATH::DrelRTMetaPath(rootPath_, clipId_);
}

std::uint64_t MetadataPreprocessor::getRtMetadataHeaderSize() const
{
    return static_cast<std::uint64_t>(index_->getRtmetaHeader(clipId_));
}

std::uint64_t MetadataPreprocessor::getRtmetaEditUnitSize() const
{
    return 6144;
}

UMID MetadataPreprocessor::getAudioUmid(unsigned int ch) const
{
    return index_->getAudioUmid(clipId_, ch);
}

std::wstring MetadataPreprocessor::getAudioFileName(unsigned int ch) const
{
    return PATH::DrelAudioPath(rootPath_, clipId_, ch);
}

std::uint64_t MetadataPreprocessor::getAudioHeaderSize(unsigned int ch) const
{
    return static_cast<std::uint64_t>(index_->getAudioHeader(clipId_, ch));
}

GDXML::AudioCodecType const& MetadataPreprocessor::getAudioCodec(unsigned int ch) const
{
    return index_->getAudioType(clipId_, ch);
}

bool MetadataPreprocessor::isNonLPCM(unsigned int ch) const
{
    return getAudioCodec(ch).isNonLPCM();
}

// Can still fail after create's own audio check, which lets a channel 0 of unknown width through
// and then does not compare the others.
std::uint32_t MetadataPreprocessor::getAudioSampleSize(unsigned int ch) const
{
    GDXML::AudioCodecType const& codec = getAudioCodec(ch);
    std::uint32_t const width = sampleWidth(codec);
    assertionCheck(__FILE__, __LINE__, width != 0, SDKError::Internal,
                   "audio codec @ ch " + std::to_string(ch) + " = " + codecNumber(codec));
    return width;
}

// The channel is ignored. At 25/1 this makes 1920 samples an edit unit, but at 30000/1001 it makes
// 1601.6, so no constant sample count per edit unit fits the sound files at such rates.
MXFRational MetadataPreprocessor::getAudioSampleRate(unsigned int) const
{
    return {48000, 1};
}

std::uint32_t MetadataPreprocessor::getAudioTrackDestination(unsigned int ch) const
{
    return static_cast<std::uint32_t>(index_->getAudioTrackDst(clipId_, ch).getTrackNumber());
}

UMID MetadataPreprocessor::getVideoUmid() const
{
    return index_->getVideoUmid(clipId_);
}

std::wstring MetadataPreprocessor::getVideoFileName() const
{
    return PATH::DrelVideoPath(rootPath_, clipId_);
}

std::uint64_t MetadataPreprocessor::getVideoHeaderSize() const
{
    return static_cast<std::uint64_t>(index_->getVideoHeader(clipId_));
}

GDXML::VideoCodecType const& MetadataPreprocessor::getVideoCodec() const
{
    return index_->getVideoType(clipId_);
}

bool MetadataPreprocessor::isD10() const
{
    return getVideoCodec().isMivo();
}

bool MetadataPreprocessor::isDV() const
{
    return getVideoCodec().isDV();
}

// Not the opposite of isHD: for a codec of no known kind both are false.
bool MetadataPreprocessor::isSD() const
{
    return isD10() || isDV();
}

bool MetadataPreprocessor::isHD() const
{
    return getVideoCodec().isMPEG2HD();
}

// HD pictures vary in size and are found through the picture table, so 0 here means no fixed size
// and must not be used to compute offsets. Each SD size is a whole multiple of 2048, for example
// 108544 = 53 * 2048.
std::uint64_t MetadataPreprocessor::getPictureEditUnitSize() const
{
    if (isHD())
        return 0;
    bool const f5994 = family5994(index_->getClipFps(clipId_));
    GDXML::VideoCodecType const& codec = getVideoCodec();
    using namespace GDXML::NS_VIDEOCODEC;
    switch (codec.getValue()) {
    case VIDEOCODEC_DV25DATA_411:
    case VIDEOCODEC_DV25DATA_420:
        return f5994 ? 108544 : 129024;
    case VIDEOCODEC_MIVO30:
        return f5994 ? 126976 : 151552;
    case VIDEOCODEC_MIVO40:
        return f5994 ? 167936 : 200704;
    case VIDEOCODEC_MIVO50:
        return f5994 ? 208896 : 251904;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "video codec = " + std::to_string(codec.getValue()));
    }
}

// Equals the octets of one edit unit at 30, 40 or 50 Mbit/s, rounded down: 50000000 / 8 / 25 =
// 250000, and at 30000/1001 it is 208541.67, cut to 208541. Each is smaller than the edit unit
// size above for the same codec and rate. HD is refused here, not answered with 0.
std::uint64_t MetadataPreprocessor::getD10PictureDataSize() const
{
    bool const f5994 = family5994(index_->getClipFps(clipId_));
    GDXML::VideoCodecType const& codec = getVideoCodec();
    using namespace GDXML::NS_VIDEOCODEC;
    switch (codec.getValue()) {
    case VIDEOCODEC_MIVO30:
        return f5994 ? 125125 : 150000;
    case VIDEOCODEC_MIVO40:
        return f5994 ? 166833 : 200000;
    case VIDEOCODEC_MIVO50:
        return f5994 ? 208541 : 250000;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "video codec = " + std::to_string(codec.getValue()));
    }
}

// The codec test also guards the pointer, since pictures_ is null for SD.
std::int32_t MetadataPreprocessor::getMaxGop() const
{
    return isHD() ? pictures_->getMaxGop() : 0;
}

std::int32_t MetadataPreprocessor::getBPictureCount() const
{
    return isHD() ? pictures_->getBPictureCount() : 0;
}

PictureTableElement const& MetadataPreprocessor::getPictureTable(unsigned int n) const
{
    // Asked for every picture a read touches: the text is made only for a
    // refusal, and the clip is known to be HD by its picture table, which
    // only an HD clip's facts hold (the codec is not looked up by clip id in
    // the index for every picture).
    assertionCheck(__FILE__, __LINE__, pictures_ != nullptr, SDKError::Internal, "picture table access in SD");
    // n counts from 0 over the whole table, precharge pictures included: with 302 pictures, 301 is
    // the last valid index.
    if (n >= pictures_->getNumberOfFrames())
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "picture table index = " + std::to_string(n));
    return pictures_->getPictureTable(n);
}

// The whole table by reference, for callers that search it; the picture processor held here keeps
// it alive.
std::vector<PictureTableElement> const& MetadataPreprocessor::getPictureTableArray() const
{
    assertionCheck(__FILE__, __LINE__, pictures_ != nullptr, SDKError::Internal, "picture table access in SD");
    return pictures_->getPictureTableArray();
}

// n is passed on unchanged: no precharge is taken off here.
std::vector<unsigned char> MetadataPreprocessor::getKlvMetadata(unsigned int n) const
{
    return nrtMeta_->getKlvPacket(n);
}

// Can be 0 in data-item mode as well, when the index gives no S436M size for the clip.
std::uint64_t MetadataPreprocessor::getS436MDataSize() const
{
    return s436mDataSize_;
}

// The bases keep the segments clear of the numbers the header metadata uses, one more for HD than
// for SD: segment 3 gets number 63 for HD and 62 for SD. If the header metadata came to use more
// numbers, the bases would have to rise with them, or UIDs would repeat.
MXFUID MetadataPreprocessor::getIndexInstanceUID(unsigned int n) const
{
    return uids_->get(static_cast<unsigned long>(n) + (isHD() ? 60 : 59));
}

} // namespace ZENTCORE::NS_ClipReader
