// Logging documents: what the writer puts in a document for folder sources
// of house clips, a document saved, wiped and imported again coming back
// field by field (also as another program rewrites it in the XML form), the
// reader's refusals and their alerts, hostile values skipped while the rest
// applies, and the save panel's name, option and failures.
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoLogger.h"
#include "ConverterApplication/core/actions/LumoLoggingCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "Foundation/Clock.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

using LoggingAlertRecorder = ScriptedAlertPresenter;

// A person at the save panel: each request is kept, answered with the next
// path given (cancelled when none is left), and its accessory check box set
// as told.
class LoggingSavePanel : public AppKit::PanelPresenter {
public:
    // A missing path stands for a cancelled panel. A missing checkBox leaves the box as the caller
    // set it, which differs from an explicit false that unticks it.
    struct Answer {
        std::optional<std::string> path;
        std::optional<bool> checkBox;
    };
    // Answers are matched to requests by position and are not consumed. A test that has already
    // run the panel must therefore pad this list with one entry for each earlier request before
    // adding the answer it wants next.
    std::vector<Answer> answers;
    std::vector<AppKit::PanelRequest> requests;

    std::optional<std::vector<std::string>> runModal(AppKit::PanelRequest const& request) override
    {
        requests.push_back(request);
        // Only the stored copy loses its pointer, since the flag it points to may be gone when a
        // test inspects the request. The caller's own request still holds the pointer, and the
        // answer below is written through that one.
        requests.back().accessoryCheckBoxState = nullptr; // not kept past the run
        if (requests.size() > answers.size())
            return std::nullopt;
        // The request was pushed before this line, so the first one has size 1 and takes answer 0.
        // The size check above keeps the index within the list.
        Answer const& answer = answers[requests.size() - 1];
        // The box is set before the path is looked at, so an answer without a path can still
        // change the caller's flag.
        if (answer.checkBox && request.accessoryCheckBoxState != nullptr)
            *request.accessoryCheckBoxState = *answer.checkBox;
        if (!answer.path)
            return std::nullopt;
        return std::vector<std::string>{*answer.path};
    }
};

