// The export window's state over fake mounted discs, and the export: the
// targets and their write test, the presets menu, the front panel, the
// settings kept key by key in the converter's domain, what the host is
// asked to render and what the export server is handed; and one run from
// end to end: editor-host with the plug-in, the export server on a private
// bus writing the clip onto a fake disc.
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/UserDefaults.h"
#include "HostProject.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "QuickTime/Kit.h"
#include "Sendoff.h"
#include "SendoffSequenceUtils.h"
#include "SendoffTestElement.h"
#include "SendoffTestSupport.h"
#include "SendoffWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

using sendoff_test::parsed;
using sendoff_test::SendoffAlerts;
using sendoff_test::SendoffScene;

// These names are compared for equality with the names in the preset resource, so they must change
// together with it.
constexpr char dvPreset[] = "Ombra DV 625 (50i) 48 kHz";
constexpr char mivoPreset[] = "Ombra Mivo 50 625 (50i)";

// Four outputs of one channel at 16 bits and 48000 Hz with the code "dvcp": the settings of the DV
// preset, which is therefore selected by itself wherever it is installed. Cases that need a
// mismatch build another document or leave that preset out.
std::string const dvSequence =
    sendoff_test::sequenceDocument("Interview", "dvcp", "false", {1, 1, 1, 1}, 16, 48000, "");

// A disc folder shown as a mounted removable disc, with the folders a disc
// has.
std::string sendoffDisc(Devices::Testing::FakeMounts& mounts, std::string const& folder, bool readOnly = false,
                        std::string const& device = "/dev/sr1")
{
    // The empty entry makes the folder itself. "/General" is where the tests look for leftovers of
    // the write test, and "/Clip" is where the end-to-end run expects the finished clip.
    for (char const* sub : {"", "/General", "/Clip"})
        fs::create_directories(folder + sub);
    Devices::Testing::FakeVolume volume;
    volume.folder = folder;
    volume.type = "glimmer";
    volume.device = device;
    volume.readOnly = readOnly;
    mounts.show(volume);
    return folder;
}

// Codecs the movie layer decompresses, as a test names them.
class SendoffCodecs : public LumoCodecLookup::ComponentSource {
public:
    // Stands in for the system's decompressors, so that which presets count as installed does not
    // depend on the machine running the tests.
    explicit SendoffCodecs(std::set<std::string> codecs) : codecs_(std::move(codecs)) {}
    long countDecompressors(QuickTime::OSType codec) override
    {
        // Each name is turned into its numeric code for the comparison; one match is enough, as
        // the presets only need a decompressor to be registered.
        for (std::string const& known : codecs_)
            if (QuickTime::OSTypeFromString(known) == codec)
                return 1;
        return 0;
    }
    // An error for any codec: this source counts decompressors but has no names to give.
    QuickTime::OSErr firstDecompressorName(QuickTime::OSType, QuickTime::Handle) override { return -1; }

private:
    std::set<std::string> codecs_;
};

// Installs the fake codecs for the life of the object. The destructor resets the process-wide
// lookup to nothing instead of to what was there before, so scopes must not be nested: the inner
// one's end would also remove the outer one's codecs.
struct SendoffCodecScope {
    explicit SendoffCodecScope(std::set<std::string> codecs)
    {
        LumoCodecLookup::setOverrideCheck([] { return false; });
        LumoCodecLookup::setComponentSource(std::make_shared<SendoffCodecs>(std::move(codecs)));
    }
    ~SendoffCodecScope()
    {
        LumoCodecLookup::setComponentSource(nullptr);
        LumoCodecLookup::setOverrideCheck(nullptr);
    }
};

// The item of a DV sequence, rendering with the status given.
struct SendoffRenderingElement : SendoffTestElement {
    // The log is shared with the scene, so renders appear in order among the window, connection
    // and export entries. The log must outlive the element. The status is what the render reports:
    // 0 for success, and the export tests also use 23 for a cancel and 6 for a write error.
    SendoffRenderingElement(std::vector<std::string>& log, int status)
        : SendoffTestElement(dvSequence, "Interview", &log, status)
    {
    }
};

// The item keeps a bare pointer to the element, which must outlive the presentation. The document
// is passed separately, so a test can pair the same element with any settings.
SendoffItem sendoffItem(HostElement& element, std::string const& document, std::string const& name = "Interview")
{
    SendoffItem item;
    item.element = &element;
    item.name = name;
    item.xml = parsed(document);
    return item;
}

// Flattens a menu into texts that compare in one expectation: a separator becomes "---", and an
// item with an image gets the suffix " [image]".
std::vector<std::string> sendoffTitles(std::vector<SendoffMenuItem> const& menu)
{
    std::vector<std::string> titles;
    for (SendoffMenuItem const& item : menu)
        titles.push_back(item.separator ? "---" : item.title + (item.hasImage ? " [image]" : ""));
    return titles;
}

// The controller as the window shows it: runs `look` with it while the
// window is up.
void sendoffPresent(SendoffScene& scene, SendoffController& controller, HostElement& element,
                    std::string const& document, std::vector<std::string> presetNames,
                    std::function<void(SendoffController&)> look)
{
    // Set before presenting, because the scene runs it from within presentWithSequences. That call
    // returns when the window is done, so callbacks may capture the test's locals by reference.
    scene.window = std::move(look);
    std::vector<SendoffItem> items;
    items.push_back(sendoffItem(element, document));
    controller.presentWithSequences(std::move(items), std::move(presetNames));
}

