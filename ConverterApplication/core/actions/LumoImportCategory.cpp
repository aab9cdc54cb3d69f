/*
 * Turns a request to import clips into work items queued on the workers of the clips' sources. The
 * actions and the menu state draw on the same clip filters; the chosen clips go through
 * importClips to buildImportPackages, which makes the packages, and on to importPackages, which
 * checks them and builds the items. Scheduling is the last step, after the loop over all packages,
 * so a failure before it only has placeholder files to undo. The import format setting is read
 * separately by the filters, the button setup and importClips, while the package functions work
 * with the format they are given.
 */
#include "ConverterApplication/core/actions/LumoImportCategory.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

using Clips = LumoAppDelegateServices::Clips;

// "%@" filled, as the localised formats are.
std::string importRequestText(char const* key, std::string const& argument)
{
    return lumoLocalized(key, argument);
}

// The placeholders this request made, removed by name inside their folders
// when it stops: never a file it did not make.
class ImportRequestPlaceholders {
public:
    void add(std::string const& path) { made_.push_back(path); }
    // Clearing the list disarms the destructor, so the files stay on disk. It is called once no
    // check can refuse the request any more.
    void keep() { made_.clear(); }
    ~ImportRequestPlaceholders()
    {
        // Runs on every way out of importPackages, early return or raise, unless keep() emptied
        // the list. Unlinking by name in the opened folder removes a link itself and not its
        // target. Failures are passed over: a folder that can't be opened is skipped and the
        // remaining paths are still tried.
        for (std::string const& path : made_) {
            fs::path const placeholder(path);
            int const folder = ::open(placeholder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0)
                continue;
            ::unlinkat(folder, placeholder.filename().c_str(), 0);
            ::close(folder);
        }
    }

private:
    std::vector<std::string> made_;
};

// The common value of a flag over the clips; none for no clips or
// differing values.
std::optional<bool> importCommonValue(Clips const& clips, auto&& value)
{
    // Both "no clips" and "mixed" come back as an empty optional, so a caller can't tell them
    // apart. Values true, true give true; true, false give none at the second clip, without asking
    // the rest. The clips must not be null, as they are dereferenced directly.
    std::optional<bool> common;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        bool const v = value(*clip);
        if (common && *common != v)
            return std::nullopt;
        common = v;
    }
    return common;
}

} // namespace

// The services are held by reference and must outlive this object; the configuration is held as
// its own copy. The volume queries start out as the real file system's and stay so until
// setVolumeQueries replaces both at once.
LumoImportCategory::LumoImportCategory(LumoAppDelegateServices& services, LumoImportConfigCategory configuration)
    : services_(services), configuration_(configuration),
      volumes_{[](std::string const& path) { return LumoVolumeUtilities::volumeMountPoint(path); },
               [](std::string const& path) { return LumoVolumeUtilities::volumeAvailableSpace(path); }}
{
}

// --- actions ---------------------------------------------------------------------------------

void LumoImportCategory::importButtonPressed()
{
    std::uint64_t const flags = services_.currentModifierFlags();
    bool const option = (flags & OptionKeyMask) != 0, shift = (flags & ShiftKeyMask) != 0;
    // Each key counts only without the other: with both held, or neither, the selection is
    // imported. filterClipsUsingModifiers and setupImportButtonForModifiers make the same choice
    // and have to change together with this one, or the button's title and state would no longer
    // match what a press does.
    if (option && !shift)
        importAllCheckedClips();
    else if (shift && !option)
        importAllCheckedSubclips();
    else
        importSelectedClips();
}

void LumoImportCategory::importAllCheckedClips()
{
    // No test for checked entries is needed here: buildImportPackages keeps only the enabled
    // entries of each clip, so a clip with none of them yields no package.
    importClips(services_.arrangedFiles());
}

void LumoImportCategory::importAllCheckedSubclips()
{
    // Narrowing to clips with in/out points picks clips, not entries. A clip that passes still
    // contributes each of its enabled entries, a whole-clip entry included.
    importClips(filterMarkedClipsForImport(services_.arrangedFiles()));
}

