// The editing application's stand-in with the recording plug-in: the
// commands registered and listed, the element tree of a project document
// (walk, selection, default, children outside the range, parents),
// the preset properties, the interchange documents against xmllint's view
// of the project, rendering by copying, scripted alerts, and the documents
// it refuses.
#include "ConverterApplication/TestSupport/Programs.h"
#include "HostProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Two projects share one document, so the tree needs a root above them. The accented names, the
// note and the escaped ampersand must all survive into the documents handed to the plug-in. The
// clip item inside the first sequence bears a clip's name, so selecting by that name must not be
// confused by it.
std::string const project = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="5">
  <project>
    <name>Première</name>
    <children>
      <bin>
        <name>Rushes</name>
        <children>
          <clip id="c1"><name>Clip Ålborg</name><duration>50</duration><rate><timebase>25</timebase></rate></clip>
          <clip id="c2"><name>Clip 2</name><!-- a note --><comment>a &amp; b</comment></clip>
        </children>
      </bin>
      <sequence id="s1">
        <name>Sequence 1</name>
        <media><video><track><clipitem id="i1"><name>Clip Ålborg</name></clipitem></track></video></media>
      </sequence>
    </children>
  </project>
  <project>
    <name>Second</name>
    <children><sequence id="s2"><name>Sequence 2</name></sequence></children>
  </project>
</xmeml>
)";

// A folder with one project document, given to a new host process on every run. Members are
// initialised in the order declared, so root has to stay above projectFile, which is built from
// it.
struct HostScene {
    std::string root = TestSupport::makeTemporaryFolder("editor-host-");
    std::string projectFile = root + "/project.xml";

    // The stream is a temporary that closes at the end of the statement, so the document is
    // complete on disk before a run reads it.
    explicit HostScene(std::string const& text = project) { std::ofstream(projectFile, std::ios::binary) << text; }
    // The overload with an error code reports a failure there instead of throwing, which a
    // destructor must not do.
    ~HostScene() { std::error_code ignored; fs::remove_all(root, ignored); }

    TestSupport::ProgramResult run(std::vector<std::string> options,
                                   std::map<std::string, std::string> environment = {}) const
    {
        std::vector<std::string> arguments = {EDITOR_HOST, "--plugin", RECORDING_PLUGIN, "--project", projectFile};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // emplace leaves an existing entry alone, so a platform named by the caller wins.
        // Otherwise Qt runs offscreen and needs no display.
        environment.emplace("QT_QPA_PLATFORM", "offscreen");
        return TestSupport::runProgram(arguments, environment);
    }
};

// Splits the text at line ends and keeps the lines that begin with the prefix. An empty prefix
// keeps them all. "a\nb" and "a\nb\n" both give two lines, since a final line end starts no
// further one.
std::vector<std::string> lines(std::string const& text, std::string const& prefix = "")
{
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without this, a last line lacking its line end would leave end at npos. Adding 1 below
        // would wrap start round to 0, and the loop would never finish.
        end = end == std::string::npos ? text.size() : end;
        std::string const line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
        start = end + 1;
    }
    return found;
}

TEST(EditorHost, RegistersTheCommandsAndListsThemByLocation)
{
    HostScene scene;
    TestSupport::ProgramResult const listed = scene.run({});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    // The listing puts import before export although the plug-in registers export first, so the
    // location orders it and not the registration.
    EXPECT_EQ(listed.output, "Import: Recording Import... (kImportCmd)\nExport: Recording Export... (kExportCmd)\n");
    // Command numbers follow the order of registration: export is 1 and import is 2, the reverse
    // of the listing above.
    EXPECT_EQ(lines(listed.errors, "host: register"),
              (std::vector<std::string>{
                  "host: registerDataInterchangeCommand(\"kExportCmd\", \"Recording Export...\", 2, 2, 0) -> 0, command 1",
                  "host: registerDataInterchangeCommand(\"kImportCmd\", \"Recording Import...\", 1, 1, 4) -> 0, command 2"}));
}

