// Where edit units lie in an audio file: a header, then samples of a fixed
// size. One object serves every channel of a clip, since all its audio files
// share one layout. At 29.97 and 59.94 the samples of an edit unit follow
// the five-frame sequence of SMPTE 331M.
#pragma once

#include "KLV/MXFTypes.h"
#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class AudioOffsetCalculator : public OffsetCalculator {
public:
    // Refused with SDKException -1: an edit rate other than 24000/1001,
    // 25/1, 30000/1001, 60000/1001 or an integer rate n/1 whose edit unit
    // holds a whole number of samples ("edit rate = n/d", normalized), an
    // audio rate other than 48000/1 ("audio rate = n/d"), no bytes per sample
    // ("bytes per audio sample = 0"), a header size that is negative or needs
    // more than 32 bits ("audio header = n").
    static std::shared_ptr<AudioOffsetCalculator> create(MXFRational const& editRate, MXFRational const& audioRate,
                                                         unsigned int bytesPerSample, long long headerSize);

    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;

    // 0 for a one-entry sequence, else 1 to 5.
    virtual std::uint8_t getAudioSequence(unsigned int editUnit) const;
    virtual std::uint32_t getNumberOfAudioSamples(unsigned int editUnit) const;
    virtual long long getSampleOffset(unsigned int editUnit) const;
    virtual long long sampleOffsetFromEditUnit(unsigned int editUnit) const;
    // 0 inside the header.
    virtual long long sampleOffsetFromByteOffset(long long byteOffset) const;
    virtual unsigned int getEditUnitFromSampleOffset(long long sample) const;

private:
    AudioOffsetCalculator() = default;
    long long sampleOffset(unsigned long long editUnit) const;

    MXFRational editRate_;
    MXFRational audioRate_;
    std::uint32_t bytesPerSample_ = 0;
    std::uint32_t headerSize_ = 0;
    std::vector<EditUnitExtent> audioSequence_;
    std::uint32_t sequenceLength_ = 0;
    std::uint32_t samplesPerSequence_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
