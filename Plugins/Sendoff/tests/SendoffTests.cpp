// The export plug-in's rules without its window: the queries over an
// item's interchange document held against xmllint's answers for the same
// paths, the clip's codec from a movie, which item a command takes and the
// checks that refuse it, the sound rules' texts, the front panel's texts,
// the targets over fake mounted discs with their write test, the presets
// menu and the clip names.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/XMLDocument.h"
#include "HostProject.h"
#include "Sendoff.h"
#include "SendoffSequenceUtils.h"
#include "SendoffTestElement.h"
#include "SendoffTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace utils = SendoffSequenceUtils;

using sendoff_test::SendoffAlerts;
using sendoff_test::SendoffScene;
using sendoff_test::parsed;

// xmllint's answer to an XPath expression over the file, its line end cut.
std::string sendoffXmllint(std::string const& file, std::string const& expression)
{
    // The callers below wrap their paths in string(), number(), boolean() or count(), so xmllint
    // prints one plain value and not a set of nodes. Standard output alone is read here.
    TestSupport::ProgramResult const result = TestSupport::runProgram({"xmllint", "--xpath", expression, file});
    std::string output = result.output;
    // The emptiness test comes first because back() on an empty string is undefined. An empty
    // string value prints as a bare line end and so becomes "". Blanks at the end of a real value
    // are cut as well.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// An integer as xmllint reads the first node: NaN (nothing there, or no
// number) as the query's default.
long sendoffXmllintInteger(std::string const& file, std::string const& path, long absent)
{
    // number() over a set of nodes converts the first one in document order. With <in>10</in> it
    // prints 10, and with no such element it prints NaN, which becomes the caller's default.
    std::string const number = sendoffXmllint(file, "number(" + path + ")");
    // std::stol throws on text without digits, so both the NaN and the empty answer have to be
    // caught before it is called.
    return number == "NaN" || number.empty() ? absent : std::stol(number);
}

// Each document is read twice, by the queries and by XPath expressions spelled out here, so a
// query that looks in the wrong place disagrees even when its answer looks plausible. Clips and
// sequences keep the same facts at different paths, hence the pairs of expressions.
TEST(SendoffSequenceUtils, EveryQueryAnswersAsXmllintReadsTheSamePaths)
{
    SendoffScene scene;
    struct Document {
        char const* name;
        std::string text;
    };
    // The rows vary what the queries branch on: one or two channels to a track, the flag in
    // capitals and in small letters, and in and out points that are absent, single or both
    // present. The last one has empty video and audio elements, so the format, the outputs and
    // both points fall back to their defaults.
    std::vector<Document> const documents = {
        {"clip with two mono tracks", sendoff_test::clipDocument("Two Mono", "TRUE", 1, 16, 48000, "", "")},
        {"clip with a stereo track", sendoff_test::clipDocument("Stereo", "false", 2, 24, 44100, "<in>10</in>", "")},
        {"sequence of dual mono outputs",
         sendoff_test::sequenceDocument("Dual", "dvcp", "false", {1, 1, 1, 1}, 16, 48000, "<in>5</in><out>80</out>")},
        {"sequence with a stereo group",
         sendoff_test::sequenceDocument("Pairs", "mx5p", "TRUE", {2, 1}, 24, 44100, "<out>60</out>")},
        {"sequence without media", R"(<xmeml version="5"><sequence><name>Empty</name><duration>50</duration>
            <rate><timebase>25</timebase></rate><media><video/><audio/></media></sequence></xmeml>)"},
    };
    for (Document const& document : documents) {
        SCOPED_TRACE(document.name);
        // The same text goes to xmllint as a file and to the queries as a parsed document, so a
        // difference in the answers cannot come from the input.
        std::string const file = scene.write(std::string(document.name) + ".xml", document.text);
        auto const xml = parsed(document.text);
        // The kind is taken from xmllint and not from the query under test, because every path
        // chosen further down depends on it.
        bool const clip = sendoffXmllint(file, "boolean(/xmeml/clip)") == "true";
        EXPECT_EQ(utils::isClip(*xml), clip);
        std::string const top = clip ? "/xmeml/clip" : "/xmeml/sequence";
        // Only sequences carry their codec in the document. A clip's codec is read from the movie
        // its pathurl names, which is tested separately. An absent codec becomes "", since
        // string() over nothing is also an empty string.
        if (!clip) {
            EXPECT_EQ(utils::getSequenceCodec(*xml).value_or(""),
                      sendoffXmllint(file, "string(" + top +
                                               "/media/video/format/samplecharacteristics/codec/appspecificdata/data/"
                                               "qtcodec/codectypecode)"));
        }
        // One track or group with two or more channels is enough. The groups {2, 1} count as
        // stereo through the first, {1, 1, 1, 1} do not, and a clip with two tracks of one channel
        // each does not either.
        std::string const stereo = clip ? "/xmeml/clip/media/.//track/clipitem/file/media/audio[trackcount[1] >= 2]"
                                        : "/xmeml/sequence/media/audio/outputs/group[numchannels[1] >= 2]";
        EXPECT_EQ(utils::hasStereoChannels(*xml), sendoffXmllint(file, "boolean(" + stereo + ")") == "true");
        // The union is true as soon as either side has a clip item, so picture alone or sound
        // alone counts as media. Empty video and audio elements do not.
        EXPECT_EQ(utils::hasMedia(*xml),
                  sendoffXmllint(file, "boolean(" + top + "/media/video/track/clipitem[1] | " + top +
                                           "/media/audio/track/clipitem[1])") == "true");
        std::string const anamorphic = clip ? "/xmeml/clip/media/video/track/clipitem/anamorphic"
                                            : "/xmeml/sequence/media/video/format/samplecharacteristics/anamorphic";
        // translate() turns the letters T, R, U and E small, so "TRUE" and "true" compare equal. A
        // missing element gives "", which is not "true" and reads as not anamorphic.
        EXPECT_EQ(utils::isAnamorphic(*xml),
                  sendoffXmllint(file, "translate(string(" + anamorphic + "), 'TRUE', 'true') = 'true'") == "true");
        // A clip counts its sound tracks, which the fixture sets at two whatever their channels. A
        // sequence counts its output groups and not the channels in them, so {2, 1} answers 2 and
        // not 3.
        EXPECT_EQ(utils::audioOutputCount(*xml),
                  std::stol(sendoffXmllint(file, clip ? "count(/xmeml/clip/media/audio/track)"
                                                      : "count(/xmeml/sequence/media/audio/outputs/group)")));
        // The default differs by value: the in and out points use -1 because 0 is a real frame,
        // while depth, frequency, duration and time base use 0 for nothing there.
        struct Integer {
            long answer;
            std::string path;
            long absent;
        };
        // Depth and frequency of a clip come from its files' own audio description, where the
        // sample rate stands as rate/timebase. A sequence keeps them in its audio format, as depth
        // and samplerate.
        for (Integer const& integer : std::vector<Integer>{
                 {utils::audioOutputDepth(*xml),
                  clip ? "/xmeml/clip/media/.//track/clipitem/file/media/audio/samplecharacteristics/depth"
                       : "/xmeml/sequence/media/audio/format/samplecharacteristics/depth",
                  0},
                 {utils::audioOutputFrequency(*xml),
                  clip ? "/xmeml/clip/media/.//track/clipitem/file/media/audio/rate/timebase"
                       : "/xmeml/sequence/media/audio/format/samplecharacteristics/samplerate",
                  0},
                 {utils::exportInPoint(*xml), top + "/in", -1},
                 {utils::exportOutPoint(*xml), top + "/out", -1},
                 {utils::exportDuration(*xml), top + "/duration", 0},
                 {utils::exportTimebase(*xml), top + "/rate/timebase", 0},
             })
            EXPECT_EQ(integer.answer, sendoffXmllintInteger(file, integer.path, integer.absent)) << integer.path;
        // Each document has a time base of 25 and still no edit rate is answered, so a time base
        // alone does not make one.
        EXPECT_FALSE(utils::editRate(*xml));
    }
}

// A value that is present but unreadable must answer exactly what an absent one does, so that
// callers have a single case to handle.
TEST(SendoffSequenceUtils, MalformedValuesAnswerTheirDefaults)
{
    // Each value breaks in its own way: a word, a number too large, a lone sign, digits followed
    // by letters, and an exponent. Only the time base, with blanks around it, is still a number.
    auto const xml = parsed(R"(<xmeml><sequence><in>ten</in><out>99999999999</out><duration>-</duration>
        <rate><timebase> 25 </timebase></rate><media><audio><format><samplecharacteristics><depth>16bit</depth>
        <samplerate>4.8e4</samplerate></samplecharacteristics></format><outputs><group><numchannels>x</numchannels>
        </group></outputs></audio></media></sequence></xmeml>)");
    EXPECT_EQ(utils::exportInPoint(*xml), -1);
    // 99999999999 would fit a 64-bit long, so the accepted range is narrower than the type the
    // query returns.
    EXPECT_EQ(utils::exportOutPoint(*xml), -1) << "out of range";
    EXPECT_EQ(utils::exportDuration(*xml), 0);
    EXPECT_EQ(utils::exportTimebase(*xml), 25) << "blanks around a number";
    // The whole text has to be a number: taking the leading digits of "16bit" would have given 16.
    EXPECT_EQ(utils::audioOutputDepth(*xml), 0);
    // An exponent is not accepted either. Reading it as a floating value would give 48000, and
    // stopping at the point would give 4.
    EXPECT_EQ(utils::audioOutputFrequency(*xml), 0);
    EXPECT_FALSE(utils::hasStereoChannels(*xml));
    // There is no video format in this document, and the answer is no value at all, not an empty
    // codec.
    EXPECT_FALSE(utils::getSequenceCodec(*xml));
}

// The document built for each case names no codec, so a right answer can only have come from the
// movie itself. Anything other than a readable movie at a local file URL must answer nothing.
TEST(SendoffSequenceUtils, AClipsCodecIsItsMoviesFirstVideoSampleDescription)
{
    SendoffScene scene;
    std::string const movie = std::string(FIXTURE_DIR) + "/export_ffmpeg_dv625.mov";
    std::string const fifo = scene.root + "/fifo.mov";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A query
    // that opened it like an ordinary file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string url;
        std::optional<std::string> codec;
    };
    // An empty host and "localhost" both mean this machine. The http row points at the same good
    // movie, so its scheme alone is what refuses it. /dev/zero never ends, so reading it to its
    // end would not return.
    for (Case const& c : std::vector<Case>{
             {"file://localhost" + movie, "dvcp"},
             {"file://" + movie, "dvcp"},
             {"file://" + scene.root + "/missing.mov", std::nullopt},
             {"file://" + scene.root, std::nullopt},
             {"file://" + fifo, std::nullopt},
             {"file:///dev/zero", std::nullopt},
             {"http://localhost" + movie, std::nullopt},
             {"file://" + scene.write("not a movie.mov", "text"), std::nullopt},
         }) {
        auto const xml = parsed("<xmeml><clip><media><video><track><clipitem><file><pathurl>" + c.url +
                                "</pathurl></file></clipitem></track></video></media></clip></xmeml>");
        EXPECT_EQ(utils::getSequenceCodec(*xml), c.codec) << c.url;
    }
}

