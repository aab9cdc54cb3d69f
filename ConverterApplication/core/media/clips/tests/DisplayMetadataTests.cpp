// A clip's display metadata: validation and its errors, the two layers and
// dotted keys, saving to the catalogue with its CHANGED flag (held against
// the sqlite3 shell), revert, sorting by rate, the bindings of a D-10 clip,
// and the document that carries the edits back to the medium.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using Foundation::Dictionary;
using Foundation::Value;
using OptionalValue = LumoDisplayMetadata::OptionalValue;

namespace {

// The count is of units, not bytes: a two-byte é repeated 127 times gives 254 bytes, which is what
// the byte limits below are measured against. A count of zero or less gives the empty text.
std::string repeated(std::string const& unit, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

// The answer comes back as the shell prints it, columns joined by a bar and each row closed by a
// line feed, which is why the expected texts below end in one. The shell has a connection of its
// own and so sees committed rows alone; the rollback test relies on that.
std::string shell(std::string const& database, std::string const& query)
{
    return sqliteShell(database, query);
}

} // namespace

// The borders lie at 127 bytes for title and creator and 2047 for the description. 63 é are 126
// bytes and pass, 127 é are 254 bytes and fail although they are 127 characters, and 1024 é are
// 2048 bytes, one too many for a description. The status key takes 5000 bytes without complaint.
TEST(ClipDisplayMetadata, ValidationLimitsCountUTF8BytesAndGiveTheirErrors)
{
    // For valid rows the code and title are fillers that are not compared, as the loop moves on
    // before the error is looked at.
    struct Case {
        char const* key;
        std::string value;
        bool valid;
        long code;
        char const* title;
    };
    Case const cases[] = {
        {"clipTitle", repeated("\xC3\xA9", 127), false, 3, "<not localized - Invalid Clip Title>"},
        {"clipTitle", repeated("\xC3\xA9", 63), true, 0, ""},
        {"clipTitle", repeated("a", 127), true, 0, ""},
        {"clipCreator", repeated("a", 128), false, 3, "<not localized - Invalid Clip Creator>"},
        {"clipDescription", repeated("a", 2047), true, 0, ""},
        {"clipDescription", repeated("\xC3\xA9", 1024), false, 2, "<not localized - Invalid Clip Comment>"},
        {"LumoClipStatusDisplayVirtualKey", repeated("a", 5000), true, 0, ""},
    };
    LumoClipDisplayMetadata metadata;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.value.size()) + " bytes");
        // validateValue gets the address of an optional because it may replace the value, as the
        // renames further down show, so each row has a copy of its own and a fresh error.
        OptionalValue value = Value(c.value);
        Foundation::Error error;
        EXPECT_EQ(metadata.validateValue(&value, c.key, &error), c.valid);
        if (c.valid)
            continue;
        EXPECT_EQ(error.domain, "com.vorn.quel.skiffa.metadatavalidation.errordomain");
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(Foundation::valueForKey(error.userInfo, "NSLocalizedDescription"), Value(c.title));
        // Just the type of the suggestion is held, so its wording may change freely; domain, code
        // and title are compared exactly.
        EXPECT_TRUE(Foundation::valueForKey(error.userInfo, "NSLocalizedRecoverySuggestion").is<std::string>());
    }
    // No value passes; no value pointer fails.
    OptionalValue none;
    EXPECT_TRUE(metadata.validateValue(&none, "clipTitle", nullptr));
    EXPECT_FALSE(metadata.validateValue(nullptr, "clipTitle", nullptr));
}