TEST(SendoffTargets, DiscsThenTheLocalFolderEachOnce)
{
    SendoffScene scene;
    Devices::Testing::FakeMounts mounts;
    std::string const first = sendoffDisc(mounts, scene.root + "/DISC01", false, "/dev/sr1");
    std::string const second = sendoffDisc(mounts, scene.root + "/DISC02", false, "/dev/sr2");
    // A card is removable but no disc.
    fs::create_directories(scene.root + "/CARD");
    Devices::Testing::FakeVolume card;
    card.folder = scene.root + "/CARD";
    card.type = "vfat";
    card.device = "/dev/sdc1";
    mounts.show(card);
    std::string const aliases = scene.write("DISC02/ALIAS.XML", "<aliases/>");

    SendoffController controller(scene.environment());
    // Set before presenting: the list of targets is built from this key, with the local folder
    // after the discs.
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    std::vector<std::string> seen;
    sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& c) {
        // Four rows for three targets: the separator takes a row but is no target, so the indexes
        // used below are 0 and 1 for the discs and 2 for the local folder.
        EXPECT_EQ(sendoffTitles(c.targetsMenu()),
                  (std::vector<std::string>{"DISC01 [image]", "DISC02 [image]", "---", scene.local}));
        ASSERT_EQ(c.targets().size(), 3u);
        EXPECT_EQ(c.selectedExportTarget(), 0u);
        EXPECT_TRUE(c.exportTargetWritable());
        // The first disc has no aliases: the server numbers the clip.
        EXPECT_FALSE(c.canDefineExportFilename());
        // A placeholder pattern and not a real name, yet it counts as valid, so an export to a
        // disc without aliases is not held up by the name.
        EXPECT_EQ(c.exportFilename(), "Cnnnn.MXF");
        EXPECT_TRUE(c.validExportFilename());
        EXPECT_EQ(c.frontPanelPreamble().plainText(),
                  "Important: Please check that your Ombra device is set up correctly and that the REC INHIBIT "
                  "indicator is off.\n\n");
        EXPECT_TRUE(c.frontPanelPreamble().runs.at(0).bold);
        // The second has: its name is the item's, made safe, and editable.
        c.setSelectedExportTarget(1);
        EXPECT_TRUE(c.canDefineExportFilename());
        EXPECT_TRUE(c.useCustomExportFilename());
        EXPECT_EQ(c.exportFilename(), "Interview");
        // Two corrections in one input: the leading dots are dropped, and number 0000 becomes
        // 0001.
        c.setExportFilename("..C0000");
        EXPECT_EQ(c.exportFilename(), "C0001");
        c.setExportFilename("");
        EXPECT_FALSE(c.validExportFilename());
        // The local folder takes any name and shows no preamble.
        c.setSelectedExportTarget(2);
        EXPECT_TRUE(c.validExportFilename());
        EXPECT_EQ(c.selectedExportTarget(), 2u);
        EXPECT_TRUE(c.frontPanelPreamble().runs.empty());
        EXPECT_EQ(c.exportSequenceNamesDisplay(), "Exporting \"Interview\" to:");
        // Expectations inside the callback prove nothing if it never runs; the entry is counted
        // after the presentation.
        seen.push_back("window");
    });
    EXPECT_EQ(seen.size(), 1u);
    // The write tests left nothing.
    for (std::string const& folder : {first + "/General", second + "/General", scene.local})
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
    EXPECT_TRUE(controller.targets().empty()) << "released after the run";

    // The same disc twice (in another case) is listed once; a local folder
    // on a disc gives way to the user's videos folder.
    SendoffController::Environment environment = scene.environment();
    environment.glimmerVolumes = [&] { return std::vector<std::string>{first, scene.root + "/disc01", first}; };
    // Prefix tests, so that folders inside the disc count as lying on it. The local folder set
    // below, the disc's "/General", depends on that.
    environment.isGlimmer = [&](std::string const& path) {
        return path.rfind(first, 0) == 0 || path.rfind(scene.root + "/disc01", 0) == 0;
    };
    fs::create_directories(scene.root + "/videos");
    std::ofstream(scene.config + "/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << scene.root << "/videos\"\n";
    char const* const previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the text that getenv pointed to. Afterwards the
    // pointer itself serves only to tell an unset variable from an empty one.
    std::string const kept = previous != nullptr ? previous : "";
    ::setenv("XDG_CONFIG_HOME", scene.config.c_str(), 1);
    SendoffController again(environment);
    again.defaults().setObject(Foundation::Value(first + "/General"), "LocalExportDirectory");
    again.buildTargetsList();
    // Put back before the assertion below, which leaves the test at once when it fails; a later
    // restore would be skipped and the next tests would see this scene's folder.
    if (previous != nullptr)
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // Three volumes and a local folder on one of them come down to two targets: the disc under its
    // first spelling, and the videos folder from the user's directories file.
    ASSERT_EQ(again.targets().size(), 2u);
    EXPECT_EQ(again.targets()[0].path, first);
    EXPECT_EQ(again.targets()[1].path, scene.root + "/videos");
    EXPECT_TRUE(again.targets()[1].isLocal());
}

