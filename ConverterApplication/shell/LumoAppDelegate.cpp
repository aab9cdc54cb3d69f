#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/catalogue/LumoDatabase.h"
#include "ConverterApplication/clips/LumoLibrary.h"
#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoImportCategory.h"
#include "ConverterApplication/shell/LumoLocalized.h"
#include "ConverterApplication/shell/LumoSourcesCategory.h"
#include "ConverterApplication/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/StartupReport.h"
#include "Platform/AppKit/Window.h"

#include <QGuiApplication>
#include <QMenuBar>

#include <unistd.h>

#include <cstdio>

LumoAppDelegate::LumoAppDelegate(WindowMaker makeBrowserWindow, SheetMaker makeProgressSheet)
    : makeBrowserWindow_(std::move(makeBrowserWindow)), makeProgressSheet_(std::move(makeProgressSheet))
{
    auto const byOrder = [](Source const& a, Source const& b) {
        return a->sourceDisplayOrder() - b->sourceDisplayOrder();
    };
    auto const byName = [](Source const& a, Source const& b) { return a->displayName().compare(b->displayName()); };
    sourcesController_.setSortDescriptors({{"sourceDisplayOrder", false, "compare:", byOrder},
                                           {"displayName", true, "compare:", byName}});
    filesController_.setSortDescriptors(defaultClipSortDescriptors());
    bindings_.push_back(sourcesController_.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const&) {
        showingOverrideClips_ = false;
        showClipsOfSelectedSources();
        updateEjectRemoveButtonForSelection();
    }));
    bindings_.push_back(sourcesController_.addObserver(AppKit::ArrangedObjectsKey,
                                                       [this](Foundation::Observable::Change const&) { sourcesChanged(); }));
    registerListeners();
    observeClipArea();
}

LumoAppDelegate::~LumoAppDelegate()
{
    unregisterDeviceMountListeners();
    for (std::uint64_t const token : bindings_)
        sourcesController_.removeObserver(token);
    if (sourceWaitingTimer_)
        Foundation::RunLoop::main().invalidate(*sourceWaitingTimer_);
}

std::vector<AppKit::SortDescriptor<std::shared_ptr<LumoMediaObject>>> LumoAppDelegate::defaultClipSortDescriptors()
{
    using Clip = std::shared_ptr<LumoMediaObject>;
    auto const sourceName = [](Clip const& clip) {
        return clip->source() ? clip->source()->displayName() : std::string();
    };
    auto const order = [](Clip const& clip) -> long long {
        std::optional<std::size_t> const at = clip->source() ? clip->source()->displayOrderForClip(*clip) : std::nullopt;
        return at ? static_cast<long long>(*at) : -1;
    };
    return {
        {"source.displayName", true, "compare:",
         [sourceName](Clip const& a, Clip const& b) { return sourceName(a).compare(sourceName(b)); }},
        {"displayMetadata.MXFClipDisplayOrder", true, "compare:",
         [order](Clip const& a, Clip const& b) { return order(a) < order(b) ? -1 : order(a) > order(b) ? 1 : 0; }},
        {"displayMetadata.MXFClipDisplayFilename", true, "compareNumerically:",
         [](Clip const& a, Clip const& b) {
             return LumoExtensions::compareNumerically(a->displayFilename(), b->displayFilename());
         }},
    };
}

void LumoAppDelegate::registerListeners()
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kLumoEjectFailedNotification, nullptr,
                                               [this](Foundation::Notification const& n) { mediaEjectFailed(n); }));
    observations_.push_back(
        center.addObserver(kMXFOmbraSourcesCameOnline, nullptr, [this](Foundation::Notification const& n) {
            if (FileSources const* sources = std::any_cast<FileSources>(&n.payload))
                sourcesCameOnline(*sources);
        }));
    registerImportCompletionListener();
}

void LumoAppDelegate::sourcesCameOnline(FileSources const& sources)
{
    if (sources.empty())
        return;
    updateForSourceListChange();
    filesController_.rearrangeObjects();
    for (Source const& source : sources)
        source->sourceCameOnline();
}

void LumoAppDelegate::sourcesChanged()
{
    LumoLibrary::Sources listed;
    for (Source const& source : sourcesController_.arrangedObjects())
        listed.push_back(source);
    LumoLibrary::sharedLibrary().setSources(std::move(listed));
}

void LumoAppDelegate::showClipsOfSelectedSources()
{
    if (showingOverrideClips_)
        return;
    MXFFileSource::Clips clips;
    for (Source const& source : sourcesController_.selectedObjects())
        for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
            clips.push_back(clip);
    filesController_.setContent(std::move(clips));
}

// --- launch, menus and window --------------------------------------------------------------------------