// Read in binary so that the bytes can be compared exactly. A file that cannot be opened gives an
// empty text, which makes the comparisons in the tests fail without an exception.
std::string loggingFileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string loggingUppercase(std::string text)
{
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 0x7F can be.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A value that is no dictionary gives an empty set, so a comparison with the expected keys fails
// with a readable message where as<Dictionary>() would be the wrong access.
std::set<std::string> loggingKeys(Value const& value)
{
    std::set<std::string> keys;
    if (value.is<Dictionary>())
        for (auto const& [key, inner] : value.as<Dictionary>())
            keys.insert(key);
    return keys;
}

// Reads the document back through the property list reader. A file that does not load and a root
// that is no dictionary both come back as an empty dictionary, so callers need no check of their
// own before looking up keys.
Dictionary loggingDocument(std::string const& path)
{
    std::optional<Value> const value = Foundation::PropertyList::fromFile(path);
    return value && value->is<Dictionary>() ? value->as<Dictionary>() : Dictionary{};
}

std::shared_ptr<LumoSubclip> loggingPoint(std::int64_t in, std::int64_t out, int index, bool enabled)
{
    return LumoSubclip::subclipWithDictionary(Dictionary{{LumoSubclipKeys::kMarkFrameInKey, Value(in)},
                                                         {LumoSubclipKeys::kMarkFrameOutKey, Value(out)},
                                                         {LumoSubclipKeys::kMarkIndexKey, Value(index)},
                                                         {LumoSubclipKeys::kMarkEnabledKey, Value(enabled)}});
}

// A clip's logging state as text: its subclips other than the whole-clip
// entry, title, creator, balance, channel pairs and next subclip number.
std::string loggingState(LumoMediaObject& clip)
{
    // One text for the whole state lets a test compare everything with a single equality and shows
    // the differing field in the failure message. An example is "10-59 #1 on; TITLE=Pier;
    // CREATOR=-; balance 0.000000; pairs 1111; next 2". The proxy test cuts this text at its
    // separators and its last digit, so a change of format must be carried over there.
    std::string text;
    std::shared_ptr<LumoClipProperties> const properties = clip.properties();
    for (std::shared_ptr<LumoSubclip> const& point : properties->inOutPoints()) {
        if (point->wholeClipAsBool())
            continue;
        text += std::to_string(point->frameInAsLongLong()) + "-" + std::to_string(point->frameOutAsLongLong()) + " #" +
                std::to_string(point->indexAsInt()) + (point->enabledAsBool() ? " on; " : " off; ");
    }
    Dictionary const metadata = clip.displayMetadata().searchableMetadata();
    for (char const* column : {"TITLE", "CREATOR"}) {
        // A dash stands for anything but a text, so a missing column, a null and a number all read
        // the same here.
        Value const& value = Foundation::valueForKey(metadata, column);
        text += std::string(column) + "=" + (value.is<std::string>() ? value.as<std::string>() : "-") + "; ";
    }
    // std::to_string writes six decimals, which is why the expected texts say -0.500000 for a
    // balance of -0.5.
    text += "balance " + std::to_string(properties->soundChannelBalance()) + "; pairs ";
    for (int pair = 0; pair < 4; ++pair)
        text += properties->soundChannelEnabledAtIndex(pair) ? "1" : "0";
    return text + "; next " + std::to_string(properties->nextSubclip());
}

// The fixture drives the real category against a scripted save panel, scripted alerts and a fake
// delegate. The alert presenter and the user defaults are reached through static calls, so they
// outlive one test; the constructor and the destructor both reset them to keep tests independent
// of their order.
class Logging : public CatalogueTest {
protected:
    Logging() : category(app, panels)
    {
        // Installed in the body, when the member alerts already exists. From here on, alerts
        // raised through LumoAlertUtilities are recorded in alerts->shown, where alertTexts()
        // reads them.
        LumoAlertUtilities::setPresenter(alerts);
        defaults().removeObject("LoggingIncludesSubclips");
        defaults().removeObject("LoggingIncludesMetadata");
    }
    ~Logging() override
    {
        // The presenter is taken out first, so that nothing shown later reaches this fixture's
        // recorder. The date format below is set by the save panel test alone, but removing it
        // here also covers a test that stops early at an ASSERT.
        LumoAlertUtilities::setPresenter(nullptr);
        defaults().removeObject("LoggingIncludesSubclips");
        defaults().removeObject("LoggingIncludesMetadata");
        defaults().removeObject("NSShortTimeDateFormatString");
    }

    static Foundation::UserDefaults& defaults() { return LumoDefaults::sharedDefaults().userDefaults(); }

    // A folder source of three house clips as the application adds one:
    // registered with the catalogue, synchronised, listed by the browser.
    std::shared_ptr<MXFFileSource> folderSource(std::string const& name)
    {
        std::string const media = folder.path() + "/" + name;
        makePlainFolder(media);
        auto const source = std::make_shared<MXFFileSource>(name, media);
        source->setPersistentSourceID(
            LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
        source->setIsOnline(true);
        source->synchronise();
        // Each clip's metadata read as its work item reads it: the UMID
        // recorded in the catalogue.
        for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
            LumoMetadataWorkItem::workItemWithFile(clip)->perform();
        // Being in app.sources makes the folder one of the delegate's sources; the round trip test
        // also passes this list straight to the save call.
        app.sources.push_back(source);
        return source;
    }

    // Subclips at 10-59 and 100-149 (the second unchecked), a title and a
    // creator, balance -0.5 with pairs 1 and 3 off, next subclip 7.
    static void logClip(LumoMediaObject& clip, std::string const& title)
    {
        std::shared_ptr<LumoClipProperties> const properties = clip.properties();
        // The two subclips differ in their enabled flag and have indexes of their own, so a flag
        // or an index lost on the way shows up in loggingState.
        properties->setInOutPoints({loggingPoint(10, 59, 1, true), loggingPoint(100, 149, 2, false)});
        clip.displayMetadata().setSearchableMetadata(
            Dictionary{{"TITLE", Value(title)}, {"CREATOR", Value("A. Operator")}});
        properties->setSoundChannelBalance(-0.5f);
        // Pairs 0 and 2 stay on while 1 and 3 go off, which loggingState prints as "1010". A
        // pattern that is neither all on nor all off shows when a pair is dropped or put at the
        // wrong position.
        for (int pair = 0; pair < 4; ++pair)
            properties->setSoundChannelEnabledAtIndex(pair, pair % 2 == 0);
        properties->setNextSubclip(7);
    }

    // Only the whole-clip entry, no metadata, balance 0, every pair on,
    // next subclip 0.
    static void wipeClip(LumoMediaObject& clip)
    {
        std::shared_ptr<LumoClipProperties> const properties = clip.properties();
        properties->setInOutPoints({});
        // The nulls make both columns read as "-" in loggingState, the same as columns that were
        // never filled in.
        clip.displayMetadata().setSearchableMetadata(Dictionary{{"TITLE", Value()}, {"CREATOR", Value()}});
        properties->setSoundChannelBalance(0);
        for (int pair = 0; pair < 4; ++pair)
            properties->setSoundChannelEnabledAtIndex(pair, true);
        properties->setNextSubclip(0);
    }

    // Joins title and explanation with " / ", in the order shown. The expected texts, NoEntries
    // among them, are written in this joined form.
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        for (LumoAlertLayout const& layout : alerts->shown)
            texts.push_back(layout.messageText + " / " + layout.informativeText);
        return texts;
    }

    std::string write(std::string const& name, Dictionary document) const
    {
        std::string const path = folder.path() + "/" + name;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one. The document is moved along since some tests pass very
        // large ones.
        EXPECT_TRUE(
            Foundation::PropertyList::toFile(Value(std::move(document)), path, Foundation::PropertyList::Format::Binary));
        return path;
    }

    // The order of these members matters: category is constructed from app and panels, so both
    // have to be declared before it, which also makes them outlive it.
    FakeAppDelegate app;
    LoggingSavePanel panels;
    LumoLoggingCategory category;
    std::shared_ptr<LoggingAlertRecorder> alerts = std::make_shared<LoggingAlertRecorder>();
};

// This is the message part alone, to which a test adds " / " and the explanation. NoEntries is
// already the complete text of one alert as alertTexts() returns it.
constexpr char ImportTitle[] = "<not localized - Error Importing Logging Document>";
constexpr char NoEntries[] =
    "<not localized - Error Importing Logging Document> / <not localized - The logging document contained no entries "
    "for any of the clips in the database>";

} // namespace

TEST(LoggingV1, MetadataKeysAreCapitalisedByWordAndNullsBecomeEmptyTexts)
{
    // The keys are picked for their word boundaries: a space, a tab, two spaces in a row, and a
    // first letter outside ASCII written as two UTF-8 bytes.
    Dictionary const metadata{{"TITLE", Value("Pier")},          {"clip creator", Value("Ann")},
                              {"mIxEd\tcase  WORDS", Value(3)},  {"\xC3\x84RGER", Value("kept")},
                              {"COMMENT", Value()}};
    // White space is kept as it stands and starts a new word. The two-byte letter is left alone
    // yet counts as the start of its word, so the R after it becomes small: "\xC3\x84RGER" turns
    // into "\xC3\x84rger". The number 3 keeps its type, and only the null is replaced, by an empty
    // text.
    Dictionary const expected{{"Title", Value("Pier")},          {"Clip Creator", Value("Ann")},
                              {"Mixed\tCase  Words", Value(3)},  {"\xC3\x84rger", Value("kept")},
                              {"Comment", Value(std::string())}};
    EXPECT_EQ(LoggingV1::metadataForLoggingV1(metadata), expected);
}