// Checks the length in frames from plain numbers first, then the two-second rule through a
// document holding the same values. A selection passes when length divided by time base is at
// least 2: 50 / 25 = 2.0 passes and 49 / 25 = 1.96 does not.
TEST(SendoffSequenceUtils, TheDurationRule)
{
    struct Case {
        long in, out, duration, timebase;
        // Wider than the inputs need on their own: 2147483647 - (-2147483648) = 4294967295, which
        // does not fit in 32 bits.
        long long length;
        bool passes;
    };
    // Here -1 alone stands for an absent point, so -70 is a real value whose magnitude is used.
    // With in 80, no out and duration 10 the length is |10 - 80| = 70. A time base of 0 fails the
    // check whatever the length.
    for (Case const& c : std::vector<Case>{
             {-1, -1, 50, 25, 50, true},     // both absent: the duration
             {-1, 60, 10, 25, 60, true},     // only the out point
             {-1, -70, 10, 25, 70, true},    // its magnitude
             {10, -1, 60, 25, 50, true},     // only the in point: |D - I|
             {80, -1, 10, 25, 70, true},     // the magnitude again
             {10, 60, 0, 25, 50, true},      // both: |O - I|, exactly 2.0 s
             {60, 10, 0, 25, 50, true},      // reversed
             {0, 49, 0, 25, 49, false},      // 1.96 s
             {-1, -1, 50, 0, 50, false},     // no time base
             {-1, -1, 0, 25, 0, false},      // no length
             {-2147483647 - 1, 2147483647, 0, 25, 4294967295LL, true}, // no overflow
         }) {
        EXPECT_EQ(utils::exportLength(c.in, c.out, c.duration), c.length) << c.in << " " << c.out;
        // A point of -1 is left out of the document instead of being written as -1, so the check
        // meets a missing element as it would in a real one.
        std::string const in = c.in == -1 ? "" : "<in>" + std::to_string(c.in) + "</in>";
        std::string const out = c.out == -1 ? "" : "<out>" + std::to_string(c.out) + "</out>";
        auto const xml = parsed("<xmeml><sequence>" + in + out + "<duration>" + std::to_string(c.duration) +
                                "</duration><rate><timebase>" + std::to_string(c.timebase) +
                                "</timebase></rate></sequence></xmeml>");
        EXPECT_EQ(utils::lastsLongEnough(*xml), c.passes) << c.in << " " << c.out;
    }
}