// The assertions build on one object whose state carries over from step to step, so their order
// matters. Keys beginning with MXFClipDisplay live in the layer read from the medium, upper-case
// column names such as TITLE in the user's layer, and clipTitle is the binding that looks through
// both.
TEST(ClipDisplayMetadata, LayersAndDottedKeys)
{
    LumoClipDisplayMetadata metadata;
    // The arguments are the medium's layer, an optional catalogue record for the user's layer, the
    // clip or source that stands behind the metadata, and whether to merge. With merging off both
    // layers are replaced.
    metadata.setDisplayMetadata(
        Dictionary{{"MXFClipDisplayStartTimecodePackage", Value(Dictionary{{"display", Value("10:00:00:00")}})},
                   {"MXFClipDisplayTitle", Value("From the medium")},
                   {"MXFClipDisplayFormat", Value("D-10")}},
        std::nullopt, nullptr, false);
    // A dot goes down one dictionary: the part before it finds the package, the part after it the
    // text inside. A missing package and a package that is plain text both end in no value,
    // without an exception.
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayStartTimecodePackage.display"), Value("10:00:00:00"));
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayEndTimecodePackage.display"), std::nullopt);
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayFormat.display"), std::nullopt) << "a level that is no dictionary";

    // Dotted keys make their levels; a level that is no dictionary takes nothing.
    metadata.setValue(Value(7), "Package.inner.value");
    EXPECT_EQ(metadata.valueForKeyPath("Package.inner.value"), Value(7));
    // D-10 is text and cannot hold a display key. The write is dropped without an exception and
    // the text stays; putting a dictionary in its place would lose the format.
    metadata.setValue(Value(1), "MXFClipDisplayFormat.display");
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayFormat"), Value("D-10"));

    // The user's layer wins; a cleared value is null there and reads as nothing.
    EXPECT_EQ(metadata.valueForKey("clipTitle"), Value("From the medium"));
    metadata.setValue(Value("Edited"), "clipTitle");
    EXPECT_EQ(metadata.valueForKey("clipTitle"), Value("Edited"));
    // Clearing stores a null under TITLE instead of removing the key. Were the key removed,
    // clipTitle would fall through to the medium's title and the user could not blank it. The
    // count of 1 below tells a stored null from an absent key.
    metadata.setValue(std::nullopt, "clipTitle");
    EXPECT_TRUE(Foundation::valueForKey(metadata.searchable(), "TITLE").isNull());
    EXPECT_EQ(metadata.searchable().count("TITLE"), 1u);
    EXPECT_EQ(metadata.valueForKey("clipTitle"), std::nullopt);
    EXPECT_EQ(metadata.searchableMetadata().at("TITLE"), Value());

    // Merging keeps what is there.
    Dictionary merged{{"MXFClipDisplayFormat", Value("DV")}, {"MXFClipDisplayDimensions", Value("720 x 576")}};
    // D-10 stays against the offered DV, the dimensions are new and go in, and the null under
    // TITLE counts as present, so the title in the record does not undo the user's clearing.
    metadata.setDisplayMetadata(merged, Dictionary{{"TITLE", Value("Catalogue")}, {"CHANGED", Value(1)}}, nullptr,
                                true);
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayFormat"), Value("D-10"));
    EXPECT_EQ(metadata.objectForKey("MXFClipDisplayDimensions"), Value("720 x 576"));
    EXPECT_EQ(metadata.valueForKey("clipTitle"), std::nullopt);
    EXPECT_TRUE(metadata.hasMetadataEdits());

    // Set afresh without a record: the user's layer is emptied with the other.
    metadata.setValue(Value("Edited"), "clipTitle");
    metadata.setDisplayMetadata({}, std::nullopt, nullptr, false);
    EXPECT_EQ(metadata.valueForKey("clipTitle"), std::nullopt);
    EXPECT_TRUE(metadata.searchable().empty());
    EXPECT_FALSE(metadata.hasMetadataEdits());

    // Metadata that is not editable answers a write with an exception, unlike the dotted write
    // above, which is dropped in silence.
    metadata.setEditable(false);
    EXPECT_THROW(metadata.setValue(Value("x"), "clipTitle"), Foundation::Exception);
}

