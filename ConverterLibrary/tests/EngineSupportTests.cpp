/*
 * Checks the small helpers the converters lean on: frame ranges, length encoding, exceptions and
 * checks, handle owners, the bundle's version and the log that folds repeats. Many of the tests
 * run a table of inputs and expected results through one call. Where a call must raise, a failure
 * is recorded right after it, so a call that merely returns is noticed too. The tests share no
 * variables and can run in any order. The log test captures the process's error output, so
 * anything else written there meanwhile would upset it.
 */
#include "ConverterLibrary/AutoRelease.h"
#include "ConverterLibrary/Checks.h"
#include "ConverterLibrary/EngineBundle.h"
#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/FrameRange.h"
#include "ConverterLibrary/OutputMetadata.h"

#include "Foundation/Exception.h"
#include "KLV/Assertion.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(FrameRange, IntersectionIsTheCommonFramesOrEmpty)
{
    // Both ends belong to a range: {10, 20} and {20, 20} share frame 20. Ranges that do not meet
    // give exactly {0, -1}, not whatever the larger start and smaller end would make, such as {21,
    // 20} in the second row.
    struct Case {
        FrameRange a, b, expected;
    } const cases[] = {
        {{10, 20}, {15, 30}, {15, 20}},
        {{10, 20}, {21, 30}, {0, -1}},
        {{10, 20}, {20, 20}, {20, 20}},
        {{-5, 5}, {0, 0}, {0, 0}},
        {{10, 20}, {0, 9}, {0, -1}},
        {{10, 20}, {0, 100}, {10, 20}},
        {{10, 20}, {12, 14}, {12, 14}},
        // Signed 64-bit comparisons at the ends of the range.
        {{INT64_MIN, INT64_MAX}, {-3, 7}, {-3, 7}},
        {{0, 5}, {INT64_MIN, -1}, {0, -1}},
    };
    for (auto const& c : cases) {
        FrameRange const result = c.a.intersect(c.b);
        EXPECT_EQ(result, c.expected) << c.a.start << ".." << c.a.end << " with " << c.b.start << ".." << c.b.end;
        // The order of the two ranges must not matter, so each row is tried both ways.
        EXPECT_EQ(c.b.intersect(c.a), c.expected);
    }
}

TEST(ConvertToBER, FourByteLongFormLengths)
{
    // 0x83 announces three length bytes, so 0xFFFFFF is the largest length that fits. 250000 is
    // 0x03D090 and gives 03 D0 90. The top byte of a larger number is dropped: 0x01234567 leaves
    // 23 45 67.
    struct Case {
        std::uint32_t length;
        std::array<std::uint8_t, 4> bytes;
    } const cases[] = {
        {0x01234567, {0x83, 0x23, 0x45, 0x67}},
        {250000, {0x83, 0x03, 0xD0, 0x90}},
        {0, {0x83, 0x00, 0x00, 0x00}},
        {0xFFFFFF, {0x83, 0xFF, 0xFF, 0xFF}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Pald::ConvertToBER(c.length), c.bytes) << c.length;
}

TEST(EngineErrors, ConversionExceptionCarriesItsStatus)
{
    // Zero is in the list because the function raises whatever the status, even one that usually
    // means success.
    for (long status : {-19L, -50L, -128L, 0L}) {
        try {
            Pald::throwMovieConversionException(status, "AddMediaSample (Adding Timecode Track)");
            ADD_FAILURE() << "nothing raised";
        } catch (Foundation::Exception const& e) {
            EXPECT_EQ(e.name(), "Movie Conversion Exception");
            EXPECT_EQ(e.reason(), "AddMediaSample (Adding Timecode Track)");
            Foundation::Value const& value = Foundation::valueForKey(e.userInfo(), "status");
            // The status must be stored as a signed 64-bit integer, so that negative codes come
            // back unchanged.
            ASSERT_TRUE(value.is<std::int64_t>());
            EXPECT_EQ(value.integerValue(), status);
            EXPECT_EQ(e.userInfo().size(), 1u);
        }
    }
}

TEST(EngineErrors, OutOfMemoryNamesTheEssence)
{
    struct Case {
        // A plain function pointer. The lambda in the first row captures nothing, so it converts
        // to one and can supply the text that ThrowOOM needs.
        void (*raise)();
        char const* reason;
    } const cases[] = {
        {[] { Pald::ThrowOOM("no room for the timecode"); }, "no room for the timecode"},
        {Pald::ThrowOOMConverterPictureEssence, "The importer ran out of memory while processing the picture essence"},
        {Pald::ThrowOOMConverterSoundEssence, "The importer ran out of memory while processing the sound essence"},
    };
    for (Case const& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (Foundation::Exception const& e) {
            EXPECT_EQ(e.name(), "Out of memory");
            EXPECT_EQ(e.reason(), c.reason);
            // Unlike a conversion exception, this one carries no status or other details.
            EXPECT_TRUE(e.userInfo().empty());
        }
    }
}

// An owner disposes of its handle (a leak or a second disposal would stop
// the test under the sanitizers), unless the handle was taken back.
TEST(EngineSupport, HandleOwnersDisposeUnlessReleased)
{
    {
        Pald::AutoRelease<QuickTime::Handle> const owner(QuickTime::NewHandleClear(16));
        ASSERT_NE(owner.get(), nullptr);
        // An owner of null must also reach the end of its scope without trouble.
        Pald::AutoRelease<QuickTime::Handle> const none(nullptr);
        EXPECT_EQ(none.get(), nullptr);
    }
    QuickTime::SampleDescriptionHandle kept = nullptr;
    {
        auto const description = reinterpret_cast<QuickTime::SampleDescriptionHandle>(
            QuickTime::NewHandleClear(sizeof(QuickTime::SampleDescription)));
        Pald::AutoRelease<QuickTime::SampleDescriptionHandle> owner(description);
        (**owner.get()).descSize = sizeof(QuickTime::SampleDescription);
        // release gives the handle back and leaves the owner holding null, so the end of the scope
        // does not dispose of it. From here the test owns it.
        kept = owner.release();
        EXPECT_EQ(kept, description);
        EXPECT_EQ(owner.get(), nullptr);
    }
    // Reads through the handle after its former owner has gone. The 16 written before the release
    // shows that the block is still there.
    EXPECT_EQ((**kept).descSize, 16);
    QuickTime::DisposeHandle(reinterpret_cast<QuickTime::Handle>(kept));
}

TEST(EngineErrors, ChecksRaiseWithTheConditionsText)
{
    bool const holds = true;
    bool const fails = false;
    EXPECT_NO_THROW(util::assertion_check(holds, "valid timecode"));
    EXPECT_NO_THROW(util::runtime_check(holds, "valid timecode"));
    EXPECT_NO_THROW(util::logic_check(holds, "positive result"));
    try {
        // This check puts "assertion failure: " before the text, while the other two pass the text
        // on as it is. An exception of another type would escape the try block and fail the test.
        util::assertion_check(fails, "valid sequence header");
        ADD_FAILURE();
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: valid sequence header");
    }
    try {
        util::runtime_check(fails, "valid timecode");
        ADD_FAILURE();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "valid timecode");
    }
    try {
        util::logic_check(fails, "positive result");
        ADD_FAILURE();
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "positive result");
    }
}

