// Walks the ffmpeg-made clips and compares the top-level elements with an
// independent reading by mediainfo.
#include "KLV/KLVReader.h"
#include "Stream/DullKLVHandler.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

std::string const FixtureDir = FIXTURE_DIR;
char const* const Fixtures[] = {"d10_50_625.mxf", "dv25_625.mxf", "dv25_525.mxf", "mpeg2_422_1080.mxf"};

// Records the offset and whole size of every top-level element, declining all values.
class TopLevel : public DullKLVHandler {
public:
    std::map<long long, long long> elements; // offset -> size
    void setLocator(Locator& locator) override { locator_ = &locator; }
    void lengthForm(unsigned char) override {}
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
        elements[last_] = valueAt - last_ + static_cast<long long>(length);
        last_ = valueAt + static_cast<long long>(length);
        return false;
    }
    Locator* locator_ = nullptr;
    long long last_ = 0;
};

std::map<long long, long long> mediainfoElements(std::string const& path)
{
    std::map<long long, long long> elements;
    std::string const command = "mediainfo --Details=1 '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return elements;
    // Top-level lines: "00A000 Preface (204 bytes)", the offset followed by one space.
    std::array<char, 4096> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        std::string const text(buffer.data());
        std::size_t const space = text.find(' ');
        std::size_t const open = text.rfind(" (");
        if (space == std::string::npos || space + 1 >= text.size() || text[space + 1] == ' ' ||
            text[space + 1] == '-' || open == std::string::npos || text.find(" bytes)", open) == std::string::npos)
            continue;
        elements[std::stoll(text.substr(0, space), nullptr, 16)] = std::stoll(text.substr(open + 2));
    }
    return elements;
}

} // namespace

TEST(KLVReaderFixtures, TopLevelElementsAgreeWithMediainfo)
{
    for (char const* name : Fixtures) {
        SCOPED_TRACE(name);
        std::string const path = FixtureDir + "/" + name;
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.good());
        TopLevel walker;
        GenericKLVReader reader(walker);
        reader.parse(file);
        EXPECT_EQ(walker.elements.rbegin()->first + walker.elements.rbegin()->second,
                  static_cast<long long>(std::filesystem::file_size(path)));

        std::map<long long, long long> const independent = mediainfoElements(path);
        ASSERT_GT(independent.size(), 20u);
        for (auto const& [offset, size] : independent) {
            auto found = walker.elements.find(offset);
            ASSERT_NE(found, walker.elements.end()) << "no element at " << offset;
            EXPECT_EQ(found->second, size) << "at " << offset;
        }
    }
}

TEST(KLVReaderFixtures, TruncatedCopiesFail)
{
    for (char const* name : Fixtures) {
        SCOPED_TRACE(name);
        std::string const path = FixtureDir + "/" + name;
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Cut inside the first large element (the essence) and near the end.
        for (std::size_t cut : {bytes.size() / 2, bytes.size() - 20}) {
            std::istringstream truncated(bytes.substr(0, cut));
            TopLevel walker;
            RecordingErrorHandler errors;
            GenericKLVReader reader(walker);
            reader.setErrorHandler(errors);
            try {
                reader.parse(truncated);
                ADD_FAILURE() << "parsed a copy cut at " << cut;
            } catch (KLVElement::parse_error const& error) {
                EXPECT_EQ(error.id, KLVStreamErrorId);
                std::string const text = error.what();
                EXPECT_TRUE(text == "unsuccessful read()" || text == "unsuccessful seekg()") << text;
            }
        }
    }
}