TEST(SendoffTargets, AReadOnlyDiscIsTitledSoAndRefused)
{
    SendoffScene scene;
    Devices::Testing::FakeMounts mounts;
    sendoffDisc(mounts, scene.root + "/LOCKED", true);
    SendoffAlerts alerts;
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& c) {
        EXPECT_EQ(c.targetsMenu().at(0).title, "LOCKED (Read only - check REC INHIBIT on front panel)");
        EXPECT_FALSE(c.exportTargetWritable());
        // Being read-only and having unsupported settings are separate states: the DV settings
        // stay supported although the disc cannot be written.
        EXPECT_TRUE(c.exportConfigurationSupported());
        // The refusal comes before the window is stopped. In a normal export the log begins with
        // "window stopped"; here it must stay empty, so the user can pick another destination.
        c.startExport();
    });
    EXPECT_EQ(alerts.texts(), std::vector<std::string>{"Read-only Destination: The selected destination is read-only"});
    EXPECT_EQ(scene.log, std::vector<std::string>{}) << "nothing rendered, the window left up";
}

TEST(SendoffTargets, TheWriteTestNeverTouchesAFileOfItsName)
{
    SendoffScene scene;
    // The write test names its file by the clock in whole seconds; the cast drops the fraction, so
    // a clock of 12.7 gives the names ending in 12 and 13.
    std::string const second = std::to_string(static_cast<long>(scene.now));
    std::string const next = std::to_string(static_cast<long>(scene.now) + 1);
    struct Case {
        std::vector<std::string> existing;
        bool writable;
    };
    // With no file in the way the first name is used. With the first taken the next second's name
    // still works. With both taken the folder counts as not writable, as neither file may be
    // replaced.
    for (Case const& c : std::vector<Case>{{{}, true}, {{second}, true}, {{second, next}, false}}) {
        fs::remove_all(scene.local);
        fs::create_directories(scene.local);
        for (std::string const& name : c.existing)
            std::ofstream(scene.local + "/.ombrawritetest_" + name) << "the user's";
        SendoffController controller(scene.environment());
        controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
        SendoffRenderingElement element(scene.log, 0);
        // Starts as the opposite of what is expected, so a callback that never runs fails the
        // case.
        bool writable = !c.writable;
        sendoffPresent(scene, controller, element, dvSequence, {dvPreset},
                       [&](SendoffController& shown) { writable = shown.exportTargetWritable(); });
        EXPECT_EQ(writable, c.writable) << c.existing.size();
        // Comparing the whole folder shows both things at once: the user's files are still there,
        // and the test's own file has been removed. The contents are read back because an
        // overwritten file would keep its name.
        std::set<std::string> left;
        for (auto const& entry : fs::directory_iterator(scene.local))
            left.insert(entry.path().filename().string());
        std::set<std::string> expected;
        for (std::string const& name : c.existing) {
            expected.insert(".ombrawritetest_" + name);
            std::ifstream in(scene.local + "/.ombrawritetest_" + name);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "the user's");
        }
        EXPECT_EQ(left, expected);
    }
}

TEST(SendoffPresetsMenu, OnlyInstalledPresetsThenTheCurrentSettings)
{
    SendoffScene scene;
    // The codes of the DV and the Mivo 50 presets, and no others.
    SendoffCodecScope const codecs({"dvcp", "mx5p"});
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    struct Case {
        std::vector<std::string> installed;
        std::vector<std::string> menu;
        std::string selected;
    };
    // A preset needs both its name among the host's installed ones and its codec. "Unknown" is
    // installed but names no preset, so it is left out as well. Without the DV preset, the second
    // case falls back to the item's own settings although another preset is listed. With nothing
    // before it, "Current Settings" stands without a separator.
    for (Case const& c : std::vector<Case>{
             // The Mivo 40 preset's codec is not installed.
             {{dvPreset, mivoPreset, "Ombra Mivo 40 625 (50i)", "Unknown"},
              {dvPreset, mivoPreset, "---", "Current Settings"},
              dvPreset},
             {{mivoPreset}, {mivoPreset, "---", "Current Settings"}, "Current Settings"},
             {{}, {"Current Settings"}, "Current Settings"},
         }) {
        sendoffPresent(scene, controller, element, dvSequence, c.installed, [&](SendoffController& shown) {
            EXPECT_EQ(sendoffTitles(shown.presetsMenu()), c.menu);
            ASSERT_TRUE(shown.selectedPreset());
            // The selection is an index into presets(), not a menu row: that list also holds
            // presets which the menu leaves out.
            EXPECT_EQ(shown.presets()[*shown.selectedPreset()].presetName, c.selected);
        });
    }

    SendoffAlerts alerts;
    // The array is never closed, so the file cannot be parsed. The scene's path must change before
    // the next controller gets its environment.
    scene.presetsPath = scene.write("Presets.plist", "<plist><array>");
    int const runs = scene.windowRuns;
    SendoffController unreadable(scene.environment());
    sendoffPresent(scene, unreadable, element, dvSequence, {dvPreset}, {});
    EXPECT_EQ(alerts.texts(), std::vector<std::string>{"No Presets: Could not load the list of export presets. "
                                                       "Please reinstall the plug-in."});
    // An unchanged count shows that the alert takes the window's place instead of appearing on top
    // of it.
    EXPECT_EQ(scene.windowRuns, runs);
}

