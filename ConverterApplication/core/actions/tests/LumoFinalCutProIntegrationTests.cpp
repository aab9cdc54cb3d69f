// The hand-off to the editing application: the interchange document of a
// clip (its picture and rate values, selection, marks and texts, checked by
// xmllint), the shipped template, the failures, and sending and opening
// with the application found running, given, or not there.
#include "ConverterApplication/core/actions/LumoFinalCutProIntegration.h"

#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/Workspace.h"
#include "Foundation/XMLDocument.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;
using Integration = LumoFinalCutProIntegration;

namespace {

// Each test gets a folder of its own, made on construction and removed with whatever it holds on
// destruction, so files named alike in two tests do not meet. The object must outlive each path
// taken from it.
struct HandOffFolder {
    fs::path path;
    HandOffFolder()
    {
        // mkdtemp writes the chosen name over the six X characters in the buffer it is given, so
        // the pattern has to be a named string that can be changed.
        std::string pattern = (fs::temp_directory_path() / "fcp-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~HandOffFolder() { TemporaryFolder::removeQuietly(path); }
};

// Reads the bytes as they are, without line end conversion, so two files can be compared exactly.
// A file that cannot be opened gives an empty text and no error, and then shows as a failed
// comparison in the caller.
std::string handOffText(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Within single quotes the shell takes each character literally except the single quote itself.
// That one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Paths and XPath expressions with blanks, quotes or $ thus stay one argument.
std::string shellQuoted(std::string const& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The defaults describe an interlaced 25 frame D-10 clip in 4:3. For interlaced pictures the
// height is that of one field, so 288 here stands for a frame of 576 lines. The case tables fill
// the fields by position, so their order must not change.
struct ClipPicture {
    std::int64_t numerator = 25, denominator = 1;
    std::int64_t format = 0; // 0 D-10, 1 DV, 2 MPEG HD
    bool progressive = false;
    std::int64_t width = 720, height = 288;
    std::int64_t aspectNumerator = 4, aspectDenominator = 3;
};

// Builds a clip with the given picture and otherwise fixed metadata: the duration of 310, the
// start timecode 107892, drop frame and 24 bits come back as literal values in the expectations,
// so a change here must be made there too.
std::shared_ptr<FakeClip> handOffClip(ClipPicture const& p = {}, std::optional<std::string> description = std::nullopt,
                                     std::optional<std::string> status = std::nullopt)
{
    auto clip = std::make_shared<FakeClip>("/media/C0001.MXF");
    clip->setMetadataPackage(LumoMetadataPackage{
        Dictionary{{"EditRateNumerator", Value(p.numerator)},
                   {"EditRateDenominator", Value(p.denominator)},
                   {"EssenceFormat", Value(p.format)},
                   {"IsProgressive", Value(p.progressive)},
                   {"PictureDescriptor", Value(Dictionary{{"DisplayWidth", Value(p.width)},
                                                          {"DisplayHeight", Value(p.height)}})},
                   {"AspectRatioNumerator", Value(p.aspectNumerator)},
                   {"AspectRatioDenominator", Value(p.aspectDenominator)},
                   {"Duration", Value(310)},
                   {"StartTimecode", Value(107892)},
                   {"IsDropFrame", Value(true)},
                   {"QuantizationBits", Value(24)}},
        nullptr, {}, {}});
    // A description or status that was not given leaves its key out altogether instead of storing
    // an empty text, so the tests also cover clips that have no such property.
    Dictionary display;
    if (description)
        display["MXFClipDisplayDescription"] = Value(*description);
    if (status)
        display["MXFClipStatusDisplayPackage"] = Value(Dictionary{{"display", Value(*status)}});
    clip->setDisplayPropertiesFromDictionary(display, std::nullopt, false);
    return clip;
}

// A document must pass xmllint without a word on standard error.
void xmllintPasses(fs::path const& path)
{
    // Standard error is folded into the captured text, so a mere warning fails the second
    // expectation even when xmllint ends with status 0.
    CommandOutput const result = runCommand("xmllint --noout " + shellQuoted(path.string()) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.text;
    EXPECT_EQ(result.text, "");
}

// The document written to the folder, linted.
fs::path writtenAndLinted(Foundation::Data const& document, fs::path const& folder)
{
    fs::path const path = folder / "doc.xml";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before xmllint opens the file. Each call writes the same doc.xml: a returned path shows the
    // latest document, and must be read before the next one is written.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(document.data()),
                                               static_cast<std::streamsize>(document.size()));
    xmllintPasses(path);
    return path;
}

// What xmllint's XPath gives, without its line end.
std::string xmllintXPath(fs::path const& path, std::string const& expression)
{
    // Only the first line of the output is returned, so expressions should give a single line. No
    // output at all gives an empty string. The expressions hold single quotes of their own, which
    // is why they pass through shellQuoted.
    CommandOutput const result = runCommand("xmllint --xpath " + shellQuoted(expression) + " " + shellQuoted(path.string()));
    return result.lines.empty() ? std::string() : result.lines.front();
}

// Joins eight values into one row, so one xmllint run checks a whole case. In XPath 1.0 concat
// takes the first node of each path and turns a missing one into an empty text, so a lost element
// shows as a gap in the row.
constexpr char PictureValuesRow[] =
    "concat(/xmeml/clip/rate/timebase, ' ', /xmeml/clip/rate/ntsc, ' ', //file/timecode/rate/timebase, ' ', "
    "//samplecharacteristics/width, 'x', //samplecharacteristics/height, ' ', //anamorphic, ' ', "
    "//pixelaspectratio, ' ', //fielddominance)";

} // namespace

TEST(FinalCutProIntegration, PictureAndRateValuesFollowTheClip)
{
    HandOffFolder scratch;
    struct Case {
        char const* label;
        ClipPicture picture;
        char const* row;
    };
    // The rate 60000/1001 is about 59.94 and gives timebase 60 with ntsc TRUE; 30/1 is not among
    // the known rates and falls to 25 FALSE. Interlaced heights are doubled, 540 to 1080, and
    // progressive ones kept. Anamorphic is TRUE only in the 16:9 rows of formats 0 and 1.
    // Progressive rows have no field dominance; interlaced D-10 is lower at 29.97 and upper at 25,
    // while DV is lower at both.
    Case const cases[] = {
        {"50p HD", {50, 1, 2, true, 1280, 720, 16, 9}, "50 FALSE 50 1280x720 FALSE square none"},
        {"59.94i HD 1440", {60000, 1001, 2, false, 1440, 540, 16, 9}, "60 TRUE 60 1440x1080 FALSE HD-(1440x1080) upper"},
        {"23.98p HD 1920", {24000, 1001, 2, true, 1920, 1080, 16, 9}, "24 TRUE 24 1920x1080 FALSE square none"},
        {"29.97i D-10", {30000, 1001, 0, false, 720, 256, 4, 3}, "30 TRUE 30 720x512 FALSE NTSC-601 lower"},
        {"25i D-10 16:9", {25, 1, 0, false, 720, 288, 16, 9}, "25 FALSE 25 720x576 TRUE PAL-601 upper"},
        {"25i DV 16:9", {25, 1, 1, false, 720, 288, 16, 9}, "25 FALSE 25 720x576 TRUE PAL-601 lower"},
        {"29.97i DV", {30000, 1001, 1, false, 720, 240, 4, 3}, "30 TRUE 30 720x480 FALSE NTSC-601 lower"},
        {"25p D-10", {25, 1, 0, true, 720, 576, 4, 3}, "25 FALSE 25 720x576 FALSE PAL-601 none"},
        {"30/1: any other rate", {30, 1, 2, false, 1920, 540, 16, 9}, "25 FALSE 25 1920x1080 FALSE square upper"},
        {"no format", {25, 1, -1, false, 720, 288, 16, 9}, "25 FALSE 25 720x576 FALSE square upper"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        std::shared_ptr<FakeClip> const clip = handOffClip(c.picture);
        fs::path const path = writtenAndLinted(
            Integration::generateFinalCutProMetadata((scratch.path / "Take 1.mov").string(), *clip, nullptr,
                                                     std::nullopt, 0, 2),
            scratch.path);
        EXPECT_EQ(xmllintXPath(path, PictureValuesRow), c.row);
    }

    // What every clip gets from its metadata and the arguments.
    std::shared_ptr<FakeClip> const clip = handOffClip();
    // Handles of 60 without a selection must still give no in point, which the count of 0 at the
    // end of the next row confirms. The 3 is the channel count and comes from the argument, not
    // from the clip.
    fs::path const path = writtenAndLinted(Integration::generateFinalCutProMetadata(
                                      (scratch.path / "Take 1.mov").string(), *clip, nullptr, std::nullopt, 60, 3),
                                  scratch.path);
    // The duration appears twice, for the clip and for its file. The sample rate 48000 is written
    // although the clip's metadata names none, and good is FALSE because the clip has no status.
    EXPECT_EQ(xmllintXPath(path, "concat(/xmeml/@version, ' ', /xmeml/clip/duration, ' ', //file/duration, ' ', "
                          "//timecode/frame, ' ', //timecode/displayformat, ' ', //audio//samplerate, ' ', "
                          "//audio//depth, ' ', //audio/channelcount, ' ', //logginginfo/good, ' ', "
                          "count(//marker), ' ', count(/xmeml/clip/in))"),
              "2 310 310 107892 DF 48000 24 3 FALSE 0 0");
    // The brackets make an empty project name visible: without a project argument the element's
    // text is empty and the row ends in [].
    EXPECT_EQ(xmllintXPath(path, "concat(/xmeml/importoptions/createnewproject, ' ', "
                          "/xmeml/importoptions/defsequencepresetname, ' ', "
                          "/xmeml/importoptions/filterreconnectmediafiles, ' [', /xmeml/importoptions/targetprojectname, "
                          "']')"),
              "FALSE Unknown TRUE []");
    // The same file name is written in three forms: percent-encoded in the URL, where the blank
    // becomes %20, plain with its extension as the file's name, and plain without the extension as
    // the clip's name.
    EXPECT_EQ(xmllintXPath(path, "string(//file/pathurl)"), "file://" + (scratch.path / "Take%201.mov").string());
    EXPECT_EQ(xmllintXPath(path, "concat(/xmeml/clip/name, '|', //file/name)"), "Take 1|Take 1.mov");
    std::string const text = handOffText(path);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix check. The XML declaration and the document type are compared as text because the
    // XPath expressions used above do not reach them.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"2\">\n", 0),
              0u)
        << text;
}

TEST(FinalCutProIntegration, SelectionsMarksAndTextsAreWrittenOnceEscaped)
{
    HandOffFolder scratch;
    // Holds all five characters that XML escapes: the ampersand, both quotes and both angle
    // brackets. The movie's name below has four of them, to try the names and the URL as well.
    std::string const hostile = "A & B's \"cut\" <1>";
    std::string const movie = (scratch.path / ("Pier & 'Quay' <2>.mov")).string();
    // Varies the clip, selection, handles and project while the movie and its two channels stay
    // fixed. Each result goes to the same file, so it is read before the next call.
    auto const document = [&](LumoMediaObject& clip, LumoInOutMarker const* selection, std::int64_t handles,
                              std::optional<std::string> project = std::nullopt) {
        return writtenAndLinted(Integration::generateFinalCutProMetadata(movie, clip, selection, project, handles, 2),
                       scratch.path);
    };

    // In and out only with handles of a frame or more: the first frame and
    // the frame after the last.
    std::shared_ptr<LumoInOutMarker> const selection = LumoInOutMarker::markerWithInFrame(100, 199);
    std::shared_ptr<FakeClip> const plain = handOffClip();
    struct Case {
        LumoInOutMarker const* selection;
        std::int64_t handles;
        char const* inOut;
    };
    // The selection from 100 to 199 includes its last frame, so out is 200. Handles only switch
    // the points on: 1 and 60 give the same numbers. Where no points are written the row is a 0
    // followed by two blanks, from the two missing elements.
    Case const cases[] = {{selection.get(), 0, "0  "}, {selection.get(), 1, "1 100 200"}, {nullptr, 60, "0  "},
                          {selection.get(), 60, "1 100 200"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.handles);
        EXPECT_EQ(xmllintXPath(document(*plain, c.selection, c.handles),
                        "concat(count(/xmeml/clip/in), ' ', /xmeml/clip/in, ' ', /xmeml/clip/out)"),
                  c.inOut);
    }

    // Texts from the medium and the user: escaped once, and a placeholder's
    // name in them stays as it is.
    std::string const note = "Shot %%clippathurl%% & %%clipwidth%% " + hostile;
    // The description comes back as the log note and the status OK as a good shot. The note names
    // two placeholders: if filled-in text were searched again, %%clipwidth%% in it would turn into
    // 720.
    std::shared_ptr<FakeClip> const clip = handOffClip({}, note, "OK");
    // The first mark has a frameOut of -1, which is written as it is. The second has an empty
    // comment, which still needs its element, or the list of comments would be shorter than the
    // list of names.
    auto marks = std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>>>();
    marks->push_back(std::make_shared<LumoEssenceMark>(LumoProperties{
        {"name", Value(hostile)}, {"comment", Value("first")}, {"frameIn", Value(40)}, {"frameOut", Value(-1)}}));
    marks->push_back(std::make_shared<LumoEssenceMark>(LumoProperties{
        {"name", Value("_ShotMark2")}, {"comment", Value("")}, {"frameIn", Value(60)}, {"frameOut", Value(99)}}));
    clip->displayCache().setDisplayEssenceMarks(marks);
    fs::path const path = document(*clip, selection.get(), 0, hostile);
    // A parser gives each text with its escapes undone once, so equality with the original shows
    // that it was escaped exactly once. Text escaped twice would come back with &amp; in it, and
    // unescaped text would not parse.
    std::unique_ptr<Foundation::XMLDocument> const parsed = Foundation::XMLDocument::parse(handOffText(path));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->stringForXPath("/xmeml/importoptions/targetprojectname"), hostile);
    EXPECT_EQ(parsed->stringForXPath("/xmeml/clip/logginginfo/lognote"), note);
    EXPECT_EQ(parsed->stringForXPath("/xmeml/clip/logginginfo/good"), "TRUE");
    EXPECT_EQ(parsed->stringForXPath("/xmeml/clip/name"), "Pier & 'Quay' <2>");
    EXPECT_EQ(parsed->stringForXPath("//file/name"), "Pier & 'Quay' <2>.mov");
    // In the URL the blanks and angle brackets are percent-encoded, while the ampersand and single
    // quotes stay as they are and are covered by the XML escaping alone.
    EXPECT_EQ(parsed->stringForXPath("//file/pathurl"),
              "file://" + scratch.path.string() + "/Pier%20&%20'Quay'%20%3C2%3E.mov");
    EXPECT_EQ(parsed->stringsForXPath("/xmeml/clip/marker/name"), (std::vector<std::string>{hostile, "_ShotMark2"}));
    EXPECT_EQ(parsed->stringsForXPath("/xmeml/clip/marker/comment"), (std::vector<std::string>{"first", ""}));
    EXPECT_EQ(parsed->stringsForXPath("/xmeml/clip/marker/in"), (std::vector<std::string>{"40", "60"}));
    EXPECT_EQ(parsed->stringsForXPath("/xmeml/clip/marker/out"), (std::vector<std::string>{"-1", "99"}));

    // A status other than OK is no good shot.
    EXPECT_EQ(xmllintXPath(document(*handOffClip({}, std::nullopt, "ng"), nullptr, 0), "string(//good)"), "FALSE");

    // File ids count documents from 1 in a run.
    Integration::resetCounters();
    // The counter is shared by the whole process and the documents made above have already moved
    // it, hence the reset just before. The id is the file name with the number joined to it, so
    // the same movie gets a different id each time.
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i)
        ids.push_back(xmllintXPath(document(*plain, nullptr, 0), "string(//file/@id)"));
    EXPECT_EQ(ids, (std::vector<std::string>{"Pier & 'Quay' <2>.mov1", "Pier & 'Quay' <2>.mov2"}));
}

TEST(FinalCutProIntegration, TheTemplateHoldsEveryPlaceholderAndFailuresRaiseTheirTexts)
{
    // Reads the template that ships with the application, not a copy kept by the test, so a
    // placeholder deleted from it shows here by name. Without this a value could silently drop out
    // of the documents.
    std::string const shipped = handOffText(Foundation::Bundle::main().pathForResource("cliptemplate", "xml"));
    for (char const* placeholder :
         {"%%clipinoutpoints%%", "%%clipmarkers%%", "%%clipgoodshot%%", "%%cliplognote%%", "%%clipdisplayname%%",
          "%%clipnamewithextension%%", "%%clipfileid%%", "%%clipduration%%", "%%clipntsc%%", "%%cliptimebase%%",
          "%%clippixelaspectratio%%", "%%clippathurl%%", "%%clipwidth%%", "%%clipheight%%", "%%clipanamorphic%%",
          "%%clipstarttimecode%%", "%%clipdropframe%%", "%%clipfielddominance%%", "%%clipaudiosamplerate%%",
          "%%clipaudiosampledepth%%", "%%clipaudiochannelcount%%"})
        EXPECT_NE(shipped.find(placeholder), std::string::npos) << placeholder;
    std::shared_ptr<FakeClip> const clip = handOffClip();
    Foundation::Data const document =
        Integration::generateFinalCutProMetadata("/movies/C0001.mov", *clip, nullptr, std::nullopt, 0, 2);
    // The other direction: nothing between percent signs may be left after filling in, so a
    // placeholder added to the template without code to replace it fails. This works because
    // neither the clip nor the path has such signs.
    EXPECT_EQ(std::string(document.begin(), document.end()).find("%%"), std::string::npos);

    HandOffFolder scratch;
    // Gives the reason of the exception raised, or the word nothing when the call returns, so a
    // missing failure shows as an ordinary mismatch. It also expects the exception's name and
    // reason to be the same text.
    auto const raised = [&](std::string const& file, LumoMediaObject& subject) {
        try {
            Integration::generateFinalCutProMetadata(file, subject, nullptr, std::nullopt, 0, 2);
        } catch (Foundation::Exception const& e) {
            EXPECT_EQ(e.name(), e.reason());
            return e.reason();
        }
        return std::string("nothing");
    };
    EXPECT_EQ(raised("", *clip), "Couldn't convert file path to url");
    auto const noMetadata = std::make_shared<FakeClip>("/media/C0002.MXF");
    EXPECT_EQ(raised("/movies/C0002.mov", *noMetadata), "No metadata for converted file");
    // Text XML cannot hold: a control character, bytes that are no UTF-8.
    for (char const* note : {"bell \x07", "cut \xff\xfe"})
        EXPECT_EQ(raised("/movies/C0001.mov", *handOffClip({}, note)), "Couldn't format the Final Cut Pro metadata XML");
    // The bundle's resources lie in the empty scratch folder, so the template cannot be found
    // there. The bundle is set for the whole class, so it must be set back to null at the end, or
    // later tests would look in a folder that has been removed.
    Integration::setTemplateBundle(std::make_shared<Foundation::Bundle>(Dictionary{}, scratch.path.string()));
    EXPECT_EQ(raised("/movies/C0001.mov", *clip), "Missing clip template");
    Integration::setTemplateBundle(nullptr);
}

TEST(FinalCutProIntegration, SendingWritesScratchFilesAndOpensThemWithTheApplication)
{
    HandOffFolder scratch;
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    std::optional<std::string> const scratchFolder = defaults.scratchDirectory();
    ASSERT_TRUE(scratchFolder);
    fs::path const desktop = LumoDefaults::userDesktopDirectory();
    fs::create_directories(desktop);
    // With the plain name and number 1 taken, the copy of the document has to go to number 2. The
    // text in the files shows later whether the first one was left alone.
    std::ofstream(desktop / "com.vorn.quel.fcpimport.xml") << "taken";
    std::ofstream(desktop / "com.vorn.quel.fcpimport.1.xml") << "taken";
    // This setting makes sending leave a second copy on the desktop. It belongs to the shared
    // defaults, so it is removed again below, and the next sending shows that no copy is made
    // without it.
    ASSERT_TRUE(defaults.userDefaults().setObject(Value(true), "DumpFinalCutProImportFile"));
    std::shared_ptr<FakeClip> const clip = handOffClip();
    std::string const movie = (scratch.path / "C0001.mov").string();
    // The scratch files are numbered from 0 by a counter that earlier tests may have moved. After
    // the reset the first sending writes clip0.xml and the second clip1.xml.
    Integration::resetCounters();
    Foundation::Workspace::setRunningApplications(std::nullopt);

    // No application running or installed: the status says so, and is logged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Integration::sendClipToFinalCutPro(movie, *clip, nullptr, "Project", 0, 2, std::nullopt), -10814);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to send clip to Final Cut Pro: -10814"),
              std::string::npos);
    // The document is there although opening failed: it is written first, and a failure to find
    // the application does not take it back.
    fs::path const first = fs::path(*scratchFolder) / "clip0.xml";
    ASSERT_TRUE(fs::exists(first));
    xmllintPasses(first);
    // The desktop copy must match the scratch file byte for byte.
    EXPECT_EQ(handOffText(desktop / "com.vorn.quel.fcpimport.2.xml"), handOffText(first));
    EXPECT_EQ(handOffText(desktop / "com.vorn.quel.fcpimport.xml"), "taken");
    defaults.userDefaults().removeObject("DumpFinalCutProImportFile");

