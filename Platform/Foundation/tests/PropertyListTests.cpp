#include "Foundation/PropertyList.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

using namespace Foundation;
using namespace std::chrono;

namespace {

Date dateAt(std::int64_t secondsSince1970, std::int64_t micro = 0)
{
    return Date(duration_cast<Date::duration>(seconds(secondsSince1970) + microseconds(micro)));
}

// One of every kind, nested, with the edge values of each.
Value everyKind()
{
    Dictionary inner{{"empty array", Value(Array{})}, {"empty dictionary", Value(Dictionary{})}};
    return Value(Dictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"negative", Value(-5)},
        {"largest", Value(std::numeric_limits<long long>::max())},
        {"smallest", Value(std::numeric_limits<long long>::min())},
        {"real", Value(0.1)},
        {"huge real", Value(-2.5e300)},
        {"text", Value("Mat\xC3\xA9riel <&> \"quoted\" 'single'")},
        {"empty text", Value("")},
        {"data", Value(Data{0, 1, 0xFF, 0x3C, 0})},
        {"empty data", Value(Data{})},
        {"date after 2001", Value(dateAt(1172750400))},
        {"date before 2001", Value(dateAt(-1000000000))},
        {"array", Value(Array{Value(1), Value("two"), Value(Array{Value(3.5)}), Value(std::move(inner))})},
    });
}

// The value as the property-list library's nodes, for its own binary
// writer, which wrote every list stored before ours. Dates here are after
// 2001 or whole seconds, which both split alike.
plist_t libraryNode(Value const& value)
{
    if (value.is<bool>())
        return plist_new_bool(value.as<bool>() ? 1 : 0);
    if (value.is<std::int64_t>())
        return plist_new_uint(static_cast<std::uint64_t>(value.as<std::int64_t>()));
    if (value.is<double>())
        return plist_new_real(value.as<double>());
    if (value.is<std::string>())
        return plist_new_string(value.as<std::string>().c_str());
    if (value.is<Data>())
        return plist_new_data(reinterpret_cast<char const*>(value.as<Data>().data()), value.as<Data>().size());
    if (value.is<Date>()) {
        std::int64_t const since2001 = duration_cast<microseconds>(value.as<Date>().time_since_epoch()).count() -
                                       std::int64_t{978307200} * 1000000;
        return plist_new_date(static_cast<std::int32_t>(since2001 / 1000000),
                              static_cast<std::int32_t>(since2001 % 1000000));
    }
    if (value.is<Array>()) {
        plist_t array = plist_new_array();
        for (Value const& item : value.as<Array>())
            plist_array_append_item(array, libraryNode(item));
        return array;
    }
    plist_t dictionary = plist_new_dict();
    for (auto const& [key, item] : value.as<Dictionary>())
        plist_dict_set_item(dictionary, key.c_str(), libraryNode(item));
    return dictionary;
}

std::vector<std::uint8_t> libraryBinary(Value const& value)
{
    plist_t const root = libraryNode(value);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::vector<std::uint8_t> list(bytes, bytes + length);
    std::free(bytes);
    plist_free(root);
    return list;
}

