// Export requests as the server takes them from other processes: which are
// refused and why, which file each accepted one is written to, what the
// retry alert says, and which movies the server may delete.
#include "Export/MovieSource.h"
#include "Foundation/PathStrings.h"
#include "Interapp/Callers.h"
#include "ServerScene.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using Foundation::Dictionary;
using Foundation::Exception;
using Foundation::Value;

namespace {

// What a refused request raised, taken apart so that a test can compare name and reason
// separately.
struct Refusal {
    std::string name;
    std::string reason;
};

// The request's outcome: the item, or the refusal.
std::optional<Refusal> refusalOf(Dictionary const& request, LumoExportSite const& site, LumoExportWorkItem* item = nullptr)
{
    // Only Foundation's Exception counts as a refusal; another kind of exception leaves the
    // function and fails the test. The caller's item is written only on success, so after a
    // refusal it still holds what it held before.
    try {
        LumoExportWorkItem made = exportWorkItemFromRequest(request, site);
        if (item != nullptr)
            *item = made;
        return std::nullopt;
    } catch (Exception const& refusal) {
        return Refusal{refusal.name(), refusal.reason()};
    }
}

// A value of the wrong form: the refusal says which and what is taken.
std::string invalid(std::string const& key, std::string const& form)
{
    return "Invalid export request: the value of '" + key + "' is not one the server takes: it takes " + form;
}
// The forms as the refusal words them, one for each kind of value: paths for the movie and the
// destination, texts for the name and the front panel, flags for anamorphic and dontdeletemovie.
std::string const pathForm = "an absolute path without NUL characters";
std::string const textForm = "a text of at most 1024 bytes without NUL characters";
std::string const flagForm = "a boolean, or 0 or 1";

// Runs each request through exportWorkItemFromRequest and compares the refusal's exact name and
// reason, or the destination chosen. The order of the checks shows where a request breaks two
// rules: the cases with a NUL in the movie and with a front panel as data have neither destination
// nor volume, yet expect the value's refusal and not "No Ombra".
TEST(ExportRequest, RefusalsComeInTheirOrderAndAcceptedRequestsFindTheirDestination)
{
    ServerScene scene;
    std::string const movie = scene.movie();
    // The extension is compared without regard to case: clip.MOV is taken, clip.mp4 is refused.
    std::string const upper = scene.movie("clip.MOV");
    std::string const mp4 = scene.movie("clip.mp4");
    std::string const fifo = scene.movies + "/x.mov";
    // Asserted because the case would pass without the FIFO too: a movie that is not there is
    // refused with the same text.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string const file = ServerScene::touch(scene.root + "/file");
    std::string const missing = scene.root + "/missing";

    // One request and the surroundings it meets, a default destination and the mounted volumes. An
    // empty name marks an accepted request, which is how the loop below tells the two kinds apart.
    struct Case {
        char const* what;
        Dictionary request;
        std::optional<std::string> defaultDestination;
        std::vector<std::string> volumes;
        // Refused: the exception's name and reason; accepted: the destination.
        std::string name;
        std::string reasonOrDestination;
    };
    // The destination is looked for in steps: the request's own, then an absolute default, then
    // the first volume. With scene.out as the default and scene.disc mounted the answer is
    // scene.out; with no default, or the relative "out", it is scene.disc. A folder needs a clip
    // name and a disc does not. The name of 1025 bytes is one byte over the limit.
    std::vector<Case> const cases = {
        {"a movie that is not there", {{"movie", Value(missing + ".mov")}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", "Given the path of a nonexistent or unreadable movie file at '" + missing + ".mov'"},
        {"upper-case extension", {{"movie", Value(upper)}, {"destination", Value(scene.out)}, {"name", Value("c")}},
         {}, {}, "", scene.out},
        {"not a movie", {{"movie", Value(mp4)}, {"destination", Value(scene.out)}}, {}, {}, "Export Failed",
         "Given the path of a non-movie file (file at '" + mp4 + "' does not end with .mov)"},
        {"nowhere to go", {{"movie", Value(movie)}}, {}, {}, "No Ombra", "No Ombra devices are mounted on the Desktop"},
        {"the default destination", {{"movie", Value(movie)}, {"name", Value("c")}}, scene.out, {scene.disc}, "",
         scene.out},
        {"the first disc", {{"movie", Value(movie)}}, {}, {scene.disc, scene.out}, "", scene.disc},
        {"a relative default counts as none", {{"movie", Value(movie)}}, std::string("out"), {scene.disc}, "",
         scene.disc},
        {"a missing folder", {{"movie", Value(movie)}, {"destination", Value(missing)}}, {}, {}, "Export Failed",
         "Given the path of a nonexistent export folder at '" + missing + "'"},
        {"a file as destination", {{"movie", Value(movie)}, {"destination", Value(file)}}, {}, {}, "Export Failed",
         "Export destination at '" + file + "' is not a folder"},
        // A FIFO would block the server's open.
        {"a FIFO named like a movie", {{"movie", Value(fifo)}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", "Given the path of a nonexistent or unreadable movie file at '" + fifo + "'"},
        {"a movie folder", {{"movie", Value(scene.movies)}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", "Given the path of a nonexistent or unreadable movie file at '" + scene.movies + "'"},
        {"a relative movie", {{"movie", Value("movies/m.mov")}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", invalid("movie", pathForm)},
        {"a relative destination", {{"movie", Value(movie)}, {"destination", Value("out")}}, {}, {}, "Export Failed",
         invalid("destination", pathForm)},
        {"no movie", {{"destination", Value(scene.out)}}, {}, {}, "Export Failed",
         "Invalid export request: it names no 'movie': the server takes the movie to export as an absolute path"},
        {"a movie path as a number", {{"movie", Value(7)}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", invalid("movie", pathForm)},
        {"a NUL in the movie", {{"movie", Value(movie + std::string(1, '\0') + "x")}}, {}, {}, "Export Failed",
         invalid("movie", pathForm)},
        {"anamorphic as a string",
         {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"name", Value("c")}, {"anamorphic", Value("1")}},
         {}, {}, "Export Failed", invalid("anamorphic", flagForm)},
        {"a flag of 2",
         {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"dontdeletemovie", Value(2)}}, {}, {},
         "Export Failed", invalid("dontdeletemovie", flagForm)},
        {"a name of 1025 bytes",
         {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"name", Value(std::string(1025, 'a'))}}, {}, {},
         "Export Failed", invalid("name", textForm)},
        {"a front panel as data",
         {{"movie", Value(movie)}, {"frontPanel", Value(Foundation::Data{1, 2})}}, {}, {}, "Export Failed",
         invalid("frontPanel", textForm)},
        {"a folder without a name", {{"movie", Value(movie)}, {"destination", Value(scene.out)}}, {}, {},
         "Export Failed", "No clip name was given for the export to '" + scene.out + "'"},
        {"a folder with an empty name", {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"name", Value("")}},
         {}, {}, "Export Failed", "No clip name was given for the export to '" + scene.out + "'"},
        {"unknown keys are ignored",
         {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"name", Value("c")}, {"extra", Value(Dictionary{})}},
         {}, {}, "", scene.out},
    };
    for (Case const& c : cases) {
        // Both are set for each case, so that nothing of the case before it remains.
        scene.defaultDestination = c.defaultDestination;
        scene.volumes = c.volumes;
        LumoExportWorkItem item;
        std::optional<Refusal> const refusal = refusalOf(c.request, scene.site(), &item);
        if (c.name.empty()) {
            ASSERT_FALSE(refusal) << c.what << ": " << refusal->reason;
            EXPECT_EQ(item.destination, c.reasonOrDestination) << c.what;
        } else {
            // An assertion and not an expectation, because the next two lines dereference the
            // refusal, which an accepted request does not have.
            ASSERT_TRUE(refusal) << c.what;
            EXPECT_EQ(refusal->name, c.name) << c.what;
            EXPECT_EQ(refusal->reason, c.reasonOrDestination) << c.what;
        }
    }
}

// Follows accepted values into the fields of the item: flags given as numbers or booleans, display
// texts derived or taken over, and the three states of anamorphic (yes, no, not given).
TEST(ExportRequest, AcceptedValuesBecomeTheWorkItem)
{
    ServerScene scene;
    // Copied into a string before HOME is changed, since the pointer that getenv answers may not
    // outlive the setenv. HOME points at the scene's root only for the first request, so that its
    // destination can be shown relative to it.
    std::string const home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", scene.root.c_str(), 1);
    std::string const movie = scene.movie();
    LumoExportWorkItem item = exportWorkItemFromRequest(
        {{"movie", Value(movie)}, {"destination", Value(scene.out + "/")}, {"name", Value("Take 1")},
         {"anamorphic", Value(1)}, {"useCustomFilename", Value(true)}, {"dontdeletemovie", Value(0)},
         {"frontPanel", Value("Mivo 50")}},
        scene.site());
    EXPECT_EQ(item.movie, movie);
    EXPECT_EQ(item.nameDisplay, "Take 1");
    // The scene's root is shortened to "~", while the slash the request put at the end is kept.
    EXPECT_EQ(item.destinationDisplay, "~/out/");
    ::setenv("HOME", home.c_str(), 1);
    // The number 1 counts as yes here, and the 0 given for dontdeletemovie counts as no.
    EXPECT_EQ(item.anamorphic, MovieSource::AnamorphicYes);
    EXPECT_TRUE(item.useCustomFilename);
    EXPECT_FALSE(item.dontdeletemovie);
    EXPECT_EQ(item.frontPanel, "Mivo 50");
    EXPECT_FALSE(item.onDisc);
    EXPECT_EQ(item.state, LumoExportWorkItem::State::Unprocessed);

    // A disc shows by its mount point's name; the request's own display
    // texts stand; anamorphic false and absent differ.
    item = exportWorkItemFromRequest({{"movie", Value(movie)}, {"destination", Value(scene.disc + "/Clip")},
                                      {"anamorphic", Value(false)}},
                                     scene.site());
    EXPECT_TRUE(item.onDisc);
    EXPECT_EQ(item.destinationDisplay, "DISC01");
    // No name was given; on a disc that is accepted and shows as an empty text.
    EXPECT_EQ(item.nameDisplay, "");
    EXPECT_EQ(item.anamorphic, MovieSource::AnamorphicNo);
    item = exportWorkItemFromRequest({{"movie", Value(movie)}, {"destination", Value(scene.disc)},
                                      {"nameDisplay", Value("N")}, {"destinationDisplay", Value("D")}},
                                     scene.site());
    EXPECT_EQ(item.nameDisplay, "N");
    EXPECT_EQ(item.destinationDisplay, "D");
    EXPECT_EQ(item.anamorphic, MovieSource::AnamorphicNotGiven);
}

// Uses the system's own site with faked mounts, so the real choice of a volume runs. Four volumes
// are shown in turn: the vfat card is of the wrong kind, the second is glimmer but not removable,
// the third is the first that qualifies, and the fourth would qualify too but comes later.
TEST(ExportRequest, WithoutADestinationTheFirstMountedRemovableGlimmerVolume)
{
    ServerScene scene;
    std::vector<std::string> folders;
    for (char const* name : {"card", "fixed", "DISC02", "DISC03"}) {
        folders.push_back(scene.root + "/" + name);
        // Each volume gets a Clip folder, also the two that must be passed over, so having one is
        // not what makes the difference.
        std::filesystem::create_directories(folders.back() + "/Clip");
    }
    Devices::Testing::FakeMounts mounts;
    LumoExportSite site = LumoExportSite::system();
    // A default destination set on the machine that runs the test would be answered before the
    // mounts are looked at.
    site.defaultDestination = [] { return std::optional<std::string>(); };
    Dictionary const request{{"movie", Value(scene.movie())}};
    // No mount has been shown yet, so there is nowhere to go.
    EXPECT_EQ(refusalOf(request, site)->name, "No Ombra");
    mounts.show(fakeVolume(folders[0], "vfat", "/dev/sdc1"));
    mounts.show(fakeVolume(folders[1], "glimmer", "/dev/sr1", false));
    mounts.show(fakeVolume(folders[2], "fuse.glimmer_fs", "/dev/sr2"));
    mounts.show(fakeVolume(folders[3], "glimmer", "/dev/sr3"));
    LumoExportWorkItem item = exportWorkItemFromRequest(request, site);
    EXPECT_EQ(item.destination, folders[2]);
    EXPECT_TRUE(item.onDisc);
    EXPECT_EQ(item.destinationDisplay, "DISC02");
    // Any path on the disc names its Clip folder.
    item.destination = folders[2] + "/Clip";
    LumoExportOutput const output = createExportOutput(item, site);
    // A negative descriptor means that no file was made, and there would be nothing to close.
    ASSERT_GE(output.descriptor, 0);
    ::close(output.descriptor);
    // The path names the clip's final place although the file is not there yet; placeExportOutput,
    // which this test does not call, puts it there.
    EXPECT_EQ(output.path, folders[2] + "/Clip/C0001.MXF");
}

// One naming case: what lies there before, what the item asks for, and the outcome. Either made or
// failure is filled and the other is empty, and both are compared.
struct Naming {
    char const* what;
    // Files made before, relative to the scene's root.
    std::vector<std::string> present;
    bool onDisc = false;
    std::string name;
    bool useCustomFilename = false;
    // The file made, relative to the root; or the failure's reason.
    std::string made;
    std::string failure;
};

// Runs the naming of one item; answers the file made (relative to the
// root) or the failure's reason.
std::string nameOf(ServerScene& scene, Naming const& c, std::string* failure)
{
    // Goes through both steps of an export without writing a clip: createExportOutput chooses a
    // name and opens a file, then placeExportOutput gives the file that name.
    for (std::string const& file : c.present)
        ServerScene::touch(scene.root + "/" + file);
    LumoExportWorkItem item;
    item.destination = c.onDisc ? scene.disc + "/Clip" : scene.out;
    item.name = c.name;
    item.useCustomFilename = c.useCustomFilename;
    try {
        LumoExportOutput output = createExportOutput(item, scene.site());
        EXPECT_GE(output.descriptor, 0) << c.what;
        if (output.descriptor >= 0)
            ::close(output.descriptor);
        // The item's onDisc was not set above; createExportOutput works it out from the
        // destination.
        EXPECT_EQ(item.onDisc, c.onDisc);
        // Copied before placing. As nobody takes the name in between, placing has to answer the
        // same one.
        std::string const chosen = output.path;
        EXPECT_EQ(placeExportOutput(output), chosen) << c.what;
        // Drops the root and the slash after it, so "<root>/out/Take 1.MXF" becomes "out/Take
        // 1.MXF".
        return output.path.substr(scene.root.size() + 1);
    } catch (Exception const& refusal) {
        EXPECT_EQ(refusal.name(), "Export Failed");
        *failure = refusal.reason();
        // An empty text stands for a failure, whose reason has gone to the caller.
        return {};
    }
}

// On a disc a clip takes the lowest free number, unless a custom name is asked for, is usable and
// ALIAS.XML is there. In a folder the name itself is used, also with useCustomFilename off. A
// taken name gets "_1", "_2" and so on until one is free.
TEST(ExportNaming, NumberedOnADiscNamedInAFolderAndNeverReplacing)
{
    // With ".MXF" 57 bytes make 61, which is one too many, and 56 bytes make 60, which fits. On
    // the disc the name is cut to 56 bytes, but that file exists already, and the counter "_1"
    // brings the next try to 62.
    std::string const name57(57, 'n');
    std::string const sanitized56(56, 'n');
    // The two places replace different characters: on a disc the colon and the asterisk become
    // hyphens, in a folder the slash becomes a colon. Only the extension in capitals counts as
    // present, so "Take.mxf" gets a second one.
    std::vector<Naming> const cases = {
        {"the next number", {"DISC01/Clip/C0001.MXF", "DISC01/Clip/C0002.MXF"}, true, "x", false,
         "DISC01/Clip/C0003.MXF", ""},
        {"a gap is filled first", {"DISC01/Clip/C0001.MXF", "DISC01/Clip/C0003.MXF"}, true, "x", false,
         "DISC01/Clip/C0002.MXF", ""},
        {"a custom name without ALIAS.XML is numbered", {}, true, "Take", true, "DISC01/Clip/C0001.MXF", ""},
        {"a custom name with ALIAS.XML", {"DISC01/ALIAS.XML"}, true, "My:Take*1", true, "DISC01/Clip/My-Take-1.MXF",
         ""},
        {"a custom name taken gets a counter", {"DISC01/ALIAS.XML", "DISC01/Clip/Take.MXF"}, true, "Take", true,
         "DISC01/Clip/Take_1.MXF", ""},
        {"a custom name the disc cannot hold is numbered", {"DISC01/ALIAS.XML"}, true, "", true,
         "DISC01/Clip/C0001.MXF", ""},
        {"a folder export", {}, false, "Take 1", false, "out/Take 1.MXF", ""},
        {"a name with the extension keeps it", {}, false, "Take.MXF", false, "out/Take.MXF", ""},
        {"a lower-case extension is not it", {}, false, "Take.mxf", false, "out/Take.mxf.MXF", ""},
        {"a slash becomes a colon, taken names count on", {"out/A:B.MXF", "out/A:B_1.MXF"}, false, "A/B", false,
         "out/A:B_2.MXF", ""},
        {"57 bytes in a folder", {}, false, name57, false, "",
         "The name '" + name57 + ".MXF' is too long for export to Ombra. Please choose a shorter clip name."},
        // The disc's name is cut to fit; the counter then makes it too long.
        {"57 bytes on a disc", {"DISC01/ALIAS.XML", "DISC01/Clip/" + sanitized56 + ".MXF"}, true, name57, true, "",
         "The name '" + sanitized56 + "_1.MXF' is too long for export to Ombra. Please choose a shorter clip name."},
    };
    for (Naming const& c : cases) {
        // A new scene for each case, because files left by one would shift the numbers and
        // counters of the next.
        ServerScene scene;
        std::string failure;
        EXPECT_EQ(nameOf(scene, c, &failure), c.made) << c.what;
        EXPECT_EQ(failure, c.failure) << c.what;
    }
}

// Each name has to end in one of two ways: a single file directly in the destination folder, or a
// refusal for its length that leaves the folder empty. In both cases the scene's root lists the
// same entries as before and the canary folder stays empty.
TEST(ExportNaming, HostileNamesStayOneFileInTheFolder)
{
    // The literal is split after \x1f because a hexadecimal escape takes in as many hex digits as
    // follow, and the b would be read as one of them.
    std::vector<std::string> const names = {"..", ".", "../../x", "../canary/x", "/", "a\x01\x1f" "b\n", "a\nb\x1b[2J",
                                            std::string(300, 'z'), "..MXF", ".MXF", "x/../../y"};
    for (std::string const& name : names) {
        ServerScene scene;
        // Compared again at the end, so that a file made beside the destination folder would show.
        // The canary is looked at separately, because "../canary/x" would land inside it.
        std::vector<std::string> const before = ServerScene::entries(scene.root);
        std::string failure;
        std::string const made = nameOf(scene, {"hostile", {}, false, name, false, "", ""}, &failure);
        if (!made.empty()) {
            EXPECT_EQ(made.rfind("out/", 0), 0u) << name;
            // The search starts behind "out/", which is four characters long, so a slash found
            // there would mean a subfolder.
            EXPECT_EQ(made.find('/', 4), std::string::npos) << name;
            EXPECT_EQ(ServerScene::entries(scene.out).size(), 1u) << name;
            // No newline or escape reaches a listing of the folder.
            EXPECT_FALSE(Interapp::hasControlCharacters(made)) << name;
        } else {
            // Length is the only reason accepted here; a refusal for anything else fails the test.
            EXPECT_NE(failure.find("too long"), std::string::npos) << name << ": " << failure;
            EXPECT_TRUE(ServerScene::entries(scene.out).empty()) << name;
        }
        EXPECT_EQ(ServerScene::entries(scene.root), before) << name;
        EXPECT_TRUE(ServerScene::entries(scene.canary).empty()) << name;
    }
}

// The first part uses up the disc's numbers. The second uses the gap between createExportOutput
// and placeExportOutput, in which a name that was free can be taken.
TEST(ExportNaming, AFullDiscAndANameTakenMeanwhile)
{
    {
        ServerScene scene;
        // Four digits give the numbers 0001 to 9999, and each of them is taken here.
        for (int number = 1; number <= 9999; ++number) {
            char name[16];
            std::snprintf(name, sizeof name, "C%04d.MXF", number);
            ServerScene::touch(scene.disc + "/Clip/" + name);
        }
        std::string failure;
        EXPECT_EQ(nameOf(scene, {"full", {}, true, "", false, "", ""}, &failure), "");
        EXPECT_EQ(failure, "No free clip number is left on the disc");
        // Still the same number of entries, so the refused export has not left a partial file
        // either.
        EXPECT_EQ(ServerScene::entries(scene.disc + "/Clip").size(), 9999u);
    }
    // Another process makes a file at the chosen name while the clip is
    // written: the clip takes the next name, and their file is left as it
    // was.
    for (bool const onDisc : {true, false}) {
        ServerScene scene;
        LumoExportWorkItem item;
        item.destination = onDisc ? scene.disc : scene.out;
        item.name = "Take";
        LumoExportOutput output = createExportOutput(item, scene.site());
        ASSERT_GE(output.descriptor, 0);
        // These bytes tell the clip apart from the other process's file when both are read back
        // below.
        EXPECT_EQ(::write(output.descriptor, "MXF", 3), 3);
        ::close(output.descriptor);
        std::string const chosen = onDisc ? scene.disc + "/Clip/C0001.MXF" : scene.out + "/Take.MXF";
        EXPECT_EQ(output.path, chosen);
        // Until it is placed, the clip lies under another name, so whoever watches the folder does
        // not meet a half-written file under the final one.
        EXPECT_FALSE(std::filesystem::exists(chosen)) << "named before it is complete";
        std::ofstream(chosen) << "theirs";
        std::string const placed = placeExportOutput(output);
        // The next name follows the rule of the place: the next number on a disc, a counter in a
        // folder.
        EXPECT_EQ(placed, onDisc ? scene.disc + "/Clip/C0002.MXF" : scene.out + "/Take_1.MXF");
        EXPECT_EQ(TestSupport::readFile(chosen), "theirs");
        EXPECT_EQ(TestSupport::readFile(placed), "MXF");
        // Their file and the clip, and nothing else: the partial name is gone after placing.
        EXPECT_EQ(ServerScene::entries(PathStrings::deletingLastPathComponent(chosen)).size(), 2u);
    }
}

// The clip goes only into the folder the request named: a destination
// that is a link, a Clip folder that is one, and links planted at the names
// the clip would take never lead it out; a run that fails leaves nothing.
TEST(ExportNaming, LinksNeverTakeTheClipOutOfItsFolder)
{
    {
        ServerScene scene;
        std::filesystem::create_symlink(scene.canary, scene.root + "/linked");
        LumoExportWorkItem item;
        item.destination = scene.root + "/linked";
        item.name = "Take";
        LumoExportOutput output = createExportOutput(item, scene.site());
        // Making the output does not raise for a linked destination; it answers a negative
        // descriptor. Only placing such an output raises.
        EXPECT_LT(output.descriptor, 0);
        EXPECT_THROW(placeExportOutput(output), Exception);
        EXPECT_TRUE(ServerScene::entries(scene.canary).empty());
    }
    {
        ServerScene scene;
        // The disc stays a real folder and only its Clip is swapped for a link, so the check has
        // to cover the step from the disc into Clip too.
        std::filesystem::remove(scene.disc + "/Clip");
        std::filesystem::create_directory_symlink(scene.canary, scene.disc + "/Clip");
        LumoExportWorkItem item;
        item.destination = scene.disc;
        LumoExportOutput output = createExportOutput(item, scene.site());
        EXPECT_LT(output.descriptor, 0);
        EXPECT_TRUE(ServerScene::entries(scene.canary).empty());
    }
    {
        // A link at the name is a name taken: the clip takes the next.
        ServerScene scene;
        // The link's target does not exist. A check that follows links would therefore find the
        // name free, and opening it for writing would create the file in the canary folder.
        std::filesystem::create_symlink(scene.canary + "/Take.MXF", scene.out + "/Take.MXF");
        LumoExportWorkItem item;
        item.destination = scene.out;
        item.name = "Take";
        LumoExportOutput output = createExportOutput(item, scene.site());
        ASSERT_GE(output.descriptor, 0);
        ::close(output.descriptor);
        EXPECT_EQ(placeExportOutput(output), scene.out + "/Take_1.MXF");
        EXPECT_TRUE(ServerScene::entries(scene.canary).empty());
    }
    {
        // A run that fails: its output goes, and with it the partial file.
        ServerScene scene;
        LumoExportWorkItem item;
        item.destination = scene.out;
        item.name = "Take";
        {
            // The inner block ends the output's life without a call of placeExportOutput, as
            // happens when a run fails.
            LumoExportOutput output = createExportOutput(item, scene.site());
            ASSERT_GE(output.descriptor, 0);
            // The partial file has the final name with a dot before it and ".partial" after it,
            // and it lies in the same folder.
            EXPECT_EQ(ServerScene::entries(scene.out), std::vector<std::string>{".Take.MXF.partial"});
            ::close(output.descriptor);
        }
        EXPECT_TRUE(ServerScene::entries(scene.out).empty());
    }
}

// The message is built from up to three parts: advice for the disc or the folder, the front
// panel's setting, and the reason. When the run failed over its movie, a sentence naming the movie
// replaces the advice, and the front panel is left out even for a disc.
TEST(ExportRetryMessage, DiscOrFolderWithTheFrontPanelAndTheReasonShownAsWritten)
{
    std::string const disc =
        "Please check that your Ombra device is set up correctly and that the REC INHIBIT indicator is off.";
    std::string const folder = "Please check that the volume you are exporting is not locked or full.";
    struct Case {
        bool onDisc;
        std::optional<std::string> frontPanel;
        std::optional<std::string> reason;
        std::string message;
        // The run failed over its movie.
        bool movie = false;
    };
    // Only the last component of "/movies/m.mov" is shown.
    std::string const notAMovie = "The file 'm.mov' is not a movie this system can export.";
    // The front panel is shown for discs only. An empty reason adds nothing, just like a missing
    // one. The texts with "%@" and "%d" must come out unchanged, which they would not if they were
    // used as a format.
    std::vector<Case> const cases = {
        {true, {}, {}, disc},
        {true, "Mivo 50 / 50i", "Error writing MXF file",
         disc + "\n\nThe device should be configured like this:\n\nMivo 50 / 50i\n\n\nError writing MXF file\n"},
        {true, "%@ %d", {}, disc + "\n\nThe device should be configured like this:\n\n%@ %d\n"},
        {false, "ignored for folders", "%@ and %d stay", folder + "\n\n%@ and %d stay\n"},
        {false, {}, "", folder},
        {false, {}, "The file is not a movie this system reads", notAMovie + "\n\nThe file is not a movie this system reads\n",
         true},
        {true, "Mivo 50", "Error opening movie", notAMovie + "\n\nError opening movie\n", true},
    };
    for (Case const& c : cases) {
        LumoExportWorkItem item;
        item.onDisc = c.onDisc;
        item.frontPanel = c.frontPanel;
        item.movie = "/movies/m.mov";
        // Without a reason the item has no failure at all. With one, a "movie" entry in the
        // exception's user information marks a failure over the movie; otherwise that dictionary
        // is empty.
        if (c.reason)
            item.failure = Exception("Export Failed", *c.reason,
                                     c.movie ? Foundation::Dictionary{{"movie", Value(item.movie)}}
                                             : Foundation::Dictionary{});
        EXPECT_EQ(exportFailureMessage(item), c.message);
    }
}

// Checks both sides of each change: 0 shows nothing and 1 a number, 999 is the last count in
// digits and 1000 the first shown as the sign.
TEST(ExportBadge, TheCountAsShown)
{
    EXPECT_EQ(exportBadgeText(0), "");
    EXPECT_EQ(exportBadgeText(-3), "");
    EXPECT_EQ(exportBadgeText(1), "1");
    EXPECT_EQ(exportBadgeText(999), "999");
    EXPECT_EQ(exportBadgeText(1000), "\u221E");
}

// The refusals come first, while the files they name still exist, so that a false answer comes
// from the rule and not from a file that is gone. The answers are then compared with what is left
// on disk.
TEST(ExportedMovie, OnlyARegularFileInsideTheExportFolderIsDeleted)
{
    ServerScene scene;
    std::string const folder = scene.root + "/intermediate";
    std::filesystem::create_directories(folder + "/sub");
    std::string const inside = ServerScene::touch(folder + "/m.mov");
    std::string const deeper = ServerScene::touch(folder + "/sub/m.mov");
    std::string const outside = scene.movie();
    std::string const link = folder + "/link.mov";
    // The link lies inside the folder and its target outside. Neither of them may be removed.
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    // A path that passes through the folder and leaves it again.
    std::string const escaping = folder + "/../movies/m.mov";
    std::string const linkedFolder = scene.root + "/linked";
    // A second way into the same folder. A path through it is accepted, because what counts is
    // where the file really lies and not how the path is spelled.
    ASSERT_EQ(::symlink(folder.c_str(), linkedFolder.c_str()), 0);
    std::string const throughLink = ServerScene::touch(folder + "/t.mov");

    EXPECT_FALSE(deleteExportedMovie(link, folder));
    EXPECT_FALSE(deleteExportedMovie(escaping, folder));
    EXPECT_FALSE(deleteExportedMovie(outside, folder));
    // The folder does lie inside the root, but it is not a regular file.
    EXPECT_FALSE(deleteExportedMovie(folder, scene.root));
    // The movie exists, but with an export folder that does not, nothing counts as inside it.
    EXPECT_FALSE(deleteExportedMovie(inside, scene.root + "/missing"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(deleteExportedMovie(inside, folder));
    // A file in a subfolder counts as inside as well, and a slash at the end of the folder's path
    // makes no difference.
    EXPECT_TRUE(deleteExportedMovie(deeper, folder + "/"));
    EXPECT_TRUE(deleteExportedMovie(linkedFolder + "/t.mov", folder));
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_FALSE(std::filesystem::exists(deeper));
    // The file was named through the link, and it is the one in the real folder that has gone.
    EXPECT_FALSE(std::filesystem::exists(throughLink));
}

} // namespace
