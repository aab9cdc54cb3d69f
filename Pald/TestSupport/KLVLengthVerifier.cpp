/*
 * Keeps a stack of the open elements and adds up octets against the length each one announced. An
 * event handled here goes to the wrapped handler first; a start event then pushes an entry through
 * opened(), which also charges the element's coded size to its parent, value() adds to the
 * innermost entry, and an end event pops it through closed(), where the two numbers are compared.
 * The length form has to arrive before the start event it belongs to, because the size of the
 * length field is worked out from form_. A fault empties the stack and throws.
 */
#include "TestSupport/KLVLengthVerifier.h"

#include "KLV/KLVReader.h"

char const* KLVLengthVerifier::name(Kind kind)
{
    // Indexed by the value of Kind, so the names must stand in the order of its enumerators.
    static char const* const names[] = {"individual item", "label",          "universal set",
                                        "local set",       "local item",     "fixed length pack",
                                        "variable length pack", "variable length item", "wrapper"};
    return names[static_cast<int>(kind)];
}

KLVLengthVerifier::KLVLengthVerifier(KLVHandler& handler) : DullKLVFilter(handler)
{
    open_.reserve(16);
}

void KLVLengthVerifier::fail(std::string const& text)
{
    // Without this the entries of the broken stream would stay behind, and a following end() would
    // report a second fault.
    open_.clear();
    throw mismatch(text);
}

void KLVLengthVerifier::start(bool accurateLengths)
{
    DullKLVFilter::start(accurateLengths);
    open_.clear();
}

void KLVLengthVerifier::end()
{
    DullKLVFilter::end();
    if (!open_.empty())
        fail(std::string("stream ends inside a ") + name(open_.back().kind));
}

void KLVLengthVerifier::lengthForm(unsigned char form)
{
    DullKLVFilter::lengthForm(form);
    // Stays in force until the next lengthForm event; the start events read it without resetting
    // it.
    form_ = form;
}

// The reference points into open_ and is good only until the next push, so callers work out the
// coded size before they call opened().
KLVLengthVerifier::Open& KLVLengthVerifier::container(Kind kind, char const* what)
{
    if (open_.empty() || open_.back().kind != kind)
        fail(std::string(what) + " outside its container");
    return open_.back();
}

// Passes the wrapped handler's answer back to the caller. A declined element is pushed too, and so
// needs its end event like any other.
bool KLVLengthVerifier::opened(Kind kind, KLVKey const& key, unsigned tag, unsigned long long length,
                               bool accepted, unsigned long long codedOctets)
{
    if (!open_.empty()) {
        Open& parent = open_.back();
        // Items with a tag or only a length have had their parent checked by container(); an
        // element with a key may nest in a universal set alone.
        bool const keyed = kind != Kind::LocalItem && kind != Kind::VariableItem;
        if (keyed && parent.kind != Kind::UniversalSet)
            fail(std::string(name(kind)) + " inside a " + name(parent.kind));
        if (!parent.accepted)
            fail(std::string(name(kind)) + " inside a declined " + name(parent.kind));
        // The parent is charged in full at once, even for a declined child: an item of 20 octets
        // with a 4-octet length field adds 16 + 4 + 20 = 40.
        parent.counted += codedOctets + length;
    }
    open_.push_back(Open{kind, key, tag, length, 0, accepted, KLVTagType1, KLVLengthTypeBER});
    return accepted;
}

void KLVLengthVerifier::closed(Kind kind, KLVKey const& key, unsigned tag)
{
    // Elements without a key or tag are opened and closed with KLVKey() and 0, so one comparison
    // serves all kinds.
    if (open_.empty() || open_.back().kind != kind || !(open_.back().key == key) || open_.back().tag != tag)
        fail(std::string("end of a ") + name(kind) + " that is not the innermost open element");
    Open const done = open_.back();
    open_.pop_back();
    // A declined element may get no contents, so its count stays 0 and is not held against its
    // length.
    if (done.accepted && done.counted != done.announced) {
        std::ostringstream text;
        text << name(kind);
        if (kind == Kind::LocalItem)
            text << " " << std::hex << std::uppercase << tag << std::dec;
        else if (kind != Kind::VariableItem)
            text << " " << key;
        text << ": announced " << done.announced << " octets, contents " << done.counted;
        fail(text.str());
    }
}

bool KLVLengthVerifier::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    bool const accepted = DullKLVFilter::startIndividualItem(key, length);
    return opened(Kind::Item, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
}

void KLVLengthVerifier::endIndividualItem(KLVKey const& key)
{
    DullKLVFilter::endIndividualItem(key);
    closed(Kind::Item, key, 0);
}

