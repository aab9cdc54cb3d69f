/*
 * Turns clip metadata, subclips and metadata packages into plain dictionary forms and back, and
 * passes those forms through the keyed archiver to get bytes. Objects carry their class name in
 * the form, and reading checks it before building anything. A clip archive is a dictionary with
 * the package under "Properties" and, if present, the display properties under
 * "DisplayProperties". Whole archives go through archiveClipMetadata and unarchiveClipMetadata,
 * while the narrower readers take one part by its key, so the key names must stay the same in all
 * of them.
 */
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"

#include "Foundation/KeyedArchive.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

using Foundation::Dictionary;
using Foundation::Value;

namespace LumoCatalogueArchives {

namespace {

// These names are written into the archives and compared on reading, so changing one makes
// existing archives of that class unreadable here.
constexpr char NRTMetadataClass[] = "PaldMXFNRTMetadata";
constexpr char SubclipClass[] = "LumoSubclip";

// The pointer returned points into form and is valid only as long as form is. A value that is no
// dictionary and one of another class both give null.
Dictionary const* formOf(Value const& form, char const* className)
{
    if (!form.is<Dictionary>())
        return nullptr;
    Dictionary const& entries = form.as<Dictionary>();
    return Foundation::KeyedArchive::className(entries) == className ? &entries : nullptr;
}

std::optional<Dictionary> dictionaryAt(Dictionary const& entries, char const* key)
{
    Value const& value = Foundation::valueForKey(entries, key);
    return value.is<Dictionary>() ? std::optional<Dictionary>(value.as<Dictionary>()) : std::nullopt;
}

} // namespace

Value nrtMetadataForm(PaldMXFNRTMetadata const& metadata)
{
    Dictionary form{{Foundation::KeyedArchive::classKey, Value(NRTMetadataClass)}};
    // Metadata without XML is still written, with its class name alone. It reads back as an object
    // without XML, which stays distinct from no metadata at all.
    if (std::optional<std::string> xml = metadata.XMLString())
        form["XMLString"] = Value(std::move(*xml));
    return Value(std::move(form));
}

std::shared_ptr<PaldMXFNRTMetadata> nrtMetadataFromForm(Value const& form)
{
    Dictionary const* const entries = formOf(form, NRTMetadataClass);
    if (entries == nullptr)
        return nullptr;
    Value const& xml = Foundation::valueForKey(*entries, "XMLString");
    if (!xml.is<std::string>())
        return std::make_shared<PaldMXFNRTMetadata>(std::nullopt);
    return std::make_shared<PaldMXFNRTMetadata>(std::string_view(xml.as<std::string>()));
}

Value subclipForm(LumoSubclip const& subclip)
{
    Dictionary form = subclip.archive();
    // Set after the subclip has filled the dictionary, so the class name wins over an entry of the
    // same key.
    form[Foundation::KeyedArchive::classKey] = Value(SubclipClass);
    return Value(std::move(form));
}

std::shared_ptr<LumoSubclip> subclipFromForm(Value const& form)
{
    Dictionary const* const entries = formOf(form, SubclipClass);
    if (entries == nullptr)
        return nullptr;
    return std::make_shared<LumoSubclip>(LumoDictionary::propertiesFromArchive(*entries));
}

// An absent part gets no key, while a present but empty dictionary does, so the difference
// survives a round trip.
Value packageForm(MetadataPackage const& package)
{
    Dictionary form;
    if (package.mxfMetadata)
        form["MXFMetadata"] = Value(*package.mxfMetadata);
    if (package.nrtMetadata)
        form["MXFNRTMetadata"] = nrtMetadataForm(*package.nrtMetadata);
    if (package.clipListReferences)
        form["MXFClipListReferences"] = *package.clipListReferences;
    if (package.klobMetadata)
        form["KlobMetadata"] = Value(*package.klobMetadata);
    return Value(std::move(form));
}

// Fails only if the form is no dictionary. A part that is missing or of the wrong type is left
// unset and does not spoil the others.
std::optional<MetadataPackage> packageFromForm(Value const& form)
{
    if (!form.is<Dictionary>())
        return std::nullopt;
    Dictionary const& entries = form.as<Dictionary>();
    MetadataPackage package;
    package.mxfMetadata = dictionaryAt(entries, "MXFMetadata");
    package.nrtMetadata = nrtMetadataFromForm(Foundation::valueForKey(entries, "MXFNRTMetadata"));
    if (auto const references = entries.find("MXFClipListReferences"); references != entries.end())
        package.clipListReferences = references->second;
    package.klobMetadata = dictionaryAt(entries, "KlobMetadata");
    return package;
}

std::optional<Foundation::Data> compressedArchivedWithRootObject(Value const& root)
{
    return Foundation::KeyedArchive::archivedData(root);
}

std::optional<Value> unarchiveObjectWithCompressedData(std::span<std::uint8_t const> bytes)
{
    return Foundation::KeyedArchive::unarchive(bytes);
}

std::optional<Foundation::Data> archiveClipMetadata(ClipMetadataArchive const& archive)
{
    Dictionary form{{"Properties", packageForm(archive.properties)}};
    // Left out when absent, whereas "Properties" is written even for an empty package.
    if (archive.displayProperties)
        form["DisplayProperties"] = Value(*archive.displayProperties);
    return Foundation::KeyedArchive::archivedData(Value(std::move(form)));
}

std::optional<ClipMetadataArchive> unarchiveClipMetadata(std::span<std::uint8_t const> bytes)
{
    std::optional<Value> const value = Foundation::KeyedArchive::unarchive(bytes);
    if (!value || !value->is<Dictionary>())
        return std::nullopt;
    Dictionary const& entries = value->as<Dictionary>();
    ClipMetadataArchive archive;
    if (std::optional<MetadataPackage> package = packageFromForm(Foundation::valueForKey(entries, "Properties")))
        archive.properties = std::move(*package);
    archive.displayProperties = dictionaryAt(entries, "DisplayProperties");
    return archive;
}

std::optional<Dictionary> unarchiveClipDisplayProperties(std::span<std::uint8_t const> bytes)
{
    static constexpr std::string_view key[] = {"DisplayProperties"};
    // The outer optional is empty when the archive cannot be read, which is passed on as failure.
    // The inner one is empty when nothing was found under the key, and that, like a value of
    // another type, gives an empty dictionary.
    std::optional<std::optional<Value>> display = Foundation::KeyedArchive::unarchiveAtKeys(bytes, key);
    if (!display)
        return std::nullopt;
    return *display && (*display)->is<Dictionary>() ? std::move((*display)->as<Dictionary>()) : Dictionary{};
}

bool clipDisplayPropertiesReadByKey(std::span<std::uint8_t const> bytes)
{
    // The archived value a dictionary: its display properties are what it
    // holds under their key, or none.
    return Foundation::KeyedArchive::archivesDictionary(bytes);
}

std::optional<Value> clipDisplayPropertyAt(std::span<std::uint8_t const> bytes, std::span<std::string const> path)
{
    // The views refer to the strings of path, which must live until the call below returns. A path
    // of "a", "b" is looked up as "DisplayProperties", "a", "b".
    std::vector<std::string_view> keys{"DisplayProperties"};
    keys.insert(keys.end(), path.begin(), path.end());
    return Foundation::KeyedArchive::unarchivedValueAtKeys(bytes, keys, true);
}

// Unreadable bytes, a missing key and a value of the wrong type all give an empty package, so a
// caller cannot tell them from a package stored empty.
MetadataPackage unarchiveClipPackage(std::span<std::uint8_t const> bytes)
{
    static constexpr std::string_view key[] = {"Properties"};
    std::optional<std::optional<Value>> const package = Foundation::KeyedArchive::unarchiveAtKeys(bytes, key);
    if (!package || !*package)
        return {};
    return packageFromForm(**package).value_or(MetadataPackage{});
}

} // namespace LumoCatalogueArchives