bool LumoAppDelegate::openDatabase()
{
    try {
        if (std::optional<std::string> const location = LumoDefaults::sharedDefaults().persistentDatabaseLocation())
            LumoDatabase::setDatabaseLocation(*location);
        LumoDatabase::sharedDatabase();
        return true;
    } catch (std::exception const& failure) {
        LumoAlertLayout layout;
        layout.style = LumoAlertLayout::Style::Critical;
        layout.messageText = lumoLocalized("<not localized - Error Initialising Database>");
        layout.informativeText = failure.what();
        layout.defaultButton = lumoLocalized("<not localized - Quit>");
        LumoAlertUtilities::presenter()->runModal(layout);
        return false;
    }
}

std::optional<int> LumoAppDelegate::launch(bool showWindow)
{
    if (!openDatabase())
        return 1;
    restorePersistentSources();
    if (LumoDefaults::sharedDefaults().showOfflineDiscs())
        showOfflineSources();
    else
        hideOfflineSources();
    if (showWindow)
        showBrowserWindow();
    updateForSourceListChange();
    // Mounted volumes and the browse server, until the start-up sequence
    // places them: volumes that come and go are followed from now, the
    // media mounted already are scanned on the loop's first pass.
    registerDeviceMountListeners();
    AppKit::Application* const application = AppKit::Application::shared();
    if (application == nullptr || !application->hasOption("-noserver")) {
        startBrowseServer();
        attachBrowseServer();
    }
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    Foundation::RunLoop::main().perform(
        [weak] {
            if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
                self->scanMountedMedia();
        },
        false);
    return std::nullopt;
}

void LumoAppDelegate::makeMainMenu(AppKit::Application& application)
{
    mainMenu_ = std::make_shared<AppKit::Menu>();
    auto const file = std::make_shared<AppKit::Menu>("File");
    file->validator = weak_from_this();
    mainMenu_->addItem("File", {})->submenu = file;
    file->addItem("Quit", [&application](AppKit::MenuItem&) { application.terminate(); }, "q", SkiffaMenuTagQuit);
}

void LumoAppDelegate::bindMenu(QMenuBar* bar)
{
    // The binding is a child of its bar and goes with it.
    binding_ = new AppKit::QtMenuBinding(mainMenu_, bar);
}

void LumoAppDelegate::applicationDidFinishLaunching(AppKit::Application& application)
{
    makeMainMenu(application);
    bool const windowless = application.hasOption("-nowindow");
    if (windowless) {
        windowlessBar_ = std::make_unique<QMenuBar>();
        bindMenu(windowlessBar_.get());
    }
    if (std::optional<int> const status = launch(!windowless)) {
        // Nothing can go on without the catalogue. At once: the interface's
        // objects are alive, and the process's destructors would race them.
        std::fflush(nullptr);
        ::_exit(*status);
    }
    AppKit::reportStartup("launched");
}

void LumoAppDelegate::showBrowserWindow()
{
    if (!browser_) {
        browser_ = makeBrowserWindow_();
        if (mainMenu_) {
            // The menus move from the windowless bar to the window's.
            binding_ = nullptr;
            windowlessBar_.reset();
            bindMenu(browser_->menuBar());
        }
        if (AppKit::Application* const application = AppKit::Application::shared())
            application->setMainWindow(browser_.get());
        updateForSourceListChange();
        attachSearchField();
        attachClipArea();
        AppKit::reportFirstWindow(browser_.get());
    }
    browser_->makeKeyAndOrderFront();
}

bool LumoAppDelegate::applicationShouldHandleReopen(AppKit::Application&, bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showBrowserWindow();
    return false;
}

void LumoAppDelegate::applicationWillTerminate(AppKit::Application&)
{
    if (browser_)
        browser_->hide();
}

bool LumoAppDelegate::validateMenuItem(AppKit::MenuItem& item)
{
    return item.tag == SkiffaMenuTagQuit;
}

SourcesTableOutlet* LumoAppDelegate::sourcesTable() const
{
    if (sourcesTable_)
        return sourcesTable_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->sourcesTable() : nullptr;
}

ButtonOutlet* LumoAppDelegate::ejectRemoveButton() const
{
    if (ejectRemoveButton_)
        return ejectRemoveButton_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->ejectRemoveButton() : nullptr;
}

PreviewPlayerOutlet* LumoAppDelegate::previewPlayer() const
{
    if (previewPlayer_)
        return previewPlayer_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->previewPlayer() : nullptr;
}

LumoProgressSheetController& LumoAppDelegate::progressSheetController()
{
    // One delegate per program: its controller is the program's.
    if (!progressSheetController_)
        progressSheetController_ = std::make_unique<LumoProgressSheetController>(*this);
    return *progressSheetController_;
}