TEST(SendoffCommand, TakesTheFirstSelectedClipThenSequenceAndChecksIt)
{
    std::string const media = "<media><video><track><clipitem><name>x</name></clipitem></track></video></media>";
    // The sequence stands before the bin that holds the clip, so neither document order nor the
    // order of selection would put the clip first.
    std::string const project =
        "<xmeml version=\"5\"><project><name>P</name><children>"
        "<sequence><name>Seq</name><duration>100</duration><rate><timebase>25</timebase></rate>" + media +
        "</sequence><bin><name>B</name><children><clip><name>Clip</name><duration>100</duration>"
        "<rate><timebase>25</timebase></rate>" + media + "</clip></children></bin>"
        "<sequence><name>Other</name></sequence></children></project></xmeml>";
    struct Case {
        std::vector<std::string> selected;
        std::optional<std::string> defaultElement;
        std::vector<std::string> names;
    };
    // With both selected, the clip comes before the sequence. A default sequence is taken without
    // being selected, while a default bin gives nothing although it contains a clip, because that
    // clip is not selected.
    for (Case const& c : std::vector<Case>{
             {{"Seq", "Clip"}, std::nullopt, {"Clip", "Seq"}},
             {{}, "Other", {"Other"}},
             {{}, "B", {}},
             {{}, std::nullopt, {}},
         }) {
        std::string error;
        EditorHost::ProjectOptions options;
        options.selected = c.selected;
        options.defaultElement = c.defaultElement;
        auto loaded = EditorHost::Project::load(project, options, error);
        ASSERT_TRUE(loaded) << error;
        // The search starts at the default element when the case has one. Otherwise it starts at
        // the root, from where selected items at any depth can be reached.
        HostElement* const start =
            c.defaultElement ? loaded->retrieveDefaultElement() : loaded->retrieveRootElement();
        std::vector<std::string> names;
        for (HostElement* element : Sendoff::collectItems(start))
            names.push_back(element->name());
        EXPECT_EQ(names, c.names);
    }

    // Nothing to take: the alert, and no window.
    SendoffScene scene;
    // The constructor installs this presenter and the destructor removes it, so it has to exist
    // before the command runs for the alert to be recorded.
    SendoffAlerts alerts;
    std::string error;
    auto empty = EditorHost::Project::load(project, {}, error);
    Sendoff plugin(scene.environment());
    plugin.exportCommand(*empty, nullptr);
    EXPECT_EQ(alerts.texts(), (std::vector<std::string>{"No Selected Clips or Sequences: You have not selected a clip "
                                                        "or sequence to export."}));
    // The scene's runWindow counts its calls, so 0 shows that the command stopped before it came
    // to the window.
    EXPECT_EQ(scene.windowRuns, 0);
}