TEST(ClipDisplayMetadata, RatesSortByFrameThenCaptureRate)
{
    struct Case {
        char const* text;
        std::int64_t number;
    };
    // The number is the rate times 1000 plus a figure for the scan: 1 for i, 2 for p and nothing
    // for x. So 29.97i gives 29970 + 1, 25p gives 25000 + 2, a bare i gives 1, and an empty or
    // missing text gives 0.
    for (Case const c : {Case{"29.97i", 29971}, Case{"25p", 25002}, Case{"23.98p", 23982}, Case{"24p", 24002},
                         Case{"59.94i", 59941}, Case{"50x", 50000}, Case{"i", 1}, Case{"", 0}})
        EXPECT_EQ(LumoClipDisplayMetadata::numberFromSortString(std::string(c.text)), c.number) << c.text;
    EXPECT_EQ(LumoClipDisplayMetadata::numberFromSortString(std::nullopt), 0);

    auto const rated = [](char const* edit, char const* capture) {
        auto metadata = std::make_unique<LumoClipDisplayMetadata>();
        Dictionary display{{"MXFClipDisplayEditRatePackage", Value(Dictionary{{"display", Value(edit)}})}};
        if (capture != nullptr)
            display["MXFClipDisplayCaptureRatePackage"] = Value(Dictionary{{"display", Value(capture)}});
        metadata->setDisplayMetadata(display, std::nullopt, nullptr, false);
        return metadata;
    };
    // 23982 against 24002 settles the first pair and 59941 against 59942 the second, where the
    // scan alone differs. In the third both edit rates are 25002, so the capture rates decide,
    // 25002 against 50002.
    EXPECT_LT(rated("23.98p", nullptr)->compareFrameAndCaptureRate(rated("24p", nullptr).get()), 0);
    EXPECT_LT(rated("59.94i", nullptr)->compareFrameAndCaptureRate(rated("59.94p", nullptr).get()), 0);
    EXPECT_LT(rated("25p", "25p")->compareFrameAndCaptureRate(rated("25p", "50p").get()), 0);
    // Both edit rates are 25001. The missing capture rate becomes 25 without its i, thus 25000,
    // which equals the 25000 of 25x; with the scan kept it would be 25001 and the two would not
    // tie.
    EXPECT_EQ(rated("25i", nullptr)->compareFrameAndCaptureRate(rated("25i", "25x").get()), 0)
        << "without a capture rate the edit rate stands in, without its scan";
    EXPECT_GT(rated("25i", nullptr)->compareFrameAndCaptureRate(nullptr), 0);
}

