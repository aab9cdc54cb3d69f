/*
 * Feeds an essence reader piece by piece and checks the dictionary it builds for each edit unit.
 * Small factories return closures that hand one picture, sound element, system pack or proxy item
 * to a reader. A test starts an edit unit, applies the closures in order and ends it, which passes
 * the dictionary to the delegate, or packages it directly. The accessors then read the dictionary
 * back, and an absent entry shows as null or an empty optional.
 */
#include "ObjectAPI/PaldMXFEssenceReader.h"

#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Foundation::Data;
using Foundation::Dictionary;

// Only the 13th and the 16th octet vary, so two keys made here differ exactly when the item type
// or the number does.
KLVKey elementKey(unsigned char itemType, unsigned char number)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, 0x01,
                        0x01, number);
}

// The dictionary holds the key as plain bytes, so an expected key needs the same form before the
// two can be compared.
Data keyData(KLVKey const& key) { return Data(key.octets().begin(), key.octets().end()); }

// Records what the reader hands on and reports.
class Reader : public PaldMXFEssenceReader {
public:
    // Grows over all edit units of one reader and is not cleared between them, so a test can count
    // the reports of a whole run.
    std::vector<std::string> dropped;

protected:
    void timecodeDropped(std::string const& reason) override { dropped.push_back(reason); }
};

class Delegate : public PaldMXFReaderDelegate {
public:
    std::function<bool(Dictionary const&)> answer = [](Dictionary const&) { return true; };
    std::vector<Dictionary> received;
    bool editUnitDidEnd(Dictionary const& essence) override
    {
        // Recorded before the answer is asked for, so a refused edit unit, or one whose answer
        // throws, is kept as well.
        received.push_back(essence);
        return answer(essence);
    }
};

// One piece of a content package, fed to the reader.
using Piece = std::function<void(PaldMXFEssenceReader&)>;

Piece picture(std::string const& bytes, KLVKey const& key)
{
    // Captures by value: the pointer given to the reader leads into the closure's own copy of the
    // bytes, so the arguments of the factory may be gone by then.
    return [=](PaldMXFEssenceReader& r) {
        r.setPictureElement(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), key);
    };
}

Piece sound(std::string const& bytes)
{
    return [=](PaldMXFEssenceReader& r) {
        r.addSoundElement(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    };
}

Piece systemPack(std::uint8_t bitmap, std::array<unsigned char, 4> timecode)
{
    return [=](PaldMXFEssenceReader& r) {
        MXFSDTICPSystemMetadata pack;
        // The bitmap decides whether the stamp counts: the cases below expect a timecode with 0x10
        // set and none with 0x08 alone, though the stamp is filled in either way.
        pack.bitmap = bitmap;
        pack.userDateTime[0] = 0x81;
        std::copy(timecode.begin(), timecode.end(), pack.userDateTime.begin() + 1);
        r.setSystemMetadata(pack);
    };
}

Piece proxyItem(std::vector<std::array<unsigned char, 4>> const& timecodes)
{
    return [=](PaldMXFEssenceReader& r) {
        std::vector<MXFGDProxyTimecode> entries;
        for (auto const& t : timecodes) {
            // Zeroed first, so anything behind the four copied octets is zero.
            MXFGDProxyTimecode entry{};
            std::copy(t.begin(), t.end(), entry.begin());
            entries.push_back(entry);
        }
        r.setGDProxyMetadata(entries);
    };
}

std::vector<std::string> descriptions(Dictionary const& essence)
{
    std::vector<std::string> texts;
    auto const timecodes = PaldMXFEssenceAccessors::timecodes(essence);
    // The entry must be there, since value() throws on an empty optional. An empty batch is no
    // failure and gives an empty list.
    for (auto const& timecode : timecodes.value())
        texts.push_back(timecode->description());
    return texts;
}

} // namespace

