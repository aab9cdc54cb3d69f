/*
 * Saves logging work to a document through a save panel and applies such a document to the
 * catalogue's clips. Saving runs from the panel to saveLoggingInfoPanelDidEnd, which fills a
 * version 1 logger with clips and sources and hands its dictionary to writeLoggingInfo. Importing
 * reads the dictionary, lets the factory pick a logger by version, validates it and applies it
 * with this object as the locator, so the logger calls back here to turn UMID text into clips. The
 * read and write helpers report failure to their caller, by an error value or an exception, and
 * the two entry points turn it into alerts.
 */
#include "ConverterApplication/core/actions/LumoLoggingCategory.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/PanelPresenter.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <locale.h>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

constexpr char LoggingSaveErrorTitle[] = "<not localized - Error Saving Logging Info>";

// The code arrives as an argument, so errno is read before another call could change it. The text
// goes under the key that loggingErrorDescription reads back for the import alert.
Foundation::Error loggingPosixError(int code)
{
    return Foundation::Error{"NSPOSIXErrorDomain", code,
                             Dictionary{{"NSLocalizedDescription", Value(std::string(std::strerror(code)))}}};
}

// The date as the user's short time-and-date format writes it: the user
// default as a strftime format when set, else the locale's date and the
// hour and minute.
std::string loggingDateText(Foundation::TimePoint now)
{
    std::optional<std::string> const userFormat =
        LumoDefaults::sharedDefaults().userDefaults().stringForKey("NSShortTimeDateFormatString");
    // An empty user format counts as unset, because strftime would turn it into an empty date.
    std::string const format = userFormat && !userFormat->empty() ? *userFormat : "%x %H:%M";
    std::time_t const seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return {};
    // The empty name asks for the environment's locale, for the time category alone, so the
    // program's global locale stays untouched. The result is null when the environment names a
    // locale the system lacks; strftime then formats with the global one.
    locale_t const locale = ::newlocale(LC_TIME_MASK, "", locale_t(nullptr));
    char text[256];
    std::size_t const length = locale != locale_t(nullptr) ? ::strftime_l(text, sizeof text, format.c_str(), &local, locale)
                                                           : std::strftime(text, sizeof text, format.c_str(), &local);
    if (locale != locale_t(nullptr))
        ::freelocale(locale);
    // strftime returns 0 when the text does not fit the 256 bytes, and the buffer's content is
    // then unspecified, so the string is built from the returned length.
    return std::string(text, length);
}

// The catalogue keeps lower-case UMIDs; documents from elsewhere may not.
std::string loggingCatalogueUMID(std::string umid)
{
    // Only ASCII A to Z change, whatever the locale: "06A2" becomes "06a2".
    for (char& c : umid)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return umid;
}

std::string loggingErrorDescription(Foundation::Error const& error)
{
    Value const& description = Foundation::valueForKey(error.userInfo, "NSLocalizedDescription");
    return description.is<std::string>() ? description.as<std::string>() : std::string();
}

} // namespace

LumoLoggingCategory::LumoLoggingCategory(LumoAppDelegateServices& services, AppKit::PanelPresenter& panels)
    : services_(services), panels_(panels)
{
}

// --- saving ---------------------------------------------------------------------------------

std::string LumoLoggingCategory::proposedLoggingDocumentName(Sources const& sources, Foundation::TimePoint now)
{
    std::string name;
    if (sources.size() == 1 && sources.front()) {
        name = LumoExtensions::makePathSeparatorSafe(sources.front()->displayName());
    } else {
        // The date is made separator-safe because formats such as %x often write slashes, which
        // would split the file name into folders. Its colons go next, so a time of 14:30 ends as
        // 14_30. A single source's name does not go through the colon step.
        name = lumoLocalized("<not localized - Logging %@>", LumoExtensions::makePathSeparatorSafe(loggingDateText(now)));
        for (char& c : name)
            if (c == ':')
                c = '_';
    }
    return LumoExtensions::stringByAppendingPathExtensionIfNotExists(name, std::string(documentExtension));
}