TEST(ClipDisplayMetadata, BindingsOfAD10ClipAndTheClipsFallback)
{
    TemporaryFolder const folder;
    // A copy is used because the test takes write permission from the file further down and must
    // leave the fixture as it is.
    std::string const d10 = folder.path() + "/house_d10_50_625.mxf";
    std::filesystem::copy_file(fixturePath("house_d10_50_625.mxf"), d10);
    // The clip as its source lists it: its display properties from the
    // package, its file's properties from the source.
    FakeFileSource source(folder.path());
    auto const clip = std::make_shared<FakeClip>(d10);
    source.addClip(clip);
    LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(d10);
    clip->setMetadataPackage(package);
    clip->setDisplayPropertiesFromDictionary(MXFFileMetadata::displayPropertiesUsingMetadata(package), std::nullopt,
                                             false);
    // Size, date and locked state are facts of the file, not of the metadata package, and are read
    // at this call. The test therefore calls it a second time after it has changed the file's
    // mode.
    clip->refreshFileProperties();
    LumoClipDisplayMetadata& metadata = clip->displayMetadata();

    struct Binding {
        char const* key;
        OptionalValue value;
    };
    Foundation::Array const statusItems{Value("Good (OK)"), Value("Keep (KEEP)"), Value("No Status"),
                                        Value("Not Good (NG)")};
    // No value and the empty text are different answers here: a missing title, creator or status
    // reads as empty, a missing key frame or codec as nothing. The timecodes are inclusive: 25
    // frames from frame 0 end on frame 24, and the duration of 25 frames shows as one second. Keys
    // ending in ForSorting give plain numbers in place of display text, with -1 for a clip without
    // a status.
    Binding const bindings[] = {
        {"clipFilename", Value("house_d10_50_625.mxf")},
        {"clipTitle", Value("")},
        {"clipCreator", Value("")},
        {"clipDescription", Value("")},
        {"clipStatus", Value("")},
        {"clipStatusForSorting", Value(-1)},
        {"clipStatusItems", Value(statusItems)},
        {"clipDisplayOrder", std::nullopt},
        {"clipKeyFrame", std::nullopt},
        {"clipVideoFormat", Value("Mivo 50")},
        {"clipVideoEditRate", Value("50i")},
        {"clipVideoAbbreviatedEditRate", Value("50i")},
        {"clipVideoBitRate", Value("50 Mbps (CBR)")},
        {"clipVideoAbbreviatedBitRate", Value("50 CBR")},
        {"clipVideoBitRateForSorting", Value(50000000)},
        {"clipVideoAspectRatio", Value("4:3")},
        {"clipVideoDimensions", Value("720 x 576")},
        {"clipVideoDimensionsForSorting", std::nullopt},
        {"clipVideoCodec", std::nullopt},
        {"clipVideoCodecForSorting", std::nullopt},
        {"clipStartTimecode", Value("00:00:00:00")},
        {"clipEndTimecode", Value("00:00:00:24")},
        {"clipStartTimecodeForSorting", Value(0)},
        {"clipEndTimecodeForSorting", Value(24)},
        {"clipDuration", Value("00:00:01:00")},
        {"clipDurationForSorting", Value(25)},
        {"clipTimecodeType", Value("Non-drop frame")},
        {"clipAudioFormat", Value("AES-3")},
        {"clipAudioChannelCount", Value("4")},
        {"clipAudioQuantizationBits", Value("24")},
        {"clipAudioSampleRate", Value(48000.0)},
        {"clipCompanyName", Value("Skiffa")},
        {"clipModelName", Value("Rewrap")},
        {"clipVersion", Value("1.0")},
        {"clipType", Value("MXF")},
        {"clipSize", Value(static_cast<std::int64_t>(std::filesystem::file_size(d10)))},
        {"clipLockedState", Value(false)},
        {"clipLockedStateInverse", Value(true)},
        {"clipLockedStateEditable", Value(true)},
        {"videoSummary", Value("Mivo 50, 50i")},
        {"audioSummary", Value("4ch/24bit")},
        {"identificationSummary", Value("Rewrap 1.0")},
    };
    for (Binding const& binding : bindings)
        EXPECT_EQ(metadata.valueForKey(binding.key), binding.value) << binding.key;
    // The date is that of the fresh copy and differs from run to run, so its type is all that can
    // be held.
    EXPECT_TRUE(metadata.valueForKey("clipModificationDate")->is<Foundation::Date>());
    std::filesystem::permissions(d10, std::filesystem::perms(0444));
    clip->refreshFileProperties();
    EXPECT_EQ(metadata.valueForKey("clipLockedState"), Value(true));

    // What the metadata lacks the clip answers (a clip list for its clips);
    // the summaries leave out missing and several-values parts.
    LumoClipDisplayMetadata empty;
    // The metadata is left empty and the clip given as the object behind it, so each answer below
    // has to come from the clip's own values set in the next statement.
    empty.setDisplayMetadata({}, std::nullopt, clip.get(), false);
    clip->clipsValues = {{"clipVideoFormat", LumoBindings::multipleValues()},
                        {"clipAudioChannelCount", Value(2)},
                        {"clipModelName", Value("CAM-1")}};
    EXPECT_EQ(empty.valueForKey("clipAudioChannelCount"), Value(2));
    // Without quantization bits the summary is the channel count alone, with no dangling slash.
    // The video summary comes out empty, as its format is the several-values marker and its edit
    // rate is missing, while the clipVideoFormat binding itself still hands that marker on.
    EXPECT_EQ(empty.valueForKey("audioSummary"), Value("2ch"));
    EXPECT_EQ(empty.valueForKey("videoSummary"), Value(""));
    EXPECT_EQ(empty.valueForKey("identificationSummary"), Value("CAM-1"));
    EXPECT_EQ(empty.valueForKey("clipVideoFormat"), LumoBindings::multipleValues());
}

TEST(ClipDisplayMetadata, EditsReachACopyOfTheDocumentOnly)
{
    PaldMXFNRTMetadata const original{std::string_view(fakeClipDocument("Harbour"))};
    LumoClipDisplayMetadata metadata;
    metadata.setValue(Value("Pier"), "clipTitle");
    metadata.setValue(Value("KEEP"), "clipStatus");
    metadata.setValue(Value(""), "clipCreator");
    metadata.setValue(Value(30), "clipKeyFrame");
    // The document is passed as const and the edits go into a new one that is returned. The
    // original is queried again at the end, because a copy that shared its nodes would show the
    // new title there too.
    std::shared_ptr<PaldMXFNRTMetadata> const edited = metadata.applyChangesToNRT(original);
    ASSERT_NE(edited, nullptr);
    TemporaryFolder const folder;
    // Both documents go through the same file, so it is written anew for each query. The stream is
    // a temporary that closes at the end of its statement, before xmllint opens the file. The
    // query stands in single quotes for the shell and so may contain double quotes alone. A query
    // without output answers the empty text.
    auto const xpath = [&](PaldMXFNRTMetadata const& nrt, char const* query) {
        std::string const file = folder.path() + "/doc.xml";
        std::ofstream(file) << nrt.XMLString().value_or("");
        CommandOutput const found = runCommand("xmllint --xpath '" + std::string(query) + "' '" + file + "' 2>/dev/null");
        return found.lines.empty() ? std::string() : found.lines.front();
    };
    // The bindings land in attributes: the title in usAscii of Title, the status in TargetMaterial
    // and the key frame in frameCount. local-name() matches the elements whatever namespace the
    // document declares.
    EXPECT_EQ(xpath(*edited, "string(//*[local-name()=\"Title\"]/@usAscii)"), "Pier");
    EXPECT_EQ(xpath(*edited, "string(//*[local-name()=\"TargetMaterial\"]/@status)"), "KEEP");
    EXPECT_EQ(xpath(*edited, "string(//*[local-name()=\"KeyFrame\"]/@frameCount)"), "30");
    EXPECT_EQ(xpath(*edited, "count(//*[local-name()=\"Creator\"])"), "0") << "an empty text removes the value";
    EXPECT_EQ(xpath(original, "string(//*[local-name()=\"Title\"]/@usAscii)"), "Harbour");
    EXPECT_EQ(xpath(original, "count(//*[local-name()=\"Creator\"])"), "1");
}

