/*
 * Records the samples of a media as compact runs instead of one entry per sample. Consecutive
 * samples alike in size, display offset and flags form a group, and groups that lie end to end in
 * the data under one description form a chunk. Durations and descriptions have runs of their own,
 * independent of the groups. Only append adds samples, always at the end, so every run list is
 * sorted and the queries find their place by binary search.
 */
#include "QuickTime/SampleStore.h"

#include <algorithm>

namespace QuickTime::detail {

// Storage grows only for a true bit, since words that do not exist read as false. Index 130 lands
// in word 2, bit 2.
void FlagBits::set(std::uint64_t index, bool value)
{
    // As long as no bit was ever set, a false value has nothing to clear.
    if (!value && !any_)
        return;
    std::size_t const word = static_cast<std::size_t>(index / 64);
    if (word >= words_.size()) {
        if (!value)
            return;
        words_.resize(word + 1);
    }
    std::uint64_t const bit = std::uint64_t{1} << (index % 64);
    if (value) {
        words_[word] |= bit;
        any_ = true;
    } else {
        words_[word] &= ~bit;
    }
}

bool FlagBits::get(std::uint64_t index) const
{
    std::size_t const word = static_cast<std::size_t>(index / 64);
    return word < words_.size() && (words_[word] >> (index % 64)) & 1;
}

namespace {

// The last run whose first sample is at or before the sample.
template <class Runs>
auto runOf(Runs const& runs, std::uint64_t sample)
{
    // The search finds the first run after the sample and steps back one: with runs starting at 0,
    // 10 and 25, sample 12 gives the run at 10. The list must not be empty and must start at or
    // before the sample.
    return std::upper_bound(runs.begin(), runs.end(), sample,
                            [](std::uint64_t s, auto const& r) { return s < r.firstSample; }) -
           1;
}

// The last index of a growing packed sequence whose value is at or before
// the key.
std::uint64_t lastAtOrBefore(PackedSequence const& values, std::uint64_t key)
{
    // The answer always lies from low up to but not including high. For the values 0, 4, 9 and the
    // key 5, low moves to 1, high to 2, and 1 is returned. The first value must be at or before
    // the key, because it is never compared.
    std::uint64_t low = 0;
    std::uint64_t high = values.size();
    while (high - low > 1) {
        std::uint64_t const middle = low + (high - low) / 2;
        if (values[middle] <= key)
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace

void SampleStore::append(std::uint64_t offset, std::uint64_t sizeEach, std::uint64_t count, std::int64_t duration,
                         std::int64_t displayOffset, MediaSampleFlags flags, std::uint32_t descriptionIndex,
                         bool newChunk)
{
    // Nothing may open a run without samples, as the searches need first samples that strictly
    // grow.
    if (count == 0)
        return;
    std::uint64_t const first = sampleCount_;
    // A chunk goes on only if the data starts exactly where the last sample ended, under the same
    // description. The chunk count is tested before back(), which needs an entry.
    bool const continuesChunk = !newChunk && chunkCount() > 0 && offset == lastChunkEnd_ &&
                                descriptions_.back().descriptionIndex == descriptionIndex;
    // Other flags are dropped here, so they do not split groups either.
    MediaSampleFlags const kept = flags & (mediaSampleNotSync | mediaSamplePartialSync | mediaSampleDroppable |
                                           mediaSampleEarlierDisplayTimesAllowed);
    // On an empty store this wraps to a huge number. It is used only behind tests that imply a
    // group exists.
    std::uint64_t const lastGroup = groupCount() - 1;
    bool const joinsGroup = continuesChunk && groupSize(lastGroup) == sizeEach &&
                            groupDisplayOffset(lastGroup) == displayOffset && groupFlags(lastGroup) == kept;
    if (!joinsGroup) {
        // Comparing with the previous group is enough: if no neighbours differ, all sizes are
        // equal.
        if (groupCount() > 0 && sizeEach != groupSize(lastGroup))
            sizesDiffer_ = true;
        std::uint64_t const group = groupCount();
        groupFirstSamples_.push_back(first);
        groupSizes_.push_back(sizeEach);
        // Negative offsets are stored as their unsigned 64-bit pattern.
        groupDisplayOffsets_.push_back(static_cast<std::uint64_t>(displayOffset));
        notSync_.set(group, kept & mediaSampleNotSync);
        partialSync_.set(group, kept & mediaSamplePartialSync);
        droppable_.set(group, kept & mediaSampleDroppable);
        earlierDisplayTimes_.set(group, kept & mediaSampleEarlierDisplayTimesAllowed);
        // A group that opens a chunk shares the chunk's offset, so only the others need one here;
        // offsetOf relies on this.
        if (continuesChunk)
            continuingGroupOffsets_.push_back(offset);
    }
    if (!continuesChunk) {
        chunkOffsets_.push_back(offset);
        // This has to follow the group's own entry above. A new chunk never joins an old group, so
        // the last group is the one just added.
        chunkFirstGroups_.push_back(groupCount() - 1);
    }
    lastChunkEnd_ = offset + sizeEach * count;

    if (descriptions_.empty() || descriptions_.back().descriptionIndex != descriptionIndex)
        descriptions_.push_back({first, descriptionIndex});
    // Only the duration matters here, so a run may stretch over groups, chunks and descriptions. A
    // new run starts at the total so far, which is why that total is raised only at the end.
    if (!durations_.empty() && durations_.back().duration == duration)
        durations_.back().count += count;
    else
        durations_.push_back({first, count, duration, decodeDuration_});

    // With 3000 units already stored, two samples of 500 and a display offset of 1000 cover the
    // display times 4000 to 5000.
    std::int64_t const firstDisplay = decodeDuration_ + displayOffset;
    std::int64_t const span = duration * static_cast<std::int64_t>(count);
    // The first samples set the range outright, so it need not include time zero.
    if (first == 0) {
        minDisplayTime_ = firstDisplay;
        maxDisplayEnd_ = firstDisplay + span;
    }
    minDisplayTime_ = std::min(minDisplayTime_, firstDisplay);
    maxDisplayEnd_ = std::max(maxDisplayEnd_, firstDisplay + span);
    minDisplayOffset_ = std::min(minDisplayOffset_, displayOffset);
    maxDisplayOffset_ = std::max(maxDisplayOffset_, displayOffset);
    decodeDuration_ += span;
    sampleCount_ += count;
}

std::optional<std::uint64_t> SampleStore::sampleAtDecodeTime(std::int64_t time) const
{
    if (time < 0 || time >= decodeDuration_)
        return std::nullopt;
    auto const run = std::upper_bound(durations_.begin(), durations_.end(), time,
                                      [](std::int64_t t, DurationRun const& r) { return t < r.startTime; }) -
                     1;
    // Samples without duration would lead to a division by zero.
    if (run->duration <= 0)
        return run->firstSample;
    // In a run of three samples of 100 units starting at time 1000 with sample 10, time 1250 gives
    // 250 / 100 = 2 and so sample 12. The cap keeps the result inside the run.
    return run->firstSample +
           std::min<std::uint64_t>(run->count - 1, static_cast<std::uint64_t>((time - run->startTime) / run->duration));
}

// The sample must exist; it is not checked against the count.
std::int64_t SampleStore::decodeTimeOf(std::uint64_t sample) const
{
    auto const run = runOf(durations_, sample);
    return run->startTime + run->duration * static_cast<std::int64_t>(sample - run->firstSample);
}

std::int64_t SampleStore::durationOf(std::uint64_t sample) const
{
    return runOf(durations_, sample)->duration;
}

// The sample itself is counted: in a run of 5 from sample 10, sample 12 gives 3.
std::uint64_t SampleStore::durationRunRemaining(std::uint64_t sample) const
{
    auto const run = runOf(durations_, sample);
    return run->firstSample + run->count - sample;
}

std::uint32_t SampleStore::descriptionIndexOf(std::uint64_t sample) const
{
    return runOf(descriptions_, sample)->descriptionIndex;
}

std::uint64_t SampleStore::groupOf(std::uint64_t sample) const
{
    return lastAtOrBefore(groupFirstSamples_, sample);
}

std::uint64_t SampleStore::chunkOfGroup(std::uint64_t group) const
{
    return lastAtOrBefore(chunkFirstGroups_, group);
}

std::uint64_t SampleStore::groupSampleCount(std::uint64_t group) const
{
    // The last group ends at the sample total, so append can lengthen it without touching its
    // entry.
    std::uint64_t const end = group + 1 < groupCount() ? groupFirstSamples_[group + 1] : sampleCount_;
    return end - groupFirstSamples_[group];
}

// Rebuilds the same four flags that append keeps, which lets append compare the result directly
// with a new sample's flags.
MediaSampleFlags SampleStore::groupFlags(std::uint64_t group) const
{
    return (notSync_.get(group) ? mediaSampleNotSync : 0) | (partialSync_.get(group) ? mediaSamplePartialSync : 0) |
           (droppable_.get(group) ? mediaSampleDroppable : 0) |
           (earlierDisplayTimes_.get(group) ? mediaSampleEarlierDisplayTimesAllowed : 0);
}

bool SampleStore::anyFlag(MediaSampleFlags flag) const
{
    switch (flag) {
    case mediaSampleNotSync:
        return notSync_.any();
    case mediaSamplePartialSync:
        return partialSync_.any();
    case mediaSampleDroppable:
        return droppable_.any();
    case mediaSampleEarlierDisplayTimesAllowed:
        return earlierDisplayTimes_.any();
    // A combination of flags also ends here, so ask for one flag at a time.
    default:
        return false;
    }
}

std::uint64_t SampleStore::chunkSampleCount(std::uint64_t chunk) const
{
    std::uint64_t const end = chunk + 1 < chunkCount() ? chunkFirstSample(chunk + 1) : sampleCount_;
    return end - chunkFirstSample(chunk);
}

std::uint64_t SampleStore::offsetOf(std::uint64_t sample) const
{
    std::uint64_t const group = groupOf(sample);
    std::uint64_t const chunk = chunkOfGroup(group);
    // Before a continuing group lie the first groups of its chunk and of
    // every chunk before it.
    std::uint64_t const offset = chunkFirstGroups_[chunk] == group ? chunkOffsets_[chunk]
                                                                   : continuingGroupOffsets_[group - chunk - 1];
    // Samples of a group have one size and lie end to end, so the rest is a multiplication.
    return offset + (sample - groupFirstSample(group)) * groupSize(group);
}

std::size_t SampleStore::memoryBytes() const
{
    // Vectors count by capacity, so room reserved but not yet used is included; the store object
    // itself is not.
    return groupFirstSamples_.memoryBytes() + groupSizes_.memoryBytes() + groupDisplayOffsets_.memoryBytes() +
           notSync_.memoryBytes() + partialSync_.memoryBytes() + droppable_.memoryBytes() +
           earlierDisplayTimes_.memoryBytes() + durations_.capacity() * sizeof(DurationRun) +
           descriptions_.capacity() * sizeof(DescriptionRun) + chunkOffsets_.memoryBytes() +
           chunkFirstGroups_.memoryBytes() + continuingGroupOffsets_.memoryBytes();
}

} // namespace QuickTime::detail
