// Decodes the partition packs, primer packs and random index packs of the
// ffmpeg-made clips and compares them with an independent reading by mediainfo.
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "KLV/ValueCoding.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

namespace {

// One test reads each fixture clip twice and requires both readings to agree. GenericKLVReader
// drives PackCollector, which gathers the raw values of the matching packs, while
// mediainfoElements turns mediainfo's listing into elements with nested lines. Both maps are keyed
// by the file offset of a pack's key, which is how the test pairs them. Each paired value is
// decoded, compared field by field, encoded again and checked against the original octets. The
// zero octets of this mask match anything, so despite its name it also admits primer and random
// index packs.
KLVKeyMask const PartitionMask =
    createKLVKeyMask(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0, 0, 0);

struct Pack {
    KLVKey key;
    // Kept with the value because coding a random index pack needs it: the overall length in that
    // pack also counts the key and length octets.
    unsigned char lengthForm = 0;
    std::vector<unsigned char> value;
};

// Collects the values of the structural fixed-length packs by the offset of their key.
class PackCollector : public DullKLVHandler {
public:
    std::map<long long, Pack> packs;

    // Must be called before the first matching pack starts, since startFixedLengthPack
    // dereferences the pointer without a check.
    void setLocator(Locator& locator) override { locator_ = &locator; }
    void lengthForm(unsigned char form) override { form_ = form; }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        if (!PartitionMask.matches(key))
            return false;
        // The locator stands at the first value octet.
        long long const valueAt = static_cast<std::streamoff>(locator_->getPosition());
        // Steps back from the value over the length octets and the 16 key octets. With a
        // four-octet length, a value starting at 20 gives 20 - 16 - 4 = 0, the offset of the key.
        // This relies on lengthForm having been reported for this pack beforehand.
        current_ = &packs[valueAt - 16 - static_cast<long long>(berLengthOctetCount(form_))];
        current_->key = key;
        current_->lengthForm = form_;
        return true;
    }
    void endFixedLengthPack(KLVKey const&) override { current_ = nullptr; }
    // Appends instead of assigning, so a value delivered in several pieces is joined in order.
    // Octets arriving while no matching pack is open are dropped.
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        if (current_)
            current_->value.insert(current_->value.end(), bytes, bytes + count);
    }

private:
    Locator* locator_ = nullptr;
    unsigned char form_ = KLVNoLengthForm;
    // Points into packs between the start and end of a matching pack, and is null otherwise. Later
    // insertions do not invalidate it, because std::map never moves its nodes.
    Pack* current_ = nullptr;
};

// One line of mediainfo's detailed listing: "000014  MajorVersion:   1 (0x0001)"
// or "00006C   EssenceContainer - DV (16 bytes)"; the name ends before " -".
struct Line {
    long long offset;
    std::size_t depth;
    std::string name;
    std::string title;
    std::string value;
};

// Top-level elements by offset, each with its title and its nested lines.
struct Element {
    std::string title;
    std::vector<Line> lines;

    // The depth must match exactly because one name can occur at several levels: BodySID is read
    // at depth 1 in a partition pack but at depth 2 in a random index pack.
    std::vector<Line> named(std::string const& name, std::size_t depth) const
    {
        std::vector<Line> found;
        for (Line const& line : lines)
            if (line.name == name && line.depth == depth)
                found.push_back(line);
        return found;
    }
    // Expects exactly one matching line. A missing line records a failure and yields the largest
    // unsigned value, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    unsigned long long number(std::string const& name, std::size_t depth = 1) const
    {
        std::vector<Line> const found = named(name, depth);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? ~0ull : std::stoull(found.front().value);
    }
};

