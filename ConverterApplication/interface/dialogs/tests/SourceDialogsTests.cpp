// The browser's small dialogs offscreen: the rename rules as a table, the
// rename flows against a source double and a recording alert presenter, the
// set-up dialog and the cache chooser over scripted panels and real
// defaults, the clips controller's override content, the file operations'
// first error, the offline-sources dialog, and the import-options dialog
// ended by the browser's actions.
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/interface/controllers/LumoFilesArrayController.h"
#include "ConverterApplication/interface/dialogs/LumoImportOptionsController.h"
#include "ConverterApplication/interface/dialogs/LumoOpenPanelUtilities.h"
#include "ConverterApplication/interface/dialogs/LumoRenameSourceName.h"
#include "ConverterApplication/interface/dialogs/LumoSourceDialogs.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoFileManagerHandler.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/Window.h"
#include "Platform/Devices/TestSupport/FakeMounts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using RecordedAlerts = ScriptedAlertPresenter;

// Installs a recording alert presenter and a scripted panel for a scope.
struct DialogScene {
    std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
    std::shared_ptr<AppKit::ScriptedPanelPresenter> panels = std::make_shared<AppKit::ScriptedPanelPresenter>();
    // Initialised before the constructor's body runs, so it holds the presenter that was installed
    // before this scene's own.
    std::shared_ptr<LumoAlertPresenter> const previousAlerts = LumoAlertUtilities::presenter();
    DialogScene()
    {
        LumoAlertUtilities::setPresenter(alerts);
        AppKit::PanelPresenter::setShared(panels);
    }
    // Alerts go back to the presenter found at the start, while the shared panel presenter is set
    // to null, so scenes must not be nested.
    ~DialogScene()
    {
        LumoAlertUtilities::setPresenter(previousAlerts);
        AppKit::PanelPresenter::setShared(nullptr);
    }
};

// A folder source whose rename answers as told.
struct RenamingSource : FakeFileSource {
    enum class Answer { Renames, Nothing, Raises };
    using FakeFileSource::FakeFileSource;
    // Read on each call, so a test can change the answer between two attempts on the same source.
    Answer answer = Answer::Renames;
    bool writable = true;
    // Lets a test turn a folder that is writable on disk into read-only media without touching its
    // permissions.
    bool isWritable() const override { return writable && FakeFileSource::isWritable(); }
    std::optional<std::string> renameSource(std::string const& name) override
    {
        // Recorded before the answer is chosen, so a rename that raises still counts as asked.
        renamesAsked.push_back(name);
        if (answer == Answer::Raises)
            throw std::runtime_error("The disc is busy");
        if (answer == Answer::Nothing)
            return std::nullopt;
        // Answers the new name but renames nothing on disk, which lets one source go through
        // several renames in a test.
        return name;
    }
};

// Emptied on each call so that leftovers of an earlier run cannot affect a test. Asking twice for
// the same name therefore wipes the first caller's files.
std::string dialogFolder(std::string const& name)
{
    std::string const path = testHome() + "/dialogs/" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

} // namespace

TEST(RenameSourceName, LeadingDotsGoAndNamesAreCutWhole)
{
    std::string const emoji = "\xF0\x9F\x8E\xAC"; // two UTF-16 units
    // The limit is 255 units and the emoji takes two. After 254 letters it would reach 256, so it
    // is dropped whole and 254 remain; after 253 letters it lands exactly on 255 and is kept. The
    // caret count equals the number of leading dots removed.
    struct Case {
        char const* what;
        std::optional<std::string> value;
        std::optional<std::string> expected;
        int caretResets;
    } const cases[] = {
        {"two leading dots", "..Disc", "Disc", 2},
        {"dots only", "...", "", 3},
        {"300 characters", std::string(300, 'a'), std::string(255, 'a'), 0},
        {"a cut inside a surrogate pair keeps 254", std::string(254, 'a') + emoji, std::string(254, 'a'), 0},
        {"a pair that fits is kept", std::string(253, 'a') + emoji, std::string(253, 'a') + emoji, 0},
        {"none stays none", std::nullopt, std::nullopt, 0},
        {"inner dots stay", "a.b", "a.b", 0},
    };
    for (Case const& c : cases) {
        LumoRenameSourceValidation const checked = LumoRenameSourceName::validate(c.value);
        EXPECT_EQ(checked.value, c.expected) << c.what;
        EXPECT_EQ(checked.caretResets, c.caretResets) << c.what;
    }
    EXPECT_TRUE(LumoRenameSourceName::isRefused("a/b"));
    // The length is given because a string built from the literal alone would end at the NUL and
    // leave only "x".
    EXPECT_TRUE(LumoRenameSourceName::isRefused(std::string("x\0y", 3)));
    EXPECT_FALSE(LumoRenameSourceName::isRefused("Disc 2"));
}