void LumoLoggingCategory::saveLoggingDocumentForSources(Sources const& sources)
{
    if (sources.empty())
        return;
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Save;
    request.nameFieldValue = proposedLoggingDocumentName(sources, Foundation::now());
    request.allowedFileTypes = {documentExtension};
    bool selectedOnly = services_.saveLogSelectedClipsOnly();
    request.accessoryCheckBoxTitle = lumoLocalized("<not localized - Save only the selected clips>");
    request.accessoryCheckBoxState = &selectedOnly;
    request.sheetWindow = services_.browserWindow();
    std::optional<std::vector<std::string>> const chosen = panels_.runModal(request);
    // Stored before the panel's end is handled, because saveLoggingInfoPanelDidEnd reads the
    // choice back from the services. It is stored after a cancel as well.
    services_.setSaveLogSelectedClipsOnly(selectedOnly);
    saveLoggingInfoPanelDidEnd(chosen, sources);
}

void LumoLoggingCategory::saveLoggingInfoPanelDidEnd(std::optional<std::vector<std::string>> const& chosen,
                                                     Sources const& sources)
{
    if (sources.empty() || !chosen || chosen->empty() || chosen->front().empty())
        return;
    try {
        LumoLoggerV1 logger;
        LumoLogger::Sources fileSources;
        for (std::shared_ptr<MXFSource> const& source : sources)
            if (auto file = std::dynamic_pointer_cast<MXFFileSource>(source))
                fileSources.push_back(std::move(file));
        // The selected clips are taken as the browser has them at this moment, whichever source
        // they come from. The given sources get their entries in either case.
        if (services_.saveLogSelectedClipsOnly()) {
            logger.setClips(services_.currentlySelectedFiles());
        } else {
            LumoLogger::Clips clips;
            for (std::shared_ptr<MXFFileSource> const& source : fileSources)
                for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
                    clips.push_back(clip);
            logger.setClips(std::move(clips));
        }
        logger.setSources(std::move(fileSources));
        // The panel asks for the type; a name typed without it gets it.
        std::string const path = LumoExtensions::stringByAppendingPathExtensionIfNotExists(
            chosen->front(), std::string(documentExtension));
        writeLoggingInfo(logger.extractLoggingInfo().value_or(Dictionary{}), path);
    } catch (Foundation::Exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized(LoggingSaveErrorTitle), failure.reason());
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized(LoggingSaveErrorTitle), failure.what());
    }
}

void LumoLoggingCategory::writeLoggingInfo(Dictionary const& info, std::string const& path)
{
    std::optional<Foundation::Data> const bytes =
        Foundation::PropertyList::toData(Value(info), Foundation::PropertyList::Format::Binary);
    // Cleared so that a code left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    // Beside, then renamed over it: a failed write leaves the old document.
    if (bytes && Foundation::replaceFile(path, std::span(bytes->data(), bytes->size()),
                                         path + ".part-" + std::to_string(::getpid())))
        return;
    // Without bytes the conversion failed and errno says nothing about it, so code 0 selects the
    // unknown-error text. A failed replacement that left errno at 0 gets the same text.
    int const code = bytes ? errno : 0;
    Foundation::throwString(code != 0 ? std::string(std::strerror(code))
                                      : lumoLocalized("<not localized - Unknown error saving logging document>"));
}

// --- importing ------------------------------------------------------------------------------

std::string LumoLoggingCategory::loggingDocumentErrorTitle()
{
    return lumoLocalized("<not localized - Error Importing Logging Document>");
}

std::optional<Dictionary> LumoLoggingCategory::readLoggingInfoFromPath(std::string const& path,
                                                                       std::optional<Foundation::Error>* error)
{
    if (error != nullptr)
        error->reset();
    // The file's own failure first: the property-list reader tells none.
    // Opened without waiting, so that a pipe given as the document never
    // holds the program up; only a plain file can be a document.
    int const file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        if (error != nullptr)
            *error = loggingPosixError(errno);
        return std::nullopt;
    }
    struct stat facts {};
    bool const known = ::fstat(file, &facts) == 0;
    ::close(file);
    // Opening a directory for reading succeeds, so its failure is made here as EISDIR, which gives
    // the alert a reason to show.
    if (known && S_ISDIR(facts.st_mode)) {
        if (error != nullptr)
            *error = loggingPosixError(EISDIR);
        return std::nullopt;
    }
    // Pipes and devices return none without an error; the import alert then names only the path.
    if (!known || !S_ISREG(facts.st_mode))
        return std::nullopt;
    std::optional<Value> document = Foundation::PropertyList::fromFile(path);
    if (!document || !document->is<Dictionary>())
        return std::nullopt;
    return std::move(document->as<Dictionary>());
}