TEST(LoggingV1, ElementsOfTheWrongTypesAreSkippedAndTheRestBecomeSubclips)
{
    // A date is a valid property list value that is neither a flag nor a number, so it must not
    // pass as Enabled.
    Foundation::Date const date{};
    // The first seven elements are each refused for one reason: a start given as text, an index of
    // 1e300, a date as flag, a negative start, no start, an index of 2^40 that no 32-bit int
    // holds, and a text in place of a dictionary. One bad field drops its whole element; it is not
    // replaced by a default.
    Array const elements{
        Value(Dictionary{{"StartFrame", Value("10")}, {"EndFrame", Value(20)}}),
        Value(Dictionary{{"StartFrame", Value(10)}, {"EndFrame", Value(20)}, {"Index", Value(1e300)}}),
        Value(Dictionary{{"StartFrame", Value(10)}, {"EndFrame", Value(20)}, {"Enabled", Value(date)}}),
        Value(Dictionary{{"StartFrame", Value(-1)}, {"EndFrame", Value(20)}}),
        Value(Dictionary{{"EndFrame", Value(20)}}),
        Value(Dictionary{{"StartFrame", Value(10)}, {"EndFrame", Value(20)}, {"Index", Value(std::int64_t(1) << 40)}}),
        Value("no element"),
        // Ours, then one in the subclips' own form, then one with neither
        // index nor flag: the position and enabled.
        Value(Dictionary{{"StartFrame", Value(30)}, {"EndFrame", Value(40)}, {"Index", Value(4)}, {"Enabled", Value(false)}}),
        Value(Dictionary{{"frameIn", Value(50)}, {"frameOut", Value(60)}, {"index", Value(9)}, {"enabled", Value(0)}}),
        Value(Dictionary{{"StartFrame", Value(70)}, {"EndFrame", Value(80)}}),
    };
    LoggingV1::Points const points = LoggingV1::inOutPointsFromLoggingV1(elements);
    ASSERT_EQ(points.size(), 3u);
    struct Expected {
        std::uint64_t in, out;
        int index;
        bool enabled;
    };
    // The last index is the element's position in the input, counted from zero with the refused
    // ones included: seven refused at 0 to 6, then 30-40 at 7, 50-60 at 8 and 70-80 at 9. Counting
    // only accepted elements would give 2. The 9 before it was given explicitly, so two subclips
    // may share an index.
    Expected const expected[] = {{30, 40, 4, false}, {50, 60, 9, false}, {70, 80, 9, true}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i]->frameInAsLongLong(), expected[i].in);
        EXPECT_EQ(points[i]->frameOutAsLongLong(), expected[i].out);
        EXPECT_EQ(points[i]->indexAsInt(), expected[i].index);
        EXPECT_EQ(points[i]->enabledAsBool(), expected[i].enabled);
        // The second accepted element gives its flag as the number 0, so this checks that the
        // subclip holds a real bool whichever form the document used.
        EXPECT_TRUE(points[i]->enabled()->is<bool>());
    }
    // Only version 1 has a logger. Any other number tried here gives null, so a caller has to
    // check the result before using it.
    EXPECT_EQ(LumoLoggerFactory::loggerForVersion(0), nullptr);
    EXPECT_EQ(LumoLoggerFactory::loggerForVersion(2), nullptr);
    EXPECT_NE(dynamic_cast<LumoLoggerV1*>(LumoLoggerFactory::loggerForVersion(1).get()), nullptr);
}