// A nest of values of every kind, many of them equal to others. Data are
// all different: the library shares equal data only when their addresses
// happen to hash alike.
Value randomValue(std::mt19937_64& random, int depth)
{
    static unsigned serial = 0;
    static char const* const texts[] = {"", "a", "$null", "MXFMetadata", "Mat\xC3\xA9riel", "\xF0\x9F\x8E\xAC clap",
                                        "fourteen chars", "fifteen chars!!", "\xE2\x82\xAC"};
    static long long const integers[] = {0, 1, -1, 255, 256, 65535, 65536, 16777216, 2147483648LL, 4294967296LL,
                                         std::numeric_limits<long long>::min()};
    static double const reals[] = {0.0, -0.0, 0.1, 3.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
    std::uint64_t const kind = random() % (depth > 3 ? 6 : 8);
    std::size_t const count = random() % (random() % 6 == 0 ? 20 : 5);
    switch (kind) {
    case 0:
        return Value(random() % 2 == 0);
    case 1:
        return Value(integers[random() % std::size(integers)]);
    case 2:
        return Value(reals[random() % std::size(reals)]);
    case 3:
        return Value(texts[random() % std::size(texts)] + std::string(random() % 3 == 0 ? random() % 40 : 0, 'x'));
    case 4: {
        std::vector<std::uint8_t> bytes(4 + random() % 30, 7);
        std::memcpy(bytes.data(), &++serial, sizeof serial);
        return Value(Data(std::move(bytes)));
    }
    case 5:
        return Value(dateAt(978307200 + static_cast<std::int64_t>(random() % 100000000), random() % 3 * 250));
    case 6: {
        Array array;
        for (std::size_t i = 0; i < count; ++i)
            array.push_back(randomValue(random, depth + 1));
        return Value(std::move(array));
    }
    default: {
        Dictionary dictionary;
        for (std::size_t i = 0; i < count; ++i)
            dictionary[texts[random() % std::size(texts)] + std::to_string(random() % 4)] =
                randomValue(random, depth + 1);
        return Value(std::move(dictionary));
    }
    }
}

std::string writeTemporary(Data const& bytes, std::string const& name)
{
    std::string const path =
        (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace

TEST(PropertyList, EveryKindRoundTripsInBothForms)
{
    Value const value = everyKind();
    for (auto const format : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
        SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
        std::optional<Data> const bytes = PropertyList::toData(value, format);
        ASSERT_TRUE(bytes);
        std::optional<Value> const back = PropertyList::fromData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
    // Both forms start as their documents do.
    Data const xml = *PropertyList::toData(value, PropertyList::Format::XML);
    Data const binary = *PropertyList::toData(value, PropertyList::Format::Binary);
    EXPECT_EQ(std::string(xml.begin(), xml.begin() + 5), "<?xml");
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
}

TEST(PropertyList, TheXMLFormIsWellFormed)
{
    std::string const path = writeTemporary(*PropertyList::toData(everyKind(), PropertyList::Format::XML), "plist.xml");
    CommandOutput const lint = runCommand("xmllint --noout '" + path + "'", true);
    EXPECT_EQ(lint.status, 0) << lint.text;
    std::filesystem::remove(path);
}

TEST(PropertyList, TheBinaryFormIsTheLibrarysOwnByteForByte)
{
    // Stored archives and files keep their bytes: equal scalars written
    // once, a key apart from a string of the same text, integers at each
    // width, reals that fit a float in four octets, text beyond ASCII as
    // UTF-16 with surrogate pairs, counts from 15 on, references of three
    // octets (70,000 objects) and offsets of four (a list over 16 MiB).
    Array wide;
    for (int i = 0; i < 70000; ++i)
        wide.push_back(Value(i * 7));
    Array equal{Value(1), Value(1), Value(true), Value(true), Value(0.0), Value(-0.0), Value(0.0), Value("a"),
                Value("a"), Value(dateAt(1172750400, 250)), Value(dateAt(1172750400, 250)), Value(Array{}),
                Value(Array{}), Value(Dictionary{}), Value(Dictionary{})};
    std::vector<Value> values{everyKind(),
                              Value(Dictionary{{"a", Value("a")}, {"b", Value(Dictionary{{"a", Value(1)}})}}),
                              Value(std::move(equal)),
                              Value(Array(300, Value("same"))),
                              Value(Dictionary{{"wide", Value(std::move(wide))},
                                               {"data", Value(Data(17000000, 'x'))}})};
    std::mt19937_64 random(64);
    for (int i = 0; i < 300; ++i)
        values.push_back(randomValue(random, 0));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::optional<Data> const ours = PropertyList::toData(values[i], PropertyList::Format::Binary);
        ASSERT_TRUE(ours) << i;
        EXPECT_TRUE(std::vector<std::uint8_t>(*ours) == libraryBinary(values[i])) << i;
    }
}

TEST(PropertyList, DatesKeepMicrosecondsInBinaryAndSecondsInXML)
{
    Value const precise(dateAt(1172750400, 250));
    EXPECT_EQ(PropertyList::fromData(*PropertyList::toData(precise, PropertyList::Format::Binary)), precise);
    EXPECT_EQ(PropertyList::fromData(*PropertyList::toData(precise, PropertyList::Format::XML)),
              Value(dateAt(1172750400)));
    // Before 2001 the stored number is negative, which the library reads
    // with its fraction's sign lost: such dates do not move by a second each
    // time they are written and read again.
    constexpr std::int64_t start2001 = 978307200;
    struct Case {
        Date date, binary;
    };
    for (Case const& c : {Case{dateAt(start2001 - 1736171, -250000), dateAt(start2001 - 1736171, -250000)},
                          Case{dateAt(start2001 - 5, 750000), dateAt(start2001 - 5, 750000)},
                          // The last second before 2001 keeps its whole second.
                          Case{dateAt(start2001 - 1, 250000), dateAt(start2001 - 1)}}) {
        Value value(c.date);
        for (int round = 0; round < 3; ++round)
            value = *PropertyList::fromData(*PropertyList::toData(value, PropertyList::Format::Binary));
        EXPECT_EQ(value, Value(c.binary)) << c.date.time_since_epoch().count();
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormAreRefused)
{
    for (Value const& value : {Value(), Value(Array{Value(1), Value()}), Value(Dictionary{{"null", Value()}}),
                               Value(std::string("a\0b", 3)), Value(Dictionary{{std::string("k\0", 2), Value(1)}}),
                               Value("caf\xE9"), Value(Dictionary{{"\xED\xA0\x80", Value(1)}}),
                               Value(dateAt(978307200 - 3000000000LL)), Value(dateAt(978307200 + 3000000000LL))})
        for (auto const format : {PropertyList::Format::XML, PropertyList::Format::Binary})
            EXPECT_FALSE(PropertyList::toData(value, format));
}

TEST(PropertyList, BytesThatAreNoPropertyListGiveNothing)
{
    Data const binary = *PropertyList::toData(everyKind(), PropertyList::Format::Binary);
    std::string const xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</integer>";
    std::vector<Data> const inputs{
        {},
        Data{'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't'},
        Data(binary.begin(), binary.begin() + static_cast<std::ptrdiff_t>(binary.size() / 2)),
        Data(xml.begin(), xml.end()),
        Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'},
    };
    for (Data const& input : inputs)
        EXPECT_FALSE(PropertyList::fromData(input)) << input.size() << " bytes";
    // A NUL inside a string or a key of the binary form (which the library
    // would stop the process for) refuses the list.
    for (char const* text : {"text", "ab"}) {
        auto damaged = static_cast<std::vector<std::uint8_t>>(
            *PropertyList::toData(Value(Dictionary{{"ab", Value("text")}}), PropertyList::Format::Binary));
        auto const at = std::search(damaged.begin(), damaged.end(), text, text + 2);
        ASSERT_NE(at, damaged.end());
        *(at + 1) = 0;
        EXPECT_FALSE(PropertyList::fromData(Data(std::move(damaged)))) << text;
    }
    // Nor is text that is not UTF-8 read, which the binary form could not
    // hold again.
    for (std::string const text : {"<string>caf\xE9</string>", "<key>\xFF</key>",
                                   "<plist><dict><key>\xC0\xAF</key><true/></dict></plist>"})
        EXPECT_FALSE(PropertyList::fromData(Data(text.begin(), text.end()))) << text;
    EXPECT_FALSE(PropertyList::fromData(std::span<std::uint8_t const>(binary.data(), PropertyList::maximumSize + 1)));
    EXPECT_FALSE(PropertyList::fromFile("/nonexistent/Info.plist"));
}

namespace {

// A binary list by hand: `levels` arrays, each holding `width` references to
// the next, the last to an integer; with `width` 1 a chain that deep.
Data sharedArrays(int levels, int width)
{
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::size_t> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.push_back(out.size());
        out.insert(out.end(), {0xAF, 0x11, std::uint8_t(width >> 8), std::uint8_t(width & 0xFF)});
        out.insert(out.end(), std::size_t(width), std::uint8_t(level + 1));
    }
    offsets.push_back(out.size());
    out.insert(out.end(), {0x10, 0x01});
    std::size_t const table = out.size();
    for (std::size_t offset : offsets)
        out.insert(out.end(), {std::uint8_t(offset >> 8), std::uint8_t(offset & 0xFF)});
    auto const big = [&](std::uint64_t value) {
        for (int i = 7; i >= 0; --i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    };
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 2, 1});
    big(offsets.size());
    big(0);
    big(table);
    return Data(std::move(out));
}

} // namespace

// A list read from a file holds no more than a message on the bus: 32
// levels, 65,536 entries and 64 MiB over the whole list, an object the
// binary form refers to many times counted each time, refused before the
// library expands it.
TEST(PropertyList, ListsBeyondTheBoundsAreRefusedAsTheyWouldBeRead)
{
    ASSERT_TRUE(PropertyList::fromData(sharedArrays(1, 3)));
    EXPECT_EQ(PropertyList::fromData(sharedArrays(1, 3))->as<Array>().size(), 3u);
    // 40 references at three levels: 64,000 integers read, 65,640 entries.
    EXPECT_FALSE(PropertyList::fromData(sharedArrays(3, 40)));
    EXPECT_TRUE(PropertyList::fromData(sharedArrays(2, 250)));
    // A thousand references at three levels would read a billion values.
    auto const started = std::chrono::steady_clock::now();
    EXPECT_FALSE(PropertyList::fromData(sharedArrays(3, 1000)));
    EXPECT_FALSE(PropertyList::fromData(sharedArrays(50, 1000)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "refused unread";
    // Levels: the integer at depth 32 is read, at 33 not.
    EXPECT_TRUE(PropertyList::fromData(sharedArrays(32, 1)));
    EXPECT_FALSE(PropertyList::fromData(sharedArrays(33, 1)));
    // The XML form, counted as it is read.
    for (std::size_t const count : {std::size_t{65536}, std::size_t{65537}}) {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
        for (std::size_t i = 0; i < count; ++i)
            xml += "<true/>";
        xml += "</array></plist>";
        EXPECT_EQ(PropertyList::fromData(Data(xml.begin(), xml.end())).has_value(), count == 65536) << count;
    }
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 33; ++i)
        deep += "<array>";
    deep += "<true/>";
    for (int i = 0; i < 33; ++i)
        deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(PropertyList::fromData(Data(deep.begin(), deep.end())));
}

TEST(PropertyList, FilesAreReplacedWhole)
{
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("plist_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string const path = (folder / "Defaults.plist").string();
    ASSERT_TRUE(PropertyList::toFile(Value(Dictionary{{"a", Value(1)}}), path, PropertyList::Format::XML));
    ASSERT_TRUE(PropertyList::toFile(everyKind(), path, PropertyList::Format::Binary));
    EXPECT_EQ(PropertyList::fromFile(path), everyKind());
    // A value that cannot be written leaves the file as it was, and nothing
    // beside it.
    EXPECT_FALSE(PropertyList::toFile(Value(), path, PropertyList::Format::XML));
    EXPECT_FALSE(PropertyList::toFile(everyKind(), (folder / "missing" / "x.plist").string(),
                                      PropertyList::Format::XML));
    EXPECT_EQ(PropertyList::fromFile(path), everyKind());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

namespace {

// Every path of keys through the value's dictionaries, with a missing key
// and a key under a value that is no dictionary beside them.
void pathsOf(Value const& value, std::vector<std::string> const& at, std::vector<std::vector<std::string>>& paths)
{
    paths.push_back(at);
    if (!value.is<Dictionary>()) {
        if (!at.empty()) {
            paths.push_back(at);
            paths.back().push_back("under no dictionary");
        }
        return;
    }
    std::vector<std::string> missing = at;
    missing.push_back("missing key");
    paths.push_back(missing);
    for (auto const& [key, item] : value.as<Dictionary>()) {
        std::vector<std::string> deeper = at;
        deeper.push_back(key);
        pathsOf(item, deeper, paths);
    }
}

// What the whole list read gives at the path.
PropertyList::Found wholeAt(std::optional<Value> const& whole, std::vector<std::string> const& path)
{
    PropertyList::Found found;
    Value const* level = whole ? &*whole : nullptr;
    for (std::string const& key : path) {
        if (level == nullptr || !level->is<Dictionary>()) {
            found.inDictionary = false;
            return found;
        }
        found.inDictionary = true;
        auto const entry = level->as<Dictionary>().find(key);
        level = entry != level->as<Dictionary>().end() ? &entry->second : nullptr;
    }
    if (level != nullptr)
        found.value = *level;
    return found;
}

} // namespace

// A part of a list read alone gives what the whole list read gives there,
// for lists of our writer and of the library's, for texts the binary form
// holds as UTF-16 and for dates on both sides of 2001; a list that the
// whole read refuses gives nothing at every path.
TEST(PropertyList, APartReadsAsTheWholeListReadsIt)
{
    constexpr std::int64_t start2001 = 978307200;
    std::vector<Value> values{
        everyKind(),
        Value(Dictionary{{"texts", Value(Dictionary{{"Mat\xC3\xA9riel", Value("\xF0\x9F\x8E\xAC clap \xE2\x82\xAC")},
                                                    {"\xE2\x82\xAC key", Value(Array{Value("\xC3\xA9")})}})},
                         {"dates", Value(Array{Value(dateAt(start2001 - 1736171, -250000)),
                                               Value(dateAt(start2001 - 5, 750000)), Value(dateAt(start2001 - 1, 250000)),
                                               Value(dateAt(start2001, 1)), Value(dateAt(1172750400, 250))})},
                         {"real", Value(std::numeric_limits<double>::quiet_NaN())}}),
    };
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i)
        values.push_back(Value(Dictionary{{"root", randomValue(random, 0)}, {"other", randomValue(random, 1)}}));
    int compared = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::vector<std::vector<std::uint8_t>> lists{libraryBinary(values[i])};
        if (std::optional<Data> const ours = PropertyList::toData(values[i], PropertyList::Format::Binary))
            lists.emplace_back(ours->begin(), ours->end());
        if (std::optional<Data> const xml = PropertyList::toData(values[i], PropertyList::Format::XML))
            lists.emplace_back(xml->begin(), xml->end());
        for (std::vector<std::uint8_t> const& list : lists) {
            std::optional<Value> const whole = PropertyList::fromData(list);
            ASSERT_TRUE(whole) << i;
            std::vector<std::vector<std::string>> paths;
            pathsOf(*whole, {}, paths);
            std::vector<std::vector<std::string_view>> views;
            for (std::vector<std::string> const& path : paths)
                views.emplace_back(path.begin(), path.end());
            std::vector<PropertyList::KeyPath> keyPaths(views.begin(), views.end());
            std::vector<PropertyList::Found> const parts = PropertyList::valuesAtKeys(list, keyPaths);
            ASSERT_EQ(parts.size(), paths.size());
            for (std::size_t p = 0; p < paths.size(); ++p, ++compared) {
                PropertyList::Found const expected = wholeAt(whole, paths[p]);
                std::string const where = std::to_string(i) + ": " + std::to_string(p) + " of " + std::to_string(paths.size());
                EXPECT_EQ(parts[p].inDictionary, expected.inDictionary) << where;
                // A NaN is equal to no value, itself neither: compared by its form.
                ASSERT_EQ(parts[p].value.has_value(), expected.value.has_value()) << where;
                if (expected.value)
                    EXPECT_EQ(*PropertyList::toData(*parts[p].value, PropertyList::Format::XML),
                              *PropertyList::toData(*expected.value, PropertyList::Format::XML))
                        << where;
            }
        }
    }
    EXPECT_GT(compared, 5000);
    // Refused whole, refused in part.
    std::string_view const first[] = {"true"};
    Data const binary = *PropertyList::toData(everyKind(), PropertyList::Format::Binary);
    for (Data const& refused : {sharedArrays(3, 40), sharedArrays(33, 1), Data(binary.begin(), binary.end() - 1), Data{}}) {
        std::vector<PropertyList::Found> const parts = PropertyList::valuesAtKeys(refused, {{PropertyList::KeyPath(first)}});
        EXPECT_FALSE(parts.front().inDictionary || parts.front().value) << refused.size();
    }
}
