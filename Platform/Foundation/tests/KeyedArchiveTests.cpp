// The keyed archive: every kind of value comes back as it went in, nulls
// and class forms among them; bytes of any other kind give nothing.
#include "Foundation/KeyedArchive.h"

#include "Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace Foundation;

namespace {

Value archiveOfEveryKind()
{
    Dictionary subclip{{"$class", Value("LumoSubclip")},
                       {"properties", Value(Dictionary{{"frameIn", Value(0)}, {"frameOut", Value(119)}})}};
    return Value(Dictionary{
        {"null", Value()},
        {"true", Value(true)},
        {"integer", Value(-7)},
        {"largest", Value(std::numeric_limits<long long>::max())},
        {"real", Value(0.25)},
        {"text", Value("O'Brien \xC3\xA9")},
        {"empty text", Value("")},
        {"data", Value(Data{0, 1, 0xFF})},
        {"empty data", Value(Data{})},
        {"date", Value(Date(std::chrono::seconds(1172750400)))},
        {"array", Value(Array{Value(), Value(1), Value(Array{Value()}), Value(Dictionary{})})},
        {"metadata", Value(Dictionary{{"$class", Value("PaldMXFNRTMetadata")}, {"XMLString", Value("<a/>")}})},
        {"subclip", Value(std::move(subclip))},
    });
}

// The value with each null as the null form.
Value withNullForms(Value const& value)
{
    if (value.isNull())
        return Value(Dictionary{{"$null", Value(true)}});
    if (value.is<Array>()) {
        Array items;
        for (Value const& item : value.as<Array>())
            items.push_back(withNullForms(item));
        return Value(std::move(items));
    }
    if (value.is<Dictionary>()) {
        Dictionary entries;
        for (auto const& [key, item] : value.as<Dictionary>())
            entries.emplace(key, withNullForms(item));
        return Value(std::move(entries));
    }
    return value;
}

std::vector<std::uint8_t> listOf(Dictionary root)
{
    Data const list = *PropertyList::toData(Value(std::move(root)), PropertyList::Format::Binary);
    return std::vector<std::uint8_t>(list);
}

} // namespace

TEST(KeyedArchive, EveryKindRoundTrips)
{
    Value const values[] = {archiveOfEveryKind(), Value(), Value(42), Value("top"), Value(Array{})};
    for (Value const& value : values) {
        std::optional<Data> const archived = KeyedArchive::archivedData(value);
        ASSERT_TRUE(archived);
        // The archive is a binary property list with the archiver's name.
        ASSERT_GE(archived->size(), 8u);
        EXPECT_EQ(std::string(archived->begin(), archived->begin() + 8), "bplist00");
        std::optional<Value> const back = KeyedArchive::unarchive(*archived);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
        // Written around the value where it is, the archive is byte for byte
        // the list of its root with the nulls replaced.
        EXPECT_EQ(std::vector<std::uint8_t>(*archived),
                  listOf({{"$archiver", Value("SkiffaKeyedArchive")},
                          {"$version", Value(1)},
                          {"$top", withNullForms(value)}}));
        // Read in part: each entry as the whole gives it, nulls within it
        // too; a missing key gives no value, and a value that is no
        // dictionary no entries at all.
        using Part = std::optional<std::optional<Value>>;
        EXPECT_EQ(KeyedArchive::unarchiveAtKeys(*archived, {}), Part(std::in_place, value));
        std::string_view const missing[] = {"missing"};
        EXPECT_EQ(KeyedArchive::unarchiveAtKeys(*archived, missing),
                  value.is<Dictionary>() ? Part(std::in_place) : Part());
        if (value.is<Dictionary>())
            for (auto const& [key, item] : value.as<Dictionary>()) {
                std::string_view const path[] = {key};
                EXPECT_EQ(KeyedArchive::unarchiveAtKeys(*archived, path), Part(std::in_place, item)) << key;
                // Read a key at a time from a list checked once: the same.
                EXPECT_EQ(KeyedArchive::unarchivedValueAtKeys(*archived, path, true), item) << key;
                if (item.is<Dictionary>())
                    for (auto const& [inner, innerItem] : item.as<Dictionary>()) {
                        std::string_view const deeper[] = {key, inner};
                        EXPECT_EQ(KeyedArchive::unarchivedValueAtKeys(*archived, deeper, true), innerItem) << inner;
                    }
            }
        // Only a dictionary's archive is read a key at a time; a missing key
        // and a level that is no dictionary give nothing alike.
        EXPECT_EQ(KeyedArchive::archivesDictionary(*archived), value.is<Dictionary>());
        EXPECT_EQ(KeyedArchive::unarchivedValueAtKeys(*archived, missing), std::nullopt);
    }
    Dictionary const metadata = valueForKey(archiveOfEveryKind().as<Dictionary>(), "metadata").as<Dictionary>();
    EXPECT_EQ(KeyedArchive::className(metadata), "PaldMXFNRTMetadata");
    EXPECT_EQ(KeyedArchive::className(Dictionary{{"$class", Value(3)}}), std::nullopt);
}