using ClipDisplayMetadataCatalogue = CatalogueTest;

TEST_F(ClipDisplayMetadataCatalogue, ChangedFlagFollowsTitleEditsRenamesAndReverts)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(true);
    LumoClipDisplayMetadata& metadata = f.clip->displayMetadata();
    // quote() makes the shell print '' for an empty title and NULL for none; unquoted, both would
    // print as nothing and the two could not be told apart.
    auto const changed = [&] {
        return shell(location, "select CHANGED, quote(TITLE), FILENAME from CLIPMETADATA;");
    };

    // A cleared title is saved as the empty text.
    metadata.setValue(std::nullopt, "clipTitle");
    metadata.saveChangesToDatabase(true);
    EXPECT_EQ(changed(), "1|''|C0001.MXF\n");
    EXPECT_TRUE(metadata.hasMetadataEdits());

    // A rename alone leaves the flag; the new name gets the extension.
    OptionalValue name = Value("Pier");
    // Validating the name is what renames the file: the source is asked at once and the value is
    // rewritten in place from Pier to Pier.MXF. The setValue that follows has to store the
    // rewritten value, or the catalogue would name a file that does not exist.
    ASSERT_TRUE(metadata.validateValue(&name, "clipFilename", nullptr));
    EXPECT_EQ(f.source->renamesAsked, std::vector<std::string>{"Pier.MXF"});
    EXPECT_EQ(name, Value("Pier.MXF"));
    EXPECT_TRUE(std::filesystem::exists(media.path() + "/Pier.MXF"));
    metadata.setValue(name, "clipFilename");
    metadata.saveChangesToDatabase(true);
    // The 1 here is left over from the title edit; the save changed nothing but the FILENAME
    // column.
    EXPECT_EQ(changed(), "1|''|Pier.MXF\n");

    // A revert clears it and keeps the name.
    metadata.revertDisplayMetadata();
    // The name is kept because the file on disc already bears it; going back to C0001.MXF would
    // point at nothing. The title has no such tie and returns to the medium's.
    EXPECT_EQ(metadata.valueForKey("clipFilename"), Value("Pier.MXF"));
    EXPECT_EQ(metadata.valueForKey("clipTitle"), Value("Harbour"));
    metadata.saveChangesToDatabase(true);
    EXPECT_EQ(changed(), "0|'Harbour'|Pier.MXF\n");
    EXPECT_FALSE(metadata.hasMetadataEdits());

    // A refused rename sets the name back.
    f.source->renames = false;
    OptionalValue refused = Value("Quay");
    Foundation::Error error;
    EXPECT_FALSE(metadata.validateValue(&refused, "clipFilename", &error));
    // Code 1 belongs to the refused rename, apart from code 3 for an overlong title or creator and
    // code 2 for the description.
    EXPECT_EQ(error.code, 1);
}

