/*
 * Takes the program from launch to a working browser: it checks the system, runs the first-use
 * set-up, opens the catalogue and then drives the interface steps in a fixed order. What it needs
 * from the application goes through the services object, while settings, alerts and the catalogue
 * are reached through their shared objects. The first-use set-up comes before the catalogue's
 * location is read, and the interface steps that follow run only once the catalogue is open. The
 * category is also the catalogue's delegate, so opening it can call back here to ask about an
 * upgrade. A refused version or a catalogue that fails to open ends in an alert and an immediate
 * exit.
 */
#include "ConverterApplication/core/actions/LumoStartupCategory.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/Environment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

// The oldest system and movie layer the program runs on: later than 10.3.x,
// and 7.1.3 or later.
constexpr std::int32_t StartupNewestTooOldSystem = 0x103F;
// The comparison with this value is a strict less-than, so 0x7130000 itself is accepted and
// 0x7120000 is refused.
constexpr std::int32_t StartupOldestMovieLayer = 0x7130000;

// The main bundle's, else the version the program was built as (a program
// without an information list of its own).
std::string startupInfoString(char const* key)
{
    // An entry that is there but does not hold a string falls back to the built-in version too, so
    // the caller can log the result without checking it.
    Foundation::Value const& value = Foundation::valueForKey(Foundation::Bundle::main().infoDictionary(), key);
    return value.is<std::string>() ? value.as<std::string>() : std::string(SKIFFA_VERSION);
}

// The alert has a single button, so callers ignore what runModal answers and end the process. Both
// texts are looked up as localisation keys, which is why openCatalogue puts a failure's own
// message in afterwards instead of passing it here.
LumoAlertLayout startupQuitAlert(char const* title, char const* informative)
{
    LumoAlertLayout layout;
    layout.style = LumoAlertLayout::Style::Critical;
    layout.messageText = lumoLocalized(title);
    layout.informativeText = lumoLocalized(informative);
    layout.defaultButton = lumoLocalized("<not localized - Quit>");
    return layout;
}

} // namespace

// A failed call gives no value instead of a zero response, and checkSystemVersions treats no value
// like a version that is too old.
std::optional<std::int32_t> LumoStartupServices::gestalt(std::uint32_t selector)
{
    QuickTime::SInt32 response = 0;
    if (QuickTime::Gestalt(selector, &response) != QuickTime::noErr)
        return std::nullopt;
    return response;
}

bool LumoStartupServices::loadComponent(std::string const& name)
{
    return DataHandlers::LumoQuickTimeComponent::loadComponent(name);
}

bool LumoStartupServices::systemContainsCodec(std::uint32_t codec)
{
    return LumoCodecLookup::systemContainsCodec(codec);
}

// _Exit runs neither atexit handlers nor static destructors and need not flush the C streams, so
// the flush has to come before it.
void LumoStartupServices::exitAtOnce(int status)
{
    // The interface's objects are alive and the process's destructors
    // would race them: what was written goes out, nothing else runs.
    std::fflush(nullptr);
    std::_Exit(status);
}

LumoStartupCategory::LumoStartupCategory(LumoStartupServices& services) : services_(services) {}

LumoStartupCategory::~LumoStartupCategory()
{
    // The catalogue would otherwise keep a pointer to a destroyed object. The comparison leaves a
    // delegate alone that somebody else has set since.
    if (LumoDatabase::delegate() == this)
        LumoDatabase::setDelegate(nullptr);
}

bool LumoStartupCategory::hasExactArgument(std::vector<std::string> const& arguments, std::string const& option)
{
    // The size test keeps begin() + 1 valid for an empty list. The program's own name is skipped
    // and whole strings are compared: with {"skiffa", "-noserver"} the option "-noserver" is
    // found, while "-noserver2" would not match it.
    return arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), option) != arguments.end();
}

void LumoStartupCategory::initializeClass()
{
    // The flag is shared by every instance, so a second category's services are not asked to
    // register again. If a step throws, call_once leaves the flag unset and the next call runs
    // both steps once more.
    static std::once_flag initialized;
    std::call_once(initialized, [this] {
        services_.registerValueTransformers();
        LumoDefaults::sharedDefaults();
    });
}