void LumoImportCategory::importSelectedClips()
{
    Clips const selected = services_.currentlySelectedFiles();
    if (!selected.empty())
        importClips(selected);
}

void LumoImportCategory::importMarkedSelectedClips()
{
    // An empty selection needs no guard: it gives no packages, and importClips returns before any
    // check or alert.
    importClips(filterMarkedClipsForImport(services_.currentlySelectedFiles()));
}

// --- choosing clips ------------------------------------------------------------------------

Clips LumoImportCategory::filterClipsUsingModifiers(std::uint64_t flags)
{
    bool const option = (flags & OptionKeyMask) != 0, shift = (flags & ShiftKeyMask) != 0;
    if (option && !shift)
        return services_.arrangedFiles();
    if (shift && !option)
        return filterMarkedClipsForImport(services_.arrangedFiles());
    return services_.currentlySelectedFiles();
}

Clips LumoImportCategory::filterMarkedClipsForImport(Clips const& clips)
{
    Clips marked;
    // Null clips are dropped here, and the order of the input is kept.
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        if (clip && clip->hasInOutPoints())
            marked.push_back(clip);
    return marked;
}

Clips LumoImportCategory::filterClipsAvailableForImport(Clips const& clips)
{
    // Format 2 imports the proxy, so a clip need not be supported to count as available; for other
    // values it must be both available and supported. With format 1, an available but unsupported
    // clip is left out; with format 2 it stays.
    bool const proxy = LumoDefaults::sharedDefaults().importFormat() == 2;
    Clips available;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        if (clip && clip->isAvailableForImport() && (proxy || clip->isSupported()))
            available.push_back(clip);
    return available;
}

// --- menu and button state ----------------------------------------------------------------

bool LumoImportCategory::importMenuItemEnabled()
{
    // Passing 0 asks for the selection whatever keys are held at the moment, since this item
    // always stands for importing the selection.
    return !filterClipsAvailableForImport(filterClipsUsingModifiers(0)).empty();
}

bool LumoImportCategory::importAllCheckedClipsMenuItemEnabled()
{
    // Two separate conditions: some arranged clip can be imported in the current format, and some
    // whole-clip entry is checked. They need not concern the same clip.
    return !filterClipsAvailableForImport(filterClipsUsingModifiers(OptionKeyMask)).empty() &&
           !services_.allCheckedWholeSubclips().empty();
}

bool LumoImportCategory::importAllCheckedSubclipsMenuItemEnabled()
{
    // The shift flag alone makes the filter return only the arranged clips with in/out points, the
    // same set that importAllCheckedSubclips starts from.
    return !filterClipsAvailableForImport(filterClipsUsingModifiers(ShiftKeyMask)).empty() &&
           !services_.allCheckedSubclips().empty();
}

LumoImportButtonSetup LumoImportCategory::setupImportButtonForModifiers(std::uint64_t flags) const
{
    using Condition = LumoImportButtonSetup::Condition;
    bool const option = (flags & OptionKeyMask) != 0, shift = (flags & ShiftKeyMask) != 0;
    if (option && !shift)
        return {"<not localized - Import All Clips>", {Condition::ImportAllCheckedClipsMenuItemEnabled}};
    if (shift && !option)
        return {"<not localized - Import All Subclips>", {Condition::ImportAllCheckedSubclipsMenuItemEnabled}};
    // The three conditions that apply to the selection in every format. Their order matters to the
    // bindings, which are numbered by position, so the extra one below is appended at the end.
    LumoImportButtonSetup setup{"<not localized - Import>",
                                {Condition::SelectionCount, Condition::SourcesSelectionIsAvailable,
                                 Condition::SelectionIsAvailableForImport}};
    // Codec support is asked for only in format 1, the one format for which importPackages runs
    // its codec check.
    if (LumoDefaults::sharedDefaults().importFormat() == 1)
        setup.conditions.push_back(Condition::SelectionIsSupported);
    return setup;
}

