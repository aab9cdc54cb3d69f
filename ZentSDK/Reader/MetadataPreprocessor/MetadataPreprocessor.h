// Everything the synthesis of one disc clip's interleaved file needs, gathered
// once when the clip is opened or sized: its INDEX.XML entry, its
// non-real-time metadata, for MPEG HD its picture table, the names of its
// separate files, the coded header metadata of the synthesized file and the
// clip's annulus length. The layouts, readers and renderers know the clip only
// through these getters; nothing changes after create.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"
#include "Model/PictureDescriptors.h"
#include "Model/Preface.h"
#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/Reader/MetadataPreprocessor/InstanceUID.h"
#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PaldDefaultMetadata;

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor {
public:
    // Gathers clip `clipId` of the disc folder `discFolder`. Failures are
    // SDKException, nothing is returned:
    //   -6 "S436M data is specified for SD clip" (data-item mode only);
    //   -1 "channel count = ch/elements" when the clip's ch is not its number
    //      of audio elements;
    //   -1 "audio codec @ ch c = N" for the first channel whose sample width
    //      differs from channel 0's, "audio codec = N" when channel 0 has
    //      none of 16 or 24 bits;
    //   -1006 / -1007 when M01.XML / I01.PPN cannot be read;
    //   -2006 "<path> of n octets, the header metadata holds at most
    //      16777215" for an M01.XML too long for its header metadata item;
    //   -1108 "File open error: video" with its path when the video file
    //      cannot be opened (HD always, any clip with readEssenceHeader);
    //   -2007 "picture pointer record = n" when picture n's element does not
    //      lie between the video file's header and its end, or does not
    //      start after picture n - 1's start;
    //   -2007 from the picture pointer reader (a cut file, offsets that do
    //      not fit an index entry);
    //   -2000 "dur = 0", and "dur = d after clipBegin = b, the picture
    //      pointers give n pictures" when b + d > n (MPEG HD);
    //   -2000 from the video file's header metadata, and "edit rate = n/d,
    //      <path> has n'/d'" when its pictures are of another rate;
    //   with readEssenceHeader, -2000 "<path>: ..." from the separate files'
    //      checks (EssenceFileChecks.h): an SD video file, the real-time
    //      metadata file or a sound file whose essence does not begin at the
    //      header offset INDEX.XML gives or does not hold the clip's edit
    //      units; -1300 with the path when one does not open;
    //   -1 "unknown video codec type", "edit rate = n/d", and the index's,
    //      the picture pointer reader's and the header builder's own.
    // With readEssenceHeader the header metadata takes the video file's
    // identity, dates, timecode and picture description and UIDs derived from
    // its Preface: the same bytes at every build. Without it they are the
    // sources' values with random UIDs.
    static std::shared_ptr<MetadataPreprocessor> create(std::shared_ptr<VolumeMetadataCache> const& cache,
                                                        std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                                        std::wstring const& discFolder, std::wstring const& clipId,
                                                        _ZENT_DATA_ITEM_MODE const& mode, bool readEssenceHeader);

    virtual ~MetadataPreprocessor();

    // HD: pictures in the picture table; SD: the clip's dur.
    virtual std::uint32_t getNumberOfFrames() const;
    virtual std::uint32_t getGopPrecharge() const;
    virtual std::uint32_t getEffectiveDuration() const;
    virtual MXFRational getEditRate() const;
    virtual std::uint32_t getNumberOfAudioChannels() const;
    virtual UMID getMpUmid() const;
    virtual std::uint64_t getHeaderMetadataSize() const;
    virtual std::vector<unsigned char> const& getHeaderMetadata() const;
    // Edit units of two seconds at the clip's rate.
    virtual std::uint32_t getReferenceAnnulusLength() const;
    // 4/3, 16/9, or 0/0 for "mixed".
    virtual std::pair<std::uint32_t, std::uint32_t> getAspectRatio() const;
    // The disc folder the clip's files lie in (every file name below begins
    // with it); empty for a double whose files are no disc's.
    virtual std::wstring const& getRootPath() const { return rootPath_; }
    virtual std::wstring getRtmetaFileName() const;
    virtual std::uint64_t getRtMetadataHeaderSize() const;
    // Always 6144.
    virtual std::uint64_t getRtmetaEditUnitSize() const;
    // Channels count from 0.
    virtual UMID getAudioUmid(unsigned int ch) const;
    virtual std::wstring getAudioFileName(unsigned int ch) const;
    virtual std::uint64_t getAudioHeaderSize(unsigned int ch) const;
    virtual GDXML::AudioCodecType const& getAudioCodec(unsigned int ch) const;
    virtual bool isNonLPCM(unsigned int ch) const;
    // 2 or 3; else -1 "audio codec @ ch c = N".
    virtual std::uint32_t getAudioSampleSize(unsigned int ch) const;
    // Always 48000/1.
    virtual MXFRational getAudioSampleRate(unsigned int ch) const;
    // 1 to 8.
    virtual std::uint32_t getAudioTrackDestination(unsigned int ch) const;
    virtual UMID getVideoUmid() const;
    virtual std::wstring getVideoFileName() const;
    virtual std::uint64_t getVideoHeaderSize() const;
    virtual GDXML::VideoCodecType const& getVideoCodec() const;
    virtual bool isD10() const;
    virtual bool isDV() const;
    virtual bool isSD() const;
    virtual bool isHD() const;
    // Octets of one picture edit unit in an SD video file; 0 for HD; -1
    // "video codec = N" for a codec without one.
    virtual std::uint64_t getPictureEditUnitSize() const;
    // Octets of the coded D-10 picture of an edit unit; -1 "video codec = N"
    // for other codecs.
    virtual std::uint64_t getD10PictureDataSize() const;
    // HD: the picture table's; SD: 0.
    virtual std::int32_t getMaxGop() const;
    virtual std::int32_t getBPictureCount() const;
    // HD only: -1 "picture table access in SD" for SD clips.
    virtual PictureTableElement const& getPictureTable(unsigned int n) const;
    virtual std::vector<PictureTableElement> const& getPictureTableArray() const;
    // The non-real-time metadata's KLV packet in force at frame n (empty when
    // none is).
    virtual std::vector<unsigned char> getKlvMetadata(unsigned int n) const;
    // Octets of the S436M element of every edit unit; 0 outside data-item mode.
    virtual std::uint64_t getS436MDataSize() const;
    // The UID of index table segment n, numbered after the header metadata's.
    virtual MXFUID getIndexInstanceUID(unsigned int n) const;

protected:
    // Nothing gathered: for doubles that answer the getters themselves.
    MetadataPreprocessor() = default;

private:
    MetadataPreprocessor(std::wstring discFolder, std::wstring clipId, std::uint64_t s436mDataSize,
                         std::shared_ptr<VolumeMetadataCache> cache,
                         std::shared_ptr<GDXML::IndexFileManager const> index,
                         std::shared_ptr<GDXML::NonRealTimeMetaManager> nrtMeta,
                         std::shared_ptr<PicturePointerProcessor> pictures,
                         std::shared_ptr<InstanceUIDGenerator> uids);

    void generateHeaderMetadata(std::wstring const& clipId, bool readEssenceHeader);
    // The separate files hold the clip's essence where INDEX.XML puts it.
    void checkSeparateFiles() const;
    void calculateReferenceAnnulusLength();
    std::shared_ptr<PaldDefaultMetadata> createMetadataSource() const;
    // The header metadata model of the synthesized file (see the builder's
    // source file).
    std::shared_ptr<Preface> createOmbraHeaderMetadata(std::shared_ptr<PaldDefaultMetadata> const& source,
                                                       bool readEssenceHeader) const;

    std::wstring rootPath_;
    std::wstring clipId_;
    std::uint64_t s436mDataSize_ = 0;
    std::shared_ptr<VolumeMetadataCache> cache_;
    std::shared_ptr<GDXML::IndexFileManager const> index_;
    std::shared_ptr<GDXML::NonRealTimeMetaManager> nrtMeta_;
    std::shared_ptr<PicturePointerProcessor> pictures_;
    std::vector<unsigned char> headerMetadata_;
    std::uint32_t referenceAnnulusLength_ = 0;
    std::shared_ptr<InstanceUIDGenerator> uids_;
};

// The builder's helpers, open to tests.
// Company, product and version names, product UID and modification date.
void copyIdentification(std::shared_ptr<Identification const> const& src, std::shared_ptr<Identification> const& dst);
// The picture properties a synthesized file takes from the video file: the
// sample rate, the picture, CDCI and MPEG properties, each optional one only
// when the source has it; never the container, codec, linked track, duration,
// AFD, alpha transparency, alpha sampling depth or locators.
void copyPictureDescriptor(std::shared_ptr<PictureDescriptor const> const& src,
                           std::shared_ptr<PictureDescriptor> const& dst);
// A data track at the end of each package for the S436M data: material track
// number 0, source track number the ANC element's, at the record's rate.
void addDataItemTrack(std::shared_ptr<PaldDefaultMetadata const> const& record,
                      std::shared_ptr<MaterialPackage> const& material, std::shared_ptr<SourcePackage> const& source);
// The ANC data descriptor of the source package's last track, appended to its
// multiple descriptor.
void addDataDescriptor(std::shared_ptr<SourcePackage> const& source);

} // namespace ZENTCORE::NS_ClipReader
