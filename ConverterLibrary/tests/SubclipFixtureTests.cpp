// Subclips of a reference movie with the clip's timecode track: their in
// and out texts are ffprobe's timecode of the clip counted on by their
// frames.
#include "WriterTestSupport.h"

#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoSubclip.h"

#include "TestSupport/TemporaryFolder.h"

#include "TestSupport/Fixtures.h"
#include "ConverterLibrary/LumoConverter.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The label at 25 frames a second, `frames` on from the first.
std::string countedOn(std::string const& label, int frames)
{
    int h = 0, m = 0, s = 0, f = 0;
    // Fewer than four numbers, as with a semicolon before the frames, is reported here. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value; the unread
    // parts then stay 0.
    EXPECT_EQ(std::sscanf(label.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f), 4) << label;
    long const total = ((h * 60L + m) * 60 + s) * 25 + f + frames;
    char text[16];
    // An hour is 90000 frames and a minute 1500. With 10:00:00:00 and 59 frames the total is
    // 900059, which gives 10:00:02:09. The hours wrap at 24, so a count past midnight starts again
    // at 00.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", total / 90000 % 24, total / 1500 % 60, total / 25 % 60,
                  total % 25);
    return text;
}

} // namespace

TEST(SubclipOfMovie, InAndOutTextsCountOnFromTheMoviesTimecode)
{
    TemporaryFolder folder;
    std::string const clip = folder.path() + "/clip.mxf";
    copyAsHouseFile("conv_d10_50_4ch.mxf", clip);
    std::string const label = ffprobeTag(clip, "format", "timecode");
    QuickTime::QTMovie const movie(QuickTime::NewMovie(0), true);
    // The maker fills the same movie that the subclips are later read from, so prepare and
    // squirtMXFIntoMovie must both succeed first.
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(clip, movie.quickTimeMovie());
    ASSERT_EQ(maker->prepare(), 0);
    ASSERT_EQ(maker->squirtMXFIntoMovie(), 0);
    Foundation::Dictionary const metadata = maker->converter()->userMetadata().value();
    // Both ends are inclusive: 0 to 59 covers 60 frames, and 59 to 59 is a single one.
    struct Case {
        int in, out;
    } const cases[] = {{0, 59}, {5, 17}, {24, 26}, {59, 59}};
    for (Case const& c : cases) {
        std::shared_ptr<LumoSubclip> const subclip =
            LumoTimecodeUtilities::subclipForMovieFrames(movie, c.in, c.out, metadata);
        ASSERT_TRUE(subclip);
        EXPECT_EQ(subclip->displayIn(), countedOn(label, c.in));
        EXPECT_EQ(subclip->displayOut(), countedOn(label, c.out));
        EXPECT_EQ(subclip->frameInAsLongLong(), static_cast<std::uint64_t>(c.in));
        EXPECT_EQ(subclip->frameOutAsLongLong(), static_cast<std::uint64_t>(c.out));
    }
    std::shared_ptr<LumoSubclip> const whole = LumoTimecodeUtilities::wholeClipSubclipForMovie(movie, metadata);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->wholeClipAsBool());
    // 60 frames at 25 a second are two seconds and 10 frames.
    EXPECT_EQ(whole->displayDuration(), "00:00:02:10");
    EXPECT_EQ(whole->displayOut(), countedOn(label, 59));
}