void LumoStartupCategory::awakeFromNib()
{
    Foundation::log("Skiffa %s (%s)", startupInfoString("CFBundleShortVersionString").c_str(),
                    startupInfoString("CFBundleVersion").c_str());
    // Set before the steps run, so awakeFromNibCalled() says that start-up has begun, not that it
    // succeeded; it stays true when the catalogue cannot be opened.
    awakeFromNibCalled_ = true;
    services_.enterClipsLoadingMode();
    if (!hasExactArgument(services_.arguments(), "-noserver"))
        services_.startBrowseServer();
    // Has to stay ahead of openCatalogue, which reads the database location from the defaults; a
    // location changed during the set-up would otherwise be missed at this start.
    firstUseSetUp();
    // Without a catalogue none of the later steps run: no listeners are registered, no panes are
    // set up and no switches are written.
    if (!openCatalogue())
        return;
    services_.excludeWindowFromWindowsMenu();
    services_.registerNotificationListeners();
    services_.registerDeviceMountListeners();
    services_.observeEjectFailedAndClipsFilters();
    services_.observeSourceDefaults();
    services_.configureArrayControllers();
    services_.setUpPreviewPane();
    services_.setUpMetadataPane();
    services_.updateProxyView();
    services_.updateMetadataView();
    services_.updateEjectRemoveButtonForSelection();
    services_.setupColumnsAndSortByMenu();
    services_.createImageView();
    services_.setUpClipsTableAndDelegates();
    // The image view was created two steps earlier, so the switch to it below, made when the
    // defaults ask for that mode, finds it in place.
    services_.setSourcesSortOrder();
    if (LumoDefaults::sharedDefaults().imageFileDisplayMode())
        services_.switchToImageView();
    services_.observeFileDisplayMode();
    services_.setCloseButtonAction();
    services_.attachOverlaysToSplitView();
    services_.resetClipsFilterNow();
    services_.setSplitViewAutosaveNames();
    // Zero stands for no modifier keys held, the button's state at start-up.
    services_.setupImportButtonForModifiers(0);
    services_.initializeSearchMenu();
    services_.makePreferencesAndMetadataControllers();
    services_.observeInOutAndEssenceMarks();
    // A component that cannot be registered leaves its clips unplayable,
    // not the browser unusable.
    for (char const* name : {"Kavim", "Dovin", "Chanmix"})
        if (!services_.loadComponent(name))
            Foundation::log("The component %s could not be registered", name);
    services_.clearFinalCutProProjectNames();
    writeSwitches();
}

void LumoStartupCategory::firstUseSetUp()
{
    // The flag is remembered and turned off so that activating the program does not bring up the
    // window while the modal set-up is open. Both the failure path and the normal end put the
    // remembered value back, not simply true.
    bool const showWindow = services_.showWindowOnApplicationActivate();
    services_.setShowWindowOnApplicationActivate(false);
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    if (defaults.promptForUserConfiguration()) {
        try {
            services_.performInitialUserSetup();
        } catch (std::exception const& failure) {
            // Nothing above would catch it: shown, and the set-up is
            // offered again at the next start.
            services_.setShowWindowOnApplicationActivate(showWindow);
            LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Error>"), failure.what());
            return;
        }
        // Cleared only after the set-up has succeeded, and before the folder is made, so trouble
        // with the folder does not bring the whole set-up back at the next start.
        defaults.setPromptForUserConfiguration(false);
        std::string const folder = LumoDefaults::expandingTilde(defaults.importDirectory().value_or(""));
        // With an error code, create_directories reports a file system failure here instead of
        // throwing, so start-up goes on after the log entry. A folder that already exists is no
        // error.
        std::error_code failed;
        if (!folder.empty())
            std::filesystem::create_directories(folder, failed);
        if (failed)
            Foundation::log("The import folder %s could not be made: %s", folder.c_str(), failed.message().c_str());
    }
    services_.setShowWindowOnApplicationActivate(showWindow);
}

bool LumoStartupCategory::openCatalogue()
{
    try {
        if (std::optional<std::string> const location = LumoDefaults::sharedDefaults().persistentDatabaseLocation())
            LumoDatabase::setDatabaseLocation(*location);
        // The delegate and any recorded location must be in place before sharedDatabase() is
        // called, because opening may ask willUpgradeDatabaseAt and needs to know which file to
        // use.
        LumoDatabase::setDelegate(this);
        LumoDatabase::sharedDatabase();
    } catch (std::exception const& failure) {
        LumoAlertLayout layout = startupQuitAlert("<not localized - Error Initialising Database>", "");
        layout.informativeText = failure.what();
        LumoAlertUtilities::presenter()->runModal(layout);
        services_.exitAtOnce(1);
        // Reached only when exitAtOnce comes back, as a test's double does; the false then stops
        // awakeFromNib.
        return false;
    }
    return true;
}

void LumoStartupCategory::writeSwitches()
{
    // Written so that they appear in the defaults file, where they can be
    // turned on.
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    // False is written only where the switch already reads as false, so a switch the user has
    // turned on is not overwritten.
    if (!defaults.enableFullscreenPlaybackFromLyrnDevices())
        defaults.userDefaults().setObject(Foundation::Value(false), "EnableFullscreenLyrn");
    if (!defaults.enableSaveChangesFromKlobSources())
        defaults.userDefaults().setObject(Foundation::Value(false), "EnableSaveChangesKlob");
}

void LumoStartupCategory::checkEnvironment()
{
    // The codec question waits for the versions to pass, so a refused system gets the one alert
    // and no warning after it.
    if (checkSystemVersions())
        warnIfProCodecsMissing();
}