LumoImportButtonSetup LumoImportCategory::setupImportButtonForCurrentModifiers()
{
    // The device-independent flags: the upper 16 of the low 32 bits.
    return setupImportButtonForModifiers(services_.currentModifierFlags() & 0xFFFF0000u);
}

bool LumoImportCategory::conditionHolds(LumoImportButtonSetup::Condition condition)
{
    using Condition = LumoImportButtonSetup::Condition;
    // For the selection conditions, only a uniform "no" disables the button. One available and one
    // unavailable clip still leave it enabled, and importPackages then sorts out the clips and
    // asks the user where needed.
    switch (condition) {
    case Condition::ImportAllCheckedClipsMenuItemEnabled:
        return importAllCheckedClipsMenuItemEnabled();
    case Condition::ImportAllCheckedSubclipsMenuItemEnabled:
        return importAllCheckedSubclipsMenuItemEnabled();
    case Condition::SelectionCount:
        return !services_.currentlySelectedFiles().empty();
    case Condition::SourcesSelectionIsAvailable: {
        // The same rule as importCommonValue, written out because that helper takes clips and not
        // sources. A null source counts as unavailable. Sources that differ return true at once,
        // and no selected source gives true through value_or.
        std::optional<bool> common;
        for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources()) {
            bool const available = source && source->isAvailable();
            if (common && *common != available)
                return true;
            common = available;
        }
        return common.value_or(true);
    }
    case Condition::SelectionIsAvailableForImport:
        return importCommonValue(services_.currentlySelectedFiles(), [](LumoMediaObject& clip) {
                   return clip.isAvailableForImport();
               }).value_or(true);
    case Condition::SelectionIsSupported:
        return importCommonValue(services_.currentlySelectedFiles(), [](LumoMediaObject& clip) {
                   return clip.isSupported();
               }).value_or(true);
    }
    // Reached only for a value outside the enumerators, as each case above returns.
    return true;
}

bool LumoImportCategory::importButtonEnabled(LumoImportButtonSetup const& setup)
{
    // Stops at the first condition that fails, and an empty list of conditions counts as enabled.
    return std::ranges::all_of(setup.conditions, [&](auto condition) { return conditionHolds(condition); });
}

// --- requests -------------------------------------------------------------------------------

std::vector<std::shared_ptr<LumoImportWorkItem>> LumoImportCategory::importClips(Clips const& clips)
{
    std::int64_t const format = LumoDefaults::sharedDefaults().importFormat();
    // A stored value outside 1 to 3 falls back to format 1: 0 or 7 becomes 1, while 3 is passed on
    // as it is.
    return importClips(clips, format >= 1 && format <= 3 ? int(format) : 1);
}

std::vector<std::shared_ptr<LumoImportWorkItem>> LumoImportCategory::importClips(Clips const& clips, int format)
{
    // Covers both building and importing. A raise unwinds importPackages first, which removes the
    // placeholders made so far, and only then is the alert shown.
    try {
        std::vector<LumoImportPackage> const packages = buildImportPackages(clips, format);
        // Leaving here keeps an empty request silent. Handed on, an empty list could bring up the
        // destination alert, and after it the unsupported format alert, since no clips at all
        // looks the same there as all clips refused.
        if (packages.empty())
            return {};
        return importPackages(packages);
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Import Error>"), failure.what());
        return {};
    }
}

