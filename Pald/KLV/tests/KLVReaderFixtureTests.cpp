// Walks the ffmpeg-made clips and compares the top-level elements with an
// independent reading by mediainfo.
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/KLVRecorder.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Records the offset and whole size of every top-level element, declining all values.
class TopLevel : public DullKLVHandler {
public:
    // Ordered by offset, so the last entry is the last element of the file.
    std::map<long long, long long> elements; // offset -> size
    // The reader sends this before the first element, and note() relies on it. Only the address is
    // kept, so the locator must outlive the parse.
    void setLocator(Locator& locator) override { locator_ = &locator; }
    void lengthForm(unsigned char) override {}
    // Returning false from a start makes the reader skip the value, so nested elements are not
    // visited and only the top level is noted.
    bool startIndividualItem(KLVKey const&, unsigned long long length) override { return note(length); }
    bool startUniversalSet(KLVKey const&, unsigned long long length) override { return note(length); }
    bool startLocalSet(KLVKey const&, unsigned long long length, KLVTagType, KLVLengthType) override
    {
        return note(length);
    }
    bool startFixedLengthPack(KLVKey const&, unsigned long long length) override { return note(length); }
    bool startVariableLengthPack(KLVKey const&, unsigned long long length, KLVLengthType) override
    {
        return note(length);
    }
    bool startWrapper(KLVKey const&, unsigned long long length, bool) override { return note(length); }

private:
    bool note(unsigned long long length)
    {
        // The locator stands at the first value octet; the element began where
        // the previous one ended.
        long long const valueAt = static_cast<std::streamoff>(locator_->getPosition());
        // The size takes in the key and length octets: a first element whose 100 value octets
        // begin at 20 gets offset 0 and size 120, and the next one begins at 120.
        elements[last_] = valueAt - last_ + static_cast<long long>(length);
        last_ = valueAt + static_cast<long long>(length);
        return false;
    }
    Locator* locator_ = nullptr;
    long long last_ = 0;
};

// mediainfo's top-level elements: "00A000 Preface (204 bytes)".
std::map<long long, long long> mediainfoElements(std::string const& path)
{
    std::map<long long, long long> elements;
    // Deeper lines belong to nested elements, and a negative size gives nothing to compare.
    for (MediainfoLine const& line : mediainfoDetails(path))
        if (line.depth == 0 && line.size >= 0)
            elements[line.offset] = line.size;
    return elements;
}

} // namespace

TEST(KLVReaderFixtures, TopLevelElementsAgreeWithMediainfo)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.good());
        TopLevel walker;
        GenericKLVReader reader(walker);
        reader.parse(file);
        // The last element must end exactly at the end of the file, which catches octets left over
        // or counted twice.
        EXPECT_EQ(walker.elements.rbegin()->first + walker.elements.rbegin()->second,
                  static_cast<long long>(std::filesystem::file_size(path)));

        std::map<long long, long long> const independent = mediainfoElements(path);
        // Guards against a probe that yields next to nothing, which would let the loop below pass
        // almost without a comparison.
        ASSERT_GT(independent.size(), 20u);
        // The check runs one way: elements that mediainfo does not list are allowed.
        for (auto const& [offset, size] : independent) {
            auto found = walker.elements.find(offset);
            // Has to stop the test on a miss, as the next line dereferences the iterator.
            ASSERT_NE(found, walker.elements.end()) << "no element at " << offset;
            EXPECT_EQ(found->second, size) << "at " << offset;
        }
    }
}

TEST(KLVReaderFixtures, TruncatedCopiesFail)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        std::string const bytes = readFileText(path);
        ASSERT_FALSE(bytes.empty());
        // Cut inside the first large element (the essence) and near the end.
        for (std::size_t cut : {bytes.size() / 2, bytes.size() - 20}) {
            std::istringstream truncated(bytes.substr(0, cut));
            // Each cut needs a new walker, because last_ and the map would carry over from the
            // parse before.
            TopLevel walker;
            RecordingErrorHandler errors;
            GenericKLVReader reader(walker);
            reader.setErrorHandler(errors);
            try {
                reader.parse(truncated);
                // ADD_FAILURE notes the missing exception and lets the other cuts and clips run.
                ADD_FAILURE() << "parsed a copy cut at " << cut;
            } catch (KLVElement::parse_error const& error) {
                EXPECT_EQ(error.id, KLVStreamErrorId);
                std::string const text = error.what();
                // The text depends on where the cut falls: inside a key or length the read fails,
                // inside a declined value the seek does.
                EXPECT_TRUE(text == "unsuccessful read()" || text == "unsuccessful seekg()") << text;
            }
        }
    }
}
