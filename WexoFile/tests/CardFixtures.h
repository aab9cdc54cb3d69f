// The card clips that the reader's fixture tests and robustness tests share.
#pragma once

#include "WexoFile/TestSupport/CardClip.h"

#include <functional>
#include <vector>

// A fixture of the table: a name and what differs from the default clip
// (1920 x 1080 interlaced at 30000/1001, 35 Mb/s, one stereo track).
struct CardFixture {
    char const* name;
    // Empty for the default clip; specOf() tests for that.
    std::function<void(CardClipSpec&)> change;
};

// Starts from the default spec, so a fixture names only what differs. The test before the call is
// needed because calling an empty std::function throws.
inline CardClipSpec specOf(CardFixture const& fixture)
{
    CardClipSpec spec;
    if (fixture.change)
        fixture.change(spec);
    return spec;
}

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// The parameterised tests pick rows by index; a row put in the middle renumbers those after it.
inline std::vector<CardFixture> const& cardFixtures()
{
    static std::vector<CardFixture> const table{
        {"1080i 29.97, one stereo track", {}},
        {"1080p 23.98, two stereo tracks",
         [](CardClipSpec& s) {
             // The denominator stays at the default 1001, so this gives 24000/1001.
             s.rateNumerator = 24000;
             s.interlaced = false;
             s.formatFps = L"23.98p";
             s.frames = 36;
             s.gop = 12;
             s.sound = {{2, 48000}, {2, 48000}};
         }},
        {"720p 59.94, one mono track",
         [](CardClipSpec& s) {
             s.width = 1280;
             s.height = 720;
             s.rateNumerator = 60000;
             s.interlaced = false;
             s.formatFps = L"59.94p";
             s.frames = 36;
             s.gop = 12;
             s.sound = {{1, 48000}};
         }},
        {"1440 x 1080i 25, 25 Mb/s",
         [](CardClipSpec& s) {
             s.width = 1440;
             s.rateNumerator = 25;
             s.rateDenominator = 1;
             s.megabitsPerSecond = 25;
             s.formatFps = L"50i";
             s.frames = 30;
             s.tcFps = 25;
         }},
        {"720p 50, stereo and mono, mdat first, four-byte esds lengths",
         [](CardClipSpec& s) {
             s.width = 1280;
             s.height = 720;
             s.rateNumerator = 50;
             s.rateDenominator = 1;
             s.interlaced = false;
             s.formatFps = L"50p";
             s.frames = 24;
             s.gop = 12;
             s.tcFps = 25;
             s.sound = {{2, 48000}, {1, 48000}};
             s.mdatFirst = true;
             s.longDescriptorLengths = true;
         }},
        {"1080i 29.97, a 48 kHz and a 44.1 kHz stereo track",
         [](CardClipSpec& s) {
             s.frames = 30;
             s.sound = {{2, 48000}, {2, 44100}};
         }},
        {"1080i 29.97, chunk runs (1,15) and (4,12)",
         [](CardClipSpec& s) {
             // Chunks 1 to 3 hold 15 frames and the later ones 12: 3 x 15 + 2 x 12 = 69 frames in
             // five chunks. The last run has no end of its own and goes on to the last chunk.
             s.frames = 69;
             s.chunkRuns = {{1, 15}, {4, 12}};
         }},
    };
    return table;
}