// Walks one controller through failed, successful, cancelled and modal renames in turn, so each
// part also checks that the one before left the controller ready for use.
TEST(RenameSourceController, OkRenamesOrSaysWhyAndTheWindowStaysOpen)
{
    DialogScene scene;
    QWidget browser;
    browser.show();
    int updates = 0;
    // Declared after the browser and so destroyed before it, as the dialog is a child of the
    // browser and is owned by the controller too.
    LumoRenameSourceController controller(&browser, [&] { ++updates; });
    auto const source = std::make_shared<RenamingSource>(dialogFolder("rename-me"));
    QLineEdit* const field = controller.window()->findChild<QLineEdit*>("renameSourceName");
    ASSERT_NE(field, nullptr);

    controller.renameSource(source);
    ASSERT_TRUE(controller.window()->isVisible());
    // No other sheet is up yet, so the window opens as a sheet and renameSource returns at once;
    // the checks can follow in a straight line.
    EXPECT_EQ(controller.window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(controller.renameSourceName(), source->displayName());

    // `asked` tells whether the source was reached. The "/" and NUL names must be refused before
    // that, even though the source would have renamed.
    struct Attempt {
        char const* what;
        std::string name;
        RenamingSource::Answer answer;
        std::string alert;
        bool asked;
    } const attempts[] = {
        {"a slash would name another place", "a/b", RenamingSource::Answer::Renames,
         "<not localized - It wasn't possible to rename the source to 'a/b'>", false},
        {"a NUL too", std::string("x\0y", 3), RenamingSource::Answer::Renames,
         "<not localized - It wasn't possible to rename the source to '" + std::string("x\0y", 3) + "'>", false},
        {"the source renames nothing", "Other", RenamingSource::Answer::Nothing,
         "<not localized - It wasn't possible to rename the source to 'Other'>", true},
        {"the source raises", "Busy", RenamingSource::Answer::Raises, "The disc is busy", true},
    };
    for (Attempt const& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        source->answer = attempt.answer;
        // Both records are emptied for each attempt, so the counts below belong to this attempt
        // alone.
        source->renamesAsked.clear();
        scene.alerts->shown.clear();
        // setText does not emit textEdited, so the name reaches the OK button without the
        // correction made while typing. The size is passed to keep the NUL.
        field->setText(QString::fromUtf8(attempt.name.data(), static_cast<qsizetype>(attempt.name.size())));
        controller.renameSourceOKButton();
        ASSERT_EQ(scene.alerts->shown.size(), 1u);
        EXPECT_EQ(scene.alerts->shown[0].messageText, "<not localized - Failed to Rename Source>");
        EXPECT_EQ(scene.alerts->shown[0].informativeText, attempt.alert);
        EXPECT_EQ(!source->renamesAsked.empty(), attempt.asked);
        // A failed attempt must leave the window and its source in place, since the next attempt
        // goes on without opening it again.
        EXPECT_TRUE(controller.window()->isVisible());
    }
    // Typed, "../up" loses its dots and is refused for its slash.
    field->clear();
    // Key clicks do run the correction: each of the two dots is removed as it is typed, then "/",
    // "u" and "p" stay. What is left is refused only when OK is pressed.
    QTest::keyClicks(field, "../up");
    EXPECT_EQ(field->text(), "/up");
    scene.alerts->shown.clear();
    controller.renameSourceOKButton();
    EXPECT_EQ(scene.alerts->shown.size(), 1u);

    // A good name: renamed, the window dismissed with 1, the browser told.
    source->answer = RenamingSource::Answer::Renames;
    field->setText("Shoot Day 2");
    controller.renameSourceOKButton();
    EXPECT_FALSE(controller.window()->isVisible());
    // The code is recorded before the source is cleared, so it can still be read once the window
    // is gone.
    EXPECT_EQ(controller.lastCode(), 1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(controller.source(), nullptr);

    // Cancel renames nothing.
    controller.renameSource(source);
    source->renamesAsked.clear();
    controller.renameSourceCancelButton();
    EXPECT_TRUE(source->renamesAsked.empty());
    EXPECT_EQ(controller.lastCode(), 0);

    // A source that cannot be renamed (read-only media): OK does nothing.
    auto const gone = std::make_shared<RenamingSource>(dialogFolder("read-only-media"));
    // The folder itself stays writable; only this flag makes the source refuse, and the OK button
    // must then neither ask for a rename nor close the window.
    gone->writable = false;
    controller.renameSource(gone);
    field->setText("New");
    controller.renameSourceOKButton();
    EXPECT_TRUE(gone->renamesAsked.empty());
    EXPECT_TRUE(controller.window()->isVisible());
    controller.renameSourceCancelButton();

    // With another sheet on the browser the rename window runs modally and
    // closes the same way.
    QDialog other(&browser);
    // Visible, window-modal and a child of the browser: the three things that make the controller
    // count it as another sheet.
    other.setWindowModality(Qt::WindowModal);
    other.open();
    // Set up before renameSource because that call blocks in this branch; the timer fires inside
    // the dialog's own loop and ends it from there.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(controller.window()->windowModality(), Qt::ApplicationModal);
        field->setText("Modal Name");
        controller.renameSourceOKButton();
    });
    source->renamesAsked.clear();
    controller.renameSource(source);
    EXPECT_EQ(source->renamesAsked, std::vector<std::string>{"Modal Name"});
    // Still 1 after the blocking call returns: the OK button had cleared the source, so the call
    // did not dismiss a second time with another code.
    EXPECT_EQ(controller.lastCode(), 1);
    other.close();
}

