// The catalogue's blobs as the catalogue reads them back: a keyed archive,
// a clip's metadata archive with its package, the non-real-time metadata in
// it with its essence marks into markers, subclips' forms, a clip's stored
// in/out points, and a folder source's bookmark. A value that archives again
// must unarchive once more; a clip archive read in its two parts (the
// display properties, the package) must give what the whole read gives;
// refusals are normal.
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/support/LumoSourceBookmark.h"
#include "FuzzSupport.h"
#include "SameValue.h"

#include "Foundation/KeyedArchive.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <cstdint>

namespace {

void walk(Foundation::Value const& value)
{
    if (std::shared_ptr<LumoSubclip> const subclip = LumoCatalogueArchives::subclipFromForm(value)) {
        (void)subclip->propertyListForm();
        (void)subclip->timeInAsQTTime();
    }
    if (value.is<Foundation::Array>()) {
        int index = 1;
        for (Foundation::Value const& item : value.as<Foundation::Array>()) {
            // A clip's stored in/out points: property-list forms, read back
            // as the clip's properties restore them.
            if (item.is<Foundation::Dictionary>())
                if (std::shared_ptr<LumoSubclip> const point =
                        LumoSubclip::subclipWithDictionary(item.as<Foundation::Dictionary>()))
                    point->fromPropertyListForm(item.as<Foundation::Dictionary>(), index++);
            walk(item);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::tolerating([&] {
        // A folder source's bookmark: what it records, never a search.
        if (std::optional<LumoSourceBookmark::Recorded> const recorded =
                LumoSourceBookmark::parse(Foundation::Data(data, data + size));
            recorded && (recorded->path.empty() || recorded->path.front() != '/'))
            fuzz::finding("a bookmark records a relative path");
        std::optional<Foundation::Value> const value = Foundation::KeyedArchive::unarchive({data, size});
        if (!value)
            return;
        // (A date the property list cannot write again is refused.)
        std::optional<Foundation::Data> const again = Foundation::KeyedArchive::archivedData(*value);
        if (again && !Foundation::KeyedArchive::unarchive({again->data(), again->size()}))
            fuzz::finding("an archived value does not unarchive");
        walk(*value);
        std::optional<LumoCatalogueArchives::ClipMetadataArchive> const clip =
            LumoCatalogueArchives::unarchiveClipMetadata({data, size});
        std::optional<Foundation::Dictionary> const display =
            LumoCatalogueArchives::unarchiveClipDisplayProperties({data, size});
        LumoCatalogueArchives::MetadataPackage const package = LumoCatalogueArchives::unarchiveClipPackage({data, size});
        // Read a key at a time (a listing's way): each key and each key of a
        // nested dictionary as the whole display properties hold it.
        if (LumoCatalogueArchives::clipDisplayPropertiesReadByKey({data, size})) {
            auto const sameDate = [](Foundation::Date x, Foundation::Date y) { return x == y; };
            if (!display)
                fuzz::finding("display properties read by key from an archive the whole read refuses");
            else
                for (auto const& [key, item] : *display) {
                    std::string const top[] = {key};
                    std::optional<Foundation::Value> const alone = LumoCatalogueArchives::clipDisplayPropertyAt({data, size}, top);
                    if (!alone || !fuzz::sameValue(*alone, item, sameDate))
                        fuzz::finding("a display property read by key differs from the whole read's");
                    if (item.is<Foundation::Dictionary>())
                        for (auto const& [inner, innerItem] : item.as<Foundation::Dictionary>()) {
                            std::string const path[] = {key, inner};
                            std::optional<Foundation::Value> const deeper =
                                LumoCatalogueArchives::clipDisplayPropertyAt({data, size}, path);
                            if (!deeper || !fuzz::sameValue(*deeper, innerItem, sameDate))
                                fuzz::finding("a nested display property read by key differs from the whole read's");
                        }
                }
        }
        if (!clip)
            return;
        auto const sameDates = [](Foundation::Date x, Foundation::Date y) { return x == y; };
        if (!display ||
            !fuzz::sameValue(Foundation::Value(*display),
                             Foundation::Value(clip->displayProperties.value_or(Foundation::Dictionary{})), sameDates))
            fuzz::finding("the display properties read alone differ from the whole archive's");
        if (!fuzz::sameValue(LumoCatalogueArchives::packageForm(package),
                             LumoCatalogueArchives::packageForm(clip->properties), sameDates))
            fuzz::finding("the package read alone differs from the whole archive's");
        if (std::shared_ptr<PaldMXFNRTMetadata> const metadata = clip->properties.nrtMetadata) {
            PaldEssenceMarks const marks = metadata->essenceMarks();
            (void)LumoEssenceMarkUtilities::clipMarkersForEssenceMarks(marks, 250);
            for (auto const& mark : marks)
                (void)PaldEssenceMarkDatabaseAdaptor::fromDatabaseForm(
                    PaldEssenceMarkDatabaseAdaptor::databaseForm(*mark));
        }
        (void)LumoCatalogueArchives::archiveClipMetadata(*clip);
    });
    return 0;
}