std::vector<LumoImportPackage> LumoImportCategory::buildImportPackages(Clips const& clips, int format)
{
    bool const ascending = services_.inOutSortOrder();
    std::vector<LumoImportPackage> packages;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        // A null clip, or one without properties, contributes nothing and doesn't stop the others.
        std::shared_ptr<LumoClipProperties> const properties = clip ? clip->properties() : nullptr;
        if (!properties)
            continue;
        std::vector<std::shared_ptr<LumoSubclip>> entries;
        for (std::shared_ptr<LumoSubclip> const& entry : properties->inOutPoints())
            if (entry && entry->enabledAsBool())
                entries.push_back(entry);
        // The in/out table's order: by start, then end.
        std::ranges::stable_sort(entries, [ascending](auto const& a, auto const& b) {
            // Descending order flips the comparison instead of reversing the sorted list, so
            // entries that compare equal keep their original order in both directions.
            return ascending ? a->compare(*b) < 0 : a->compare(*b) > 0;
        });
        // A take's subclip entries name the part they begin in as their clip
        // and the take as their owner, and their frames are the take's: the
        // take is imported, and only an entry whose parts are all present.
        auto const take = std::dynamic_pointer_cast<LumoKlobTakeMedia>(clip);
        // One package comes out per entry that passes, so a clip with a whole entry and two
        // subclips checked gives three packages. They follow the clip order first and the entry
        // order within each clip.
        for (std::shared_ptr<LumoSubclip> const& entry : entries) {
            bool const whole = entry->wholeClipAsBool();
            // The whole-take entry spans the take's frames from 0.
            if (take && !take->subclipHasAvailableMedia(entry->frameInAsLongLong(), entry->frameOutAsLongLong()))
                continue;
            if (whole) {
                // A null selection is what marks a package as the whole clip; importPackages then
                // sets no handles and doesn't scale the space needed.
                packages.push_back({clip, format, nullptr});
                continue;
            }
            if (!entry->clip())
                continue;
            // An entry of an ordinary clip names that clip itself. If the cast finds no media
            // object, the entry is left out.
            auto const imported = std::dynamic_pointer_cast<LumoMediaObject>(take ? entry->owner() : entry->clip());
            if (imported)
                packages.push_back({imported, format, entry});
        }
    }
    return packages;
}

int LumoImportCategory::countCurrentImportWorkItems()
{
    int count = 0;
    // The worker is asked only on sources that report work items. Other kinds of work on the same
    // worker aren't counted, because the count is limited to the import item class.
    for (std::shared_ptr<MXFSource> const& source : services_.arrangedSources())
        if (source && source->countWorkItems() > 0)
            count += source->worker()->countWorkingItemsOfClass(&LumoImportWorkItem::itemClass);
    return count;
}

std::string LumoImportCategory::importUnsupportedFormatTitle()
{
    return lumoLocalized("<not localized - Unsupported Format>");
}

std::string LumoImportCategory::importLocationMissingTitle()
{
    return lumoLocalized("<not localized - Missing Import Location>");
}

std::string LumoImportCategory::importLocationMissingString(std::string const& path, bool offerToLook, bool isInTrash)
{
    // The Trash case comes first and uses neither the path nor offerToLook. Otherwise the text
    // about the missing path is followed either by the question whether to look for it or by the
    // advice to choose a new location.
    std::string const preferences = lumoLocalized("<not localized - Please select a new location in the Preferences window.>");
    if (isInTrash)
        return importRequestText("<not localized - The clip import directory is in the Trash. %@>", preferences);
    std::string const missing = importRequestText("<not localized - The import location at \"%@\" cannot be found.>", path);
    if (offerToLook)
        return importRequestText("<not localized - %@ Do you want Skiffa to look for it?>", missing);
    return missing + " " + preferences;
}

