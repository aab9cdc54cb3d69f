/*
 * Writes descriptive metadata into a movie in two forms: user data items under four-character
 * types, and QuickTime metadata items under dotted text keys. The values come from the user
 * metadata dictionary, a metadata document and the source's media id. Helpers turn dictionary
 * values into optional strings, and the functions that add items skip a missing one, so
 * addOutputMetadata can list its items without testing each first. It does not stop at an item
 * that fails, and it adds the converter's own version last, whatever sources there are.
 */
#include "ConverterLibrary/OutputMetadata.h"

#include "ConverterLibrary/AutoRelease.h"
#include "ConverterLibrary/EngineBundle.h"
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/DateText.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Properties.h"
#include "QuickTime/UserData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Pald {

using namespace QuickTime;

OSErr AddMovieUserData(Movie movie, std::uint32_t value, OSType type)
{
    if (movie == nullptr)
        return noErr;
    // Shifting puts the high byte first on any processor: 0x01020304 is stored as 01 02 03 04.
    std::uint8_t const bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    AutoRelease<Handle> const data(NewHandleWithBytes(bytes, sizeof bytes));
    if (data.get() == nullptr)
        return MemError();
    return AddUserData(GetMovieUserData(movie), data.get(), type);
}

OSErr AddMovieUserData(Movie movie, std::optional<std::string> const& text, OSType type)
{
    if (movie == nullptr || !text || text->empty())
        return noErr;
    // Text with a byte outside ASCII is left out, and the answer is still noErr. The cast matters
    // where char is signed: the byte 0xC3 would otherwise compare as -61 and pass for ASCII.
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return noErr;
    // The text as a C string: up to its first NUL, then the terminator.
    std::string const cString(text->c_str());
    AutoRelease<Handle> const data(NewHandleWithBytes(cString.c_str(), static_cast<Size>(cString.size() + 1)));
    if (data.get() == nullptr)
        return MemError();
    return AddUserDataText(GetMovieUserData(movie), data.get(), type, 1, 0);
}

OSStatus AddMovieQT7Metadata(Movie movie, std::optional<std::string> const& value, std::string const& key)
{
    // Unlike the user data text above, an empty value is not skipped here, only a missing one.
    // Text outside ASCII is kept too, as the item is typed UTF-8.
    if (movie == nullptr || !value || key.empty())
        return noErr;
    QTMetaDataRef metaData = nullptr;
    if (OSStatus const status = QTCopyMovieMetaData(movie, &metaData); status != noErr)
        return status;
    OSStatus const status = QTMetaDataAddItem(metaData, kQTMetaDataStorageFormatQuickTime,
        kQTMetaDataKeyFormatQuickTime, reinterpret_cast<UInt8 const*>(key.data()), key.size(),
        reinterpret_cast<UInt8 const*>(value->data()), value->size(), kQTMetaDataTypeUTF8, nullptr);
    // The copied reference is ours to release, and this runs whether or not the item was added,
    // which is why the status is held until after it.
    QTMetaDataRelease(metaData);
    return status;
}

} // namespace Pald

namespace {

using Foundation::Value;

// A value as its description text: dates in the date text form; nothing for
// a missing value or one without a text form.
std::optional<std::string> description(Value const& value)
{
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<Foundation::Date>())
        return Foundation::dateDescription(value.as<Foundation::Date>());
    if (value.is<std::int64_t>())
        return std::to_string(value.as<std::int64_t>());
    if (value.is<bool>())
        return value.as<bool>() ? "1" : "0";
    if (value.is<double>()) {
        char text[32];
        // Fifteen significant digits without trailing zeros: 25.0 gives "25" and 0.1 gives "0.1".
        std::snprintf(text, sizeof text, "%.15g", value.as<double>());
        return text;
    }
    return std::nullopt;
}

// Stricter than description(): a number or date stored where a name belongs gives nothing instead
// of its text form.
std::optional<std::string> text(Value const& value)
{
    if (value.is<std::string>())
        return value.as<std::string>();
    return std::nullopt;
}