bool LumoAppDelegate::progressSheetApplicationIsActive()
{
    if (isActive_)
        return isActive_();
    AppKit::Application* const application = AppKit::Application::shared();
    return application != nullptr && application->isActive();
}

std::unique_ptr<ProgressSheetOutlet> LumoAppDelegate::makeProgressSheetOutlet()
{
    return makeProgressSheet_ ? makeProgressSheet_() : nullptr;
}

// --- services ---------------------------------------------------------------------------------------------

LumoAppDelegateServices::Clips LumoAppDelegate::currentlySelectedFiles()
{
    return filesController_.selectedObjects();
}

LumoAppDelegateServices::Clips LumoAppDelegate::arrangedFiles()
{
    return filesController_.arrangedObjects();
}

LumoAppDelegateServices::Sources LumoAppDelegate::arrangedSources()
{
    Sources sources;
    for (Source const& source : sourcesController_.arrangedObjects())
        sources.push_back(source);
    return sources;
}

LumoAppDelegateServices::Sources LumoAppDelegate::currentlySelectedSources()
{
    Sources sources;
    for (Source const& source : sourcesController_.selectedObjects())
        sources.push_back(source);
    return sources;
}

namespace {

std::shared_ptr<MXFFileSource> listedFileSource(std::shared_ptr<MXFSource> const& source)
{
    auto file = std::dynamic_pointer_cast<MXFFileSource>(source);
    if (!file)
        throw Foundation::Exception("NoSuchSource", "The source is not one of the list's");
    return file;
}

} // namespace

LumoAppDelegateServices::Sources LumoAppDelegate::scriptAddSourcesForPath(std::string const& path, bool addContents,
                                                                          bool selectAdded)
{
    Sources sources;
    for (Source const& source : addSourcesForPath(path, addContents, selectAdded))
        sources.push_back(source);
    return sources;
}

void LumoAppDelegate::scriptEjectSource(std::shared_ptr<MXFSource> const& source)
{
    ejectSource(listedFileSource(source));
}

void LumoAppDelegate::scriptRemoveSource(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy)
{
    removeSource(listedFileSource(source), offerToDelete, allowBusy);
}

std::optional<std::vector<std::string>> LumoAppDelegate::importClipsForScript(Clips const& clips, int format)
{
    LumoImportCategory imports(*this);
    std::vector<std::string> paths;
    for (std::shared_ptr<LumoImportWorkItem> const& item : imports.importClips(clips, format))
        paths.push_back(item->absoluteImportedFilePath());
    return paths;
}

std::uint64_t LumoAppDelegate::currentModifierFlags()
{
    if (QGuiApplication::instance() == nullptr)
        return 0;
    Qt::KeyboardModifiers const held = QGuiApplication::queryKeyboardModifiers();
    return (held & Qt::AltModifier ? 0x80000u : 0u) | (held & Qt::ShiftModifier ? 0x20000u : 0u);
}

// --- synchronisation ------------------------------------------------------------------------------------
// A source may tell of its clips from any thread: each call runs on the main
// thread while the caller waits. Adding shows the progress sheet once it has
// taken half a second; the clips reach the clip list when the batch ends.

namespace {

void appDelegateOnMain(std::function<void()> work)
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (loop.isCurrent())
        work();
    else
        loop.perform(std::move(work), true);
}

} // namespace

void LumoAppDelegate::willStartAddingClipsToSource(MXFFileSource&)
{
    appDelegateOnMain([this] { addingStarted_ = Foundation::RunLoop::main().now(); });
}

void LumoAppDelegate::didAddClip(LumoMediaObject& clip, MXFFileSource& source)
{
    appDelegateOnMain([this, &clip, &source] {
        if (!addingStarted_ || Foundation::RunLoop::main().now() - *addingStarted_ < std::chrono::milliseconds(500))
            return;
        LumoProgressSheetController& sheet = progressSheetController();
        sheet.startAddingFilesProgressSheet("");
        sheet.setStatusText("Added " + source.displayName() + ", " + clip.displayName() + "...");
    });
}

void LumoAppDelegate::didFinishAddingClipsToSource(MXFFileSource&)
{
    appDelegateOnMain([this] {
        addingStarted_.reset();
        progressSheetController().endProgressSheet();
        showClipsOfSelectedSources();
    });
}

void LumoAppDelegate::willStartRemovingClipsFromSource(MXFFileSource&) {}
void LumoAppDelegate::didRemoveClip(LumoMediaObject&, MXFFileSource&) {}
void LumoAppDelegate::didFinishRemovingClipsFromSource(MXFFileSource&)
{
    appDelegateOnMain([this] { showClipsOfSelectedSources(); });
}
