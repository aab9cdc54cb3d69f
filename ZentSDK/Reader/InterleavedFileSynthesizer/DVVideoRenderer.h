// The picture element of DV clips: a whole DV-DIF frame rebuilt from the
// payloads the video file keeps, with the edit unit's LTC in its subcode,
// behind the DV element key and filled to the layout's picture element size.
#pragma once

#include "KLV/MXFTypes.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/BareFullDVFrame.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/OutputBuffer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"

#include <array>
#include <memory>

namespace ZENTCORE::NS_ClipReader {

// The frame builder's view of a caller's block.
class OutputBufferImpl : public tolk::OutputBuffer {
public:
    OutputBufferImpl(unsigned char* data, long long size) : data_(data), size_(size) {}

    unsigned char* data() override { return data_; }
    unsigned char const* dataForReading() const override { return data_; }
    std::uint32_t size() const override { return static_cast<std::uint32_t>(size_); }
    std::uint32_t sizeForReading() const override { return static_cast<std::uint32_t>(size_); }
    void finish() override {}

private:
    unsigned char* data_;
    long long size_;
};

class DVVideoRenderer {
public:
    // 525/60 when the rate's denominator is not 1 (frames of 120000 octets,
    // drop frame), else 625/50 (144000). `fillAlignment` is the layout's
    // picture element size.
    static std::shared_ptr<DVVideoRenderer> create(MXFRational editRate, MXFRational aspectRatio,
                                                   long long fillAlignment);
    virtual ~DVVideoRenderer();

    // The element of edit unit `editUnit`: header, frame, fill. `source` is
    // the stored edit unit, of which `available` octets may be read; fewer
    // than a stored edit unit holds fail SDKException -2000 "picture element
    // size = N" (N = available). Returns the octets written.
    virtual long long renderEditUnit(unsigned int editUnit, SMPTE331MTimecodeValue const& timecode,
                                     unsigned char const* source, long long available,
                                     unsigned char* destination) const;

    long long frameSize() const { return frameSize_; }

private:
    DVVideoRenderer(MXFRational editRate, MXFRational aspectRatio, long long fillAlignment);
    void initialize();

    std::shared_ptr<tolk::BareFullDVFrame> frame_;
    std::array<unsigned char, ElementHeaderSize> elementHeader_{};
    long long frameSize_;
    long long fillAlignment_;
};

} // namespace ZENTCORE::NS_ClipReader