std::map<long long, Element> mediainfoElements(std::string const& path)
{
    std::map<long long, Element> elements;
    Element* current = nullptr;
    for (MediainfoLine const& line : mediainfoDetails(path)) {
        std::string const& text = line.text;
        std::size_t const colon = text.find(':');
        // When there is no parenthesis this is npos, the largest value, so any colon still counts
        // as coming first. A colon inside parentheses does not make the line a name and value.
        std::size_t const parenthesis = text.find('(');
        std::string title, value;
        if (colon != std::string::npos && colon < parenthesis) {
            // "Name:   value ..."
            title = text.substr(0, colon);
            // Takes the first word after the padding: "   1 (0x0001)" gives "1". If no space
            // follows, substr clamps the huge count to the end of the text.
            std::size_t const valueAt = text.find_first_not_of(' ', colon + 1);
            if (valueAt != std::string::npos)
                value = text.substr(valueAt, text.find(' ', valueAt) - valueAt);
        } else if (line.size >= 0) {
            // "Title (16 bytes)"
            title = line.name;
        } else {
            continue;
        }
        // Padding before the colon or parenthesis would otherwise defeat the exact name and title
        // comparisons.
        while (!title.empty() && title.back() == ' ')
            title.pop_back();
        // A line at depth 0 opens an element, and deeper lines attach to the latest one whatever
        // their depth. Nested lines before the first element are dropped.
        if (line.depth == 0) {
            current = &elements[line.offset];
            current->title = title;
        } else if (current) {
            current->lines.push_back({line.offset, line.depth, title.substr(0, title.find(" -")), title, value});
        }
    }
    return elements;
}

// Needs 16 octets in the file from the offset onwards.
std::string keyAt(std::vector<unsigned char> const& file, long long offset)
{
    return toString(KLVKey(file.data() + offset));
}

} // namespace