TEST(SendoffCommand, TheChecksRefuseWithTheirAlerts)
{
    std::string const mono = sendoff_test::clipDocument("Mono", "false", 1, 16, 48000, "", "");
    struct Case {
        char const* name;
        std::optional<std::string> document;
        std::vector<std::string> alerts;
        bool passes;
    };
    // Both elements are there but hold no clip item, so the refusal comes from missing items and
    // not from a missing media element.
    std::string const noMedia = "<media><video/><audio/></media>";
    // A refused item shows at most one alert. The clip without media has no time base either and
    // would also fail the duration check, yet only the media alert is expected, so that check
    // comes first. An element that answers no document is refused without an alert. The short clip
    // has 49 frames at 25, which is 1.96 s.
    for (Case const& c : std::vector<Case>{
             {"a good clip", mono, {}, true},
             {"a good sequence",
              sendoff_test::sequenceDocument("Seq", "dvcp", "false", {1, 1, 1, 1}, 16, 48000, ""), {}, true},
             {"no document", std::nullopt, {}, false},
             {"a document that does not parse", "<xmeml><clip>", {"Export Failed: "}, false},
             {"a clip without media", "<xmeml><clip><duration>99</duration>" + noMedia + "</clip></xmeml>",
              {"No Media: The selected clip contains no media"}, false},
             {"a sequence without media", "<xmeml><sequence>" + noMedia + "</sequence></xmeml>",
              {"No Media: The selected sequence contains no media"}, false},
             {"a stereo clip", sendoff_test::clipDocument("Stereo", "false", 2, 16, 48000, "", ""),
              {"Unsupported Audio Output: The clip has stereo audio channels. It is only possible to export clips "
               "with mono audio channels.\n"},
              false},
             {"a stereo sequence", sendoff_test::sequenceDocument("Seq", "dvcp", "false", {2, 2}, 16, 48000, ""),
              {"Unsupported Audio Output: The selected sequence has stereo audio outputs.\n\nYou must set these to "
               "Dual Mono in the Audio Outputs tab of the Sequence Settings dialog before exporting to Ombra.\n"},
              false},
             {"a short clip", sendoff_test::clipDocument("Short", "false", 1, 16, 48000, "<in>0</in><out>49</out>", ""),
              {"Selection too short: You can only export clips or sequences with durations of 2 seconds or more"},
              false},
         }) {
        SCOPED_TRACE(c.name);
        // A new presenter for each case keeps the texts of one from being compared with the next.
        // It must be installed before checkedItem is called.
        SendoffAlerts alerts;
        SendoffTestElement element(c.document);
        std::optional<SendoffItem> const item = Sendoff::checkedItem(element);
        EXPECT_EQ(item.has_value(), c.passes);
        std::vector<std::string> texts = alerts.texts();
        // The parser's own reason follows the title.
        if (c.alerts.size() == 1 && c.alerts[0] == "Export Failed: ") {
            ASSERT_EQ(texts.size(), 1u);
            // rfind with position 0 can match only at the very start, which makes it a test for
            // the prefix.
            EXPECT_EQ(texts[0].rfind("Export Failed: ", 0), 0u);
            EXPECT_GT(texts[0].size(), c.alerts[0].size()) << "the parser's reason";
        } else
            EXPECT_EQ(texts, c.alerts);
        if (item) {
            // "Item" is the test element's own default name. The documents say "Mono" and "Seq",
            // so the name is taken from the host's element and not from its document.
            EXPECT_EQ(item->name, "Item");
        }
    }
}

