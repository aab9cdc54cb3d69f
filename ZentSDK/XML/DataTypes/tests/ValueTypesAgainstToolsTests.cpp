// Value types held against independent readers: the UMIDs that ffprobe
// prints for the fixture clips, and GNU date's reading of UTC offsets.
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"

#include "Model/Preface.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/HeaderMetadata.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

using namespace ZENTCORE::GDXML;

namespace {

// Compares the value types with programs that share no code with them. The first test reads the
// material package UMID of each fixture clip twice, as text from ffprobe and as bytes through
// readPreface, and expects UmidType to agree with both. The second hands a list of times to GNU
// date and compares its UTC output line by line with DateTimeType. widen and narrow carry ASCII
// text between these tools and the wide strings of the value types.
std::wstring widen(std::string const& text)
{
    return {text.begin(), text.end()};
}

std::string narrow(std::wstring const& text)
{
    // Each character is cut to one char, which loses nothing for the hex digits and dates passed
    // here.
    return {text.begin(), text.end()};
}

// Returns the UMID of the first material package in storage order.
UMID materialPackageUmid(Preface const& preface)
{
    auto const storage = preface.contentStorage();
    for (std::size_t i = 0; i < storage->countPackages(); ++i)
        if (auto const material = std::dynamic_pointer_cast<MaterialPackage const>(storage->getPackage(i)))
            return material->packageUID();
    // ADD_FAILURE marks the test as failed but does not leave the function, so a UMID still has to
    // be returned.
    ADD_FAILURE() << "no material package";
    return UMID(UMID::Basic);
}

} // namespace

TEST(ValueTypesAgainstTools, MaterialPackageUmidsOfTheFixtureClips)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        std::string const probed = ffprobeTag(path, "format", "material_package_umid");
        ASSERT_TRUE(probed.starts_with("0x")) << probed;
        // Two characters of prefix and 64 digits for 32 bytes. The substr(2) below relies on both
        // checks.
        ASSERT_EQ(probed.size(), 66u) << probed;

        UmidType umid;
        umid.fromString(widen(probed.substr(2)));

        auto const preface = readPreface(std::make_shared<std::ifstream>(path, std::ios::binary));
        ASSERT_NE(preface, nullptr);
        UMID const decoded = materialPackageUmid(*preface);
        // The loop below indexes up to byte 31, so a shorter UMID must stop the test here.
        ASSERT_EQ(decoded.size(), 32u);
        // Starts behind the ten label bytes, the first 20 digits, which the 64-digit form skips.
        for (std::size_t i = 10; i < 32; ++i)
            EXPECT_EQ(umid.getValue()[i], decoded[i]) << "byte " << i;

        // The label of the 64-digit text was not read, but it is the one
        // every basic UMID carries, so the text comes back whole.
        std::string upper = probed.substr(2);
        // toString writes capital digits, so the probed text is raised to match. std::toupper must
        // not be given a negative char, hence the cast to unsigned char.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(narrow(umid.toString()), upper);
    }
}

TEST(ValueTypesAgainstTools, OffsetsConvertToUtcAsGnuDateDoes)
{
    // Across days, months, years and 29 February, east and west, with and
    // without fractional seconds.
    char const* const texts[] = {
        "2004-02-28T23:30:00-01:00",   "2004-03-01T00:30:00+09:00", "2005-03-01T00:30:00+09:00",
        "1999-12-31T20:00:00-14:00",   "2000-01-01T05:00:00+14:59", "2010-04-30T23:59:59-00:01",
        "2010-05-01T00:00:00+00:01",   "1900-02-28T22:00:00-03:00", "2000-02-28T22:00:00-03:00",
        "2024-12-31T23:00:00.5-01:30", "2011-06-15T12:00:00+00:00", "2011-06-15T12:00:00-00:00",
        "2012-02-29T23:45:00-00:30",   "2100-03-01T08:00:00+08:45",
    };
    // The backslash and the n are added as two characters; printf turns them into a line break in
    // the shell.
    std::string lines;
    for (char const* text : texts)
        lines += std::string(text) + "\\n";
    // With -f - date reads one time per line from its input, and -u prints it in UTC. The format
    // has no fractional seconds, which DateTimeType drops too. The first text, 23:30 at -01:00 on
    // 28 February 2004, becomes 00:30 on the 29th.
    CommandOutput const date = runCommand("printf '" + lines + "' | date -u -f - +%Y-%m-%dT%H:%M:%SZ");
    ASSERT_EQ(date.status, 0);
    // Results are matched by index, so a missing line would pair the later texts with the wrong
    // times.
    ASSERT_EQ(date.lines.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        DateTimeType value;
        value.fromString(widen(texts[i]));
        EXPECT_EQ(narrow(value.toString()), date.lines[i]);
    }
}