    // A given application gets the scratch file as its one argument.
    fs::path const record = scratch.path / "arguments";
    fs::path const application = scratch.path / "editor";
    // The script stands in for the editing application and records the number of its arguments and
    // then each one, all ended by a bar. It writes to a .part file and renames it, so the record
    // appears complete or not at all to the loop that waits for it.
    std::ofstream(application) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record.string()
                               << ".part\"\nmv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
    fs::permissions(application, fs::perms::owner_all);
    // The application runs on its own, so its record is awaited for up to five seconds, 500 rounds
    // of 10 milliseconds. The record is removed after reading, so that the next call waits for the
    // next run. If none comes the text is empty.
    auto const arguments = [&] {
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string const text = handOffText(record);
        fs::remove(record);
        return text;
    };
    EXPECT_EQ(Integration::sendClipToFinalCutPro(movie, *clip, nullptr, std::nullopt, 0, 2, application.string()), 0);
    EXPECT_EQ(arguments(), "1|" + (fs::path(*scratchFolder) / "clip1.xml").string() + "|");
    // Number 3 would be the next free name, so its absence shows that the removed setting stopped
    // the copies.
    EXPECT_FALSE(fs::exists(desktop / "com.vorn.quel.fcpimport.3.xml"));

    // Opening a movie: with the running application whose identifier
    // matches ignoring case, else none.
    Dictionary const other{{"NSApplicationPath", Value("/usr/bin/false")},
                           {"NSApplicationBundleIdentifier", Value("com.example.viewer")}};
    Dictionary const editor{{"NSApplicationPath", Value(application.string())},
                            {"NSApplicationBundleIdentifier", Value("COM.apple.FinalCutPro")}};
    // The viewer comes first in the list, so taking simply the first running application would
    // fail. The editor's identifier differs from the usual spelling in case only and must still
    // match.
    Foundation::Workspace::setRunningApplications(std::vector<Dictionary>{other, editor});
    EXPECT_EQ(Integration::locateFinalCutProProcess(), editor);
    EXPECT_EQ(Integration::openClipInFinalCutPro(movie), 0);
    // Opening passes the movie itself as the one argument, where sending passed the document
    // written about it.
    EXPECT_EQ(arguments(), "1|" + movie + "|");
    Foundation::Workspace::setRunningApplications(std::nullopt);
    EXPECT_EQ(Integration::locateFinalCutProProcess(), std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Integration::openClipInFinalCutPro(movie), -10814);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open clip with Final Cut Pro: -10814"),
              std::string::npos);
}
