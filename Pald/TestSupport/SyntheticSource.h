// Driving the writing driver in tests: a source that makes its edit units
// up, a record that the driver and the model builder accept, the bytes the
// driver writes through the writer, and the header metadata read back from
// them with our own reader.
#pragma once

#include "API/PaldDriverImpl.h"
#include "API/PaldWriterImpl.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/Assertion.h"
#include "Model/Preface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class SharedBytes : public PaldSourceBuffer {
public:
    explicit SharedBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    unsigned char const* data() const override { return bytes_.data(); }
    unsigned long size() const override { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

// A clip of `units` edit units made up as it is asked for. Every essence
// buffer of a kind is the same unless `picture` or `channelSound` gives one
// per edit unit.
class SyntheticSource : public PaldSource {
public:
    SyntheticSource(std::shared_ptr<PaldDefaultMetadata> metadata, std::uint64_t units)
        : metadata(std::move(metadata)), units(units)
    {
    }

    std::shared_ptr<PaldDefaultMetadata> metadata;
    std::uint64_t units;
    // Per edit unit, counted from 0.
    std::function<std::vector<unsigned char>(std::uint64_t)> picture;
    // Per channel and edit unit, both counted from 0.
    std::function<std::vector<unsigned char>(unsigned, std::uint64_t)> channelSound;
    std::function<SMPTE326MDateTime(std::uint64_t)> timestamp = [](std::uint64_t) { return SMPTE326MDateTime{}; };
    std::function<std::vector<unsigned char>(std::uint64_t)> extra = [](std::uint64_t) {
        return std::vector<unsigned char>{};
    };
    UMID umid{UMID::MixedComponents, UMID::Basic};
    // Sizes of the constant buffers.
    std::size_t pictureSize = 250000;
    std::size_t soundSize = 4 + 32 * 1920;
    std::size_t channelSize = 1920 * 3;
    // nextEditUnit calls so far.
    std::uint64_t advances = 0;

    std::shared_ptr<PaldMasterMetadata> getMasterMetadata() override { return metadata; }
    bool isSeekable() override { return false; }
    void seek(long long) override { util::assertion_fail("is seekable"); }
    bool nextEditUnit() override
    {
        ++advances;
        return advances <= units;
    }
    SMPTE326MDateTime getTimestamp() override { return timestamp(unit()); }
    UMID getSystemData() override { return umid; }
    std::vector<unsigned char> getExtraData() override { return extra(unit()); }
    std::shared_ptr<PaldSourceBuffer> getD10PictureBuffer() override { return pictureBuffer(); }
    std::shared_ptr<PaldSourceBuffer> getD10SoundBuffer() override { return constant(sound_, soundSize, 0x50); }
    std::shared_ptr<PaldSourceBuffer> getDVBuffer() override { return pictureBuffer(); }
    std::shared_ptr<PaldSourceBuffer> getMPEGHDBuffer() override { return pictureBuffer(); }
    std::shared_ptr<PaldSourceBuffer> getAES3ChannelBuffer(unsigned channel) override
    {
        if (channelSound)
            return std::make_shared<SharedBytes>(channelSound(channel, unit()));
        if (channels_.size() <= channel)
            channels_.resize(channel + 1);
        return constant(channels_[channel], channelSize, static_cast<unsigned char>(0x60 + channel));
    }

private:
    std::uint64_t unit() const { return advances - 1; }
    std::shared_ptr<PaldSourceBuffer> pictureBuffer()
    {
        if (picture)
            return std::make_shared<SharedBytes>(picture(unit()));
        return constant(picture_, pictureSize, 0x40);
    }
    static std::shared_ptr<PaldSourceBuffer> constant(std::shared_ptr<PaldSourceBuffer>& held, std::size_t size,
                                                      unsigned char fill)
    {
        if (!held || held->size() != size)
            held = std::make_shared<SharedBytes>(std::vector<unsigned char>(size, fill));
        return held;
    }

    std::shared_ptr<PaldSourceBuffer> picture_;
    std::shared_ptr<PaldSourceBuffer> sound_;
    std::vector<std::shared_ptr<PaldSourceBuffer>> channels_;
};

// A record the driver and the model builder accept: 25 edit units a second,
// D-10 at 50 Mb/s with 4 channels, DV with 4, MPEG HD 1080-line progressive
// with 2, 24-bit sound; indexSID 1 and bodySID 2.
inline std::shared_ptr<PaldDefaultMetadata> driverRecord(PaldEssenceFormat::Enum format, std::int64_t duration)
{
    using namespace PaldEssenceFormat;
    auto m = std::make_shared<PaldDefaultMetadata>();
    m->productIdentification.companyName = L"Driver tests";
    m->productIdentification.productName = L"Synthetic";
    m->productIdentification.versionString = L"1";
    m->essenceFormat = format;
    m->editRate = {25, 1};
    m->bitRate = format == DV ? 25000000 : 50000000;
    m->progressive = format == MPEGHD;
    m->aspectRatio = format == MPEGHD ? MXFRational{16, 9} : MXFRational{4, 3};
    m->maxGOP = 12;
    m->bPictureCount = 2;
    m->profileAndLevel = format == MPEGHD ? 0x82 : 0;
    m->channelCount = format == MPEGHD ? 2 : 4;
    m->quantizationBits = 24;
    m->duration = duration;
    return m;
}

inline std::string driveToBytes(std::shared_ptr<PaldSource> const& source)
{
    auto out = std::make_shared<std::ostringstream>();
    createPaldDriver(source)->drive(createPaldWriter(out));
    return out->str();
}

// The header metadata of every partition that has some, in file order, and
// the partition packs, read with our own reader.
struct MetadataRead {
    std::vector<KLVKey> partitionKeys;
    std::vector<std::shared_ptr<Preface>> models;
};

inline MetadataRead readMetadata(std::string const& file)
{
    struct Structure : DullMXFStructureHandler {
        MetadataRead& read;
        explicit Structure(MetadataRead& r) : read(r) {}
        void startPartition(KLVKey const& key, MXFPartitionValue const&, unsigned long long) override
        {
            read.partitionKeys.push_back(key);
        }
    };
    struct Models : PaldMetadataHandler {
        MetadataRead& read;
        explicit Models(MetadataRead& r) : read(r) {}
        void startMetadata() override {}
        void endMetadata() override {}
        void model(MetadataModel const& objects) override
        {
            read.models.push_back(std::dynamic_pointer_cast<Preface>(objects.front()));
        }
        void xmlMetadata(unsigned char const*, unsigned long) override {}
    };
    MetadataRead read;
    PaldReaderImpl reader(std::make_shared<std::istringstream>(file));
    reader.setStructureHandler(std::make_shared<Structure>(read));
    reader.setMetadataHandler(std::make_shared<Models>(read));
    reader.read();
    return read;
}
