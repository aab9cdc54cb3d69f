/*
 * Turns in-memory values into start, value and end events on a handler. The variable-length pack
 * and the local set first add up the encoded size of their items, then announce the length form,
 * then send the items in order. An end event follows every start, even one the handler declined by
 * returning false; declining only leaves out what lies inside.
 */
#include "KLV/KLVEmitters.h"

#include "KLV/KLVReader.h"

namespace {

// Announces the form the lengths were sized with. Item lengths of a fixed
// size do not depend on it, so there a form that is no BER form (0x80, none)
// is left unannounced and the chain's current form codes the element length.
void announce(KLVHandler& handler, unsigned char form)
{
    // Below 0x80 only 0x01 gets through; 0x00 and 0x02 to 0x7F are dropped just like 0x80.
    if (form == 0x01 || form > 0x80)
        handler.lengthForm(form);
}

} // namespace

void writeKLVItem(KLVHandler& handler, KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    // An accepted item of length 0 still gets one value() call with a count of 0, whereas the pack
    // and set writers leave that call out.
    if (handler.startIndividualItem(key, length))
        handler.value(data, length);
    handler.endIndividualItem(key);
}

void writeKLVFixedLengthPack(KLVHandler& handler, KLVKey const& key, std::vector<unsigned char> const& value)
{
    if (handler.startFixedLengthPack(key, value.size()) && !value.empty())
        handler.value(value.data(), value.size());
    handler.endFixedLengthPack(key);
}

void writeKLVVariableLengthPack(KLVHandler& handler, KLVKey const& key,
                                std::vector<std::vector<unsigned char>> const& items, unsigned char lengthForm)
{
    KLVLengthType const lengthType = variableLengthPackLengthType(key);
    // With 2-octet length fields, items of 3 and 5 octets give (3 + 2) + (5 + 2) = 12; an empty
    // item still adds its field.
    unsigned long long const fieldOctets = lengthOctetCount(lengthType, lengthForm);
    unsigned long long length = 0;
    for (auto const& item : items)
        length += item.size() + fieldOctets;

    announce(handler, lengthForm);
    if (handler.startVariableLengthPack(key, length, lengthType)) {
        for (auto const& item : items) {
            if (handler.startVariableLengthItem(item.size()) && !item.empty())
                handler.value(item.data(), item.size());
            handler.endVariableLengthItem();
        }
    }
    handler.endVariableLengthPack(key);
}

void writeKLVLocalSet(KLVHandler& handler, KLVKey const& key,
                      std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items,
                      unsigned char lengthForm)
{
    auto const [tagType, lengthType] = localSetCodes(key);
    // Each item carries a tag besides its length: with 2 octets for each, values of 4 and 0 octets
    // give 8 + 4 = 12.
    unsigned long long const fieldOctets = lengthOctetCount(lengthType, lengthForm) + tagOctetCount(tagType);
    unsigned long long length = 0;
    for (auto const& [tag, value] : items)
        length += value.size() + fieldOctets;

    announce(handler, lengthForm);
    if (handler.startLocalSet(key, length, tagType, lengthType)) {
        for (auto const& [tag, value] : items) {
            if (handler.startLocalItem(tag, value.size()) && !value.empty())
                handler.value(value.data(), value.size());
            handler.endLocalItem(tag);
        }
    }
    handler.endLocalSet(key);
}
