// Holds the static primer against the primer packs of clips written by ffmpeg:
// every entry whose tag is a static one must carry the label of the table.
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "Labels/StreamLabels.h"
#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects the entries of every primer pack of a stream.
class PrimerCollector : public DullKLVHandler {
public:
    std::vector<std::pair<unsigned short, KLVKey>> entries;
    int packs = 0;

    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        reading_ = key == PrimerPackKey;
        value_.clear();
        return reading_;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        if (reading_)
            value_.insert(value_.end(), bytes, bytes + count);
    }
    void endFixedLengthPack(KLVKey const&) override
    {
        if (!reading_)
            return;
        reading_ = false;
        ++packs;
        decode();
    }

private:
    std::uint32_t readU32(std::size_t at) const
    {
        return std::uint32_t(value_[at]) << 24 | std::uint32_t(value_[at + 1]) << 16 |
               std::uint32_t(value_[at + 2]) << 8 | value_[at + 3];
    }
    // A batch: count and item size (both 32-bit big-endian), then count items of
    // a 16-bit big-endian tag and a 16-octet label.
    void decode()
    {
        if (value_.size() < 8)
            throw std::runtime_error("primer pack shorter than its batch header");
        std::uint32_t const count = readU32(0);
        std::uint32_t const itemSize = readU32(4);
        if (itemSize != 18 || (value_.size() - 8) / 18 != count || (value_.size() - 8) % 18 != 0)
            throw std::runtime_error("primer batch does not fill its pack");
        for (std::size_t at = 8; at < value_.size(); at += 18) {
            auto const tag = static_cast<unsigned short>(value_[at] << 8 | value_[at + 1]);
            entries.emplace_back(tag, KLVKey(&value_[at + 2]));
        }
    }

    bool reading_ = false;
    std::vector<unsigned char> value_;
};

struct Comparison {
    int checked = 0;
    int versionOnly = 0;
};

} // namespace

class StaticPrimerFixture : public ::testing::TestWithParam<char const*> {};

// A file may write a label under another registry version (octet 7) than the
// table; such entries are counted, compared without that octet and reported.
TEST_P(StaticPrimerFixture, StaticTagsCarryTheTablesLabels)
{
    std::ifstream file(fixturePath(GetParam()), std::ios::binary);
    ASSERT_TRUE(file.good()) << GetParam();
    PrimerCollector collector;
    GenericKLVReader reader(collector);
    reader.parse(file);
    ASSERT_GT(collector.packs, 0);

    auto const& staticKeys = getStaticPrimerKeys();
    Comparison result;
    for (auto const& [tag, label] : collector.entries) {
        auto const found = staticKeys.find(tag);
        if (found == staticKeys.end())
            continue;
        ++result.checked;
        KLVKey const& expected = found->second;
        if (label == expected)
            continue;
        KLVKey sameVersion = label;
        sameVersion[7] = expected[7];
        if (sameVersion == expected)
            ++result.versionOnly;
        else
            ADD_FAILURE() << GetParam() << ": tag " << std::hex << tag << " carries " << label << ", the table has "
                          << expected;
    }
    EXPECT_GT(result.checked, 20) << GetParam();
    RecordProperty("static_entries", result.checked);
    RecordProperty("version_octet_only", result.versionOnly);
    std::cout << GetParam() << ": " << result.checked << " static entries, " << result.versionOnly
              << " differing only in the version octet\n";
}

INSTANTIATE_TEST_SUITE_P(Clips, StaticPrimerFixture, ::testing::ValuesIn(FixtureClips));