std::optional<LumoLoggingCategory::Clips> LumoLoggingCategory::importLoggingDocumentFromPath(std::string const& path)
{
    std::string const title = loggingDocumentErrorTitle();
    std::string const noEntries =
        lumoLocalized("<not localized - The logging document contained no entries for any of the clips in the database>");
    std::optional<Foundation::Error> error;
    std::optional<Dictionary> info = readLoggingInfoFromPath(path, &error);
    if (!info) {
        std::string text =
            lumoLocalized("<not localized - Could not load any logging information from the document \"%@\">", path);
        if (error)
            text += " \"" + loggingErrorDescription(*error) + "\"";
        LumoAlertUtilities::alertWithTitle(title, text);
        return std::nullopt;
    }
    std::shared_ptr<LumoLogger> const logger = LumoLoggerFactory::loggerForDocument(std::move(*info));
    if (!logger) {
        LumoAlertUtilities::alertWithTitle(
            title, lumoLocalized("<not localized - The version of the information in the logging document is not supported>"));
        return std::nullopt;
    }
    // Checked before anything is applied, so a document without usable entries changes no clip.
    // Both alerts appear, one after the other.
    if (!logger->validateLoggingInfo()) {
        LumoAlertUtilities::alertWithTitle(
            title, lumoLocalized("<not localized - The logging document contains no valid logging information>"));
        LumoAlertUtilities::alertWithTitle(title, noEntries);
        return std::nullopt;
    }
    // Must come before applyLoggingInfo, which finds no clip without a locator.
    logger->setClipsLocator(this);
    Clips const clips = logger->applyLoggingInfo().value_or(Clips{});
    // An empty list, not none: the document was usable but led to no known clip, and a caller can
    // tell the two apart.
    if (clips.empty()) {
        LumoAlertUtilities::alertWithTitle(title, noEntries);
        return clips;
    }
    services_.displayClips(clips, true);
    return clips;
}

// --- the locator ----------------------------------------------------------------------------

std::shared_ptr<LumoMediaObject> LumoLoggingCategory::clipForLoggingKey(std::string const& key)
{
    // A key the catalogue does not know finds nothing and adds no row.
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    std::string const umid = loggingCatalogueUMID(key);
    if (!database.knownUMIDIDForUMID(umid))
        return nullptr;
    LumoDatabaseRows const rows = database.mediaInfoForUMID(umid);
    if (!rows)
        return nullptr;
    // The clip's row of a source the browser lists.
    for (LumoDatabaseRow const& row : *rows) {
        // The same UMID can have several rows. A row without an integer disc, or whose disc is no
        // listed file source or lacks the clip, is passed over; the first source that yields the
        // clip wins.
        Value const& disc = Foundation::valueForKey(row, "DISCID");
        if (!disc.is<std::int64_t>())
            continue;
        auto const source =
            std::dynamic_pointer_cast<MXFFileSource>(services_.sourcesContainSourceWithID(disc.as<std::int64_t>()));
        // Populated from the catalogue first when it must be.
        if (source)
            if (std::shared_ptr<LumoMediaObject> clip = source->containsFileWithUMID(umid))
                return clip;
    }
    return nullptr;
}

// Follows a chain: proxy UMID to its identifier, to the clip row that has it as proxy, to that
// row's own identifier, to the UMID text. A missing link makes each later step none, with 0
// standing for no parent identifier, so the one test of parent covers them all.
std::optional<std::string> LumoLoggingCategory::parentUMIDForProxyUMID(std::string const& proxyUMID)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    std::optional<std::int64_t> const proxyID = database.knownUMIDIDForUMID(loggingCatalogueUMID(proxyUMID));
    std::optional<LumoDatabaseRow> const clip = proxyID ? database.mediaInfoForProxyMediaID(*proxyID) : std::nullopt;
    std::int64_t const parentID = clip ? Foundation::valueForKey(*clip, "UMIDID").integerValue() : 0;
    std::optional<LumoDatabaseRow> const parent = parentID != 0 ? database.umidForUMIDID(parentID) : std::nullopt;
    if (!parent)
        return std::nullopt;
    Value const& text = Foundation::valueForKey(*parent, "UMID");
    return text.is<std::string>() && !text.as<std::string>().empty() ? std::optional(text.as<std::string>()) : std::nullopt;
}
