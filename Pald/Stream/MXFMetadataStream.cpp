/*
 * Collects the streamed KLV events of metadata into whole sets and writes such sets back. The base
 * parser gathers the values of one set at a time under their labels, found from local tags through
 * primerMap(), and hands the set to primedSet when it ends. MXFMetadataParser also reads the
 * primer pack, or falls back to the static primer, and only then moves on to the sets. The coder
 * keeps the same order, primer first, and uses the primer the other way round, from label to tag.
 */
#include "Stream/MXFMetadataStream.h"

#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Labels/StreamLabels.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// Up-front room for a value whose length the file declares; the rest grows
// as octets arrive, so a false length costs no more than the octets that exist.
constexpr unsigned long long ReservationLimit = 1 << 16;

void reserveBounded(std::vector<unsigned char>& buffer, unsigned long long length)
{
    buffer.reserve(static_cast<std::size_t>(std::min(length, ReservationLimit)));
}

std::string entryText(MXFPrimerEntry const& entry)
{
    std::ostringstream text;
    text << entry;
    return text.str();
}

} // namespace

std::string tagText(unsigned short tag)
{
    return hexOctet(static_cast<unsigned char>(tag >> 8)) + "." + hexOctet(static_cast<unsigned char>(tag & 0xFF));
}

// --- MXFPrimedSetParser ------------------------------------------------------

void MXFPrimedSetParser::warning(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(id, text);
}

void MXFPrimedSetParser::error(ErrorId const& id, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(id, text);
}

void MXFPrimedSetParser::start(bool)
{
    util::assertion_check(state_ == NotStarted, "before start");
    state_ = startingState();
}

void MXFPrimedSetParser::end()
{
    // The current state is not checked, so input that breaks off inside a set still leaves the
    // parser ready for another start; the unfinished set is dropped.
    state_ = NotStarted;
    property_ = nullptr;
}

bool MXFPrimedSetParser::startLocalSet(KLVKey const& key, unsigned long long, KLVTagType tagType,
                                       KLVLengthType lengthType)
{
    // Sets of another form are refused before the state is checked, so they break no contract
    // wherever they occur.
    if (tagType != KLVTagType2 || lengthType != KLVLengthType2)
        return false;
    util::assertion_check(state_ == BetweenSets, "before primed set");
    wanted_ = wantsSet(key);
    if (wanted_) {
        set_.key = key;
        set_.properties.clear();
        state_ = InSet;
    }
    return wanted_;
}

bool MXFPrimedSetParser::startLocalItem(unsigned int tag, unsigned long long length)
{
    util::assertion_check(state_ == InSet, "in primed set");
    // Cleared first so that the value octets of a refused item are dropped by value() instead of
    // being added to the item before.
    property_ = nullptr;
    auto const label = primerMap().find(static_cast<unsigned short>(tag));
    if (label == primerMap().end()) {
        error(TagMissingInPrimerErrorId, "tag missing in primer - " + tagText(static_cast<unsigned short>(tag)));
        return false;
    }
    // Keyed by label, not tag: two tags that the primer maps to one label count as a repeat, and
    // the first value is kept.
    auto const [slot, inserted] = set_.properties.try_emplace(label->second);
    if (!inserted) {
        error(RepeatedPropertyErrorId, "unexpected repeated property - " + tagText(static_cast<unsigned short>(tag)));
        return false;
    }
    property_ = &slot->second;
    reserveBounded(*property_, length);
    return true;
}

void MXFPrimedSetParser::value(unsigned char const* bytes, unsigned long long count)
{
    util::assertion_check(state_ == InSet, "in primed set");
    if (property_ != nullptr)
        property_->insert(property_->end(), bytes, bytes + count);
}

void MXFPrimedSetParser::endLocalSet(KLVKey const&)
{
    if (state_ != InSet)
        return;
    // Changed before primedSet runs, so if that throws the parser can still take the next set.
    state_ = BetweenSets;
    property_ = nullptr;
    if (wanted_)
        primedSet(set_);
}

// --- MXFMetadataParser -------------------------------------------------------

void MXFMetadataParser::start(bool accurateLengths)
{
    MXFPrimedSetParser::start(accurateLengths);
    primerBuffer_.clear();
    primerMap_.clear();
    handler_.startMetadata();
}

void MXFMetadataParser::end()
{
    MXFPrimedSetParser::end();
    handler_.endMetadata();
}

void MXFMetadataParser::lengthForm(unsigned char form)
{
    // 0x83 announces three length octets after the form octet, four in all. Another form causes
    // only a warning here.
    if (form != 0x83)
        warning(NonStandardLengthFormErrorId, "non-standard BER length form - 0x" + hexOctet(form));
}

bool MXFMetadataParser::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    // The first primer pack is taken; after it the state has moved on, so a later one is refused.
    if (state_ != WaitingForPrimer || key != PrimerPackKey)
        return false;
    reserveBounded(primerBuffer_, length);
    state_ = ReadingPrimer;
    return true;
}

void MXFMetadataParser::value(unsigned char const* bytes, unsigned long long count)
{
    if (state_ == ReadingPrimer)
        primerBuffer_.insert(primerBuffer_.end(), bytes, bytes + count);
    else
        MXFPrimedSetParser::value(bytes, count);
}