TEST(EssenceDictionary, PiecesOfAContentPackage)
{
    KLVKey const d10Picture = elementKey(0x05, 0x01);
    KLVKey const mpegPicture = elementKey(0x15, 0x05);
    KLVKey const dvCompound = elementKey(0x18, 0x01);
    // An empty optional demands that the entry is absent, an empty vector that it is present and
    // holds nothing. In the timecodes the last octet comes first: 0x12, 0x34, 0x56, 0x01 reads as
    // 1:56:34:12.
    struct Case {
        char const* name;
        std::vector<Piece> pieces;
        std::optional<std::string> picture;
        std::optional<KLVKey> pictureKey;
        std::optional<std::vector<std::string>> sound;
        std::optional<std::vector<std::string>> timecodes;
    } const cases[] = {
        {"D-10: system pack with user stamp, picture, eight-channel sound",
         {systemPack(0x10 | 0x08, {0x12, 0x34, 0x56, 0x01}), picture("pic", d10Picture), sound("8ch")},
         "pic", d10Picture, std::vector<std::string>{"8ch"}, std::vector<std::string>{"1:56:34:12"}},
        {"MPEG HD: four sound elements in stream order, no system item",
         {picture("pic", mpegPicture), sound("a1"), sound("a2"), sound("a3"), sound("a4")},
         "pic", mpegPicture, std::vector<std::string>{"a1", "a2", "a3", "a4"}, std::nullopt},
        {"two pictures: the second counts",
         {picture("first", mpegPicture), picture("second", dvCompound)}, "second", dvCompound, std::nullopt,
         std::nullopt},
        {"proxy item with an empty batch", {proxyItem({})}, std::nullopt, std::nullopt, std::nullopt,
         std::vector<std::string>{}},
        {"proxy item with two timecodes", {proxyItem({{0x01, 0, 0, 0}, {0x02, 0, 0, 0}})}, std::nullopt,
         std::nullopt, std::nullopt, std::vector<std::string>{"0:0:0:1", "0:0:0:2"}},
        {"system pack without user stamp", {systemPack(0x08, {0x12, 0x34, 0x56, 0x01})}, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader;
        Delegate delegate;
        reader.setDelegate(&delegate);
        // Leftovers of an earlier edit unit must not show.
        for (Piece const& piece : {picture("old", d10Picture), sound("old"), proxyItem({{0x09, 0, 0, 0}})})
            piece(reader);
        // Has to drop the three pieces fed above. Otherwise the case "nothing" would still deliver
        // the old picture, sound and timecode.
        reader.editUnitDidStart();
        for (Piece const& piece : c.pieces)
            piece(reader);
        ASSERT_TRUE(reader.editUnitDidEnd());
        ASSERT_EQ(delegate.received.size(), 1u);
        Dictionary const& essence = delegate.received.front();
        // Packaging once more after the end gives an equal dictionary, so delivery does not use up
        // what the reader holds.
        EXPECT_TRUE(essence == reader.packageEditUnit());

        Data const* pictureData = PaldMXFEssenceAccessors::pictureElement(essence);
        EXPECT_EQ(pictureData != nullptr, c.picture.has_value());
        if (pictureData && c.picture) {
            EXPECT_EQ(std::string(pictureData->begin(), pictureData->end()), *c.picture);
        }
        Data const* key = PaldMXFEssenceAccessors::pictureElementKey(essence);
        EXPECT_EQ(key != nullptr, c.pictureKey.has_value());
        if (key && c.pictureKey) {
            EXPECT_EQ(*key, keyData(*c.pictureKey));
        }
        Foundation::Array const* channels = PaldMXFEssenceAccessors::soundChannelElements(essence);
        EXPECT_EQ(channels != nullptr, c.sound.has_value());
        if (channels && c.sound) {
            std::vector<std::string> texts;
            for (Foundation::Value const& channel : *channels)
                texts.emplace_back(channel.as<Data>().begin(), channel.as<Data>().end());
            EXPECT_EQ(texts, *c.sound);
        }
        EXPECT_EQ(PaldMXFEssenceAccessors::timecodes(essence).has_value(), c.timecodes.has_value());
        if (c.timecodes && PaldMXFEssenceAccessors::timecodes(essence)) {
            EXPECT_EQ(descriptions(essence), *c.timecodes);
        }
        // Finds entries that none of the accessors asks about: each expected part counts one, so
        // the D-10 case must have 4 entries and the case "nothing" 0.
        EXPECT_EQ(essence.size(), std::size_t(c.picture.has_value()) + c.pictureKey.has_value() +
                                      c.sound.has_value() + c.timecodes.has_value());
    }
}

TEST(EssenceDictionary, AnUnreadableTimecodeCostsOnlyItsEditUnit)
{
    Reader reader;
    // Each bad piece holds a half octet above 9: the A of 0x1A and the F of 0x0F. In the proxy
    // item the first timecode is readable, yet the whole batch is given up.
    for (Piece const& bad : {systemPack(0x10, {0x1A, 0, 0, 0}), proxyItem({{0x01, 0, 0, 0}, {0x00, 0x0F, 0, 0}})}) {
        reader.editUnitDidStart();
        bad(reader);
        EXPECT_FALSE(PaldMXFEssenceAccessors::timecodes(reader.packageEditUnit()).has_value());

        reader.editUnitDidStart();
        proxyItem({{0x03, 0, 0, 0}})(reader);
        EXPECT_EQ(descriptions(reader.packageEditUnit()), std::vector<std::string>{"0:0:0:3"});
    }
    // One report for each of the two bad pieces; the good edit units in between add none.
    EXPECT_EQ(reader.dropped, (std::vector<std::string>(2, "assertion failure: valid decimal units")));
}

TEST(EssenceDictionary, TheDelegateDecides)
{
    PaldMXFEssenceReader reader;
    // With no delegate set nobody can refuse, so the end succeeds.
    EXPECT_TRUE(reader.editUnitDidEnd());

    Delegate delegate;
    reader.setDelegate(&delegate);
    delegate.answer = [](Dictionary const&) { return false; };
    EXPECT_FALSE(reader.editUnitDidEnd());

    // What the delegate throws is the caller's business: it passes unchanged.
    struct Cancelled {};
    // The return type must be spelled out: a body that only throws would be deduced as void, which
    // does not convert to a function returning bool.
    delegate.answer = [](Dictionary const&) -> bool { throw Cancelled(); };
    EXPECT_THROW(reader.editUnitDidEnd(), Cancelled);
}

TEST(EssenceDictionary, NRTMetadataOfTheXMLItem)
{
    PaldMXFEssenceReader reader;
    std::string const xml = "<NonRealTimeMeta><Creator name=\"A\"/></NonRealTimeMeta>";
    auto const* bytes = reinterpret_cast<unsigned char const*>(xml.data());
    reader.addNRTMetadata(bytes, static_cast<long long>(xml.size()));
    ASSERT_NE(reader.nrtMetadata(), nullptr);
    EXPECT_EQ(reader.nrtMetadata()->creator(), "A");

    // No bytes change nothing; XML that does not parse leaves none.
    reader.addNRTMetadata(nullptr, 10);
    reader.addNRTMetadata(bytes, 0);
    EXPECT_NE(reader.nrtMetadata(), nullptr);
    // Ten octets end inside the root's start tag, at "<NonRealTi". The metadata read before is
    // given up too, not kept.
    reader.addNRTMetadata(bytes, 10);
    EXPECT_EQ(reader.nrtMetadata(), nullptr);

    // Reading essence keeps the metadata.
    reader.setUserMetadata(Dictionary{{"Duration", 5}});
    reader.resetForReadEssence();
    EXPECT_TRUE(reader.userMetadata().has_value());
}