// Follows the folders from panel to field to defaults, and checks that only what the fields hold
// at OK is stored, not what was chosen earlier.
TEST(SetupController, ChosenFoldersAndTheFactoryLocationsAreStored)
{
    DialogScene scene;
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    std::string const cache = dialogFolder("setup-cache");
    std::string const import = dialogFolder("setup-import");
    std::string const exportFolder = dialogFolder("setup-export");
    LumoSetupController controller;
    // Queued before the blocking call further down, so the whole block runs while the set-up
    // dialog is up.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(controller.importDirectoryLocation(),
                  LumoDefaults::expandingTilde(defaults.importDirectory().value_or("")));
        // The defaults may be stored with "~", but the dialog must open with full paths.
        EXPECT_EQ(controller.importDirectoryLocation().find('~'), std::string::npos);
        // Scripted answers are used up in the order they were queued, so the clicks below must
        // come in the same order: cache, import, export.
        scene.panels->script(std::vector<std::string>{cache});
        scene.panels->script(std::vector<std::string>{import});
        scene.panels->script(std::vector<std::string>{exportFolder});
        controller.window()->findChild<QPushButton*>("cacheDirectoryLocationChoose")->click();
        controller.window()->findChild<QPushButton*>("importDirectoryLocationChoose")->click();
        controller.window()->findChild<QPushButton*>("exportDirectoryLocationChoose")->click();
        EXPECT_EQ(controller.cacheDirectoryLocation(), cache);
        // Expanded before comparing because this chooser shortens the home folder to "~". The
        // cache chooser answers a full path, so the line above compares it directly.
        EXPECT_EQ(LumoDefaults::expandingTilde(controller.exportDirectoryLocation()), exportFolder);
        // Replaces the three choices in the fields with the factory locations; the dialog goes on
        // running, as the clicks after it need.
        controller.window()->findChild<QPushButton*>("reset")->click();
        EXPECT_EQ(controller.cacheDirectoryLocation(), LumoDefaults::factoryPersistentRootDirectory());
        EXPECT_EQ(controller.importDirectoryLocation(), LumoDefaults::factoryDefaultImportDirectory());
        // Chosen again, then confirmed: stored, and the dialog ends.
        scene.panels->script(std::vector<std::string>{import});
        controller.window()->findChild<QPushButton*>("importDirectoryLocationChoose")->click();
        controller.window()->findChild<QPushButton*>("ok")->click();
    });
    controller.performInitialUserSetup();
    EXPECT_FALSE(controller.window()->isVisible());
    // Import was chosen again after the reset and so is the test's folder, while export was not
    // and so is stored as the factory location.
    EXPECT_EQ(LumoDefaults::expandingTilde(defaults.importDirectory().value_or("")), import);
    EXPECT_EQ(LumoDefaults::expandingTilde(defaults.exportDirectory().value_or("")),
              LumoDefaults::expandingTilde(LumoDefaults::factoryDefaultExportDirectory()));
    // Three choices before the reset and one after it; neither the reset nor OK opens a panel.
    EXPECT_EQ(scene.panels->requests().size(), 4u);
}