std::optional<std::string> hexIdentifier(std::optional<std::string> const& digits)
{
    // A missing identifier stays missing, so that no item holding a bare "0x" is written for it.
    if (!digits)
        return std::nullopt;
    return "0x" + *digits;
}

Value const& valueIn(Foundation::Dictionary const& metadata, char const* dictionary, char const* key)
{
    // The result is a reference, so the case of no inner dictionary needs a value that outlives
    // the call.
    static Value const null;
    Value const& inner = Foundation::valueForKey(metadata, dictionary);
    return inner.is<Foundation::Dictionary>() ? Foundation::valueForKey(inner.as<Foundation::Dictionary>(), key)
                                              : null;
}

// The parameter accepts only literals of four characters and their terminator. Callers write
// "\xA9" as a literal of its own because a hex escape takes in every hex digit after it: in "\xA9"
// "fmt" the f would otherwise become part of the escape.
constexpr QuickTime::OSType userDataType(char const (&code)[5])
{
    return QuickTime::fourCC(code);
}

} // namespace

namespace LumoConverterExtensions {

std::string displayVersion(Foundation::Bundle const& bundle)
{
    Foundation::Dictionary const& info = bundle.infoDictionary();
    // A short version of 2.1 and a bundle version of 345 give "2.1.345"; a missing part reads
    // "(null)", as in "2.1.(null)".
    return description(Foundation::valueForKey(info, "CFBundleShortVersionString")).value_or("(null)") + "."
        + description(Foundation::valueForKey(info, "CFBundleVersion")).value_or("(null)");
}

} // namespace LumoConverterExtensions