void MXFMetadataParser::endFixedLengthPack(KLVKey const& key)
{
    if (state_ != ReadingPrimer || key != PrimerPackKey)
        return;

    MXFPrimer entries;
    try {
        internalizeBatch(primerBuffer_, entries);
    } catch (util::assertion_failure const& failure) {
        error(InvalidPrimerErrorId, std::string("invalid primer value - ") + failure.what());
        // Replaces whatever was decoded so far. Sets stay readable through the standard tags,
        // while a tag that only the file's primer defined is reported later as missing.
        entries = getStaticPrimer();
    }
    // clear() would keep the capacity; the swap gives the memory back.
    std::vector<unsigned char>().swap(primerBuffer_);

    // Both branches build the same map, with the first entry of a tag winning; the second also
    // pays for the checks behind the reports.
    if (!reporting()) {
        for (auto const& entry : entries)
            primerMap_.emplace(entry.first, entry.second);
    } else {
        checkPrimer(entries);
    }

    state_ = BetweenSets;
    handler_.primer(entries);
}

// The static primer maps its tags and labels one to one, so an entry that
// agrees with it (nearly every entry of a common file) is checked by the
// look-up of its tag alone: its label has no other static tag, and no other
// tag in this primer unless an entry that disagrees names the same label.
// Only the entries that disagree have their labels looked up.
void MXFMetadataParser::checkPrimer(MXFPrimer const& entries)
{
    std::map<unsigned short, KLVKey> const& staticKeys = getStaticPrimerKeys();
    std::map<KLVKey, unsigned short> const& staticTags = getStaticPrimerTags();
    std::vector<bool> standard(entries.size());
    std::set<unsigned short> sharedStaticTags;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto const& entry = entries[i];
        auto const key = staticKeys.find(entry.first);
        standard[i] = key != staticKeys.end() && key->second == entry.second;
        if (standard[i])
            continue;
        if (key != staticKeys.end())
            error(NonStandardPrimerKeyErrorId, "non-standard primer key - " + entryText(entry));
        auto const tag = staticTags.find(entry.second);
        if (tag == staticTags.end())
            continue;
        // With a static entry 1 -> L, a file entry 2 -> L puts 1 in this set. The second pass then
        // also looks up the label of the otherwise standard entry 1 -> L, and whichever of the two
        // comes later gets the warning about an inconsistent tag.
        sharedStaticTags.insert(tag->second);
        if (tag->second != entry.first)
            warning(NonStandardPrimerTagErrorId, "non-standard primer tag - " + entryText(entry));
    }

    std::map<KLVKey, unsigned short> seenTags;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto const& entry = entries[i];
        auto const [known, added] = primerMap_.emplace(entry.first, entry.second);
        // An exact repeat is accepted silently; when the labels differ, the first one stays in
        // force.
        if (!added && known->second != entry.second)
            error(InconsistentPrimerKeyErrorId, "inconsistent primer key - " + entryText(entry));
        if (standard[i] && !sharedStaticTags.contains(entry.first))
            continue;
        auto const [seen, first] = seenTags.emplace(entry.second, entry.first);
        if (!first && seen->second != entry.first)
            warning(InconsistentPrimerTagErrorId, "inconsistent primer tag - " + entryText(entry));
    }
}

// --- MXFMetadataCoder --------------------------------------------------------

void MXFMetadataCoder::startMetadata()
{
    util::assertion_check(state_ == 0, "before start");
    // 0 is idle, 1 is started and waiting for the primer, 2 is ready for sets. startMetadata,
    // primer and primedSet each assert the one they need.
    state_ = 1;
    out_.start(true);
    out_.lengthForm(0x83);
}

void MXFMetadataCoder::endMetadata()
{
    state_ = 0;
    out_.end();
}

void MXFMetadataCoder::primer(MXFPrimer const& entries)
{
    util::assertion_check(state_ == 1, "before primer");
    state_ = 2;
    std::map<unsigned short, KLVKey> byTag;
    for (auto const& [tag, label] : entries) {
        // byTag lives only for this check, while tags_ is what primedSet looks labels up in.
        // Entries repeated exactly pass both.
        auto const [sameTag, newTag] = byTag.emplace(tag, label);
        util::assertion_check(newTag || sameTag->second == label, "consistent primer tag -> key");
        auto const [sameLabel, newLabel] = tags_.emplace(label, tag);
        util::assertion_check(newLabel || sameLabel->second == tag, "consistent primer key -> tag");
    }

    std::vector<unsigned char> value;
    externalizeBatch(value, entries);
    if (out_.startFixedLengthPack(PrimerPackKey, value.size())) {
        // Count and entry size, then each entry: tag and label.
        out_.value(value.data(), 4);
        out_.value(value.data() + 4, 4);
        // Each entry is 2 octets of tag and 16 of label. Two entries make 8 + 2 * 18 = 44 octets
        // and start at 8 and 26.
        for (std::size_t offset = 8; offset < value.size(); offset += 18) {
            out_.value(value.data() + offset, 2);
            out_.value(value.data() + offset + 2, 16);
        }
    }
    out_.endFixedLengthPack(PrimerPackKey);
}

void MXFMetadataCoder::primedSet(MXFPrimedSet const& set)
{
    util::assertion_check(state_ == 2, "before primed set");
    unsigned long long length = 0;
    // Each value is preceded by 2 octets of tag and 2 of length: values of 16 and 8 octets give 20
    // + 12 = 32.
    for (auto const& property : set.properties)
        length += 4 + property.second.size();
    if (out_.startLocalSet(set.key, length, KLVTagType2, KLVLengthType2)) {
        for (auto const& [label, bytes] : set.properties) {
            auto const tag = tags_.find(label);
            util::assertion_check(tag != tags_.end(), "valid property key");
            // An empty value gets no value() call, but its item is still started and ended.
            if (out_.startLocalItem(tag->second, bytes.size()) && !bytes.empty())
                out_.value(bytes.data(), bytes.size());
            out_.endLocalItem(tag->second);
        }
    }
    out_.endLocalSet(set.key);
}