bool KLVLengthVerifier::startLabel(KLVKey const& key)
{
    bool const accepted = DullKLVFilter::startLabel(key);
    // A label is a key without length or value: it announces 0 and costs its parent 16 octets.
    opened(Kind::Label, key, 0, 0, accepted, 16);
    return accepted;
}

void KLVLengthVerifier::endLabel(KLVKey const& key)
{
    DullKLVFilter::endLabel(key);
    closed(Kind::Label, key, 0);
}

bool KLVLengthVerifier::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    bool const accepted = DullKLVFilter::startUniversalSet(key, length);
    return opened(Kind::UniversalSet, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
}

void KLVLengthVerifier::endUniversalSet(KLVKey const& key)
{
    DullKLVFilter::endUniversalSet(key);
    closed(Kind::UniversalSet, key, 0);
}

bool KLVLengthVerifier::startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                                      KLVLengthType lengthType)
{
    bool const accepted = DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    opened(Kind::LocalSet, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
    // The entry was pushed with default types; startLocalItem needs the real ones to size the tag
    // and length fields.
    open_.back().tagType = tagType;
    open_.back().lengthType = lengthType;
    return accepted;
}

void KLVLengthVerifier::endLocalSet(KLVKey const& key)
{
    DullKLVFilter::endLocalSet(key);
    closed(Kind::LocalSet, key, 0);
}

bool KLVLengthVerifier::startLocalItem(unsigned int tag, unsigned long long length)
{
    bool const accepted = DullKLVFilter::startLocalItem(tag, length);
    Open const& set = container(Kind::LocalSet, "local item");
    // With a 2-octet tag and a 2-octet length field, an item of 8 octets takes 12 of its set.
    unsigned long long const coded = tagOctetCount(set.tagType) + lengthOctetCount(set.lengthType, form_);
    return opened(Kind::LocalItem, KLVKey(), tag, length, accepted, coded);
}

void KLVLengthVerifier::endLocalItem(unsigned int tag)
{
    DullKLVFilter::endLocalItem(tag);
    closed(Kind::LocalItem, KLVKey(), tag);
}

bool KLVLengthVerifier::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    bool const accepted = DullKLVFilter::startFixedLengthPack(key, length);
    return opened(Kind::FixedPack, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
}

void KLVLengthVerifier::endFixedLengthPack(KLVKey const& key)
{
    DullKLVFilter::endFixedLengthPack(key);
    closed(Kind::FixedPack, key, 0);
}

bool KLVLengthVerifier::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                                KLVLengthType lengthType)
{
    bool const accepted = DullKLVFilter::startVariableLengthPack(key, length, lengthType);
    opened(Kind::VariablePack, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
    open_.back().lengthType = lengthType;
    return accepted;
}

void KLVLengthVerifier::endVariableLengthPack(KLVKey const& key)
{
    DullKLVFilter::endVariableLengthPack(key);
    closed(Kind::VariablePack, key, 0);
}

bool KLVLengthVerifier::startVariableLengthItem(unsigned long long length)
{
    bool const accepted = DullKLVFilter::startVariableLengthItem(length);
    Open const& pack = container(Kind::VariablePack, "variable length item");
    unsigned long long const coded = lengthOctetCount(pack.lengthType, form_);
    return opened(Kind::VariableItem, KLVKey(), 0, length, accepted, coded);
}

void KLVLengthVerifier::endVariableLengthItem()
{
    DullKLVFilter::endVariableLengthItem();
    closed(Kind::VariableItem, KLVKey(), 0);
}

bool KLVLengthVerifier::startWrapper(KLVKey const& key, unsigned long long length, bool simple)
{
    bool const accepted = DullKLVFilter::startWrapper(key, length, simple);
    return opened(Kind::Wrapper, key, 0, length, accepted, 16 + berLengthOctetCount(form_));
}

void KLVLengthVerifier::endWrapper(KLVKey const& key)
{
    DullKLVFilter::endWrapper(key);
    closed(Kind::Wrapper, key, 0);
}

void KLVLengthVerifier::value(unsigned char const* bytes, unsigned long long count)
{
    DullKLVFilter::value(bytes, count);
    if (open_.empty())
        fail("value outside any element");
    Open& current = open_.back();
    // A label has no value, and the other three are filled by elements or items alone, whose
    // octets are counted in opened().
    if (current.kind == Kind::Label || current.kind == Kind::UniversalSet || current.kind == Kind::LocalSet ||
        current.kind == Kind::VariablePack)
        fail(std::string("value directly inside a ") + name(current.kind));
    if (!current.accepted)
        fail(std::string("value of a declined ") + name(current.kind));
    current.counted += count;
}

std::vector<unsigned char> VerifiedKLVWriter::bytes() const
{
    // str() returns a new string on each call, so both iterators must come from one that is kept.
    std::string const text = output.str();
    return std::vector<unsigned char>(text.begin(), text.end());
}