TEST(SendoffRules, SoundRulesTexts)
{
    SendoffPresets const presets(SendoffPresets::load(SENDOFF_PRESETS));
    ASSERT_FALSE(presets.all().empty());
    struct Case {
        std::string codec;
        // Rows list frequency, depth and count, while audioErrors takes count, depth and
        // frequency. All of them are long, so the compiler would not notice a swap.
        long frequency, depth, count;
        std::string text;
    };
    // An empty text means the sound is accepted. Otherwise the complaints follow in the order
    // frequency, depth, channels, each ending in a blank, with the codec family named once in
    // front where it has a name. Frequencies are shown in kHz with one decimal, so 44100 reads
    // 44.1. The avc1 rows show a codec held to the frequency alone: 32-bit with a single channel
    // passes, 96000 does not.
    for (Case const& c : std::vector<Case>{
             {"dvcp", 48000, 16, 4, ""},
             {"dvcp", 48000, 16, 3, "For DV, Audio must be 4 channels. You are using 3 channels. "},
             {"dvc ", 44100, 24, 2,
              "For DV, Audio output frequency must be 48 kHz. You are using 44.1 kHz. Audio bit depth must be 16. "
              "You are using 24-bit. Audio must be 4 channels. You are using 2 channels. "},
             {"hdv3", 48000, 16, 2, ""},
             {"hdv3", 48000, 16, 4, ""},
             {"hdv3", 32000, 24, 8,
              "Audio output frequency must be 48 kHz. You are using 32.0 kHz. Audio bit depth must be 16. You are "
              "using 24-bit. Audio must be 2 or 4 channels. You are using 8 channels. "},
             {"xdv2", 48000, 16, 3, "For MPEG HD, Audio must be 2 or 4 channels. You are using 3 channels. "},
             {"mx5p", 48000, 24, 4, ""},
             {"mx5p", 48000, 24, 8,
              "For Mivo 50, 24-bit audio must be 4 channels. You are using 8 channels of 24-bit. "},
             {"mx3n", 48000, 16, 8, ""},
             {"mx3n", 48000, 16, 2,
              "For Mivo 30, 16-bit audio must be 4 or 8 channels. You are using 2 channels of 16-bit. "},
             {"mx4p", 48000, 20, 4,
              "For Mivo 40, Audio must be 4 or 8 channels of 16-bit audio or 4 channels of 24-bit audio. You are "
              "using 4 channels of 20-bit audio. "},
             {"avc1", 48000, 32, 1, ""},
             {"avc1", 96000, 16, 4, "Audio output frequency must be 48 kHz. You are using 96.0 kHz. "},
             {"hdv8", 44100, 24, 1, "Audio output frequency must be 48 kHz. You are using 44.1 kHz. "},
             // A percent sign in a value stays text.
             {"%s%n", 0, 16, 4, "Audio output frequency must be 48 kHz. You are using 0.0 kHz. "},
         })
        EXPECT_EQ(SendoffController::audioErrors(c.codec, c.count, c.depth, c.frequency, presets), c.text)
            << c.codec << " " << c.frequency << " " << c.depth << " " << c.count;
}

