/*
 * Moves index table segments between memory and local sets. The coder turns each segment into a
 * list of tagged items and writes them as one set, between startIndex and endIndex. The parser
 * lets its base class collect the properties of a set, then decodes them through SegmentDecoder in
 * a fixed order, compares the fields with one another and passes the segment to the handler.
 * Findings about the data are reported and do not hold a segment back, while broken contracts
 * leave by assertion failure.
 */
#include "Stream/MXFIndexTable.h"

#include "KLV/Assertion.h"
#include "KLV/Identifiers.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Labels/StreamLabels.h"

#include <string>
#include <utility>

namespace {

using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// The type of the value selects its encoding, so changing the type of a segment field changes the
// octets written to the file.
template <class T>
void addItem(LocalItems& items, unsigned short tag, T const& value)
{
    std::vector<unsigned char> bytes;
    externalize(bytes, value);
    items.emplace_back(tag, std::move(bytes));
}

template <class T>
void addBatch(LocalItems& items, unsigned short tag, std::vector<T> const& elements)
{
    std::vector<unsigned char> bytes;
    externalizeBatch(bytes, elements);
    items.emplace_back(tag, std::move(bytes));
}

// Decodes the properties of one segment in their fixed order, reporting each
// one that is missing (when required) or fails to decode. A value that fails
// leaves its field as it was.
template <class Report>
class SegmentDecoder {
public:
    SegmentDecoder(MXFPrimedSet const& set, Report report) : set_(set), report_(report) {}

    template <class T>
    bool decode(KLVKey const& label, char const* name, bool required, T& field)
    {
        return decodeWith(label, name, required, [&field](std::vector<unsigned char> const& bytes) {
            // Starts from a copy of the field rather than T(), which for MXFUID would make a new
            // identifier, and assigns only after internalize has returned.
            T value = field;
            internalize(bytes, value);
            field = value;
        });
    }

    // False means absent or undecodable; absence is reported only for a required property. Only
    // assertion_failure is caught, so another exception would leave primedSet. decodeValue has to
    // fill its target as its last step, or a failure would not keep the old value.
    template <class Decode>
    bool decodeWith(KLVKey const& label, char const* name, bool required, Decode decodeValue)
    {
        auto const property = set_.properties.find(label);
        if (property == set_.properties.end()) {
            if (required)
                report_(MissingIndexPropertyErrorId, std::string("missing ") + name);
            return false;
        }
        try {
            decodeValue(property->second);
            return true;
        } catch (util::assertion_failure const& failure) {
            report_(InvalidIndexPropertyErrorId, std::string("invalid ") + name + " value - " + failure.what());
            return false;
        }
    }

private:
    MXFPrimedSet const& set_;
    Report report_;
};

} // namespace

// --- MXFIndexCoder -------------------------------------------------------------

void MXFIndexCoder::startIndex()
{
    util::assertion_check(!started_, "before start");
    started_ = true;
    out_.start(true);
    // The same form that handle passes to writeKLVLocalSet; the two must change together.
    out_.lengthForm(0x83);
}

void MXFIndexCoder::endIndex()
{
    started_ = false;
    out_.end();
}

void MXFIndexCoder::handle(MXFIndexTableSegment const& segment)
{
    util::assertion_check(started_, "before index table segment");
    bool const all = writesAllProperties();
    LocalItems items;
    addItem(items, 0x3C0A, MXFUID());
    addItem(items, 0x3F0B, segment.indexEditRate);
    addItem(items, 0x3F0C, segment.indexStartPosition);
    addItem(items, 0x3F0D, segment.indexDuration);
    addItem(items, 0x3F05, segment.editUnitByteCount);
    // Leaving out a 0 loses nothing, as the parser starts from 0 and does not require this
    // property.
    if (all || segment.indexSID != 0)
        addItem(items, 0x3F06, segment.indexSID);
    addItem(items, 0x3F07, segment.bodySID);
    if (all || segment.sliceCount != 0)
        addItem(items, 0x3F08, segment.sliceCount);
    if (segment.posTableCount != 0)
        addItem(items, 0x3F0E, segment.posTableCount);
    if (!segment.deltaEntryArray.empty())
        addBatch(items, 0x3F09, segment.deltaEntryArray);
    if (all || !segment.indexEntryArray.empty())
        addBatch(items, 0x3F0A, segment.indexEntryArray);
    writeKLVLocalSet(out_, IndexTableSegmentKey, items, 0x83);
}

