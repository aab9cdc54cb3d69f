/*
 * Converts edit unit numbers into byte ranges of a sound file and back, by means of a short
 * repeating table of samples per edit unit. create checks the rates and the layout and builds the
 * table, which no method changes afterwards. The conversions between edit units and samples divide
 * by the table's length or its sample total and look up the remainder: sampleOffset goes forward,
 * getEditUnitFromSampleOffset searches the same table backward. The byte methods add the header
 * and the sample size on top of these two.
 */
#include "ZentSDK/Reader/RealtimeFileReader/AudioOffsetCalculator.h"

#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

std::string rationalText(MXFRational const& rate)
{
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// Lays the counts end to end, so that an entry starts at the sum of those before it: 1602, 1601,
// 1602 start at 0, 1602 and 3203. The end of the last entry is thus the sample total of the
// sequence.
std::vector<EditUnitExtent> fixedSequence(std::initializer_list<unsigned int> samples)
{
    std::vector<EditUnitExtent> sequence;
    unsigned int first = 0;
    for (unsigned int n : samples) {
        sequence.push_back({first, n});
        first += n;
    }
    return sequence;
}

} // namespace

std::shared_ptr<AudioOffsetCalculator> AudioOffsetCalculator::create(MXFRational const& editRate,
                                                                     MXFRational const& audioRate,
                                                                     unsigned int bytesPerSample, long long headerSize)
{
    MXFRational givenEdit = editRate;
    MXFRational givenAudio = audioRate;
    MXFRational const edit = MXF::normalizeMXFRational(givenEdit);
    MXFRational const audio = MXF::normalizeMXFRational(givenAudio);

    std::shared_ptr<AudioOffsetCalculator> calculator(new AudioOffsetCalculator());
    // An integer rate whose edit unit holds whole samples has one entry:
    // 24, 25, 30, 50 and 60 frames a second among them.
    bool const integerRate = edit.denominator == 1 && edit.numerator > 0 && 48000 % edit.numerator == 0;
    // An integer rate passes on divisibility alone: 24/1 has 2000 samples per edit unit, while
    // 29/1 comes here and is refused. The numerator is tested before the modulo, so a rate of 0
    // does not divide by zero.
    if (!integerRate) {
        if (edit.numerator == 24000 || edit.numerator == 30000 || edit.numerator == 60000)
            assertionCheck(__FILE__, __LINE__, edit.denominator == 1001, SDKError::Internal, "edit rate = " + rationalText(edit));
        else if (edit.numerator == 25)
            assertionCheck(__FILE__, __LINE__, edit.denominator == 1, SDKError::Internal, "edit rate = " + rationalText(edit));
        else
            throw SDKException(__FILE__, __LINE__, SDKError::Internal, "edit rate = " + rationalText(edit));
    }
    if (audio.numerator == 48000)
        assertionCheck(__FILE__, __LINE__, audio.denominator == 1, SDKError::Internal, "audio rate = " + rationalText(audio));
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "audio rate = " + rationalText(audio));
    assertionCheck(__FILE__, __LINE__, bytesPerSample != 0, SDKError::Internal, "bytes per audio sample = 0");
    // The layout keeps a 32-bit header: a larger one from the clip's index
    // document would otherwise be cut, and every sample read from the wrong
    // place.
    assertionCheck(__FILE__, __LINE__, headerSize >= 0 && headerSize <= 0xFFFFFFFFLL, SDKError::Internal,
                   "audio header = " + std::to_string(headerSize));

    calculator->editRate_ = edit;
    calculator->audioRate_ = audio;
    calculator->bytesPerSample_ = bytesPerSample;
    calculator->headerSize_ = static_cast<std::uint32_t>(headerSize);
    if (edit.numerator == 30000 && edit.denominator == 1001) {
        calculator->audioSequence_ = fixedSequence({1602, 1601, 1602, 1601, 1602});
    } else if (edit.numerator == 60000 && edit.denominator == 1001) {
        calculator->audioSequence_ = fixedSequence({801, 801, 800, 801, 801});
    } else {
        // The checks above leave no remainder: 48000 * 1001 / 24000 gives 2002 samples, 48000 / 25
        // gives 1920.
        std::int32_t const samples = (audio.numerator * edit.denominator / audio.denominator) / edit.numerator;
        calculator->audioSequence_ = fixedSequence({static_cast<unsigned int>(samples)});
    }
    calculator->sequenceLength_ = static_cast<std::uint32_t>(calculator->audioSequence_.size());
    // 8008 samples per five edit units at 30000/1001, 4004 at 60000/1001.
    calculator->samplesPerSequence_ = calculator->audioSequence_.back().sup();
    return calculator;
}

