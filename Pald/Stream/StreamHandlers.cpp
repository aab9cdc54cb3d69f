/*
 * Sorts generic-container essence elements by the item type in their key and passes each collected
 * element to the handler call for that kind.
 */
#include "Stream/StreamHandlers.h"

#include "KLV/Assertion.h"
#include "Labels/EssenceLabels.h"

GCEssenceKind gcEssenceKind(KLVKey const& key)
{
    // The mask comes first because the item type octet means something only in an essence element
    // key.
    if (!GCEssenceElementMask.matches(key))
        return GCEssenceKind::None;
    switch (key[GCItemTypeOctet]) {
    case 0x05:
    case 0x15:
        return GCEssenceKind::Picture;
    case 0x06:
    case 0x16:
        return GCEssenceKind::Sound;
    case 0x07:
    case 0x17:
        return GCEssenceKind::Data;
    case 0x18:
        return GCEssenceKind::Compound;
    default:
        return GCEssenceKind::None;
    }
}

void MXFGCEssenceHandler::essenceElement(KLVKey const& key, std::vector<unsigned char>& value)
{
    // Capacity decides, not size: an empty vector that still owns storage goes on with its data
    // pointer and length 0.
    unsigned char const* const data = value.capacity() == 0 ? nullptr : value.data();
    unsigned long long const length = value.size();
    switch (gcEssenceKind(key)) {
    case GCEssenceKind::Picture:
        pictureElement(key, data, length);
        break;
    case GCEssenceKind::Sound:
        soundElement(key, data, length);
        break;
    case GCEssenceKind::Data:
        dataElement(key, data, length);
        break;
    case GCEssenceKind::Compound:
        compoundElement(key, data, length);
        break;
    case GCEssenceKind::None:
        util::assertion_fail("valid GC essence element");
    }
}