TEST_F(ClipDisplayMetadataCatalogue, ASaveThatRollsBackStaysPendingAndIsMadeAgain)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(false);
    LumoDatabase& db = LumoDatabase::sharedDatabase();

    // The first commit of a merged package, rolled back, is made again.
    db.beginExclusiveTransaction();
    // False means the save opens no transaction of its own, as one is already open. Its rows then
    // stand or fall with the caller's transaction, and the clip may count them as saved only once
    // that has been committed.
    f.clip->savePropertiesToDatabaseUsingTransaction(false);
    db.rollbackTransaction();
    EXPECT_TRUE(f.clip->metadataNeedsFirstCommit());
    EXPECT_EQ(shell(location, "select count() from METADATA where METADATAARCHIVE is not null;"), "0\n");
    f.clip->savePropertiesToDatabase();
    EXPECT_FALSE(f.clip->metadataNeedsFirstCommit());
    EXPECT_EQ(shell(location, "select count() from METADATA where METADATAARCHIVE is not null;"), "1\n");

    LumoClipDisplayMetadata& metadata = f.clip->displayMetadata();
    metadata.setValue(Value("Pier, take 2"), "clipTitle");
    db.beginExclusiveTransaction();
    f.clip->savePropertiesToDatabaseUsingTransaction(false);
    db.rollbackTransaction();
    EXPECT_TRUE(metadata.hasUnsavedChanges());
    // Pending edits are listed under the medium's key for the title, not under clipTitle or the
    // TITLE column. The key has to survive the rollback, since the next save writes what is
    // pending and would otherwise skip the title.
    EXPECT_EQ(metadata.pendingKeys().count("MXFClipDisplayTitle"), 1u);
    EXPECT_EQ(shell(location, "select TITLE, CHANGED from CLIPMETADATA;"), "Harbour|0\n");

    // The same steps with a commit in place of the rollback: now the pending keys are dropped, and
    // title and flag arrive in the row together.
    db.beginExclusiveTransaction();
    f.clip->savePropertiesToDatabaseUsingTransaction(false);
    db.commitTransaction();
    EXPECT_FALSE(metadata.hasUnsavedChanges());
    EXPECT_TRUE(metadata.pendingKeys().empty());
    EXPECT_EQ(shell(location, "select TITLE, CHANGED from CLIPMETADATA;"), "Pier, take 2|1\n");
}