TEST(EngineBundle, VersionsComeFromTheProject)
{
    Foundation::Dictionary const& info = ConverterLibrary::engineBundle().infoDictionary();
    std::string const shortVersion = Foundation::valueForKey(info, "CFBundleShortVersionString").as<std::string>();
    std::string const build = Foundation::valueForKey(info, "CFBundleVersion").as<std::string>();
    // The project's version must be the two entries joined by a dot, so changing one without the
    // other shows up here.
    EXPECT_EQ(shortVersion + "." + build, SKIFFA_PROJECT_VERSION);
    // The text serves as its own key and comes back unchanged.
    EXPECT_EQ(ConverterLibrary::engineBundle().localizedString("<not localized - OK>"), "<not localized - OK>");
}

TEST(EngineBundle, DisplayVersionJoinsTheShortVersionAndTheBuild)
{
    EXPECT_EQ(LumoConverterExtensions::displayVersion(ConverterLibrary::engineBundle()), SKIFFA_PROJECT_VERSION);
    // The build is a number here and the short version a string; both must end up as text in
    // "2.1.37".
    Foundation::Bundle const numbered({{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", 37}}, "");
    EXPECT_EQ(LumoConverterExtensions::displayVersion(numbered), "2.1.37");
    // A missing entry shows as "(null)" and does not raise.
    Foundation::Bundle const bare({}, "");
    EXPECT_EQ(LumoConverterExtensions::displayVersion(bare), "(null).(null)");
}

// Within a scope a text is logged the first time only, and the scope's end
// counts its repeats; outside one, and on another thread, every call logs.
TEST(EngineSupport, RepeatedMessagesAreLoggedOnceAScope)
{
    // Runs the calls with the error output captured and splits it into lines. A scope declared
    // inside the calls ends before the capture does, so its closing counts are among the lines.
    auto const logged = [](auto const& calls) {
        testing::internal::CaptureStderr();
        calls();
        return splitText(testing::internal::GetCapturedStderr(), '\n');
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(logged([] {
                  Pald::logRepeatable("rate=%d", 50);
                  Pald::logRepeatable("rate=%d", 50);
              }),
              (Lines{"rate=50", "rate=50"}));
    EXPECT_EQ(logged([] {
                  Pald::RepeatedLogScope const scope;
                  // The rate is logged 126 times: once in full, then 125 repeats. The mismatch
                  // alternates between two codes, 63 times each, which leaves 62 repeats apiece.
                  // Repeats are told by the finished text, not by the format string.
                  for (int i = 0; i < 126; ++i) {
                      Pald::logRepeatable("rate=%d", 50);
                      Pald::logRepeatable("mismatch '%s'", i % 2 == 0 ? "mp2v" : "xdv3");
                  }
                  // A text logged once gets no closing count.
                  Pald::logRepeatable("once");
                  // The scope belongs to the thread that opened it, so this line is logged in full
                  // and left out of the 125. Joining at once keeps its place in the output fixed,
                  // before the closing counts.
                  std::thread([] { Pald::logRepeatable("rate=%d", 50); }).join();
              }),
              (Lines{"rate=50", "mismatch 'mp2v'", "mismatch 'xdv3'", "once", "rate=50",
                     "rate=50 (repeated 125 times)", "mismatch 'mp2v' (repeated 62 times)",
                     "mismatch 'xdv3' (repeated 62 times)"}));
    // A scope within a scope counts apart, and the outer one goes on after it.
    EXPECT_EQ(logged([] {
                  Pald::RepeatedLogScope const outer;
                  Pald::logRepeatable("a");
                  {
                      // The inner scope logs "a" afresh and closes with one repeat. The call after
                      // it is the outer scope's second, so it stays silent until the outer count.
                      // Hence two full lines, then two counts.
                      Pald::RepeatedLogScope const inner;
                      Pald::logRepeatable("a");
                      Pald::logRepeatable("a");
                  }
                  Pald::logRepeatable("a");
              }),
              (Lines{"a", "a", "a (repeated 1 time)", "a (repeated 1 time)"}));
}