TEST_F(Logging, TheWriterPutsWhatTheSwitchesAskForIntoABinaryVersion1Document)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    std::shared_ptr<MXFFileSource> const source = folderSource("Harbour");
    MXFFileSource::Clips const clips = source->files();
    ASSERT_EQ(clips.size(), 3u);
    // Only the first clip is logged and gets a thumbnail. The second stays bare, which later gives
    // the empty entry when both switches are off.
    logClip(*clips[0], "Pier");
    QImage thumbnail(16, 16, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    cache->storeThumbnail(thumbnail, *clips[0]->umidString());
    ASSERT_TRUE(cache->cachedThumbnailForUMID(*clips[0]->umidString()).has_value());
    // The cache hands back the path of the stored picture, so the expected bytes are those of the
    // file on disk. The document must carry them unchanged, not a picture encoded anew.
    std::string const thumbnailBytes = loggingFileText(*cache->cachedThumbnailForUMID(*clips[0]->umidString()));
    // A proxy clip, and a clip of the medium's document.
    TemporaryFolder const other;
    FakeClipFolder documented(other.path());
    documented.merge();
    struct ProxyClip : FakeClip {
        using FakeClip::FakeClip;
        bool isProxy() const override { return true; }
    };
    // The proxy gets a UMID of its own below because entries are keyed by UMID; sharing one with
    // another clip would leave fewer than the four entries expected.
    auto const proxy = std::make_shared<ProxyClip>(other.path() + "/P.MXF");
    proxy->setUmidString("060a2b340101010501010d4313000000aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    // A source without a path, which is expected to be missing from the document's Sources, as
    // that dictionary is keyed by the source's unique identifier.
    auto const pathless = std::make_shared<MXFFileSource>("Nowhere", std::nullopt);

    std::string const path = folder.path() + "/Harbour.qrntlog";
    // Each call builds a new logger and overwrites the same file, then reads it back from disk.
    // Changes made to the clips, the source or the switches between two calls therefore show in
    // the next result, and what is compared has passed through the file.
    auto const save = [&] {
        LumoLoggerV1 logger;
        logger.setClips({clips[0], clips[1], proxy, documented.clip});
        logger.setSources({source, pathless});
        LumoLoggingCategory::writeLoggingInfo(logger.extractLoggingInfo().value(), path);
        return loggingDocument(path);
    };

    // Both switches on.
    Dictionary const on = save();
    EXPECT_EQ(loggingFileText(path).substr(0, 8), "bplist00");
    // A reader other than the application's own checks the file. Naming FMT_BINARY makes Python
    // refuse the XML form, and the exit status is 0 only if Version equals 1.
    EXPECT_EQ(std::system(("python3 -c \"import plistlib,sys; d = plistlib.load(open(sys.argv[1], 'rb'), "
                           "fmt=plistlib.FMT_BINARY); sys.exit(0 if d['Version'] == 1 else 1)\" '" + path + "'")
                              .c_str()),
              0);
    EXPECT_EQ(loggingKeys(Value(on)), (std::set<std::string>{"Clips", "Sources", "Version"}));
    EXPECT_EQ(Foundation::valueForKey(on, "Version"), Value(1));
    // This and the references below point into the dictionary named on, which is const and lives
    // to the end of the test. Calling save() again does not disturb them.
    Dictionary const& entries = Foundation::valueForKey(on, "Clips").as<Dictionary>();
    ASSERT_EQ(entries.size(), 4u);
    Dictionary const& logged = entries.at(*clips[0]->umidString()).as<Dictionary>();
    // The comparison is of the exact set, so a key added to the writer fails here until it is
    // listed. A full-resolution clip has no Proxy key at all, not one set to false.
    EXPECT_EQ(loggingKeys(Value(logged)),
              (std::set<std::string>{"Logging", "Metadata", "MetadataArchive", "Sound", "SubclipIndex", "Thumbnail"}));
    Array const expectedLogging{
        Value(Dictionary{{"StartFrame", Value(10)}, {"EndFrame", Value(59)}, {"Index", Value(1)}, {"Enabled", Value(true)}}),
        Value(Dictionary{{"StartFrame", Value(100)}, {"EndFrame", Value(149)}, {"Index", Value(2)}, {"Enabled", Value(false)}})};
    EXPECT_EQ(logged.at("Logging"), Value(expectedLogging)) << "the whole-clip entry left out";
    EXPECT_EQ(logged.at("SubclipIndex"), Value(7));
    Dictionary const& metadata = logged.at("Metadata").as<Dictionary>();
    EXPECT_EQ(Foundation::valueForKey(metadata, "Title"), Value("Pier"));
    EXPECT_EQ(Foundation::valueForKey(metadata, "Creator"), Value("A. Operator"));
    // The balance is a float in the clip and a double in the document. They compare equal because
    // -0.5 has an exact binary form; a value such as -0.1 would differ after the conversion.
    EXPECT_EQ(logged.at("Sound"), Value(Dictionary{{"SoundBalance", Value(-0.5)},
                                                   {"SoundChannel0", Value(true)},
                                                   {"SoundChannel1", Value(false)},
                                                   {"SoundChannel2", Value(true)},
                                                   {"SoundChannel3", Value(false)}}));
    Foundation::Data const& stored = logged.at("Thumbnail").as<Foundation::Data>();
    EXPECT_EQ(std::string(stored.begin(), stored.end()), thumbnailBytes);
    // The archive is a property list of its own in the XML form, stored as data inside the binary
    // document, so it has to be parsed a second time before its keys can be checked.
    Foundation::Data const& archive = logged.at("MetadataArchive").as<Foundation::Data>();
    EXPECT_EQ(std::string(archive.begin(), archive.end()).substr(0, 5), "<?xml");
    std::optional<Value> const package = Foundation::PropertyList::fromData({archive.data(), archive.size()});
    ASSERT_TRUE(package && package->is<Dictionary>());
    EXPECT_TRUE(package->as<Dictionary>().count("MXFMetadata"));
    EXPECT_FALSE(package->as<Dictionary>().count("MXFNRTMetadata")) << "a plain folder's clip has no document";
    // The medium's document as its text.
    Foundation::Data const& documentedArchive =
        entries.at(FakeClipUMID).as<Dictionary>().at("MetadataArchive").as<Foundation::Data>();
    std::optional<Value> const documentedPackage =
        Foundation::PropertyList::fromData({documentedArchive.data(), documentedArchive.size()});
    ASSERT_TRUE(documentedPackage && documentedPackage->is<Dictionary>());
    Value const& xml = Foundation::valueForKey(documentedPackage->as<Dictionary>(), "MXFNRTMetadata");
    ASSERT_TRUE(xml.is<std::string>());
    EXPECT_NE(xml.as<std::string>().find("NonRealTimeMeta"), std::string::npos);
    EXPECT_EQ(Foundation::valueForKey(entries.at(*proxy->umidString()).as<Dictionary>(), "Proxy"), Value(true));
    EXPECT_FALSE(logged.count("Proxy"));
    // Sources: the one with a key.
    Dictionary const& sources = Foundation::valueForKey(on, "Sources").as<Dictionary>();
    ASSERT_EQ(loggingKeys(Value(sources)), std::set<std::string>{source->sourceUniqueIdentifier()});
    Dictionary const& sourceEntry = sources.at(source->sourceUniqueIdentifier()).as<Dictionary>();
    EXPECT_EQ(Foundation::valueForKey(sourceEntry, "Type"), Value(2));
    EXPECT_EQ(Foundation::valueForKey(sourceEntry, "Name"), Value("Harbour"));
    // Built in the order of umids() and compared as an array, so the document has to keep that
    // order and not just the same members.
    Array umids;
    for (std::string const& umid : source->umids())
        umids.emplace_back(umid);
    EXPECT_EQ(Foundation::valueForKey(sourceEntry, "Clips"), Value(umids));
    EXPECT_FALSE(sourceEntry.count("Metadata")) << "a folder without metadata of its own";
    // The same source now has metadata, so the key missing above appears. Its column names go
    // through the same capitalising as those of the clips: DESCRIPTION becomes Description.
    source->displayMetadata().setSearchableMetadata(Dictionary{{"DESCRIPTION", Value("Gulls at dawn")}});
    Dictionary const described = save();
    EXPECT_EQ(Foundation::valueForKey(Foundation::valueForKey(described, "Sources")
                                          .as<Dictionary>()
                                          .at(source->sourceUniqueIdentifier())
                                          .as<Dictionary>(),
                                      "Metadata"),
              Value(Dictionary{{"Description", Value("Gulls at dawn")}}));

    // Both off: the thumbnail alone, and an empty entry for a clip without one.
    ASSERT_TRUE(defaults().setObject(Value(false), "LoggingIncludesSubclips"));
    ASSERT_TRUE(defaults().setObject(Value(false), "LoggingIncludesMetadata"));
    Dictionary const off = save();
    Dictionary const& offEntries = Foundation::valueForKey(off, "Clips").as<Dictionary>();
    EXPECT_EQ(loggingKeys(offEntries.at(*clips[0]->umidString())), std::set<std::string>{"Thumbnail"});
    EXPECT_EQ(offEntries.at(*clips[1]->umidString()), Value(Dictionary{}));
    // With both switches off even the Proxy mark is left out, so a proxy's entry is as empty as
    // that of a plain clip without a thumbnail. The entry itself remains.
    EXPECT_EQ(offEntries.at(*proxy->umidString()), Value(Dictionary{}));
    // The source still has the description set above, so the missing key is due to the switch and
    // not to a lack of metadata.
    EXPECT_FALSE(Foundation::valueForKey(off, "Sources")
                     .as<Dictionary>()
                     .at(source->sourceUniqueIdentifier())
                     .as<Dictionary>()
                     .count("Metadata"))
        << "the source's metadata with the clips'";
}

TEST_F(Logging, ASavedDocumentAppliedAfterAWipeBringsEveryValueBack)
{
    std::shared_ptr<MXFFileSource> const harbour = folderSource("Harbour");
    std::shared_ptr<MXFFileSource> const pier = folderSource("Pier");
    MXFFileSource::Clips clips = harbour->files();
    for (std::shared_ptr<LumoMediaObject> const& clip : pier->files())
        clips.push_back(clip);
    ASSERT_EQ(clips.size(), 6u);
    std::vector<std::string> logged;
    // The titles run from Take 0 to Take 5, so an entry applied to the wrong clip changes that
    // clip's text. The states are taken before the save and serve as the reference for both
    // imports.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        logClip(*clips[i], "Take " + std::to_string(i));
        logged.push_back(loggingState(*clips[i]));
    }
    // Spelled out once in full. Without it, a logClip or loggingState that did nothing would still
    // let the later comparisons of equal texts pass.
    EXPECT_EQ(logged[0], "10-59 #1 on; 100-149 #2 off; TITLE=Take 0; CREATOR=A. Operator; balance -0.500000; "
                         "pairs 1010; next 7");

    std::string const path = folder.path() + "/Logging.qrntlog";
    panels.answers.push_back({path, std::nullopt});
    category.saveLoggingDocumentForSources(app.sources);
    // front() is evaluated only when the check fails, and then the list has at least one entry.
    ASSERT_TRUE(alerts->shown.empty()) << alertTexts().front();
    // The wipe is verified on each clip, so that values found after an import can only have come
    // from the document.
    auto const wipeAll = [&] {
        for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
            wipeClip(*clip);
            EXPECT_EQ(loggingState(*clip), "TITLE=-; CREATOR=-; balance 0.000000; pairs 1111; next 0");
        }
    };
    wipeAll();
    std::optional<LumoLoggingCategory::Clips> const updated = category.importLoggingDocumentFromPath(path);
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->size(), 6u);
    for (std::size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(loggingState(*clips[i]), logged[i]) << i;
    // One import gives one request to the delegate with the six clips together, not one for each
    // clip or source.
    ASSERT_EQ(app.displayedClips.size(), 1u);
    EXPECT_EQ(app.displayedClips[0].clips.size(), 6u);
    EXPECT_TRUE(app.displayedClips[0].selectSources);

    // The same document as another program writes it in the XML form.
    std::string const xml = folder.path() + "/Rewritten.qrntlog";
    // Python reads the binary document and writes the same content as XML. The paths stand in
    // single quotes for the shell, so a quote within the temporary path would break the command.
    ASSERT_EQ(std::system(("python3 -c \"import plistlib,sys; d = plistlib.load(open(sys.argv[1], 'rb')); "
                           "plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_XML)\" '" +
                           path + "' '" + xml + "'")
                              .c_str()),
              0);
    ASSERT_EQ(loggingFileText(xml).substr(0, 5), "<?xml");
    wipeAll();
    // A refused import gives no value; value_or turns that into an empty list, so the check fails
    // with 0 against 6 and never reads an empty optional.
    EXPECT_EQ(category.importLoggingDocumentFromPath(xml).value_or(LumoLoggingCategory::Clips{}).size(), 6u);
    for (std::size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(loggingState(*clips[i]), logged[i]) << i;
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(Logging, TheReaderRefusesWhatItCannotUseWithItsAlerts)
{
    std::shared_ptr<MXFFileSource> const source = folderSource("Harbour");
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    std::string const umid = *clip->umidString();
    std::string const text = folder.path() + "/notes.qrntlog";
    std::ofstream(text) << "Pier, harbour and gulls";
    std::string const huge = folder.path() + "/huge.qrntlog";
    {
        std::ofstream(huge) << "x";
    }
    // One byte more than the reader's limit, so the case sits right at the boundary. The file has
    // to exist already, since resize_file does not create one.
    fs::resize_file(huge, Foundation::PropertyList::maximumSize + 1); // sparse: nothing to read
    // The refused versions carry this same usable entry, so that nothing but the version number
    // can be the cause of their refusal.
    Value const entry(Dictionary{{"SubclipIndex", Value(3)}});
    // Arrays nested deeper than any document of ours: no property list.
    Value deep{Array{}};
    for (int level = 0; level < 300; ++level)
        deep = Value(Array{std::move(deep)});
    // The deep value hides under a key of an otherwise valid entry with a known UMID. The whole
    // document is still refused, unlike the wide junk in the hostile values test, which is passed
    // over.
    std::string const nested =
        write("nested.qrntlog", Dictionary{{"Version", Value(1)},
                                           {"Clips", Value(Dictionary{{umid, Value(Dictionary{{"Junk", deep}})}})}});
    std::string const pipe = folder.path() + "/pipe.qrntlog";
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a reader that opened it plainly would hang the test and not fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string const missing = folder.path() + "/missing.qrntlog";
    // The text ends with the closing bracket of the untranslated message. The cases that have a
    // system error, such as ENOENT, add its text in quotes after that bracket.
    auto const couldNotLoad = [](std::string const& path) {
        return std::string(ImportTitle) + " / <not localized - Could not load any logging information from the document \"" +
               path + "\">";
    };
    // The alerts are compared in the order shown. A missing updated means the import was refused,
    // while 0 means the document was read but matched no clip: an empty Clips dictionary gives the
    // first, an unknown UMID the second.
    struct Case {
        char const* name;
        std::string path;
        std::vector<std::string> alerts;
        std::optional<std::size_t> updated;
    };
    // The documents are written while this table is built, so they are all in place before the
    // loop starts. The last case is the only one that succeeds; it shows that a UMID in capitals
    // still finds its clip.
    Case const cases[] = {
        {"a missing file", missing, {couldNotLoad(missing) + " \"" + std::strerror(ENOENT) + "\""}, std::nullopt},
        {"a folder", folder.path(), {couldNotLoad(folder.path()) + " \"" + std::strerror(EISDIR) + "\""}, std::nullopt},
        {"a text file", text, {couldNotLoad(text)}, std::nullopt},
        {"more than the bound", huge, {couldNotLoad(huge)}, std::nullopt},
        {"arrays nested 300 deep", nested, {couldNotLoad(nested)}, std::nullopt},
        {"a pipe, which nobody writes", pipe, {couldNotLoad(pipe)}, std::nullopt},
        {"version 2",
         write("v2.qrntlog", Dictionary{{"Version", Value(2)}, {"Clips", Value(Dictionary{{umid, entry}})}}),
         {std::string(ImportTitle) + " / <not localized - The version of the information in the logging document is "
                                     "not supported>"},
         std::nullopt},
        {"no version",
         write("v0.qrntlog", Dictionary{{"Clips", Value(Dictionary{{umid, entry}})}}),
         {std::string(ImportTitle) + " / <not localized - The version of the information in the logging document is "
                                     "not supported>"},
         std::nullopt},
        {"no clips",
         write("empty.qrntlog", Dictionary{{"Version", Value(1)}, {"Clips", Value(Dictionary{})}}),
         {std::string(ImportTitle) + " / <not localized - The logging document contains no valid logging information>",
          NoEntries},
         std::nullopt},
        {"clips the catalogue does not know",
         write("unknown.qrntlog",
               Dictionary{{"Version", Value(1)},
                          {"Clips", Value(Dictionary{{"060a2b340101010501010d4313000000ffffffffffffffffffffffffffffffff",
                                                      entry}})}}),
         {NoEntries},
         0},
        {"an upper-case key",
         write("upper.qrntlog", Dictionary{{"Version", Value(1)},
                                          {"Clips", Value(Dictionary{{loggingUppercase(umid), entry}})}}),
         {},
         1},
    };
    // Counted before the loop, which also looks up a UMID the catalogue has never seen. The count
    // is compared again at the end.
    std::string const umidRows = sqliteShell(location, "select count(*) from MEDIAID;");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder collects over the whole test, so it is emptied to leave only the alerts of
        // the current case.
        alerts->shown.clear();
        std::optional<LumoLoggingCategory::Clips> const updated = category.importLoggingDocumentFromPath(c.path);
        EXPECT_EQ(alertTexts(), c.alerts);
        // ASSERT is needed here: the lines below read c.updated whenever updated has a value,
        // which is only valid if both agree.
        ASSERT_EQ(updated.has_value(), c.updated.has_value());
        if (updated) {
            EXPECT_EQ(updated->size(), *c.updated);
        }
    }
    EXPECT_EQ(clip->properties()->nextSubclip(), 3);
    EXPECT_EQ(sqliteShell(location, "select count(*) from MEDIAID;"), umidRows) << "a key looked up adds no row";
}

TEST_F(Logging, AProxysEntryUpdatesItsFullResolutionClipButNeverItsFileName)
{
    std::shared_ptr<MXFFileSource> const source = folderSource("Harbour");
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    std::string const proxyUMID = "060a2b340101010501010d4313000000bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    // Ties the proxy's UMID to the media ID of the full-resolution clip. The import can then lead
    // from an entry under the proxy's UMID to this clip, although no proxy clip exists in the
    // source.
    LumoDatabase::sharedDatabase().setMediaInfoProxyUMID(proxyUMID, clip->persistentMediaID());
    std::string const name = clip->displayFilename();
    // Without subclips the state starts with the title.
    std::string const before = loggingState(*clip);
    // Cuts off the title, which the import is to change, and keeps the rest as the expected
    // remainder: "TITLE=x; CREATOR=-; ..." leaves "CREATOR=-; ...". The 2 is the length of the
    // separator.
    std::string const afterTitle = before.substr(before.find("; ") + 2);
    // The subclip has neither index nor flag, so it gets its position 0 and is enabled, which
    // reads "5-9 #0 on" below. The Filename is the value that must have no effect.
    Dictionary const entry{{"Proxy", Value(true)},
                           {"Metadata", Value(Dictionary{{"Title", Value("From the proxy")}, {"Filename", Value("Renamed")}})},
                           {"Logging", Value(Array{Value(Dictionary{{"StartFrame", Value(5)}, {"EndFrame", Value(9)}})})}};
    // The clip's own entry too: one clip updated.
    Value const own(Dictionary{{"SubclipIndex", Value(4)}});
    // Both keys lead to the same clip, and their entries set different fields: the proxy's the
    // title and subclips, the clip's own the next subclip number. The result is thus the same
    // whichever is applied first.
    std::string const path = write(
        "proxy.qrntlog",
        Dictionary{{"Version", Value(1)}, {"Clips", Value(Dictionary{{proxyUMID, Value(entry)}, {*clip->umidString(), own}})}});
    std::optional<LumoLoggingCategory::Clips> const updated = category.importLoggingDocumentFromPath(path);
    ASSERT_TRUE(updated && updated->size() == 1);
    EXPECT_EQ(updated->front(), clip);
    // The next line replaces the final digit by 4, which is only right if the clip's number was
    // the single digit 1 before the import.
    ASSERT_TRUE(afterTitle.ends_with("; next 1")) << afterTitle;
    // Title and subclip come from the proxy's entry and the 4 from the clip's own, while creator,
    // balance and pairs stay as they were. One text therefore shows that both entries were applied
    // to the one clip.
    EXPECT_EQ(loggingState(*clip), "5-9 #0 on; TITLE=From the proxy; " +
                                       afterTitle.substr(0, afterTitle.size() - std::strlen("1")) + "4");
    EXPECT_EQ(clip->displayFilename(), name);
}

TEST_F(Logging, HostileValuesAreSkippedWhileTheRestApplies)
{
    std::shared_ptr<MXFFileSource> const source = folderSource("Harbour");
    MXFFileSource::Clips const clips = source->files();
    logClip(*clips[0], "Kept");
    logClip(*clips[1], "Kept");
    // Built by moves: copies of the large arrays cost more than the import.
    Dictionary hostile{
        {"Logging", Value(Array{Value(Dictionary{{"StartFrame", Value("1")}, {"EndFrame", Value(2)}}),
                                Value(Dictionary{{"StartFrame", Value(30)}, {"EndFrame", Value(40)}, {"Index", Value(3)}})})},
        {"SubclipIndex", Value("9")},
        {"Metadata", Value(Dictionary{{"TITLE", Value(5)}, {"creator", Value("B. Grip")}})},
        {"Sound", Value(Dictionary{{"SoundBalance", Value(1e300)}, {"SoundChannel0", Value(0)}, {"SoundChannel1", Value(true)}})}};
    // Wide junk the reader never looks at, within what a document may hold
    // (65,536 entries over the whole document).
    hostile["Junk"] = Value(Array(10000, Value(Array{Value(Array{})})));
    // Here nothing is usable: 2^40 does not fit the subclip number, and the 10,000 elements all
    // give their frames as texts.
    Dictionary refusedAll{{"SubclipIndex", Value(std::int64_t(1) << 40)}};
    refusedAll["Logging"] = Value(Array(10000, Value(Dictionary{{"StartFrame", Value("10")}, {"EndFrame", Value("20")}})));
    // The third clip's entry is a text where a dictionary belongs. It is skipped, which is why two
    // clips and not three count as updated.
    Dictionary entries{{*clips[2]->umidString(), Value("no entry")}};
    entries[*clips[0]->umidString()] = Value(std::move(hostile));
    entries[*clips[1]->umidString()] = Value(std::move(refusedAll));
    Dictionary document{{"Version", Value(1)}};
    document["Clips"] = Value(std::move(entries));
    std::string const path = write("hostile.qrntlog", std::move(document));
    std::optional<LumoLoggingCategory::Clips> const updated = category.importLoggingDocumentFromPath(path);
    ASSERT_TRUE(updated.has_value());
    // The second clip counts as updated although no value of its entry was accepted. The count
    // covers clips with a usable entry, not clips that changed.
    EXPECT_EQ(updated->size(), 2u);
    // The one valid subclip replaces both old ones, and the lower-case key creator is accepted.
    // Title 5, balance 1e300 and next "9" are refused and keep the old values. Channel 0 is given
    // as a number and stays on, while channel 1 is a real flag and goes on, so 1010 becomes 1110.
    EXPECT_EQ(loggingState(*clips[0]), "30-40 #3 on; TITLE=Kept; CREATOR=B. Grip; balance -0.500000; pairs 1110; next 7");
    EXPECT_EQ(loggingState(*clips[1]),
              "10-59 #1 on; 100-149 #2 off; TITLE=Kept; CREATOR=A. Operator; balance -0.500000; pairs 1010; next 7")
        << "points that were all refused lose nothing";
}

TEST_F(Logging, TheSavePanelProposesANameWithoutSlashesAndOffersTheSelectedClipsAlone)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2024-12-19 14:05:00 UTC.
    Foundation::ScopedClockSource const clock(std::make_shared<Foundation::FixedClockSource>(
        Foundation::TimePoint(std::chrono::seconds(1734617100))));
    // With this format the fixed time reads 12/19/24 14:05. Slashes and colons both become
    // underscores in the proposed name, giving 12_19_24 14_05. The format holds digits only, so
    // the result does not depend on the language of the system.
    ASSERT_TRUE(defaults().setObject(Value("%m/%d/%y %H:%M"), "NSShortTimeDateFormatString"));
    auto const named = [](char const* name) { return std::make_shared<MXFFileSource>(name, "/media/x"); };
    struct Case {
        LumoAppDelegateServices::Sources sources;
        char const* proposed;
    };
    // A single source lends its name, and the type is added only if missing, whatever its case:
    // Pier.QRNTLOG stays as it is. A slash in a source's name becomes a colon. Several sources get
    // a name made from the current time.
    Case const cases[] = {
        {{named("Harbour")}, "Harbour.qrntlog"},
        {{named("Harbour.qrntlog")}, "Harbour.qrntlog"},
        {{named("Pier.QRNTLOG")}, "Pier.QRNTLOG"},
        {{named("Day 1/Pier")}, "Day 1:Pier.qrntlog"},
        {{named("Harbour"), named("Pier")}, "<not localized - Logging 12_19_24 14_05>.qrntlog"},
    };
    // No answers are queued yet, so these panels are all cancelled: the requests are recorded and
    // nothing is written.
    for (Case const& c : cases)
        category.saveLoggingDocumentForSources(c.sources);
    category.saveLoggingDocumentForSources({});
    // ASSERT, because the loop below pairs requests with cases by index and would read past the
    // end if one were missing.
    ASSERT_EQ(panels.requests.size(), std::size(cases)) << "no panel for no sources";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        AppKit::PanelRequest const& request = panels.requests[i];
        EXPECT_EQ(request.nameFieldValue, cases[i].proposed);
        EXPECT_EQ(request.kind, AppKit::PanelRequest::Kind::Save);
        EXPECT_EQ(request.allowedFileTypes, std::vector<std::string>{"qrntlog"});
        EXPECT_EQ(request.accessoryCheckBoxTitle, "<not localized - Save only the selected clips>");
    }
    ::unsetenv("TZ");
    ::tzset();

    // The user ticks "only the selected clips"; a name typed without the
    // type gets it. Then every clip of the source, the option left on.
    std::shared_ptr<MXFFileSource> const source = folderSource("Harbour");
    MXFFileSource::Clips const clips = source->files();
    app.selectedFiles = {clips[1]};
    // The five cancelled panels above have used up positions 0 to 4, so five blank answers are put
    // there. The next one added is then the answer to the sixth request.
    panels.answers.assign(std::size(cases), {});
    panels.answers.push_back({folder.path() + "/Selected", true});
    panels.answers.push_back({folder.path() + "/All.qrntlog", false});
    category.saveLoggingDocumentForSources({source});
    EXPECT_TRUE(app.saveLogSelectedOnly) << "the option bound to the delegate's flag";
    Dictionary const selected = loggingDocument(folder.path() + "/Selected.qrntlog");
    // The file is looked up with the type added, as the answer named only "Selected". It holds the
    // one selected clip, though the source has three.
    EXPECT_EQ(loggingKeys(Foundation::valueForKey(selected, "Clips")), std::set<std::string>{*clips[1]->umidString()});
    category.saveLoggingDocumentForSources({source});
    EXPECT_FALSE(app.saveLogSelectedOnly);
    // The selection is still in place, so the three clips are due to the box being unticked. The
    // flag was true from the save before and has to be reset by the panel's answer.
    EXPECT_EQ(loggingKeys(Foundation::valueForKey(loggingDocument(folder.path() + "/All.qrntlog"), "Clips")).size(), 3u);

    // A folder that is gone: the system's text.
    panels.answers.push_back({folder.path() + "/gone/Harbour.qrntlog", std::nullopt});
    category.saveLoggingDocumentForSources({source});
    // The recorder has not been emptied in this test, so the single alert also shows that the
    // cancelled panels and the two successful saves raised none.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("<not localized - Error Saving Logging Info> / ") +
                                                     std::strerror(ENOENT)});
}