TEST(SendoffFrontPanel, TextsForThePresetAndTheItemsOwnSettings)
{
    SendoffScene scene;
    SendoffCodecScope const codecs({"dvcp", "mx5p", "avc1"});
    // A codec in no family whose text depends on the count.
    std::string presets = TestSupport::readFile(SENDOFF_PRESETS);
    // Inserted before the last closing tag, which is the outer array's, so the entry becomes the
    // resource's last preset. Its text exists for 2 channels only, and its codec is also in the
    // scope above, so nothing but the channel count can make it unsupported.
    presets.insert(presets.rfind("</array>"),
                   "<dict><key>PresetName</key><string>Web</string><key>Codec</key><string>avc1</string>"
                   "<key>AudioOutputDepth</key><integer>16</integer><key>AudioOutputFrequency</key>"
                   "<integer>48000</integer><key>FrontPanelDisplay</key><dict><key>2</key><string>two</string>"
                   "</dict></dict>");
    scene.presetsPath = scene.write("Presets.plist", presets);
    SendoffRenderingElement element(scene.log, 0);
    // One row is a document, the preset chosen for it and what must follow. In every row bold goes
    // with unsupported, since a bold text is the reason for a refusal. The front panel is what the
    // export carries along, which is not always what the window shows.
    struct Case {
        char const* name;
        std::string document;
        std::string preset;
        std::string text;
        bool bold;
        bool supported;
        std::optional<std::string> frontPanel;
    };
    std::string const dvText = "Setup menu: 625 lines (50i), DV, audio 4 channels 16-bit";
    // The first two rows show the same text but carry different panels: the item's own settings
    // borrow the text of the matching DV preset for display and hand over none. The Mivo text
    // depends on the number of outputs: 8 has one, 6 is refused with the counts allowed. Six
    // outputs with "Web" have no text in its dictionary and belong to no family, which gives the
    // general message.
    for (Case const& c : std::vector<Case>{
             {"the DV preset", dvSequence, dvPreset, dvText, false, true, dvText},
             {"the own settings of a DV sequence", dvSequence, "Current Settings", dvText, false, true, std::nullopt},
             {"a Mivo preset by 8 channels",
              sendoff_test::sequenceDocument("M", "mx5p", "false", std::vector<int>(8, 1), 16, 48000, ""), mivoPreset,
              "Setup menu: 625 lines, Mivo 50, audio 8 channels 16-bit", false, true,
              "Setup menu: 625 lines, Mivo 50, audio 8 channels 16-bit"},
             {"the Mivo preset with 6 channels",
              sendoff_test::sequenceDocument("M", "mx5p", "false", std::vector<int>(6, 1), 16, 48000, ""), mivoPreset,
              "For Mivo 50, 16-bit audio must be 4 or 8 channels. You are using 6 channels of 16-bit. ", true, false,
              std::nullopt},
             {"a 3-channel DV sequence", sendoff_test::sequenceDocument("D", "dvcp", "false", {1, 1, 1}, 16, 48000, ""),
              "Current Settings", "For DV, Audio must be 4 channels. You are using 3 channels. ", true, false,
              std::nullopt},
             {"settings no preset has",
              sendoff_test::sequenceDocument("X", "zzzz", "false", {1, 1, 1, 1}, 16, 48000, ""),
              "Current Settings", "The current sequence settings are unsupported", true, false, std::nullopt},
             {"a preset without a text for the count",
              sendoff_test::sequenceDocument("W", "avc1", "false", {1, 1, 1, 1, 1, 1}, 16, 48000, ""), "Web",
              "Unsupported audio output configuration", true, false, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        SendoffController controller(scene.environment());
        controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
        sendoffPresent(scene, controller, element, c.document, {dvPreset, mivoPreset, "Web"},
                       [&](SendoffController& shown) {
                           // Found by name, because the position of a preset depends on the
                           // resource. A name that matches nothing would leave the automatic
                           // selection in place.
                           for (std::size_t i = 0; i < shown.presets().size(); ++i)
                               if (shown.presets()[i].presetName == c.preset)
                                   shown.choosePreset(i);
                           // Asserted and not merely expected, since the next lines index the
                           // first run.
                           ASSERT_EQ(shown.frontPanelDisplay().runs.size(), 1u);
                           EXPECT_EQ(shown.frontPanelDisplay().runs[0].text, c.text);
                           EXPECT_EQ(shown.frontPanelDisplay().runs[0].bold, c.bold);
                           EXPECT_EQ(shown.exportConfigurationSupported(), c.supported);
                           EXPECT_EQ(shown.exportSequences().at(0).frontPanel, c.frontPanel);
                       });
    }
}

TEST(SendoffFrontPanel, TheCustomSettingsWarningOncePerWindowWhenItIsKey)
{
    SendoffScene scene;
    SendoffAlerts alerts;
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    std::string const warning = "Warning: The use of custom settings is not guaranteed to work with Ombra devices. "
                                "It is recommended to use the sequence setting which matches your deck configuration.";
    // The same controller serves both windows, so the second pass shows that the warning is
    // remembered per window and not per controller. The empty list of installed presets makes the
    // item's own settings the automatic choice, which is what calls for the warning.
    for (int window = 0; window < 2; ++window)
        sendoffPresent(scene, controller, element, dvSequence, {}, [&](SendoffController& shown) {
            // Chosen before the window was up: deferred until it is key.
            EXPECT_EQ(alerts.texts(), std::vector<std::string>{});
            shown.windowDidBecomeKey();
            EXPECT_EQ(alerts.texts(), std::vector<std::string>{warning});
            std::size_t const current = *shown.selectedPreset();
            // Leaves the item's own settings and returns to them, then makes the window key again:
            // the two events that could each bring the warning back.
            shown.choosePreset(0);
            shown.choosePreset(current);
            shown.windowDidBecomeKey();
            EXPECT_EQ(alerts.texts(), std::vector<std::string>{warning}) << "once per window";
            // Empties the list for the next window, whose first expectation is that nothing has
            // been shown yet.
            alerts.clear();
        });
}

TEST(SendoffSettings, EachKeyIsWrittenAloneKeepingTheConvertersOthers)
{
    SendoffScene scene;
    Devices::Testing::FakeMounts mounts;
    std::string const disc = sendoffDisc(mounts, scene.root + "/DISC01");
    auto panels = std::make_shared<AppKit::ScriptedPanelPresenter>();
    AppKit::PanelPresenter::setShared(panels);
    std::string const chosen = scene.root + "/chosen";
    std::string const renders = scene.root + "/renders";
    fs::create_directories(chosen);
    // The answers are used up in the order in which the choosers open: local folder, render
    // folder, then the local folder again with a disc as the answer.
    panels->script(std::vector<std::string>{chosen});
    panels->script(std::vector<std::string>{renders});
    panels->script(std::vector<std::string>{disc});
    // A second settings object over the same domain and folder as the controller's, playing the
    // converter that runs alongside.
    Foundation::UserDefaults converter("com.vorn.quel.skiffa", scene.config);
    converter.setObject(Foundation::Value("kept"), "ImportDirectory");
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& shown) {
        // The converter writes while the window is up.
        converter.setObject(Foundation::Value(true), "OverwriteFiles");
        shown.chooseExportLocation();
        ASSERT_EQ(shown.targets().size(), 2u);
        EXPECT_EQ(shown.targets().back().path, chosen);
        EXPECT_EQ(shown.targetsMenu().back().title, chosen);
        // A newly chosen local folder replaces the old one in the list and is selected, so the
        // count stays at the disc and one folder.
        EXPECT_EQ(shown.selectedExportTarget(), shown.targets().size() - 1);
        shown.chooseExportIntermediateLocation();
        EXPECT_EQ(shown.exportIntermediateLocation(), renders);
        // A disc chosen selects its target.
        shown.chooseExportLocation();
        EXPECT_EQ(shown.selectedExportTarget(), 0u);
        EXPECT_EQ(shown.targets().size(), 2u);
    });
    ASSERT_EQ(panels->requests().size(), 3u);
    EXPECT_EQ(panels->requests()[0].kind, AppKit::PanelRequest::Kind::Folder);
    // The chooser opens at the folder in use at that moment, which is the one set before the
    // window came up.
    EXPECT_EQ(panels->requests()[0].directory, scene.local);
    // The local folder's chooser hides what lies on a disc.
    ASSERT_TRUE(panels->requests()[0].shouldShowFilename);
    EXPECT_TRUE(panels->requests()[0].shouldShowFilename(scene.local));
    EXPECT_FALSE(panels->requests()[0].shouldShowFilename(disc + "/General"));
    // The render folder has no such filter, so its chooser may list folders on a disc.
    EXPECT_FALSE(panels->requests()[1].shouldShowFilename);
    AppKit::PanelPresenter::setShared(nullptr);
    // A fresh object reads what was really stored, not what the two live ones hold. The disc is
    // stored as the local folder, although choosing it selected the disc's own target.
    Foundation::UserDefaults reread("com.vorn.quel.skiffa", scene.config);
    EXPECT_EQ(reread.stringForKey("ImportDirectory"), "kept");
    EXPECT_TRUE(reread.boolForKey("OverwriteFiles"));
    EXPECT_EQ(reread.stringForKey("LocalExportDirectory"), disc);
    EXPECT_EQ(reread.stringForKey("ExportDirectory"), renders);
}

