// The sample table of one media, kept as compact tables that grow with the
// media and no object per sample. Samples come in groups: the samples of
// one call (a sound reference of 1602 audio frames, one picture) lie one
// after the other with one size, display offset, flags and description.
// Groups, decode durations and descriptions are held as runs or packed
// sequences, flags as bit sets that exist only once a group has the flag.
// The writer reads the file's tables from it; the file reader fills it the
// same way callers do.
#pragma once

#include "QuickTime/PackedSequence.h"
#include "QuickTime/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace QuickTime::detail {

// One bit per index, made on the first index that has it.
class FlagBits {
public:
    void set(std::uint64_t index, bool value);
    bool get(std::uint64_t index) const;
    bool any() const { return any_; }
    std::size_t memoryBytes() const { return words_.capacity() * sizeof(std::uint64_t); }

private:
    std::vector<std::uint64_t> words_;
    bool any_ = false;
};

struct DurationRun {
    std::uint64_t firstSample;
    std::uint64_t count;
    std::int64_t duration;
    std::int64_t startTime;
};

struct DescriptionRun {
    std::uint64_t firstSample;
    std::uint32_t descriptionIndex;
};

class SampleStore {
public:
    // Appends `count` samples of `sizeEach` bytes lying one after the other
    // from `offset` in the data of description `descriptionIndex` (1-based).
    // They join the last chunk when they continue it (same description, the
    // offset where it ends) unless `newChunk` asks for a chunk of their own.
    void append(std::uint64_t offset, std::uint64_t sizeEach, std::uint64_t count, std::int64_t duration,
                 std::int64_t displayOffset, MediaSampleFlags flags, std::uint32_t descriptionIndex, bool newChunk);

    std::uint64_t sampleCount() const { return sampleCount_; }
    std::int64_t decodeDuration() const { return decodeDuration_; }

    // Per sample (0-based).
    std::optional<std::uint64_t> sampleAtDecodeTime(std::int64_t time) const;
    std::int64_t decodeTimeOf(std::uint64_t sample) const;
    std::int64_t durationOf(std::uint64_t sample) const;
    // The samples from this one to the end of its run of one duration.
    std::uint64_t durationRunRemaining(std::uint64_t sample) const;
    std::uint32_t descriptionIndexOf(std::uint64_t sample) const;
    std::uint64_t groupOf(std::uint64_t sample) const;
    std::uint64_t chunkOfGroup(std::uint64_t group) const;
    std::uint64_t offsetOf(std::uint64_t sample) const;

    // Groups.
    std::uint64_t groupCount() const { return groupFirstSamples_.size(); }
    std::uint64_t groupFirstSample(std::uint64_t group) const { return groupFirstSamples_[group]; }
    std::uint64_t groupSampleCount(std::uint64_t group) const;
    std::uint64_t groupSize(std::uint64_t group) const { return groupSizes_[group]; }
    std::int64_t groupDisplayOffset(std::uint64_t group) const
    {
        return static_cast<std::int64_t>(groupDisplayOffsets_[group]);
    }
    MediaSampleFlags groupFlags(std::uint64_t group) const;

    // Chunks.
    std::uint64_t chunkCount() const { return chunkOffsets_.size(); }
    std::uint64_t chunkOffset(std::uint64_t chunk) const { return chunkOffsets_[chunk]; }
    std::uint64_t chunkFirstGroup(std::uint64_t chunk) const { return chunkFirstGroups_[chunk]; }
    std::uint64_t chunkFirstSample(std::uint64_t chunk) const { return groupFirstSample(chunkFirstGroup(chunk)); }
    std::uint64_t chunkSampleCount(std::uint64_t chunk) const;

    std::vector<DurationRun> const& durationRuns() const { return durations_; }
    std::vector<DescriptionRun> const& descriptionRuns() const { return descriptions_; }
    bool hasDisplayOffsets() const { return minDisplayOffset_ != 0 || maxDisplayOffset_ != 0; }
    std::int64_t minDisplayOffset() const { return minDisplayOffset_; }
    std::int64_t maxDisplayOffset() const { return maxDisplayOffset_; }
    // The first display start and the last display end of all samples.
    std::int64_t minDisplayTime() const { return minDisplayTime_; }
    std::int64_t maxDisplayEnd() const { return maxDisplayEnd_; }
    bool anyFlag(MediaSampleFlags flag) const;
    bool sizesDiffer() const { return sizesDiffer_; }

    std::size_t memoryBytes() const;

private:
    std::uint64_t sampleCount_ = 0;
    PackedSequence groupFirstSamples_;
    PackedSequence groupSizes_;
    PackedSequence groupDisplayOffsets_;
    FlagBits notSync_;
    FlagBits partialSync_;
    FlagBits droppable_;
    FlagBits earlierDisplayTimes_;
    std::vector<DurationRun> durations_;
    std::vector<DescriptionRun> descriptions_;
    PackedSequence chunkOffsets_;
    PackedSequence chunkFirstGroups_;
    // Where each group that continues a chunk begins, in group order: a
    // sample's offset is then found at once, however many groups its chunk
    // holds. A chunk's first group begins at the chunk.
    PackedSequence continuingGroupOffsets_;
    std::uint64_t lastChunkEnd_ = 0;
    std::int64_t decodeDuration_ = 0;
    std::int64_t minDisplayOffset_ = 0;
    std::int64_t maxDisplayOffset_ = 0;
    std::int64_t minDisplayTime_ = 0;
    std::int64_t maxDisplayEnd_ = 0;
    bool sizesDiffer_ = false;
};

} // namespace QuickTime::detail