TEST(SourceDisplayMetadata, NamesTitlesLockedStateAndSizes)
{
    TemporaryFolder const folder;
    // The source's root is a folder inside the temporary one, so that the rename below happens
    // within it and the temporary folder keeps its own path.
    std::filesystem::create_directory(folder.path() + "/Disc");
    FakeFileSource source(folder.path() + "/Disc");
    LumoSourceDisplayMetadata metadata;
    metadata.setDisplayMetadata({}, std::nullopt, &source, false);

    // A new name offered without its leading dots.
    OptionalValue name = Value("..Harbour");
    // As with a clip's file name, validation does the rename: the folder on disc moves, the
    // source's root path follows it, and the value is handed back without its dots.
    ASSERT_TRUE(metadata.validateValue(&name, "sourceName", nullptr));
    EXPECT_EQ(source.renamesAsked, std::vector<std::string>{"Harbour"});
    EXPECT_EQ(name, Value("Harbour"));
    EXPECT_EQ(source.rootPath(), folder.path() + "/Harbour");
    OptionalValue dots = Value("...");
    Foundation::Error error;
    // Three dots leave nothing once the leading dots are gone, and an empty name is refused with a
    // code of its own, 103. The two lengths below, 128 and 2048 bytes, are the sizes at which a
    // clip's creator and description are refused as well.
    EXPECT_FALSE(metadata.validateValue(&dots, "sourceName", &error));
    EXPECT_EQ(error.code, 103);
    OptionalValue title = Value(std::string(128, 't'));
    EXPECT_FALSE(metadata.validateValue(&title, "sourceDisplayTitle", &error));
    EXPECT_EQ(error.code, 101);
    OptionalValue comment = Value(std::string(2048, 'c'));
    EXPECT_FALSE(metadata.validateValue(&comment, "sourceDescription", &error));
    EXPECT_EQ(error.code, 102);

    // The display title: international, else ASCII, else empty.
    EXPECT_EQ(metadata.valueForKey("sourceDisplayTitle"), Value(""));
    metadata.setValue(Value("Harbour"), "sourceAsciiTitle");
    EXPECT_EQ(metadata.valueForKey("sourceDisplayTitle"), Value("Harbour"));
    // Writing the display title stores it as the international one, which then hides the ASCII
    // title set just before. The key path the source holds last is that of the stored title, not
    // of the binding that was written.
    metadata.setValue(Value("Hafen"), "sourceDisplayTitle");
    EXPECT_EQ(metadata.valueForKey("sourceInternationalTitle"), Value("Hafen"));
    EXPECT_EQ(metadata.valueForKey("sourceDisplayTitle"), Value("Hafen"));
    EXPECT_EQ(source.sourceKeyPaths.back(), "SourceInternationalTitle");

    // A revert keeps the user disc id.
    metadata.setValue(Value("DISC-7"), "sourceUserDiscId");
    metadata.revertDisplayMetadata();
    EXPECT_EQ(metadata.valueForKey("sourceUserDiscId"), Value("DISC-7"));
    EXPECT_EQ(metadata.valueForKey("sourceDisplayTitle"), Value(""));

    // Writable: unlocked, with or without the facts stored.
    source.setWritable(true);
    EXPECT_EQ(metadata.valueForKey("sourceLockedState"), Value(false));
    metadata.fetchFilesystemProperties();
    EXPECT_EQ(metadata.valueForKey("sourceLockedState"), Value(false));
    source.setWritable(false);
    EXPECT_EQ(metadata.valueForKey("sourceLockedState"), Value(false)) << "the stored fact";
    EXPECT_EQ(LumoSourceLockedStateTransformer::transformedValue(metadata.valueForKey("sourceLockedState")),
              "Read & Write");

    // The size as df counts it. The free space moves while other tests write to the same
    // file system, so only the volume's size is compared exactly.
    CommandOutput const df = runCommand("df -B1 --output=size '" + folder.path() + "/Harbour' | tail -1");
    std::istringstream figures(df.text);
    std::uint64_t size = 0;
    figures >> size;
    OptionalValue const description = metadata.valueForKey("sourceSizeDescription");
    ASSERT_TRUE(description && description->is<std::string>());
    std::string const& text = description->as<std::string>();
    std::string const sizePart = LumoExtensions::displaySize(size) + ", ";
    EXPECT_EQ(text.substr(0, sizePart.size()), sizePart) << text;
    // The ending " available" has 10 characters, so a text longer than the size part plus 10 must
    // have a free-space figure between the two.
    EXPECT_TRUE(text.size() > sizePart.size() + 10 && text.ends_with(" available")) << text;
    EXPECT_TRUE(metadata.valueForKey("sourceModificationDate")->is<Foundation::Date>());

    // Without any facts: "--".
    FakeFileSource gone(folder.path() + "/nonexistent");
    LumoSourceDisplayMetadata unknown;
    unknown.setSource(&gone);
    EXPECT_EQ(unknown.valueForKey("sourceSizeDescription"), Value("--"));
    EXPECT_EQ(unknown.valueForKey("sourceModificationDate"), std::nullopt);
    EXPECT_EQ(unknown.valueForKey("sourceLockedState"), Value(false));
}

TEST_F(ClipDisplayMetadataCatalogue, SourceMetadataIsSavedAndRestoredThroughTheDiscRows)
{
    TemporaryFolder const folder;
    FakeFileSource source(folder.path());
    // A disc row is found by the source's persistent id. It has to be set before the save, and it
    // is the link by which the second metadata object, given the same source, finds what the first
    // one wrote.
    source.setPersistentSourceID(LumoDatabase::sharedDatabase().uniqueIDForDiscID("disc", 2));
    LumoSourceDisplayMetadata metadata;
    metadata.setSource(&source);
    metadata.fetchFilesystemProperties();
    metadata.setValue(Value("Harbour"), "sourceAsciiTitle");
    metadata.setValue(Value("Quay and gates"), "sourceDescription");
    metadata.saveChangesToDatabase(true);
    EXPECT_EQ(shell(location, "select ASCIITITLE, DESCRIPTION, CHANGED from DISCMETADATA;"), "Harbour|Quay and gates|1\n");

    LumoSourceDisplayMetadata restored;
    restored.setSource(&source);
    restored.restoreFromDatabase();
    EXPECT_EQ(restored.valueForKey("sourceDisplayTitle"), Value("Harbour"));
    EXPECT_EQ(restored.valueForKey("sourceDescription"), Value("Quay and gates"));
    EXPECT_TRUE(restored.hasMetadataEdits());
    // The free space moves while other tests run, so the two texts can be compared because the
    // saved facts are restored rather than measured again.
    EXPECT_EQ(restored.valueForKey("sourceSizeDescription"), metadata.valueForKey("sourceSizeDescription"));
    EXPECT_EQ(restored.objectForKey("SourceFilesystemWritable"), Value(true));
}