TEST(SendoffExport, WhatTheHostRendersAndTheServerIsHanded)
{
    SendoffScene scene;
    SendoffCodecScope const codecs({"dvcp", "mx5p"});
    // One row is a way the export can go: what was chosen, what the render reports, then the exact
    // order of events, the alerts, and whether the movie may remain.
    struct Case {
        char const* name;
        std::string preset;
        std::vector<std::string> installed;
        int status;
        std::vector<std::string> log;
        std::vector<std::string> alerts;
        bool movieKept;
        bool serverRefuses = false;
    };
    // The name comes from the scene's fixed clock, which makes the path predictable and the same
    // in each case.
    std::string const movie = scene.intermediate + "/758374512.123456.mov";
    std::string const handed = "export " + movie + " to " + scene.local + " as Interview panel ";
    std::string const dvText = "Setup menu: 625 lines (50i), DV, audio 4 channels 16-bit";
    // The host renders with the item's own settings when they already match the preset, and by the
    // preset's name otherwise. 0x13 is video 0x1, audio 0x2 and selection only 0x10 together. A
    // preset the host lacks fails before the server is even connected. The movie remains only when
    // the server has accepted it; after a cancel, a failure or a refusal it is removed. A cancel
    // raises no alert, as the user asked for it.
    for (Case const& c : std::vector<Case>{
             {"the item's own settings", "Current Settings", {dvPreset}, 0,
              {"window stopped", "connect", "render (own settings) 0x13", handed + "(none) custom"}, {}, true},
             {"a preset the item already matches", dvPreset, {dvPreset}, 0,
              {"window stopped", "connect", "render (own settings) 0x13", handed + dvText + " custom"}, {}, true},
             {"a preset it does not match", mivoPreset, {dvPreset, mivoPreset}, 0,
              {"window stopped", "connect", "render " + std::string(mivoPreset) + " 0x13",
               handed + "Setup menu: 625 lines, Mivo 50, audio 4 channels 16-bit custom"},
              {}, true},
             {"a preset the host does not have", mivoPreset, {dvPreset}, 0, {"window stopped"},
              {"Export Failed: The preset 'Ombra Mivo 50 625 (50i)' is not installed on this system"}, false},
             {"a render the user cancelled", dvPreset, {dvPreset}, 23,
              {"window stopped", "connect", "render (own settings) 0x13"}, {}, false},
             // The server showed its refusal; the movie is nobody's.
             {"a request the server refused", dvPreset, {dvPreset}, 0,
              {"window stopped", "connect", "render (own settings) 0x13", handed + dvText + " custom"}, {}, false,
              true},
             {"a render that failed", dvPreset, {dvPreset}, 6,
              {"window stopped", "connect", "render (own settings) 0x13"},
              {"Export Failed: Final Cut Pro: Error writing to file"}, false},
         }) {
        SCOPED_TRACE(c.name);
        scene.log.clear();
        scene.serverRefuses = c.serverRefuses;
        // The movie has the same name in each case, so one kept by an earlier case must not be
        // there to answer for the next.
        fs::remove_all(scene.root + "/cache");
        SendoffAlerts alerts;
        SendoffController controller(scene.environment());
        controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
        controller.defaults().setObject(Foundation::Value(scene.intermediate), "ExportDirectory");
        SendoffRenderingElement element(scene.log, c.status);
        std::vector<std::string> warnings;
        sendoffPresent(scene, controller, element, dvSequence, c.installed, [&](SendoffController& shown) {
            // Goes over all presets and not just the menu's, which is how the case of a preset the
            // host does not have can choose one.
            for (std::size_t i = 0; i < shown.presets().size(); ++i)
                if (shown.presets()[i].presetName == c.preset)
                    shown.choosePreset(i);
            shown.startExport();
        });
        EXPECT_EQ(scene.log, c.log);
        EXPECT_EQ(alerts.texts(), c.alerts);
        EXPECT_EQ(fs::exists(movie), c.movieKept);
        // A missing file alone could mean that nothing was ever rendered; the element's record of
        // the path shows that the movie was asked for there.
        if (c.status != 0) {
            EXPECT_EQ(element.rendered, movie) << "rendered, then removed";
        }
    }
}