TEST_F(Logging, AWriteIntoAReadOnlyFolderLeavesTheDocumentThereWhole)
{
    TemporaryFolder const place;
    std::string const documents = place.path() + "/Documents";
    fs::create_directory(documents);
    std::string const path = documents + "/Harbour.qrntlog";
    LumoLoggingCategory::writeLoggingInfo(Dictionary{{"Version", Value(1)}}, path);
    std::string const before = loggingFileText(path);
    // A user who is not the owner needs search permission on the parent to reach the documents at
    // all. Without it the write would be refused for the wrong folder.
    fs::permissions(place.path(), fs::perms(0755));
    // Reading and entering stay allowed while creating, renaming or removing entries is not, so
    // the document can be found but not replaced.
    fs::permissions(documents, fs::perms(0555));
    // The owner may write anywhere as root: the write runs as a user who is not.
    pid_t const child = ::fork();
    if (child == 0) {
        // The group is given up first, because a process that is no longer root may not change it.
        // Exit code 99 sets a failed change of user apart from the results of the write.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        // Nothing may be thrown out of the child, or it would go on running the remaining tests as
        // a second copy of the program. _exit also skips the exit handlers and buffers inherited
        // from the parent. Code 3 is the expected refusal, 4 another reason, 0 a write that went
        // through.
        try {
            LumoLoggingCategory::writeLoggingInfo(Dictionary{{"Version", Value(1)}, {"Clips", Value(Dictionary{})}},
                                                  path);
        } catch (Foundation::Exception const& failure) {
            ::_exit(failure.reason() == std::strerror(EACCES) ? 3 : 4);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Restored before the checks, so that the temporary folder can be removed whatever they find,
    // and so that the last write below does not fail for lack of permission.
    fs::permissions(documents, fs::perms(0755));
    // A child ended by a signal has no exit code to read, hence WIFEXITED comes first. The raw
    // status is printed to tell the two apart.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(loggingFileText(path), before);
    // Counts the entries of the folder: only the document itself may be there, so a temporary file
    // left behind by the failed write would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents), {}), 1) << "nothing beside it";
    // What no property list holds cannot be written: the unknown error.
    EXPECT_EQ(failureOf([&] { LumoLoggingCategory::writeLoggingInfo(Dictionary{{"Version", Value()}}, path); }),
              "<not localized - Unknown error saving logging document>");
    // The earlier document is unchanged, so a content that cannot be written must be found out
    // before the file at the path is touched.
    EXPECT_EQ(loggingFileText(path), before);
}