TEST(ValueFixtures, StructuralPacksAgreeWithMediainfo)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        std::vector<unsigned char> const octets = readFileBytes(path);
        // A failed ASSERT leaves the whole test, so the remaining clips are not examined either.
        ASSERT_FALSE(octets.empty());
        std::istringstream stream(std::string(octets.begin(), octets.end()));
        PackCollector collector;
        GenericKLVReader reader(collector);
        reader.parse(stream);

        std::map<long long, Element> const independent = mediainfoElements(path);
        std::size_t partitions = 0, primers = 0, indexes = 0;
        for (auto const& [offset, element] : independent) {
            SCOPED_TRACE(element.title);
            bool const isPartition = element.title.find("Partition Pack") != std::string::npos;
            bool const isPrimer = element.title == "Primer";
            bool const isIndex = element.title == "Random Index Pack";
            if (!isPartition && !isPrimer && !isIndex)
                continue;
            auto const found = collector.packs.find(offset);
            // Must stop here on a failure, because the iterator is dereferenced next.
            ASSERT_NE(found, collector.packs.end()) << "no pack at " << offset;
            Pack const& pack = found->second;
            std::vector<unsigned char> again;

            if (isPartition) {
                ++partitions;
                MXFPartitionValue value;
                internalize(pack.value, value);
                EXPECT_EQ(value.majorVersion, element.number("MajorVersion"));
                EXPECT_EQ(value.minorVersion, element.number("MinorVersion"));
                EXPECT_EQ(value.kagSize, element.number("KAGSize"));
                EXPECT_EQ(value.thisPartition, element.number("ThisPartition"));
                // ThisPartition counts from the start of the header partition, so it equals the
                // file offset only in clips with nothing ahead of that partition.
                EXPECT_EQ(value.thisPartition, static_cast<unsigned long long>(offset));
                EXPECT_EQ(value.previousPartition, element.number("PreviousPartition"));
                EXPECT_EQ(value.footerPartition, element.number("FooterPartition"));
                EXPECT_EQ(value.headerByteCount, element.number("HeaderByteCount"));
                EXPECT_EQ(value.indexByteCount, element.number("IndexByteCount"));
                EXPECT_EQ(value.indexSID, element.number("IndexSID"));
                EXPECT_EQ(value.bodyOffset, element.number("BodyOffset"));
                EXPECT_EQ(value.bodySID, element.number("BodySID"));
                std::vector<Line> const pattern = element.named("OperationalPattern", 1);
                ASSERT_EQ(pattern.size(), 1u);
                // The listing supplies only the position of the label, so the expected key is read
                // from the file's own octets there.
                EXPECT_EQ(toString(value.operationalPattern), keyAt(octets, pattern.front().offset));
                // The count belongs to the nested batch of essence containers, hence depth 2,
                // whereas the primer's count is at depth 1.
                EXPECT_EQ(value.essenceContainers.size(), element.number("Count", 2));
                std::vector<Line> const containers = element.named("EssenceContainer", 2);
                ASSERT_EQ(containers.size(), value.essenceContainers.size());
                for (std::size_t i = 0; i < containers.size(); ++i)
                    EXPECT_EQ(toString(value.essenceContainers[i]), keyAt(octets, containers[i].offset));
                externalize(again, value, true);
            } else if (isPrimer) {
                ++primers;
                std::vector<MXFPrimerEntry> entries;
                internalizeBatch(pack.value, entries);
                EXPECT_EQ(entries.size(), element.number("Count"));
                // Each primer entry is a two-octet local tag followed by a 16-octet label.
                EXPECT_EQ(element.number("Length"), 18u);
                std::vector<Line> const rows = element.named("LocalTagEntryBatch", 1);
                ASSERT_EQ(rows.size(), entries.size());
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    // The listed name is "LocalTagEntryBatch - 3C0A - 060E2B34-0101-...".
                    std::ostringstream expected;
                    std::string const& title = rows[i].title;
                    // In the example the first separator is at 18, so the tag starts at 21; the
                    // next is at 25, so the label starts at 28.
                    std::size_t const tagAt = title.find(" - ") + 3;
                    std::size_t const labelAt = title.find(" - ", tagAt) + 3;
                    // Builds an entry from the listed tag and label and prints it, so both sides
                    // are compared in the same text form. The temporary octets from hexBytes last
                    // until the end of this statement.
                    expected << MXFPrimerEntry{
                        static_cast<unsigned short>(std::stoul(title.substr(tagAt, 4), nullptr, 16)),
                        KLVKey(hexBytes(title.substr(labelAt)).data())};
                    std::ostringstream decoded;
                    decoded << entries[i];
                    EXPECT_EQ(decoded.str(), expected.str());
                }
                externalizeBatch(again, entries, true);
            } else {
                ++indexes;
                MXFRandomIndex index;
                internalize(pack.value, index, pack.lengthForm);
                std::vector<Line> const sids = element.named("BodySID", 2);
                std::vector<Line> const offsets = element.named("ByteOffset", 2);
                ASSERT_EQ(sids.size(), index.size());
                ASSERT_EQ(offsets.size(), index.size());
                for (std::size_t i = 0; i < index.size(); ++i) {
                    EXPECT_EQ(index[i].bodySID, std::stoull(sids[i].value));
                    EXPECT_EQ(index[i].byteOffset, std::stoull(offsets[i].value));
                    // Every entry names a partition pack that is really there.
                    EXPECT_TRUE(PartitionMask.matches(KLVKey(octets.data() + index[i].byteOffset)));
                }
                // The overall length is the final field of the pack, so the last Length line at
                // this depth is used. It covers the key, length and value: two entries of 12
                // octets plus the four-octet field make 28, and with four length octets the total
                // is 16 + 4 + 28 = 48.
                std::vector<Line> const overall = element.named("Length", 1);
                ASSERT_FALSE(overall.empty());
                EXPECT_EQ(16 + berLengthOctetCount(pack.lengthForm) + pack.value.size(),
                          std::stoull(overall.back().value));
                externalize(again, index, pack.lengthForm);
            }
            // Coding the decoded value again gives the octets of the file.
            EXPECT_EQ(hexText(again), hexText(pack.value));
        }
        // A header and a footer partition are the least expected. These counts also keep the test
        // from passing when the listing is empty or its titles are not recognised.
        EXPECT_GE(partitions, 2u);
        EXPECT_EQ(primers, 1u);
        EXPECT_EQ(indexes, 1u);
    }
}