// --- MXFIndexParser ------------------------------------------------------------

void MXFIndexParser::start(bool accurateLengths)
{
    // The base class checks the state first, so a start out of order fails before the handler
    // hears of it.
    MXFPrimedSetParser::start(accurateLengths);
    handler_.startIndex();
}

void MXFIndexParser::end()
{
    MXFPrimedSetParser::end();
    handler_.endIndex();
}

std::map<unsigned short, KLVKey> const& MXFIndexParser::primerMap()
{
    static std::map<unsigned short, KLVKey> const tags(IndexTableLocalTags.begin(), IndexTableLocalTags.end());
    return tags;
}

bool MXFIndexParser::isIndexTableSegmentKey(KLVKey const& key)
{
    return key == IndexTableSegmentKey;
}

void MXFIndexParser::primedSet(MXFPrimedSet const& set)
{
    SegmentDecoder decoder(set, [this](ErrorId const& id, std::string const& text) { error(id, text); });
    auto const warn = [this](char const* text) { warning(InconsistentIndexSegmentWarningId, text); };
    MXFIndexTableSegment segment;
    MXFUID instanceUID(MXFUID::Octets{});
    decoder.decode(IndexTableSegmentInstanceUID, "instanceUID", true, instanceUID);
    decoder.decode(IndexTableSegmentIndexEditRate, "indexEditRate", true, segment.indexEditRate);
    decoder.decode(IndexTableSegmentIndexStartPosition, "indexStartPosition", true, segment.indexStartPosition);
    decoder.decode(IndexTableSegmentIndexDuration, "indexDuration", true, segment.indexDuration);
    decoder.decode(IndexTableSegmentEditUnitByteCount, "editUnitByteCount", false, segment.editUnitByteCount);
    decoder.decode(IndexTableSegmentIndexSID, "indexSID", false, segment.indexSID);
    decoder.decode(IndexTableSegmentBodySID, "bodySID", true, segment.bodySID);
    decoder.decode(IndexTableSegmentSliceCount, "sliceCount", false, segment.sliceCount);
    decoder.decode(IndexTableSegmentPosTableCount, "posTableCount", false, segment.posTableCount);
    decoder.decodeWith(IndexTableSegmentDeltaEntryArray, "deltaEntryArray", false,
                       [&segment](std::vector<unsigned char> const& bytes) {
                           std::vector<MXFDeltaEntry> entries;
                           internalizeBatch(bytes, entries);
                           segment.deltaEntryArray = std::move(entries);
                       });
    // The count of the entry array comes from the file; the value coding
    // reserves no more entries than the item's octets can hold.
    decoder.decodeWith(IndexTableSegmentIndexEntryArray, "indexEntryArray", false,
                       [&segment](std::vector<unsigned char> const& bytes) {
                           std::vector<MXFIndexEntry> entries;
                           // The two counts set the layout of each entry, so they must be decoded
                           // before this array. If either was invalid it is still 0 here, and the
                           // entries are read with that.
                           internalizeBatch(bytes, entries, segment.sliceCount, segment.posTableCount);
                           segment.indexEntryArray = std::move(entries);
                       });

    bool const constantRate = segment.editUnitByteCount != 0;
    bool const hasEntries = !segment.indexEntryArray.empty();
    if (segment.indexDuration == 0 && !constantRate)
        warn("inconsistent indexDuration and editUnitByteCount");
    // The cast turns a negative duration into a huge number that no array size equals, so it is
    // reported too: -1 becomes 2^64 - 1.
    if (hasEntries && static_cast<std::uint64_t>(segment.indexDuration) != segment.indexEntryArray.size())
        warn("inconsistent indexDuration and indexEntryArray");
    if (constantRate && segment.indexStartPosition != 0)
        warn("inconsistent editUnitByteCount and indexStartPosition");
    // Exactly one of the two must hold. Both true is a byte count alongside entries; both false is
    // a segment with no way to find an edit unit.
    if (constantRate == hasEntries)
        warn("inconsistent editUnitByteCount and indexEntryArray");

    // The entries were decoded with these same counts, so a mismatch is a broken contract, not a
    // finding about the file: it throws, and the segment does not reach the handler.
    for (MXFIndexEntry const& entry : segment.indexEntryArray) {
        util::assertion_check(entry.sliceOffset.size() == segment.sliceCount, "valid sliceOffsets");
        util::assertion_check(entry.posTable.size() == segment.posTableCount, "valid posTables");
    }
    handler_.handle(segment);
}