bool LumoStartupCategory::checkSystemVersions()
{
    // Both versions are checked before anything is shown, but one alert at most appears: when both
    // are too old, the movie layer's text replaces the system's.
    std::optional<LumoAlertLayout> refusal;
    std::optional<std::int32_t> const system = services_.gestalt(QuickTime::gestaltSystemVersion);
    if (!system || *system <= StartupNewestTooOldSystem)
        refusal = startupQuitAlert("<not localized - 10.4 Required>",
                                   "<not localized - This software requires Mac OS X 10.4 (Tiger)>");
    std::optional<std::int32_t> const movies = services_.gestalt(QuickTime::gestaltQuickTime);
    if (!movies || *movies < StartupOldestMovieLayer)
        refusal = startupQuitAlert("<not localized - QuickTime 7.1.3 Required>",
                                   "<not localized - This software requires QuickTime 7 or higher to be installed>");
    if (refusal) {
        LumoAlertUtilities::presenter()->runModal(*refusal);
        services_.exitAtOnce(1);
        return false;
    }
    return true;
}

void LumoStartupCategory::warnIfProCodecsMissing()
{
    // The setting is tested first, so with the warning turned off the codec is not looked for and
    // its decoders are not loaded for this.
    if (LumoDefaults::sharedDefaults().warnIfProCodecsNotInstalled() &&
        !services_.systemContainsCodec(QuickTime::fourCC("mx3n")))
        LumoAlertUtilities::alertWithTitle(
            lumoLocalized("<not localized - Pro Codecs Required>"),
            lumoLocalized("<not localized - You do not have Apple's Professional Codecs installed. These are part of "
                          "Final Cut Pro and are required to view converted movies.>"));
}

bool LumoStartupCategory::willCreateDatabaseWithVersion(SchemaVersion)
{
    // Creating a catalogue needs no consent, whatever the version.
    return true;
}

void LumoStartupCategory::didCreateDatabase() {}

bool LumoStartupCategory::willUpgradeDatabaseAt(std::string const& path, SchemaVersion from, SchemaVersion to)
{
    // Versions that are equal or go down pass without a question, even after a refusal: from 3 to
    // 3 answers yes, while 3 to 4 goes on to the alert.
    if (to.version <= from.version)
        return true;
    if (upgradeRefused_)
        return false;
    // One format, one path in its place: the path is shown as it is, a
    // per-cent sign in it included.
    std::string text = lumoLocalized(
        "<not localized - The database at %@ will be upgraded to work with this version of Skiffa. Earlier versions "
        "of the software will no longer be able to read the database after this has been done.\n\nIt is "
        "recommended that you back up your database before upgrading.>");
    // Only the first placeholder is replaced, and its two characters make way for the path. A
    // translation that lacks it is shown unchanged.
    if (std::size_t const at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, LumoDefaults::abbreviatingWithTilde(path));
    LumoAlertLayout layout;
    layout.messageText = lumoLocalized("<not localized - Upgrading Database>");
    layout.informativeText = text;
    layout.defaultButton = lumoLocalized("<not localized - Upgrade>");
    layout.alternateButton = lumoLocalized("<not localized - Cancel>");
    if (LumoAlertUtilities::presenter()->runModal(layout) == LumoAlertDefaultReturn)
        return true;
    // Remembered before termination is requested, because terminate() may return and other
    // connections can still ask; they get no without a second alert.
    upgradeRefused_ = true;
    services_.terminate();
    return false;
}

void LumoStartupCategory::didUpgradeDatabase() {}

void LumoStartupCategory::catalogueWasRemoved(std::string const& path)
{
    // The block holds its own copy of the path and nothing of this object, so it does not depend
    // on the caller's string or on the category still existing when it runs.
    Foundation::performOnMain(
        [path] {
            LumoAlertLayout layout;
            layout.messageText = lumoLocalized("<not localized - Catalogue Removed>");
            layout.informativeText = lumoLocalized(
                "<not localized - The catalogue at %@ was removed while Skiffa was running, and changes since then "
                "could not be saved. Skiffa can write a fresh catalogue there with what it holds.>",
                LumoDefaults::abbreviatingWithTilde(path));
            layout.defaultButton = lumoLocalized("<not localized - Write Catalogue>");
            layout.alternateButton = lumoLocalized("<not localized - Don't Write>");
            // Declining leaves the disk untouched. After agreement, a write that fails is reported
            // in a second alert and not tried again.
            if (LumoAlertUtilities::presenter()->runModal(layout) != LumoAlertDefaultReturn)
                return;
            if (!LumoDatabase::writeFreshCatalogue())
                LumoAlertUtilities::alertWithTitle(
                    lumoLocalized("<not localized - Catalogue Removed>"),
                    lumoLocalized("<not localized - A fresh catalogue could not be written at %@.>",
                                  LumoDefaults::abbreviatingWithTilde(path)));
        },
        false);
}