TEST(KeyedArchive, RefusesWhatWouldNotComeBackAndBytesOfAnyOtherKind)
{
    // A dictionary of the caller's that looks like the null form, and a
    // value a property list cannot hold.
    EXPECT_FALSE(KeyedArchive::archivedData(Value(Array{Value(Dictionary{{"$null", Value(true)}})})));
    EXPECT_FALSE(KeyedArchive::archivedData(Value(std::string("a\0b", 3))));
    EXPECT_FALSE(KeyedArchive::archivedData(Value(Data(PropertyList::maximumSize, 1))));

    Data const good = *KeyedArchive::archivedData(archiveOfEveryKind());
    std::vector<std::vector<std::uint8_t>> refused = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),
        listOf({{"$archiver", Value("NSKeyedArchiver")}, {"$version", Value(100000)}, {"$top", Value(1)}}),
        listOf({{"$archiver", Value("SkiffaKeyedArchive")}, {"$version", Value(2)}, {"$top", Value(1)}}),
        listOf({{"$archiver", Value("SkiffaKeyedArchive")}, {"$version", Value(1)}}),
        listOf({{"$archiver", Value("SkiffaKeyedArchive")}, {"$version", Value("1")}, {"$top", Value(1)}}),
        // Over the largest property list read, refused unread.
        std::vector<std::uint8_t>(PropertyList::maximumSize + 1, 0),
    };
    std::mt19937 random(63);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint8_t> bytes(random() % 300);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        if (round % 2 == 0 && bytes.size() >= 8)
            std::copy_n("bplist00", 8, bytes.begin());
        refused.push_back(std::move(bytes));
    }
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(KeyedArchive::unarchive(refused[i]));
        std::string_view const text[] = {"text"};
        EXPECT_FALSE(KeyedArchive::unarchiveAtKeys(refused[i], text));
        EXPECT_FALSE(KeyedArchive::unarchivedValueAtKeys(refused[i], text));
        EXPECT_FALSE(KeyedArchive::archivesDictionary(refused[i]));
    }
    // The archived value's own dictionary of the null's form, and one with
    // a "$null" key beside others, are not read a key at a time.
    EXPECT_FALSE(KeyedArchive::archivesDictionary(
        listOf({{"$archiver", Value("SkiffaKeyedArchive")}, {"$version", Value(1)},
                {"$top", Value(Dictionary{{"$null", Value(true)}})}})));
    EXPECT_FALSE(KeyedArchive::archivesDictionary(
        listOf({{"$archiver", Value("SkiffaKeyedArchive")}, {"$version", Value(1)},
                {"$top", Value(Dictionary{{"$null", Value(false)}, {"a", Value(1)}})}})));
}