TEST(SendoffExport, TheHostsFlagsAndTheLocationChecks)
{
    SendoffScene scene;
    SendoffRenderingElement element(scene.log, 0);
    struct Case {
        unsigned options;
        std::string render;
    };
    // Each flag is passed on to the host unchanged. The combined case also gives the value of the
    // self-contained flag: 0x5 less the 0x1 of video is 0x4.
    for (Case const& c : std::vector<Case>{{kHostExportVideo, "0x1"},
                                           {kHostExportAudio, "0x2"},
                                           {kHostExportSelfContained | kHostExportVideo, "0x5"},
                                           {kHostExportRecompress, "0x8"},
                                           {kHostExportSelectionOnly, "0x10"}}) {
        scene.log.clear();
        SendoffController controller(scene.environment());
        controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
        controller.defaults().setObject(Foundation::Value(scene.intermediate), "ExportDirectory");
        sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& shown) {
            shown.setExportOptions(c.options);
            shown.startExport();
        });
        // The third entry, after "window stopped" and "connect"; at() throws if the export ended
        // earlier, which fails the test instead of reading past the end.
        EXPECT_EQ(scene.log.at(2), "render (own settings) " + c.render);
    }

    // The folder went while the window was up.
    SendoffAlerts alerts;
    scene.log.clear();
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& shown) {
        // Removed after the target was found writable, so the export has to check the folder again
        // by itself. This check comes once the window has stopped, unlike the read-only one, but
        // before connecting or rendering: the log ends after its first entry.
        fs::remove_all(scene.local);
        shown.startExport();
    });
    EXPECT_EQ(alerts.texts(), std::vector<std::string>{"Export Failed: No export location has been specified"});
    EXPECT_EQ(scene.log, std::vector<std::string>{"window stopped"});
}