bool LumoImportCategory::checkDestination(RequestOptions const& options)
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    // With no output directory in the settings and no base folder in the request, there is no
    // folder to check.
    if (!defaults.convertToOutputDirectory() && !options.baseFolder)
        return true;
    // A base folder is used as given; only the folder from the settings has its tilde expanded.
    // The file system calls below take the error code, so they report trouble by their result and
    // don't throw. If creating the folder fails, the directory test further down catches it.
    std::string folder = options.baseFolder.value_or(LumoDefaults::expandingTilde(defaults.importDirectory().value_or("")));
    std::error_code failure;
    // The factory's folder is made on a home that has none yet (nothing is
    // there, not even a link): the first import of a fresh home needs it.
    if (!options.baseFolder && folder == LumoDefaults::expandingTilde(LumoDefaults::factoryDefaultImportDirectory()) &&
        !fs::exists(fs::symlink_status(folder, failure)))
        fs::create_directories(folder, failure);
    // Looking by alias is offered only for the folder from the settings, and only when an alias is
    // stored. A base folder that is missing goes straight to the alert.
    if (!fs::is_directory(folder, failure) && !options.baseFolder)
        if (std::optional<Foundation::Data> const alias = defaults.importDirectoryAlias()) {
            int const answer = LumoAlertUtilities::alternateAlertWithTitle(
                importLocationMissingTitle(), lumoLocalized("<not localized - Look>"), std::string(),
                lumoLocalized("<not localized - Don't Look>"), importLocationMissingString(folder, true, false));
            // What the alias finds counts only if it is a directory outside the Trash. It is saved
            // to the settings because the local variable ends with this check, which returns only
            // a bool. With any other outcome the folder stays unchanged and the test below reports
            // it as missing.
            if (answer == LumoAlertDefaultReturn)
                if (std::optional<std::string> const found = LumoExtensions::resolveAliasWithFlags(*alias, 1);
                    found && fs::is_directory(*found, failure) && !LumoExtensions::isInTrash(*found)) {
                    folder = *found;
                    defaults.setImportDirectory(folder);
                }
        }
    if (!fs::is_directory(folder, failure)) {
        LumoAlertUtilities::alertWithTitle(importLocationMissingTitle(), importLocationMissingString(folder, false, false));
        services_.switchToPreferencesTab(2);
        return false;
    }
    if (LumoExtensions::isInTrash(folder)) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Invalid Import Location>"),
                                           importLocationMissingString(folder, false, true));
        services_.switchToPreferencesTab(2);
        return false;
    }
    return true;
}

std::vector<std::shared_ptr<LumoImportWorkItem>> LumoImportCategory::importPackages(
    std::vector<LumoImportPackage> const& packages)
{
    return importPackages(packages, RequestOptions());
}