namespace Lumo {

void addOutputMetadata(QuickTime::Movie movie, OutputMetadataSources const& sources)
{
    namespace A = PaldMXFUserMetadataAccessors;
    using Pald::AddMovieQT7Metadata;
    using Pald::AddMovieUserData;

    std::shared_ptr<PaldNRTMetadata const> document = sources.fileDocument;
    // The text given by the caller wins over the file's document, but only when it parses and
    // holds a document; otherwise the file's own stays in use, which may be null.
    if (sources.documentText) {
        std::shared_ptr<PaldMXFNRTMetadata> const parsed = PaldObjCAPI::metadataWithXML(*sources.documentText);
        if (parsed && parsed->hasDocument())
            document = parsed;
    }

    static Foundation::Dictionary const none;
    Foundation::Dictionary const& metadata = sources.userMetadata ? *sources.userMetadata : none;
    // Tests the source and not the dictionary: an empty dictionary still gets the aperture mode
    // below, and no dictionary gets none of this block.
    if (sources.userMetadata) {
        std::optional<std::string> product = text(A::productName(metadata));
        std::optional<std::string> version = text(A::versionString(metadata));
        if (std::optional<std::string> const model = text(valueIn(metadata, "Derived", "DeviceModelName"));
            model && !model->empty())
            product = model;
        // Product and version are replaced together, so that both describe the same device. This
        // overrides the derived model name, which in turn overrides the product name.
        if (document && document->devicePackageVersion()) {
            product = document->deviceModelName();
            version = document->devicePackageVersion();
        }
        AddMovieUserData(movie, product, userDataType("\xA9" "PRD"));
        AddMovieUserData(movie, A::essenceFormatString(metadata), userDataType("\xA9" "fmt"));
        AddMovieUserData(movie, version, userDataType("\xA9" "swr"));
        AddMovieUserData(movie, A::umidString(metadata), userDataType("\xA9" "inf"));
        AddMovieUserData(movie, QuickTime::kQTApertureMode_ProductionAperture, userDataType("apmd"));
    }

    if (document) {
        AddMovieQT7Metadata(movie, document->XMLString(), "com.vorn.quel.mxf.nrtmetadata");
        AddMovieUserData(movie, document->creator(), userDataType("\xA9" "aut"));
        AddMovieUserData(movie, document->clipDescription(), userDataType("\xA9" "des"));
        AddMovieUserData(movie, document->title(), userDataType("\xA9" "nam"));
    }

    std::optional<std::string> mediaId = sources.sourceMediaId;
    // AddMovieQT7Metadata would write an empty media id as an item, so it is made missing here.
    if (mediaId && mediaId->empty())
        mediaId.reset();
    std::optional<std::string> const umid = A::umidString(metadata);
    std::optional<std::string> productId;
    // Only an identifier stored as binary data counts; in any other form the item is left out.
    if (Value const& uid = valueIn(metadata, "ProductIdentification", "ProductUID"); uid.is<Foundation::Data>())
        productId = "0x" + LumoExtensions::dataToString(uid.as<Foundation::Data>());

    // Names go through text() and times through description(), since a date is not a string. The
    // application name is the dictionary's own product name, not the device model chosen above, so
    // it can differ from the user data item.
    std::pair<char const*, std::optional<std::string>> const items[] = {
        {"com.vorn.quel.mxf.mediaid", mediaId},
        {"com.vorn.quel.mxf.umid", umid},
        {"org.smpte.mxf.package.material.packageid", hexIdentifier(umid)},
        {"org.smpte.mxf.package.material.packagename", text(Foundation::valueForKey(metadata, "MaterialPackageName"))},
        {"org.smpte.mxf.package.material.creationtime",
            description(Foundation::valueForKey(metadata, "MaterialCreationTime"))},
        {"org.smpte.mxf.package.material.packagelastmodified",
            description(Foundation::valueForKey(metadata, "MaterialModificationTime"))},
        {"org.smpte.mxf.package.source.packageid", hexIdentifier(A::sourceUmidString(metadata))},
        {"org.smpte.mxf.package.source.packagename", text(Foundation::valueForKey(metadata, "SourcePackageName"))},
        {"org.smpte.mxf.package.source.creationtime",
            description(Foundation::valueForKey(metadata, "SourceCreationTime"))},
        {"org.smpte.mxf.package.source.packagelastmodified",
            description(Foundation::valueForKey(metadata, "SourceModificationTime"))},
        {"org.smpte.mxf.identification.applicationsuppliername", text(A::companyName(metadata))},
        {"org.smpte.mxf.identification.applicationname", text(A::productName(metadata))},
        {"org.smpte.mxf.identification.applicationversionstring", text(A::versionString(metadata))},
        {"org.smpte.mxf.identification.applicationproductid", productId},
    };
    for (auto const& [key, value] : items)
        AddMovieQT7Metadata(movie, value, key);

    if (document) {
        std::optional<std::string> lastUpdate = document->lastUpdate();
        if (lastUpdate)
            lastUpdate = LumoExtensions::xmlDateToNSDate(*lastUpdate);
        // Description and creator were already added as user data, but only if plain ASCII; here
        // they are kept with accents and all.
        std::pair<char const*, std::optional<std::string>> const documentItems[] = {
            {"com.vorn.glimmerdisc.nonrealtimemeta.title", document->titleUsAscii()},
            {"com.vorn.glimmerdisc.nonrealtimemeta.title.alias", document->titleAlias()},
            {"com.vorn.glimmerdisc.nonrealtimemeta.description", document->clipDescription()},
            {"com.vorn.glimmerdisc.nonrealtimemeta.creator", document->creator()},
            {"com.vorn.glimmerdisc.nonrealtimemeta.status", document->targetMaterialStatus()},
            {"com.vorn.glimmerdisc.nonrealtimemeta.lastupdate", lastUpdate},
        };
        for (auto const& [key, value] : documentItems)
            AddMovieQT7Metadata(movie, value, key);
    }

    AddMovieQT7Metadata(movie, LumoConverterExtensions::displayVersion(ConverterLibrary::engineBundle()),
        "com.vorn.quel.skiffa.version");
}

} // namespace Lumo
