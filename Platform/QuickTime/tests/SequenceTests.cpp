// The compact tables of the sample store: packed sequences give back every
// value whatever its shape and stay small for the shapes sample tables
// have; the store groups samples and chunks as callers add them.
#include "QuickTime/PackedSequence.h"
#include "QuickTime/SampleStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

using QuickTime::detail::PackedSequence;
using QuickTime::detail::SampleStore;

TEST(PackedSequence, GivesBackEveryValueAndStaysSmallForTableShapes)
{
    constexpr std::size_t count = 10000; // more than two blocks
    std::mt19937_64 random(7);
    struct Case {
        std::string name;
        std::function<std::uint64_t(std::size_t)> value;
        // Bytes per value the sequence may hold at most.
        double bytesPerValue;
    };
    std::vector<std::uint64_t> noise(count);
    for (auto& v : noise)
        v = random();
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> varying(count);
    for (auto& v : varying) {
        v = offset;
        offset += 100000 + random() % 400000;
    }
    constexpr int ntsc[5] = {1602, 1601, 1602, 1601, 1602};
    for (Case const& c : {
             Case{"constant", [](std::size_t) { return 1920u; }, 0.02},
             Case{"progression", [](std::size_t i) { return 4080 + i * 250020; }, 0.02},
             Case{"alternating counts", [&](std::size_t i) { return ntsc[i % 5]; }, 1.02},
             Case{"growing offsets", [&](std::size_t i) { return varying[i]; }, 4.02},
             Case{"negative values", [](std::size_t i) { return static_cast<std::uint64_t>(-200 + 300 * (i % 3)); }, 2.02},
             Case{"extremes", [](std::size_t i) { return i % 2 ? std::numeric_limits<std::uint64_t>::max() - i : i; }, 8.1},
             Case{"noise", [&](std::size_t i) { return noise[i]; }, 8.1},
         }) {
        SCOPED_TRACE(c.name);
        PackedSequence sequence;
        for (std::size_t i = 0; i < count; ++i)
            sequence.push_back(c.value(i));
        ASSERT_EQ(sequence.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(sequence[i], c.value(i)) << i;
        // Blocks of 4096 values keep room for a whole block.
        std::size_t const rounded = (count + 4095) / 4096 * 4096;
        EXPECT_LE(sequence.memoryBytes(), static_cast<std::size_t>(c.bytesPerValue * rounded) + 512);
    }
}

TEST(SampleStore, GroupsSamplesAndJoinsContinuingChunks)
{
    SampleStore store;
    // Three pictures one after the other, then one elsewhere, then one with
    // another description right after it.
    store.append(1000, 10, 1, 100, 0, 0, 1, false);
    store.append(1010, 20, 1, 100, 200, QuickTime::mediaSampleNotSync, 1, false);
    store.append(1030, 20, 1, 100, 200, QuickTime::mediaSampleNotSync, 1, false);
    store.append(5000, 30, 1, 100, -100, QuickTime::mediaSampleDroppable, 1, false);
    store.append(5030, 30, 1, 100, 0, 0, 2, false);
    EXPECT_EQ(store.sampleCount(), 5u);
    EXPECT_EQ(store.groupCount(), 4u); // the two equal pictures share a group
    EXPECT_EQ(store.chunkCount(), 3u);
    EXPECT_EQ(store.chunkSampleCount(0), 3u);
    EXPECT_EQ(store.chunkOffset(1), 5000u);
    EXPECT_EQ(store.offsetOf(2), 1030u);
    EXPECT_EQ(store.decodeTimeOf(3), 300);
    EXPECT_EQ(store.sampleAtDecodeTime(299), 2u);
    EXPECT_FALSE(store.sampleAtDecodeTime(500));
    EXPECT_EQ(store.descriptionIndexOf(4), 2u);
    EXPECT_EQ(store.minDisplayOffset(), -100);
    EXPECT_EQ(store.maxDisplayEnd(), 500);
    EXPECT_TRUE(store.sizesDiffer());

    // Sound: every reference a chunk of its own, even when it continues.
    SampleStore sound;
    sound.append(0, 2, 1602, 1, 0, 0, 1, true);
    sound.append(3204, 2, 1601, 1, 0, 0, 1, true);
    EXPECT_EQ(sound.chunkCount(), 2u);
    EXPECT_EQ(sound.groupCount(), 2u);
    EXPECT_EQ(sound.durationRuns().size(), 1u);
    EXPECT_EQ(sound.offsetOf(1602 + 10), 3204u + 20u);
    EXPECT_FALSE(sound.sizesDiffer());
}