std::vector<std::shared_ptr<LumoImportWorkItem>> LumoImportCategory::importPackages(
    std::vector<LumoImportPackage> const& packages, RequestOptions const& options)
{
    if (!checkDestination(options))
        return {};
    // The checks use the first package's format for all clips, while each item is later created
    // with its own package's format. Lists from buildImportPackages share one format, and a list
    // put together elsewhere should too.
    int const format = packages.empty() ? 1 : packages.front().format;

    // The distinct clips in the order of their first package.
    Clips clips;
    // Several subclips of one clip are checked once, so the user isn't asked about the same clip
    // repeatedly. The packages themselves stay untouched and are matched against the accepted
    // clips later.
    for (LumoImportPackage const& package : packages)
        if (package.clip && std::ranges::find(clips, package.clip) == clips.end())
            clips.push_back(package.clip);
    std::vector<MXFFileSource*> synchronised;
    // Each source is synchronised once, however many of its clips are asked for, and before the
    // checks below question the clips and their source. Clips without a source are passed over
    // here and refused by the format check.
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        if (MXFFileSource* const source = clip->source();
            source != nullptr && std::ranges::find(synchronised, source) == synchronised.end()) {
            source->synchroniseForImport();
            synchronised.push_back(source);
        }
    // Taken once, before any item of this request exists, so the limit test can add the new items
    // without counting them twice.
    int const running = countCurrentImportWorkItems();

    // Codecs, then the format: all refused stops, some asks.
    auto const check = [&](auto&& refused, std::string const& allText, std::string const& someText) {
        // Narrows the shared clip list in place, so a second check sees only what the first one
        // kept. With five clips and two refused, the user is asked, and the default answer goes on
        // with three. With none refused there is no alert. False means the whole request ends.
        Clips kept;
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            if (!refused(*clip))
                kept.push_back(clip);
        if (kept.empty()) {
            LumoAlertUtilities::alertWithTitle(importUnsupportedFormatTitle(), allText);
            return false;
        }
        if (kept.size() < clips.size() &&
            LumoAlertUtilities::cancelAlertWithTitle(importUnsupportedFormatTitle(), someText) != LumoAlertDefaultReturn)
            return false;
        clips = std::move(kept);
        return true;
    };
    if (format == 1 &&
        !check([](LumoMediaObject& clip) { return !clip.isSupported(); },
               lumoLocalized("<not localized - The files that you have selected are not supported by the codecs on "
                             "this system.>"),
               lumoLocalized("<not localized - One or more of the clips you have selected are not supported by the "
                             "codecs on this system. Do you want to continue and import the clips that are "
                             "supported?>")))
        return {};
    auto const importable = [format](LumoMediaObject& clip) {
        return clip.source() != nullptr && clip.source()->canImportClip(clip, format);
    };
    if (!check([&](LumoMediaObject& clip) { return !importable(clip); },
               lumoLocalized(format == 2 ? "<not localized - Importing as MPEG-4 Proxy is only supported where the "
                                           "original Ombra Proxy is available.>"
                                         : "<not localized - The files that you have selected cannot be imported in "
                                           "the current import format.>"),
               lumoLocalized(format == 2 ? "<not localized - Importing as MPEG-4 Proxy is only supported where the "
                                           "original Ombra Proxy is available. Do you want to continue and import "
                                           "the clips that are supported?>"
                                         : "<not localized - One or more of the clips you have selected cannot be "
                                           "imported in the current format. Do you want to continue and import the "
                                           "clips that are supported?>")))
        return {};

    // Presence: clips of sources that are gone are dropped without a word.
    Clips accepted;
    // The format test is repeated because the alerts in between wait for the user, and a source
    // can change meanwhile.
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        MXFFileSource* const source = clip->source();
        if (source == nullptr || !source->isAvailable() || !importable(*clip))
            continue;
        if (clip->pathNoValidate() && source->clipExistsOnDisc(*clip)) {
            accepted.push_back(clip);
            continue;
        }
        // The default answer leaves this clip out and goes on to the next; any other answer ends
        // the loop, with the clips accepted so far kept.
        if (LumoAlertUtilities::cancelAlertWithTitle(
                lumoLocalized("<not localized - Missing High-Resolution File>"),
                importRequestText("<not localized - The high-resolution file for the clip '%@' cannot be found.>",
                                  clip->displayName())) != LumoAlertDefaultReturn)
            break;
    }

    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    std::int64_t const limit = defaults.importWorkItemsLimit();
    // Declared before the items and beingWritten, so on an early return those are destroyed first
    // and the placeholder files are removed last.
    ImportRequestPlaceholders placeholders;
    LumoImportPlaceholders::BeingWritten beingWritten;
    std::vector<std::shared_ptr<LumoImportWorkItem>> items;
    std::map<std::string, std::uint64_t> reserved;
    // A vector, not a map keyed by pointer, so the sources are scheduled in the order of their
    // first package and not by address.
    std::vector<std::pair<MXFFileSource*, LumoWorkItems>> groups;
    for (LumoImportPackage const& package : packages) {
        if (!package.clip || std::ranges::find(accepted, package.clip) == accepted.end())
            continue;
        MXFFileSource* const source = package.clip->source();
        auto const item = std::dynamic_pointer_cast<LumoImportWorkItem>(
            source->createImporterForClip(*package.clip, package.format));
        if (!item)
            continue;
        if (package.selection) {
            item->setSelection(LumoSubclip::subclipWithSubclip(*package.selection));
            // The request's handles win over the settings, and they apply even where the settings
            // have handles switched off. Whole clips get none.
            if (options.handleSeconds)
                item->setClipHandlesInSeconds(*options.handleSeconds);
            else if (defaults.clipHandlesEnabled())
                item->setClipHandlesInSeconds(float(defaults.clipHandlesSeconds()));
        }
        if (defaults.sendFilesToFinalCutPro())
            if (std::optional<std::string> const project = services_.finalCutProProjectName())
                item->setProjectName(project);
        // The item's selection, handles and project name are set by now, so the configuration
        // receives it complete. The configuration's bitmap is worked out even when the request
        // gives its own, as the argument of value_or is evaluated first.
        item->setAudioBitmap(options.audioBitmap.value_or(configuration_.importAudioBitmapForWorkItem(*item)));
        std::string const destination = options.baseFolder
                                            ? configuration_.importLocationForWorkItem(*item, *options.baseFolder,
                                                                                       &beingWritten)
                                            : configuration_.importLocationForWorkItem(*item, &beingWritten);
        // Recorded straight after the destination is chosen, before anything below can raise or
        // return; otherwise a refused request would leave the file behind.
        if (item->ownsPlaceholder())
            placeholders.add(item->importedFilePlaceholderPath());

        std::string const folder = fs::path(destination).parent_path().string();
        std::optional<std::string> const mount = volumes_.mountPoint(folder);
        if (!mount)
            Foundation::throwString(importLocationMissingString(folder, false, false));
        // An unknown size counts as 0 bytes, and a negative one is raised to 0 so that it can't
        // turn into a huge unsigned number.
        std::uint64_t needed = 0;
        if (std::optional<Foundation::Dictionary> const properties = package.clip->fileProperties())
            if (auto const size = properties->find("MXFClipDisplaySize"); size != properties->end())
                needed = std::uint64_t(std::max<std::int64_t>(0, size->second.integerValue()));
        std::optional<Foundation::Dictionary> const metadata = package.clip->metadata();
        std::int64_t const duration =
            metadata ? PaldMXFUserMetadataAccessors::duration(*metadata).integerValue() : 0; // in frames
        // A selection needs its share of the clip's size: 4,000,000,000 bytes over 1000 frames,
        // with in 100 and out 350, gives 250/1000 of it, or 1,000,000,000. Taking max minus min
        // keeps the unsigned difference from wrapping when in lies after out. With a duration of 0
        // the full size stands, which avoids dividing by zero.
        if (package.selection && duration != 0) {
            std::uint64_t const in = package.selection->frameInAsLongLong();
            std::uint64_t const out = package.selection->frameOutAsLongLong();
            needed = std::uint64_t(double(needed) * double(std::max(in, out) - std::min(in, out)) / double(duration));
        }
        // Space is added up per volume, because none of these items is queued yet and the free
        // space doesn't reflect the earlier ones. If two items need 3 GB and 4 GB on one volume,
        // exactly 7 GB free is refused: some space must remain. An unknown amount of free space is
        // refused as well.
        std::uint64_t const sum = reserved[*mount] + needed;
        std::optional<std::uint64_t> const available = volumes_.availableSpace(folder);
        if (!available || *available <= sum) {
            LumoAlertUtilities::alertWithTitle(
                lumoLocalized("<not localized - Insufficient Disk Space>"),
                lumoLocalized("<not localized - There is insufficient disk space to import the selected clips>"));
            return {};
        }
        reserved[*mount] = sum;
        items.push_back(item);
        // A limit of 0 means no limit. With a limit of 10 and 8 running, the second item passes
        // and the third stops the whole request, the first two included.
        if (limit != 0 && limit < std::int64_t(running) + std::int64_t(items.size())) {
            std::string text = lumoLocalized("<not localized - You can only have %d active import tasks at a time. "
                                             "Please try importing a smaller selection of clips or subclips.>");
            // The number is put in by hand, since this text is marked with %d and not the %@ used
            // by the other messages.
            if (std::size_t const at = text.find("%d"); at != std::string::npos)
                text.replace(at, 2, std::to_string(limit));
            LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Too Many Import Tasks>"), text);
            return {};
        }
        // Finds the group of this source or opens one at the end, so each worker gets its items in
        // a single call and in package order.
        auto group = std::ranges::find_if(groups, [source](auto const& g) { return g.first == source; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {source, {}});
        group->second.push_back(item);
    }
    // Must come before scheduling: once items are queued they rely on their placeholders, and a
    // raise from here on must not delete them.
    placeholders.keep();
    for (auto const& [source, queued] : groups)
        source->worker()->scheduleHighPriorityWorkItems(queued);
    services_.updateTaskManagerWindow();
    return items;
}