TEST(EditorHost, TheElementTreePropertiesAndDocumentsOfTheProject)
{
    HostScene scene;
    // The broken preset stands between two good ones to show that it takes up a place without
    // hiding the one after it. RECORDING_OUT names the folder in which the numbered documents
    // compared below are found.
    TestSupport::ProgramResult const run =
        scene.run({"--select", "Clip Ålborg", "--select", "Sequence 1", "--default", "Sequence 1", "--preset-name",
                   "DV PAL 48 kHz", "--broken-preset", "--preset-name", "Ombra 50 é", "--command", "kExportCmd"},
                  {{"RECORDING_OUT", scene.root}});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The number after "element" is the depth, and the names after each "<" are the ancestors up
    // to the root. Sequences report no children although the first holds a clip item, so the tree
    // ends at clips and sequences.
    EXPECT_EQ(lines(run.output, "element "),
              (std::vector<std::string>{
                  "element 0 root \"\" children 2 outside null null",
                  "element 1 project \"Première\" children 2 outside null null < root",
                  "element 2 bin \"Rushes\" children 2 outside null null < project < root",
                  "element 3 clip \"Clip Ålborg\" selected children 0 outside null null < bin < project < root",
                  "element 3 clip \"Clip 2\" children 0 outside null null < bin < project < root",
                  "element 2 sequence \"Sequence 1\" selected children 0 outside null null < project < root",
                  "element 1 project \"Second\" children 1 outside null null < root",
                  "element 2 sequence \"Sequence 2\" children 0 outside null null < project < root"}))
        << run.output;
    EXPECT_EQ(lines(run.output, "default "), std::vector<std::string>{"default sequence \"Sequence 1\""});
    EXPECT_EQ(lines(run.output, "preset "),
              (std::vector<std::string>{"preset 1 DV PAL 48 kHz", "preset 2 undecodable 10", "preset 3 Ombra 50 é"}));
    // Four documents for two clips and two sequences; the bin and the projects add none.
    EXPECT_EQ(lines(run.output, "xml "), (std::vector<std::string>{"xml 1 data other null", "xml 2 data other null",
                                                                   "xml 3 data other null", "xml 4 data other null"}));
    // Each document holds its element as the project does, as xmllint sees
    // both.
    for (int i = 1; i <= 4; ++i) {
        TestSupport::ProgramResult const answered =
            TestSupport::runProgram({"xmllint", "--xpath", "/xmeml/*", scene.root + "/" + std::to_string(i) + ".xml"});
        // The brackets make the index count over the whole union in document order, so 3 is
        // "Sequence 1". Without them it would count separately under each parent.
        TestSupport::ProgramResult const held = TestSupport::runProgram(
            {"xmllint", "--xpath", "(//clip|//sequence)[" + std::to_string(i) + "]", scene.projectFile});
        ASSERT_EQ(answered.status, 0) << answered.errors;
        ASSERT_EQ(held.status, 0) << held.errors;
        EXPECT_EQ(answered.output, held.output) << i;
        // Exactly one element may stand under xmeml; the document must not bring its neighbours
        // along.
        EXPECT_EQ(TestSupport::runProgram({"xmllint", "--xpath", "count(/xmeml/*)",
                                           scene.root + "/" + std::to_string(i) + ".xml"})
                      .output,
                  "1\n");
    }
    EXPECT_NE(run.errors.find("host: root \"\" countPropertiesByType(\"sequencePresetName\") -> 3"), std::string::npos);
    EXPECT_NE(run.errors.find("host: executeCommand(1, \"kExportCmd\") -> 0"), std::string::npos);
}