TEST(SendoffWindowView, ShowsTheControllerAndTellsItTheChoices)
{
    SendoffScene scene;
    Devices::Testing::FakeMounts mounts;
    std::string const disc = sendoffDisc(mounts, scene.root + "/DISC01");
    SendoffCodecScope const codecs({"dvcp"});
    SendoffController controller(scene.environment());
    controller.defaults().setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    SendoffRenderingElement element(scene.log, 0);
    sendoffPresent(scene, controller, element, dvSequence, {dvPreset}, [&](SendoffController& shown) {
        SendoffWindow window(shown, SENDOFF_IMAGE);
        auto* const targets = window.findChild<QComboBox*>("targets");
        auto* const presets = window.findChild<QComboBox*>("presets");
        auto* const filename = window.findChild<QLineEdit*>("filename");
        auto* const frontPanel = window.findChild<QLabel*>("frontPanel");
        auto* const preamble = window.findChild<QLabel*>("preamble");
        auto* const exportButton = window.findChild<QPushButton*>("export");
        // The children are looked up by object name, and a renamed one gives null; this stops
        // before any of them is used.
        ASSERT_TRUE(targets && presets && filename && frontPanel && preamble && exportButton);
        // The disc with its image, a separator, the local folder.
        ASSERT_EQ(targets->count(), 3);
        EXPECT_EQ(targets->itemText(0), "DISC01");
        EXPECT_FALSE(targets->itemIcon(0).isNull());
        EXPECT_EQ(targets->itemText(2).toStdString(), scene.local);
        EXPECT_TRUE(targets->itemIcon(2).isNull());
        EXPECT_EQ(presets->currentText().toStdString(), dvPreset);
        // The 20 characters are 3 for the opening tag, 11 for the bold text with its blank, 4 for
        // the closing tag and 2 of the plain text: enough to show where the bold run ends.
        EXPECT_EQ(preamble->text().left(20), "<b>Important: </b>Pl");
        EXPECT_EQ(frontPanel->text(), "Setup menu: 625 lines (50i), DV, audio 4 channels 16-bit");
        EXPECT_EQ(filename->text(), "Cnnnn.MXF");
        EXPECT_FALSE(filename->isEnabled());

        // The local folder chosen: no preamble, a name of its own.
        emit targets->activated(2);
        EXPECT_EQ(shown.selectedExportTarget(), 1u);
        EXPECT_EQ(preamble->text(), "");
        EXPECT_TRUE(filename->isEnabled());
        EXPECT_EQ(filename->text(), "Interview");
        filename->setText("...C0000");
        // setText does not count as the user's editing, so the signals that typing would send are
        // emitted here: the first stores the name, the second redraws the field with the corrected
        // one.
        emit filename->textEdited(filename->text());
        emit filename->editingFinished();
        EXPECT_EQ(shown.exportFilename(), "C0001");
        EXPECT_EQ(filename->text(), "C0001");
        filename->setText("");
        emit filename->textEdited(filename->text());
        EXPECT_FALSE(exportButton->isEnabled());

        // The item's own settings: the DV preset's text; the menu follows
        // the controller's choices too.
        ASSERT_EQ(presets->count(), 3);
        // The box's own row is not moved by this, so the text expected next can only come from the
        // redraw that follows the controller's change. Row 2 is again the one after the separator.
        emit presets->activated(2);
        EXPECT_EQ(presets->currentText(), "Current Settings");
        EXPECT_TRUE(shown.presets()[*shown.selectedPreset()].representsCurrentSettings);
        EXPECT_EQ(frontPanel->text(), "Setup menu: 625 lines (50i), DV, audio 4 channels 16-bit");
        // The opposite direction: the controller is changed directly, and the box must follow
        // through the observer.
        shown.setSelectedExportTarget(0);
        EXPECT_EQ(targets->currentIndex(), 0);
    });
}

TEST(SendoffHelp, TheGuideOfTheInstalledConverterOrAnAlert)
{
    SendoffScene scene;
    // The guide is looked for relative to the folder with the desktop entry: "share/applications"
    // leads to "share/doc/skiffa" beside it.
    std::string const applications = scene.root + "/tree/share/applications";
    fs::create_directories(applications);
    fs::create_directories(scene.root + "/tree/share/doc/skiffa");
    std::ofstream(applications + "/skiffa.desktop") << "[Desktop Entry]\nType=Application\nExec=skiffa %F\n";
    std::string const guide = scene.root + "/tree/share/doc/skiffa/user-guide.md";
    std::string const failed = "Could not open Help: The Skiffa User Guide could not be located. Please check that "
                               "Skiffa is installed.";
    struct Case {
        bool guideThere;
        bool viewerOpens;
        std::vector<std::string> opened;
        std::vector<std::string> alerts;
    };
    // The same alert covers two failures, and the list of opened files tells them apart: a viewer
    // that refuses was handed the guide, while without a guide no viewer is asked, even one that
    // would open it.
    for (Case const& c : std::vector<Case>{{true, true, {guide}, {}},
                                           {true, false, {guide}, {failed}},
                                           {false, true, {}, {failed}}}) {
        // Clears the guide of the case before, so that the third case really has none.
        fs::remove(guide);
        if (c.guideThere)
            std::ofstream(guide) << "%PDF-1.4";
        SendoffAlerts alerts;
        std::vector<std::string> opened;
        SendoffController::Environment environment = scene.environment();
        environment.applicationFolders = {applications};
        environment.openDocument = [&](std::string const& file) {
            opened.push_back(file);
            return c.viewerOpens;
        };
        SendoffController controller(environment);
        controller.showHelp();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(alerts.texts(), c.alerts);
    }
}