// Edit unit 7 at 30000/1001 is one full sequence (8008) plus the start of entry 2 (3203), so
// 11211. The argument has 64 bits because the end of an extent can exceed the 32-bit edit unit
// numbers.
long long AudioOffsetCalculator::sampleOffset(unsigned long long editUnit) const
{
    unsigned long long const remainder = editUnit % sequenceLength_;
    long long offset = static_cast<long long>(editUnit / sequenceLength_) * samplesPerSequence_;
    if (remainder != 0)
        offset += audioSequence_[remainder].start;
    return offset;
}

long long AudioOffsetCalculator::sampleOffsetFromEditUnit(unsigned int editUnit) const
{
    return sampleOffset(editUnit);
}

long long AudioOffsetCalculator::getSampleOffset(unsigned int editUnit) const
{
    return sampleOffsetFromEditUnit(editUnit);
}

std::uint8_t AudioOffsetCalculator::getAudioSequence(unsigned int editUnit) const
{
    if (sequenceLength_ == 1)
        return 0;
    return static_cast<std::uint8_t>(editUnit % sequenceLength_ + 1);
}

std::uint32_t AudioOffsetCalculator::getNumberOfAudioSamples(unsigned int editUnit) const
{
    return audioSequence_[editUnit % sequenceLength_].size;
}

long long AudioOffsetCalculator::sampleOffsetFromByteOffset(long long byteOffset) const
{
    if (byteOffset < static_cast<long long>(headerSize_))
        return 0;
    return (byteOffset - headerSize_) / bytesPerSample_;
}

// The inverse of sampleOffset, rounding down to the edit unit that holds the sample: 11211 leaves
// 3203 after one sequence of 8008, the first entry ending beyond that is entry 2, and 5 + 2 gives
// 7.
unsigned int AudioOffsetCalculator::getEditUnitFromSampleOffset(long long sample) const
{
    long long const q = sample / samplesPerSequence_;
    long long const r = sample % samplesPerSequence_;
    std::uint32_t i = 0;
    while (i < sequenceLength_ && !(r < static_cast<long long>(audioSequence_[i].sup())))
        ++i;
    return static_cast<unsigned int>(q * sequenceLength_ + i);
}

ByteExtent AudioOffsetCalculator::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    // The size comes from the two offsets, since edit units of one extent may differ in samples.
    long long const first = sampleOffset(editUnits.start);
    long long const end = sampleOffset(static_cast<unsigned long long>(editUnits.start) + editUnits.size);
    return {headerSize_ + static_cast<long long>(bytesPerSample_) * first,
            static_cast<long long>(bytesPerSample_) * (end - first)};
}

// Counts only edit units that lie wholly inside the range. With a header of 100, 2 bytes per
// sample and 25/1, a unit has 3840 bytes: bytes 200 to 10200 cut units 0 and 2, so the result is
// unit 1 alone.
EditUnitExtent AudioOffsetCalculator::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    long long const header = headerSize_;
    long long const end = bytes.start + bytes.size;
    long long first = 0;
    if (bytes.start >= header) {
        first = getEditUnitFromSampleOffset((bytes.start - header) / bytesPerSample_);
        if (getExtentFromEditUnit(static_cast<unsigned int>(first)).start < bytes.start)
            ++first;
    }
    // Past this test the range ends at or after the end of edit unit 0, so the sample index below
    // is not negative and last does not drop under 0.
    if (bytes.size < static_cast<long long>(bytesPerSample_) || end < getExtentFromEditUnit(0).sup())
        return {static_cast<unsigned int>(first), 0};
    long long last = getEditUnitFromSampleOffset((end - header - 1) / bytesPerSample_);
    if (getExtentFromEditUnit(static_cast<unsigned int>(last)).sup() > end)
        --last;
    // A range inside one edit unit leaves last before first, which gives size 0.
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(last >= first ? last - first + 1 : 0)};
}

} // namespace ZENTCORE::NS_ClipReader
