// Sound essence descriptors: the generic sound descriptor and the wave audio
// descriptor with its block alignment, byte rate and peak-envelope fields.
#pragma once

#include "KLV/MXFTypes.h"
#include "Model/FileDescriptor.h"

#include <cstdint>
#include <vector>

PALD_CLASS_INFO(SoundDescriptor)

class SoundDescriptor : public FileDescriptor {
    // properties() forms pointers to the fields with a trailing underscore, such as &X::locked_,
    // and needs this access.
    friend struct ClassInfo<SoundDescriptor>;

public:
    static std::shared_ptr<SoundDescriptor> create();

    // Required and optional properties differ when a set lacks them: a required one is reported as
    // missing, an optional one is passed over silently, and in both cases the object keeps its
    // creation value. A property added here also needs a spec in
    // ClassInfo<SoundDescriptor>::properties() to take part in coding.
    PALD_REQUIRED(SoundDescriptor, MXFRational, audioSamplingRate, AudioSamplingRate)
    PALD_REQUIRED(SoundDescriptor, bool, locked, Locked)
    PALD_OPTIONAL(SoundDescriptor, std::int8_t, audioReferenceLevel, AudioReferenceLevel)
    PALD_OPTIONAL(SoundDescriptor, std::uint8_t, electroSpatialFormulation, ElectroSpatialFormulation)
    PALD_REQUIRED(SoundDescriptor, std::uint32_t, channelCount, ChannelCount)
    PALD_REQUIRED(SoundDescriptor, std::uint32_t, quantizationBits, QuantizationBits)
    PALD_OPTIONAL(SoundDescriptor, std::int8_t, dialNorm, DialNorm)
    PALD_OPTIONAL(SoundDescriptor, KLVKey, soundEssenceCompression, SoundEssenceCompression)

protected:
    // Protected so that derived descriptors can build on it while other code goes through create()
    // and receives a shared_ptr.
    SoundDescriptor();
};

PALD_CLASS_INFO(WaveAudioDescriptor)

class WaveAudioDescriptor : public SoundDescriptor {
    friend struct ClassInfo<WaveAudioDescriptor>;

public:
    static std::shared_ptr<WaveAudioDescriptor> create();

    // The integer type fixes the accepted length: a blockAlign of three octets, 00 01 02, is
    // rejected as invalid and the field stays 0.
    PALD_REQUIRED(WaveAudioDescriptor, std::uint16_t, blockAlign, BlockAlign)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint8_t, sequenceOffset, SequenceOffset)
    PALD_REQUIRED(WaveAudioDescriptor, std::uint32_t, averageBytesPerSecond, AverageBytesPerSecond)
    PALD_OPTIONAL(WaveAudioDescriptor, KLVKey, channelAssignment, ChannelAssignment)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, peakEnvelopeVersion, PeakEnvelopeVersion)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, peakEnvelopeFormat, PeakEnvelopeFormat)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, pointsPerPeakValue, PointsPerPeakValue)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, peakEnvelopeBlockSize, PeakEnvelopeBlockSize)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, peakChannels, PeakChannels)
    PALD_OPTIONAL(WaveAudioDescriptor, std::uint32_t, peakFrames, PeakFrames)
    PALD_OPTIONAL(WaveAudioDescriptor, std::int64_t, peakOfPeaksPosition, PeakOfPeaksPosition)
    PALD_OPTIONAL(WaveAudioDescriptor, MXFTimestamp, peakEnvelopeTimestamp, PeakEnvelopeTimestamp)
    // Coded as a batch of octets.
    PALD_OPTIONAL(WaveAudioDescriptor, std::vector<std::uint8_t>, peakEnvelopeDataStream, PeakEnvelopeDataStream)

protected:
    WaveAudioDescriptor() = default;
};

// The second argument is the parent's factory and must follow the inheritance above, since a
// property table holds the parent's entries besides the class's own.
class SoundDescriptorFactory : public ClassFactory<SoundDescriptor, FileDescriptorFactory> {};
class WaveAudioDescriptorFactory : public ClassFactory<WaveAudioDescriptor, SoundDescriptorFactory> {};
