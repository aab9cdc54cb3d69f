// Reads each ffmpeg-made clip and writes its events straight back: the copy
// must equal the clip octet for octet, but for the version octet of fill
// keys, which reading makes 01.
#include "KLV/KLVConstants.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVReader.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/KLVLengthVerifier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The size is tested first, because the key is built from a raw pointer and needs sixteen octets
// there; too near the end of the bytes the answer is false.
bool isFillKeyAt(std::string const& bytes, std::size_t at)
{
    return at + 16 <= bytes.size() &&
           FillItemMask.matches(KLVKey(reinterpret_cast<unsigned char const*>(bytes.data() + at)));
}

} // namespace

TEST(KLVWriterFixtures, ReadingAndWritingReproducesEveryClip)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const original = readFileText(fixturePath(name));
        ASSERT_FALSE(original.empty());

        VerifiedKLVWriter w;
        GenericKLVReader reader(w.monitor);
        std::ifstream in(fixturePath(name), std::ios::binary);
        reader.parse(in);
        std::string const copy = w.output.str();

        ASSERT_EQ(copy.size(), original.size());
        // The position counted by the monitor must agree with the size of the clip as well.
        EXPECT_EQ(static_cast<std::streamoff>(w.monitor.getLocator().getPosition()),
                  static_cast<std::streamoff>(original.size()));
        std::size_t differences = 0;
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (copy[i] == original[i])
                continue;
            char const* const fillKey = reinterpret_cast<char const*>(FillItemKey.data());
            // The version is octet 7 of a key, so a difference at octet 27 is judged as part of a
            // key that starts at 20. Testing i >= 7 first keeps the unsigned subtraction from
            // wrapping round.
            bool const fillVersion = i >= 7 && copy[i] == 0x01 && isFillKeyAt(original, i - 7) &&
                                     copy.compare(i - 7, 16, fillKey, 16) == 0;
            EXPECT_TRUE(fillVersion) << "octet " << i << " differs";
            // Fill versions are not counted; the eleventh real difference ends the loop, so a
            // shifted copy does not flood the log.
            if (!fillVersion && ++differences > 10)
                break;
        }
    }
}