TEST(SendoffRules, HostErrorTexts)
{
    struct Case {
        int code;
        std::string text;
    };
    // Codes with a meaning of their own get a sentence and the rest get their number. 25 lies just
    // past the last named code tried here, and -3 shows that a negative code keeps its sign.
    for (Case const& c : std::vector<Case>{{1, "Final Cut Pro: Unknown error"},
                                           {4, "Final Cut Pro reported an error: 4"},
                                           {6, "Final Cut Pro: Error writing to file"},
                                           {23, "Final Cut Pro: User cancelled"},
                                           {24, "Final Cut Pro: Out of memory"},
                                           {25, "Final Cut Pro reported an error: 25"},
                                           {-3, "Final Cut Pro reported an error: -3"}})
        EXPECT_EQ(SendoffController::hostErrorString(c.code), c.text);
}

TEST(SendoffRules, ClipNamesAreMadeSafeForTheDisc)
{
    struct Case {
        std::string name;
        std::string valid;
    };
    // Leading dots go first and the reserved name is looked for afterwards: "..C0000" becomes
    // "C0000" and then "C0001". In the other order it would end as "C0000". The match minds
    // capitals, so ".mxf" stays as it is. Each forbidden character becomes one dash, and a name of
    // dots alone ends up empty, which callers must expect.
    for (Case const& c : std::vector<Case>{{"Interview", "Interview"},
                                           {"...Take 2", "Take 2"},
                                           {".", ""},
                                           {"C0000", "C0001"},
                                           {"C0000.MXF", "C0001.MXF"},
                                           {"C0000.mxf", "C0000.mxf"},
                                           {"..C0000", "C0001"},
                                           {"a/b:c*d?", "a-b-c-d-"}})
        EXPECT_EQ(SendoffController::validateExportFilename(c.name), c.valid) << c.name;
}