TEST(SendoffEndToEnd, TheHostRendersAndTheServerWritesTheClipOntoTheDisc)
{
    SendoffScene scene;
    TestSupport::TestBus bus;
    Devices::Testing::FakeMounts mounts;
    std::string const disc = sendoffDisc(mounts, scene.root + "/DISC01");
    std::string const cache = scene.root + "/cache";
    // Created in advance so that the check at the end, which throws for a folder that does not
    // exist, can find it empty.
    fs::create_directories(scene.intermediate);
    // The converter's settings, which the run must leave as they are.
    Foundation::UserDefaults converter("com.vorn.quel.skiffa", scene.config);
    converter.setObject(Foundation::Value(scene.local), "LocalExportDirectory");
    converter.setObject(Foundation::Value("~/Videos/Mine"), "ImportDirectory");
    // A copy from before the run, to compare key by key afterwards.
    Foundation::Dictionary const settings = converter.persistentDomain();
    // A DV sequence of four mono outputs, two seconds.
    std::string const project = SENDOFF_FIXTURES "/interview.xml";

    // Shared by both programs, so they agree on settings and cache and touch nothing in the user's
    // own folders; the offscreen platform lets the dialog run without a display.
    std::map<std::string, std::string> const environment = {{"XDG_CONFIG_HOME", scene.config},
                                                             {"XDG_CACHE_HOME", cache},
                                                             {"QT_QPA_PLATFORM", "offscreen"}};
    TestSupport::SkiffaProcess::Options options;
    options.program = OUTPOST_PROGRAM;
    options.busName = "com.vorn.quel.outpost.exportserver";
    options.environment = environment;
    // Host and server each get the fake mounts' root, under a variable of their own, so that both
    // see the same disc.
    options.environment["OUTPOST_SYSTEM_ROOT"] = mounts.root();
    TestSupport::SkiffaProcess server(bus, options);

    std::map<std::string, std::string> hostEnvironment = environment;
    hostEnvironment["EDITOR_HOST_SYSTEM_ROOT"] = mounts.root();
    // The script drives the dialog by its widgets' object names: it picks the row titled "DISC01"
    // in "targets" and then presses "export". Renaming either widget breaks this run. The time
    // limit keeps a dialog that never closes from hanging the tests.
    TestSupport::ProgramResult const run = TestSupport::runProgram(
        {EDITOR_HOST, "--plugin", SENDOFF_PLUGIN, "--project", project, "--default", "Interviews", "--select",
         "Interview", "--preset-name",
         dvPreset, "--render", std::string(FIXTURE_DIR) + "/export_ffmpeg_dv625.mov", "--dialog-script",
         "targets=DISC01;export", "--command", "kExportCmd"},
        hostEnvironment, std::chrono::seconds(120));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("host: dialog Sendoff: targets=DISC01 -> done (\"DISC01\")"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("host: registerDataInterchangeCommand(\"kExportCmd\", \"Vorn Ombra...\", 2, 2, 0) -> 0"),
              std::string::npos)
        << run.errors;
    // An alert could explain a failure that otherwise shows up only later, so its absence is
    // checked before the server is waited for.
    EXPECT_EQ(run.errors.find("host: alert("), std::string::npos) << run.errors;
    // Rendered with the sequence's own settings, which the preset's are.
    ASSERT_NE(run.errors.find("exportQuickTimeMovie(\"file://" + scene.root + "/cache/Vorn%20Skiffa/"),
              std::string::npos)
        << run.errors;
    // The null is the preset: none is named when the sequence already has its settings.
    EXPECT_NE(run.errors.find(".mov\", null, 0x13) -> 0"), std::string::npos) << run.errors;

    // The server leaves by itself when its work is done, so the clip is looked at only after the
    // exit, when it is complete.
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(180)), 0) << server.standardError();
    std::string const clip = disc + "/Clip/C0001.MXF";
    ASSERT_TRUE(fs::exists(clip)) << server.standardError();
    TestSupport::ProgramResult const probe = TestSupport::runProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels", "-of", "csv=p=0", clip});
    EXPECT_EQ(probe.status, 0) << probe.errors;
    EXPECT_NE(probe.output.find("dvvideo"), std::string::npos) << probe.output;
    int channels = 0;
    std::size_t at = 0;
    // Adds up the channels over all sound streams, so the layout does not matter: four streams
    // "pcm_s16le,1" and one "pcm_s16le,4" both make 4. The step of 10 is the length of the text
    // searched for, which puts the position on the number and moves the search forward.
    while ((at = probe.output.find("pcm_s16le,", at)) != std::string::npos) {
        at += 10;
        channels += std::atoi(probe.output.c_str() + at);
    }
    EXPECT_EQ(channels, 4) << probe.output;
    EXPECT_TRUE(fs::is_empty(scene.intermediate)) << "the intermediate movie is gone";
    // The converter's own keys stay as they were (its defaults may add their
    // version once they are first read).
    Foundation::UserDefaults const reread("com.vorn.quel.skiffa", scene.config);
    // Goes over the keys of the earlier copy, so a key added since is allowed but a changed or
    // lost one is not.
    for (auto const& [key, value] : settings)
        EXPECT_EQ(reread.objectForKey(key), value) << key;
}

} // namespace