TEST(EditorHost, TheImportCommandWalksUpFromTheDefaultElement)
{
    HostScene scene;
    // "Clip 2" lies inside a bin, so the way up passes through each kind of container before it
    // ends at the root.
    TestSupport::ProgramResult const run = scene.run({"--default", "Clip 2", "--command", "kImportCmd"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(lines(run.output, "up "),
              (std::vector<std::string>{"up clip \"Clip 2\"", "up bin \"Rushes\"", "up project \"Première\"",
                                        "up root \"\""}));
    // Without a default element the plug-in answers its own status.
    TestSupport::ProgramResult const none = scene.run({"--command", "kExportCmd"});
    // The host's exit status carries the plug-in's answer, which keeps it apart from the 2 that a
    // refused project document gives.
    EXPECT_EQ(none.status, 7) << none.errors;
    EXPECT_EQ(lines(none.output, "default "), std::vector<std::string>{"default null"});
}

TEST(EditorHost, RendersByCopyingTheGivenMovieToTheURLsPath)
{
    HostScene scene;
    std::string const movie = scene.root + "/source.mov";
    // The length is given because the text holds a zero byte: 13 characters, the zero and 5 more
    // make 19. Built from the bare literal, the string would stop at 13 and the copy would never
    // be tried on binary data.
    std::ofstream(movie, std::ios::binary) << std::string("moov and more\0bytes", 19);
    // The blanks and the accented letter force the plug-in to escape the path in its URL and the
    // host to decode it again before writing.
    std::string const target = scene.root + "/A folder é/the movie.mov";
    fs::create_directories(fs::path(target).parent_path());
    TestSupport::ProgramResult const run =
        scene.run({"--default", "Sequence 2", "--render", movie, "--command", "kExportCmd"},
                  {{"RECORDING_RENDER", target}, {"RECORDING_PRESET", "DV PAL"}});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(lines(run.output, "render "), std::vector<std::string>{"render 0"});
    // cmp exits with 0 only when both files are byte for byte the same.
    EXPECT_EQ(TestSupport::runProgram({"cmp", movie, target}).status, 0);
    // The temporary folder's name changes from run to run, so the beginning and the end of the URL
    // are looked for separately. The accented letter appears as its two UTF-8 bytes, %C3%A9.
    EXPECT_NE(run.errors.find("exportQuickTimeMovie(\"file:///"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("A%20folder%20%C3%A9/the%20movie.mov\", \"DV PAL\", 0x7) -> 0"), std::string::npos)
        << run.errors;

    // The first render's file has to go, or the check that nothing was written would find it.
    fs::remove(target);
    TestSupport::ProgramResult const cancelled =
        scene.run({"--default", "Sequence 2", "--render", movie, "--render-status", "23", "--command", "kExportCmd"},
                  {{"RECORDING_RENDER", target}});
    EXPECT_EQ(lines(cancelled.output, "render "), std::vector<std::string>{"render 23"});
    // A render told to fail hands its status to the plug-in and copies nothing, even though a
    // movie to copy was given.
    EXPECT_FALSE(fs::exists(target));
}

TEST(EditorHost, AlertsAreAnsweredFromTheGivenButtons)
{
    HostScene scene;
    struct Case {
        std::vector<std::string> answers;
        std::string line;
    };
    // With no answer scripted the alert returns 1, as for its default button. Naming "Cancel"
    // returns -1.
    for (Case const& c : std::vector<Case>{{{}, "alert 1"}, {{"--answers", "Cancel"}, "alert -1"}}) {
        std::vector<std::string> options = c.answers;
        options.insert(options.end(), {"--default", "Clip 2", "--command", "kExportCmd"});
        TestSupport::ProgramResult const run = scene.run(options, {{"RECORDING_ALERT", "1"}});
        EXPECT_EQ(lines(run.output, "alert "), std::vector<std::string>{c.line}) << run.errors;
    }
}

TEST(EditorHost, ProjectDocumentsItRefuses)
{
    // 70 nested bins exceed the limit of 64. Each one is closed again, so the document is well
    // formed and only its depth can be the reason for refusing it.
    std::string deep = "<xmeml version=\"5\">";
    for (int i = 0; i < 70; ++i)
        deep += "<bin><name>b</name><children>";
    for (int i = 0; i < 70; ++i)
        deep += "</children></bin>";
    deep += "</xmeml>";
    struct Case {
        std::string text;
        std::string error;
    };
    // The first row is cut off before its closing tags, and its message begins with the file's
    // name. Text is refused at one byte over the limit, 1048577, while the attribute is already
    // refused at exactly 1048576.
    for (Case const& c : std::vector<Case>{
             {"<xmeml><project><name>P</name>", "project.xml: "},
             {"<other/>", "no xmeml document"},
             {deep, "deeper than 64 levels"},
             {"<xmeml version=\"5\"><project><name>" + std::string(EditorHost::maximumProjectValueLength + 1, 'n') +
                  "</name></project></xmeml>",
              "a value longer than 1048576 bytes"},
             {"<xmeml version=\"5\"><project name=\"" + std::string(EditorHost::maximumProjectValueLength, 'n') +
                  "\"/></xmeml>",
              "a value longer than 1048576 bytes"},
         }) {
        HostScene scene(c.text);
        TestSupport::ProgramResult const run = scene.run({"--command", "kExportCmd"});
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        // An empty list shows that the document was turned down before the command asked for could
        // start.
        EXPECT_EQ(lines(run.output, "command "), std::vector<std::string>{}) << "nothing ran";
    }

    // An external entity stays unread: its name is the reference, not the
    // file's text.
    std::string secret = TestSupport::makeTemporaryFolder("editor-host-secret-") + "/secret";
    std::ofstream(secret) << "SECRET";
    std::string error;
    // Loaded in this process and not through the host program, so that the element's name can be
    // looked at directly.
    auto const loaded = EditorHost::Project::load(
        "<!DOCTYPE xmeml [<!ENTITY x SYSTEM \"file://" + secret + "\">]><xmeml><clip><name>&x;</name></clip></xmeml>",
        {}, error);
    ASSERT_TRUE(loaded) << error;
    // The clip is the one element listed; xmeml itself is not counted. The assertion also guards
    // the index used below.
    ASSERT_EQ(loaded->elements().size(), 1u);
    EXPECT_EQ(loaded->elements()[0]->name().find("SECRET"), std::string::npos);
    // Its reference cannot stand in a document without the declaration: the
    // element has no document of its own.
    EXPECT_FALSE(loaded->elements()[0]->retrieveXMLRepresentation("xmeml", 1.0, 0));
    fs::remove_all(fs::path(secret).parent_path());
}

TEST(EditorHost, FileURLsDecodeToAbsolutePathsOnly)
{
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // Escapes decode to raw bytes, so %C3%A9 becomes the two bytes of one UTF-8 letter. With two
    // slashes "relative" is the host and no path is left. An escape that is cut short or not
    // hexadecimal refuses the whole URL, and so does %00, since a zero byte would end the path
    // early for the system's calls.
    for (Case const& c : std::vector<Case>{
             {"file:///tmp/a%20b/%C3%A9.mov", "/tmp/a b/\xC3\xA9.mov"},
             {"file:///plain", "/plain"},
             {"file://relative", std::nullopt},
             {"http:///tmp/x", std::nullopt},
             {"file:///a%2", std::nullopt},
             {"file:///a%zz", std::nullopt},
             {"file:///a%00b", std::nullopt},
         })
        EXPECT_EQ(EditorHost::pathOfFileURL(c.url), c.path) << c.url;
}

} // namespace