TEST(SendoffPresetsTable, FrontPanelTextsByChannelCount)
{
    SendoffPreset preset;
    // The keys are channel counts written as text. "6" has an entry on purpose, yet a count of 6
    // must answer nothing, so having an entry is not enough.
    preset.frontPanelDisplay = Foundation::Value(Foundation::Dictionary{
        {"2", Foundation::Value("two")}, {"4", Foundation::Value("four")}, {"8", Foundation::Value("eight")},
        {"6", Foundation::Value("six")}});
    struct Case {
        long count;
        std::optional<std::string> text;
    };
    for (Case const& c : std::vector<Case>{{2, "two"}, {4, "four"}, {8, "eight"}, {6, std::nullopt}, {0, std::nullopt}})
        EXPECT_EQ(preset.frontPanelTextForCount(c.count), c.text) << c.count;
    // A plain string in place of the dictionary applies whatever the count, so 6 now gets a text
    // although the dictionary gave it none.
    preset.frontPanelDisplay = Foundation::Value("always");
    EXPECT_EQ(preset.frontPanelTextForCount(6), "always");

    // The shipped file: a preset per codec the export server writes, the
    // item's own settings last.
    auto const presets = SendoffPresets::load(SENDOFF_PRESETS);
    // Stops the test here, because the optional is dereferenced below.
    ASSERT_TRUE(presets);
    std::vector<std::string> codecs;
    for (SendoffPreset const& p : *presets)
        codecs.push_back(p.codec);
    // The comparison covers order as well as content. The blank ending "dvc " is part of the code,
    // and the empty codec at the end belongs to the current settings.
    EXPECT_EQ(codecs, (std::vector<std::string>{"dvcp", "dvc ", "mx3p", "mx4p", "mx5p", "mx3n", "mx4n", "mx5n", "xdv3",
                                                "xdv2", "xdv7", ""}));
    EXPECT_TRUE(presets->back().representsCurrentSettings);
    EXPECT_EQ(presets->back().presetName, "Current Settings");
    // A file that cannot be read gives no presets object at all, which differs from one with an
    // empty list.
    EXPECT_FALSE(SendoffPresets::load("/nonexistent/Presets.plist"));
}

} // namespace
