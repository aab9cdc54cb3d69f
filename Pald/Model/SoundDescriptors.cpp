/*
 * Supplies the tables through which the sound descriptors are read from and written to metadata
 * sets. Each ClassInfo specialisation gives a class its set key and a list of specs, and a spec
 * ties a property name, a label and a 16-bit tag to one data member. Objects come from create()
 * with their defaults in place, and the specs then address their fields directly.
 * WaveAudioDescriptor lists just what it adds, because its factory is chained to the one of
 * SoundDescriptor.
 */
#include "Model/SoundDescriptors.h"

#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"

// The rate starts as 48000/1, written as 0000BB80 00000001. It also serves as the fallback in
// decoding: a set without this property is reported, yet the object keeps 48000/1 and writes it
// again.
SoundDescriptor::SoundDescriptor() : audioSamplingRate_{48000, 1} {}

std::shared_ptr<SoundDescriptor> SoundDescriptor::create()
{
    // The constructor is protected, so std::make_shared could not call it; a static member can,
    // and wraps the pointer at once.
    return std::shared_ptr<SoundDescriptor>(new SoundDescriptor());
}
char const* const ClassInfo<SoundDescriptor>::name = "SoundDescriptor";
KLVKey const& ClassInfo<SoundDescriptor>::setKey()
{
    return SoundDescriptorKey;
}
std::vector<PropertySpec<SoundDescriptor>> ClassInfo<SoundDescriptor>::properties()
{
    using X = SoundDescriptor;
    // The order is not numeric, and OwnTablesAgreeWithTheClassPropertyPairs compares it tag by
    // tag, from 0x3D03 to 0x3D06. The quoted name is the one that reports of missing or invalid
    // values show.
    return {
        valueProperty("SoundDescriptor.audioSamplingRate", SoundDescriptorAudioSamplingRate, 0x3D03,
                      &X::audioSamplingRate_),
        valueProperty("SoundDescriptor.locked", SoundDescriptorLocked, 0x3D02, &X::locked_),
        valueProperty("SoundDescriptor.audioReferenceLevel", SoundDescriptorAudioReferenceLevel, 0x3D04,
                      &X::audioReferenceLevel_),
        valueProperty("SoundDescriptor.electroSpatialFormulation", SoundDescriptorElectroSpatialFormulation, 0x3D05,
                      &X::electroSpatialFormulation_),
        valueProperty("SoundDescriptor.channelCount", SoundDescriptorChannelCount, 0x3D07, &X::channelCount_),
        valueProperty("SoundDescriptor.quantizationBits", SoundDescriptorQuantizationBits, 0x3D01,
                      &X::quantizationBits_),
        valueProperty("SoundDescriptor.dialNorm", SoundDescriptorDialNorm, 0x3D0C, &X::dialNorm_),
        valueProperty("SoundDescriptor.soundEssenceCompression", SoundDescriptorSoundEssenceCompression, 0x3D06,
                      &X::soundEssenceCompression_),
    };
}

std::shared_ptr<WaveAudioDescriptor> WaveAudioDescriptor::create()
{
    return std::shared_ptr<WaveAudioDescriptor>(new WaveAudioDescriptor());
}
char const* const ClassInfo<WaveAudioDescriptor>::name = "WaveAudioDescriptor";
KLVKey const& ClassInfo<WaveAudioDescriptor>::setKey()
{
    return WaveAudioDescriptorKey;
}
std::vector<PropertySpec<WaveAudioDescriptor>> ClassInfo<WaveAudioDescriptor>::properties()
{
    using X = WaveAudioDescriptor;
    // Missing values are reported in this order and ahead of the base class's: a set lacking both
    // required wave fields names blockAlign, tag 0x3D0A, before averageBytesPerSecond, tag 0x3D09.
    return {
        valueProperty("WaveAudioDescriptor.blockAlign", WaveAudioDescriptorBlockAlign, 0x3D0A, &X::blockAlign_),
        valueProperty("WaveAudioDescriptor.sequenceOffset", WaveAudioDescriptorSequenceOffset, 0x3D0B,
                      &X::sequenceOffset_),
        valueProperty("WaveAudioDescriptor.averageBytesPerSecond", WaveAudioDescriptorAverageBytesPerSecond, 0x3D09,
                      &X::averageBytesPerSecond_),
        valueProperty("WaveAudioDescriptor.channelAssignment", WaveAudioDescriptorChannelAssignment, 0x3D32,
                      &X::channelAssignment_),
        valueProperty("WaveAudioDescriptor.peakEnvelopeVersion", WaveAudioDescriptorPeakEnvelopeVersion, 0x3D29,
                      &X::peakEnvelopeVersion_),
        valueProperty("WaveAudioDescriptor.peakEnvelopeFormat", WaveAudioDescriptorPeakEnvelopeFormat, 0x3D2A,
                      &X::peakEnvelopeFormat_),
        valueProperty("WaveAudioDescriptor.pointsPerPeakValue", WaveAudioDescriptorPointsPerPeakValue, 0x3D2B,
                      &X::pointsPerPeakValue_),
        valueProperty("WaveAudioDescriptor.peakEnvelopeBlockSize", WaveAudioDescriptorPeakEnvelopeBlockSize, 0x3D2C,
                      &X::peakEnvelopeBlockSize_),
        valueProperty("WaveAudioDescriptor.peakChannels", WaveAudioDescriptorPeakChannels, 0x3D2D,
                      &X::peakChannels_),
        valueProperty("WaveAudioDescriptor.peakFrames", WaveAudioDescriptorPeakFrames, 0x3D2E, &X::peakFrames_),
        valueProperty("WaveAudioDescriptor.peakOfPeaksPosition", WaveAudioDescriptorPeakOfPeaksPosition, 0x3D2F,
                      &X::peakOfPeaksPosition_),
        valueProperty("WaveAudioDescriptor.peakEnvelopeTimestamp", WaveAudioDescriptorPeakEnvelopeTimestamp, 0x3D30,
                      &X::peakEnvelopeTimestamp_),
        valueProperty("WaveAudioDescriptor.peakEnvelopeDataStream", WaveAudioDescriptorPeakEnvelopeDataStream,
                      0x3D31, &X::peakEnvelopeDataStream_),
    };
}