// Runs the choosers over scripted panels, real folders and a faked volume: first the refusals,
// then the writability probe, then the application folders.
TEST(OpenPanelUtilities, TheCacheFolderIsChosenAgainUntilItIsWritable)
{
    DialogScene scene;
    std::string const good = dialogFolder("cache-good");
    std::string const readOnly = dialogFolder("cache-read-only");
    std::string const disc = dialogFolder("cache-disc");
    // Makes the disc folder appear as a mounted volume of its own, so it is refused for its
    // location although it could be written to.
    Devices::Testing::FakeMounts mounts;
    Devices::Testing::FakeVolume volume;
    volume.folder = disc;
    mounts.show(volume);
    ::chmod(readOnly.c_str(), 0555);
    // Read-only for an unprivileged user only: the tests may run as root.
    bool const privileged = ::geteuid() == 0;
    // The answers are queued in the order they are refused: first the disc, then the read-only
    // folder, and last the good one, which ends the asking.
    scene.panels->script(std::vector<std::string>{disc});
    // Root can write to the folder despite its mode, so it would be accepted; the answer and its
    // expected alert are both left out in that case.
    if (!privileged)
        scene.panels->script(std::vector<std::string>{readOnly});
    scene.panels->script(std::vector<std::string>{good});
    EXPECT_EQ(LumoOpenPanelUtilities::chooseCacheDirectory(std::nullopt, good), good);
    // Comparing the whole list of titles checks the order and the number of alerts, not only that
    // each one appeared.
    std::vector<std::string> titles;
    for (LumoAlertLayout const& alert : scene.alerts->shown)
        titles.push_back(alert.messageText);
    std::vector<std::string> expected{"<not localized - Unsupported Cache Location>"};
    if (!privileged)
        expected.push_back("<not localized - Read Only Location>");
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(scene.alerts->shown.front().informativeText,
              "<not localized - The cache can only be located on local volumes>");
    // The probe must leave no file behind, neither in refused folders nor in the accepted one.
    EXPECT_FALSE(fs::exists(disc + "/.ombracachetest"));
    EXPECT_FALSE(fs::exists(good + "/.ombracachetest"));
    EXPECT_FALSE(fs::exists(readOnly + "/.ombracachetest"));
    ::chmod(readOnly.c_str(), 0755);

    // Cancelled: nothing.
    EXPECT_EQ(LumoOpenPanelUtilities::chooseCacheDirectory(std::nullopt, good), std::nullopt);

    // A planted link of the test file's name is removed as a link: what it
    // names is untouched.
    std::string const target = dialogFolder("cache-target") + "/kept";
    std::ofstream(target) << "kept";
    // The link bears the probe's own file name and points at a file with content, so a probe that
    // wrote through it would change that content.
    fs::create_symlink(target, good + "/.ombracachetest");
    EXPECT_TRUE(LumoOpenPanelUtilities::folderIsWritableForCache(good));
    // symlink_status looks at the link itself, where a plain exists would follow it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(good + "/.ombracachetest")));
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");

    // The folder chooser answers "~" for the home folder.
    scene.panels->script(std::vector<std::string>{std::string(std::getenv("HOME")) + "/Movies"});
    EXPECT_EQ(LumoOpenPanelUtilities::chooseDirectoryStartingAt(std::nullopt, std::nullopt), "~/Movies");
    // Applications are desktop entries, starting in the first folder that
    // holds any, every folder there is offered beside the list.
    ScopedEnvironment const dataHome("XDG_DATA_HOME", testHome() + "/data");
    // The "none" folder gets no "applications" folder, so it must be missing from the places
    // checked below.
    ScopedEnvironment const dataDirs("XDG_DATA_DIRS", testHome() + "/system:" + testHome() + "/none");
    fs::create_directories(testHome() + "/data/applications");
    fs::create_directories(testHome() + "/system/applications");
    // The only entry so far lies in the second folder. The panel must therefore start there,
    // although the user's folder still comes first in the list.
    std::ofstream(testHome() + "/system/applications/viewer.desktop") << "[Desktop Entry]\nExec=viewer\n";
    ASSERT_FALSE(LumoOpenPanelUtilities::applicationFolders().empty());
    EXPECT_EQ(LumoOpenPanelUtilities::applicationFolders().front(), testHome() + "/data/applications");
    scene.panels->script(std::vector<std::string>{"/usr/share/applications/viewer.desktop"});
    int code = -1;
    std::vector<std::string> chosen;
    // With the scripted panel the callback has run by the time the call returns, so the code and
    // paths can be checked straight after.
    LumoOpenPanelUtilities::chooseApplication(false, [&](int c, std::vector<std::string> paths) {
        code = c;
        chosen = std::move(paths);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(chosen, std::vector<std::string>{"/usr/share/applications/viewer.desktop"});
    EXPECT_EQ(scene.panels->requests().back().allowedFileTypes, std::vector<std::string>{"desktop"});
    EXPECT_EQ(scene.panels->requests().back().directory, testHome() + "/system/applications");
    EXPECT_EQ(scene.panels->requests().back().places,
              (std::vector<std::string>{testHome() + "/data/applications", testHome() + "/system/applications"}));
    // With an entry of the user's own, the user's folder comes first.
    std::ofstream(testHome() + "/data/applications/mine.desktop") << "[Desktop Entry]\nExec=mine\n";
    // An empty answer stands for a cancelled panel, and the call passes an empty callback. Only
    // the starting folder is of interest here.
    scene.panels->script(std::nullopt);
    LumoOpenPanelUtilities::chooseApplication(false, {});
    EXPECT_EQ(scene.panels->requests().back().directory, testHome() + "/data/applications");
}

// Checks that an override list goes through the same sorting and filtering as the clips, and that
// changes which cannot alter the result cause no rearrangement.
TEST(FilesArrayController, AnOverrideContentIsArrangedInPlaceOfTheClips)
{
    LumoFilesArrayController controller;
    LumoFilesArrayController::Objects clips;
    for (int i = 0; i < 6; ++i)
        clips.push_back(std::make_shared<LumoMediaObject>());
    controller.setContent(clips);
    // Sorted backwards by position in `clips`; the filter leaves out clip 5.
    auto const position = [&](std::shared_ptr<LumoMediaObject> const& clip) {
        // Finds the clip by pointer, so the otherwise equal media objects can be told apart by
        // their place in `clips`.
        return static_cast<int>(std::find(clips.begin(), clips.end(), clip) - clips.begin());
    };
    controller.setSortDescriptors({{"position", false, "compare:",
                                    [&](auto const& a, auto const& b) { return position(a) - position(b); }}});
    controller.setFilterPredicate([&](auto const& clip) { return position(clip) != 5; });
    int arrangements = 0;
    // Notices sent before a change are skipped, so one rearrangement is not counted twice.
    controller.addObserver(AppKit::ArrangedObjectsKey, [&](Foundation::Observable::Change const& change) {
        if (!change.prior)
            ++arrangements;
    });
    // Of clips 1, 5, 3 and 4 the filter drops 5 and the backward sort gives 4, 3, 1. The effective
    // content still has four because it is taken before the filter.
    auto const found = std::make_shared<LumoFilesArrayController::Objects const>(
        LumoFilesArrayController::Objects{clips[1], clips[5], clips[3], clips[4]});
    controller.setOverrideContent(found);
    EXPECT_EQ(controller.arrangedObjects(), (LumoFilesArrayController::Objects{clips[4], clips[3], clips[1]}));
    EXPECT_EQ(controller.effectiveContent().size(), 4u);
    int const after = arrangements;
    controller.setOverrideContent(found);
    EXPECT_EQ(arrangements, after) << "the same list again rearranges nothing";
    // With an override in place the search text is kept but must not rearrange the list.
    controller.setSearchString("pier");
    EXPECT_EQ(arrangements, after);
    EXPECT_EQ(controller.searchString(), "pier");
    // Null brings the controller's own six clips back; the filter still drops clip 5, which leaves
    // five.
    controller.setOverrideContent(nullptr);
    EXPECT_EQ(controller.arrangedObjects().size(), 5u);
}

// Uses real files to check that a failed copy or move reports the entry it stopped at, the reason
// and the destination.
TEST(FileManager, OperationsStopAtTheirFirstFailingEntry)
{
    std::string const root = dialogFolder("file-manager");
    fs::create_directories(root + "/tree/a");
    std::ofstream(root + "/tree/a/one") << "1";
    fs::create_directories(root + "/tree/b");
    // An entry that cannot be copied: a pipe, or, unprivileged, a folder
    // that cannot be read.
    bool const privileged = ::geteuid() == 0;
    // Root ignores permissions, so for root the bad entry is a pipe inside the folder; otherwise
    // it is the folder itself, made unreadable.
    std::string const bad = privileged ? root + "/tree/b/pipe" : root + "/tree/b";
    if (privileged)
        ASSERT_EQ(::mkfifo(bad.c_str(), 0600), 0);
    else
        ::chmod(bad.c_str(), 0);
    LumoFileManagerHandler handler;
    EXPECT_FALSE(LumoFileManager::copyItemAtPath(root + "/tree", root + "/copy", &handler));
    EXPECT_EQ(handler.path(), bad);
    // The reason follows the kind of entry: "not supported" for the pipe, "permission denied" for
    // the unreadable folder.
    EXPECT_EQ(handler.error(), std::string(std::strerror(privileged ? EOPNOTSUPP : EACCES)));
    ASSERT_TRUE(handler.toPath().has_value());
    // Access is given back so that the next run's dialogFolder can empty the tree.
    if (!privileged)
        ::chmod(bad.c_str(), 0755);

    // A move within the volume is a rename; onto an existing name it
    // fails and moves nothing.
    LumoFileManagerHandler mover;
    EXPECT_TRUE(LumoFileManager::moveItemAtPath(root + "/tree/a", root + "/moved", &mover));
    EXPECT_TRUE(fs::exists(root + "/moved/one"));
    EXPECT_FALSE(fs::exists(root + "/tree/a"));
    // "tree" still exists because only its "a" was moved away, so the name is taken and the move
    // must fail.
    EXPECT_FALSE(LumoFileManager::moveItemAtPath(root + "/moved", root + "/tree", &mover));
    // The same handler served the successful move before, so this also shows that it now holds the
    // destination of the failed one.
    EXPECT_EQ(mover.toPath(), root + "/tree");
    EXPECT_TRUE(fs::exists(root + "/moved/one"));
    // A missing source stops at once and names it.
    LumoFileManagerHandler missing;
    EXPECT_FALSE(LumoFileManager::copyItemAtPath(root + "/nothing", root + "/copy2", &missing));
    EXPECT_EQ(missing.path(), root + "/nothing");
}

TEST(OfflineSourcesController, AnswersTheSourcesEnabledOnOkAndNoneOnCancel)
{
    // One controller serves all four cases, so each presentation has to refill the table and not
    // carry ticks over from the case before.
    LumoOfflineSourcesController controller;
    std::vector<std::shared_ptr<MXFSource>> const sources{std::make_shared<FakeFileSource>("/discs/one"),
                                                           std::make_shared<FakeFileSource>("/discs/two")};
    QTableWidget* const table = controller.window()->findChild<QTableWidget*>("offlineSourcesTable");
    struct Case {
        char const* what;
        std::function<void()> act;
        // None stands for a cancelled dialog, and 0 for OK with nothing ticked; the check compares
        // whether there is an answer before it compares sizes.
        std::optional<std::size_t> answered;
    } const cases[] = {
        {"all on", [&] { controller.onAllOn(); controller.onOK(); }, 2},
        {"all on, then all off", [&] { controller.onAllOn(); controller.onAllOff(); controller.onOK(); }, 0},
        {"one ticked", [&] { table->item(1, 0)->setCheckState(Qt::Checked); controller.onOK(); }, 1},
        {"cancelled", [&] { controller.onAllOn(); controller.onCancel(); }, std::nullopt},
    };
    for (Case const& c : cases) {
        // The presentation blocks, so the action is queued first and runs inside its loop. By then
        // the rows exist, which the case that ticks row 1 depends on.
        QTimer::singleShot(0, c.act);
        auto const answer = controller.presentWithOfflineSources(sources, nullptr);
        ASSERT_EQ(answer.has_value(), c.answered.has_value()) << c.what;
        if (answer) {
            EXPECT_EQ(answer->size(), *c.answered) << c.what;
        }
    }
}

// The delegate as the program's: ending a modal run ends the dialog runModal runs.
struct ImportOptionsDelegate : FakeAppDelegate {
    void stopModalWithCode(int code) override
    {
        FakeAppDelegate::stopModalWithCode(code);
        AppKit::stopModalWithCode(code);
    }
};

// Covers the way from a button through the browser's actions and the delegate to the modal run,
// then the same with a second dialog on top and with none at all.
TEST(ImportOptionsController, ItsButtonsEndTheModalRunThroughTheBrowsersActions)
{
    ImportOptionsDelegate delegate;
    LumoActionsCategory actions(delegate);
    LumoImportOptionsController controller([&] { actions.importOptionsImportButton(); },
                                           [&] { actions.importOptionsCancelButton(); });
    QDialog* const dialog = controller.window();
    // A button that ends nothing (or the wrong dialog) fails the case
    // rather than hanging it: each dialog still up is ended with -1.
    QTimer guard;
    guard.setInterval(30000);
    QObject::connect(&guard, &QTimer::timeout, dialog, [] {
        if (auto* const modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->done(-1);
    });
    // Gives back a function and does not click at once; the button is looked up and pressed only
    // when the case runs inside the dialog.
    auto const press = [dialog](char const* name) {
        return [dialog, name] { dialog->findChild<QPushButton*>(name)->click(); };
    };
    struct Case {
        char const* what;
        std::function<void()> act;
        int code;
        // Null means that the delegate must not have been called, as with Escape, which yields the
        // same code 0 as Cancel but by another way.
        char const* journal;
    } const cases[] = {
        {"Import", press("import"), 1, "stop modal 1"},
        {"Cancel", press("cancel"), 0, "stop modal 0"},
        // Escape rejects without the actions.
        {"Escape", [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); }, 0, nullptr},
    };
    for (Case const& c : cases) {
        delegate.journal.clear();
        std::string shown;
        bool modal = false;
        // The text and the modal state are read from within the loop, since the dialog is already
        // hidden again when runModal returns.
        QTimer::singleShot(0, [&] {
            shown = dialog->findChild<QLabel*>("importOptionsMessage")->text().toStdString();
            modal = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
            c.act();
        });
        // Starting a running timer begins its interval anew, so each case gets the full 30
        // seconds.
        guard.start();
        EXPECT_EQ(controller.runModal("Import 2 clips to ~/Movies"), c.code) << c.what;
        EXPECT_EQ(shown, "Import 2 clips to ~/Movies") << c.what;
        EXPECT_TRUE(modal) << c.what;
        EXPECT_FALSE(dialog->isVisible()) << c.what;
        EXPECT_EQ(delegate.journal, c.journal ? std::vector<std::string>{c.journal} : std::vector<std::string>{}) << c.what;
    }
    // A dialog run over it is the one a button's action ends; the import
    // options stay up until their own button.
    int inner = -1;
    bool stayedUp = false;
    // Three steps nest here: the options dialog runs this block, the block runs `over`, and the
    // inner timer fires in the loop of `over`. The import action must end `over` with 1, after
    // which Cancel ends the options with 0.
    QTimer::singleShot(0, [&] {
        QDialog over;
        QTimer::singleShot(0, [&] { actions.importOptionsImportButton(); });
        inner = AppKit::runModal(over);
        // Read after the inner run has ended and before Cancel is pressed, the one moment that
        // shows the options were left running.
        stayedUp = dialog->isVisible();
        press("cancel")();
    });
    guard.start();
    EXPECT_EQ(controller.runModal("Over"), 0);
    // Stopped because no run is left to guard.
    guard.stop();
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(stayedUp);
    // With no dialog running, the buttons' actions end nothing.
    actions.importOptionsImportButton();
    EXPECT_FALSE(dialog->isVisible());
}
