// The catalogue's schema: creation and its refusal, the version check,
// scripts, the upgrades of older catalogues and what the 6.1 to 7.0 step
// carries over from the metadata archives.
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/KeyedArchive.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <sqlite3.h>

#include <filesystem>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// The scripts less the named one, as a bundle of their own.
std::shared_ptr<Foundation::Bundle const> scriptsWithout(TemporaryFolder const& folder, std::string const& missing)
{
    // The scripts are matched by stem, so the name is given without its extension. Since copy_file
    // refuses a target that exists, a second call with the same folder would throw; each test that
    // needs a cut-down bundle calls this once.
    std::string const resources = folder.path() + "/scripts";
    std::filesystem::create_directories(resources);
    for (auto const& entry : std::filesystem::directory_iterator(CATALOGUE_RESOURCES)) {
        if (entry.path().stem() != missing)
            std::filesystem::copy_file(entry.path(), resources + "/" + entry.path().filename().string());
    }
    return std::make_shared<Foundation::Bundle>(Dictionary{}, resources);
}

} // namespace

using Schema = CatalogueTest;

// Each case is a database with little more than its version table, so the expected reason tells
// how far the check got. A lone VERSION of 7 passes the version test and stops at the first
// missing table; 7.1 and 5.0 are refused as development schemas and 8 as too new. An empty
// INSTALLATION and an absent one give the same reason, while a table without the VERSION column
// has its own.
TEST_F(Schema, TheVersionCheckAcceptsKnownVersionsAndRaisesForOthers)
{
    struct Case {
        char const* installation;
        char const* reason;
    } const cases[] = {
        // The version alone: its tables are missing.
        {"CREATE TABLE INSTALLATION ( VERSION INTEGER ); INSERT INTO INSTALLATION VALUES ( 7 );",
         "The catalogue has no table CLIPMARKERS"},
        {"CREATE TABLE INSTALLATION ( VERSION INTEGER, REVISION INTEGER ); INSERT INTO INSTALLATION VALUES ( 7, 1 );",
         "The offline database is using a development schema of 7.1 and is no longer supported."},
        {"CREATE TABLE INSTALLATION ( VERSION INTEGER, REVISION INTEGER ); INSERT INTO INSTALLATION VALUES ( 5, 0 );",
         "The offline database is using a development schema of 5.0 and is no longer supported."},
        {"CREATE TABLE INSTALLATION ( VERSION INTEGER ); INSERT INTO INSTALLATION VALUES ( 8 );",
         "The application does not support this version of the offline database. The application supports version 7 "
         "databases but this is a version 8 database."},
        {"CREATE TABLE INSTALLATION ( VERSION INTEGER );", "Database installation version table is missing"},
        {"CREATE TABLE OTHER ( X INTEGER );", "Database installation version table is missing"},
        {"CREATE TABLE INSTALLATION ( REVISION INTEGER ); INSERT INTO INSTALLATION VALUES ( 0 );",
         "Database installation version table has no version column"},
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.installation);
        // The running number gives each case a file of its own. On a shared file the second CREATE
        // TABLE INSTALLATION would fail because the first case had already made the table.
        std::string const path = folder.path() + "/check-" + std::to_string(++round) + ".sqlite3";
        RawConnection const db(path);
        std::string script = c.installation;
        // The script runner takes one statement a line, while the cases are written on one line
        // for the trace. Each "; " becomes ";" and a line break, so a CREATE followed by an INSERT
        // turns into two lines. The loop ends because every replacement removes one match and
        // makes no new one.
        for (std::size_t at = script.find("; "); at != std::string::npos; at = script.find("; "))
            script.replace(at, 2, ";\n");
        LumoDatabaseSchema::executeSqlScript(script, db.get());
        EXPECT_EQ(failureOf([&] { LumoDatabaseSchema::checkDatabaseVersion(db.get(), path); }),
                  c.reason ? c.reason : "(no failure)");
    }
}

// A catalogue of the current version holds that version's tables and
// columns and no statement of its own: anything else is refused on open,
// naming the difference.
TEST_F(Schema, ACatalogueIsCheckedAgainstItsVersionsTables)
{
    // A null reason means the catalogue has to pass. The second case shows that surplus is
    // allowed: an extra table and an extra index do no harm, while a missing table or column, a
    // view in a table's place and a trigger are each refused. CLIPMARKERS is dropped before the
    // view is made because SQLite keeps tables and views in one namespace.
    struct Case {
        char const* change;
        char const* reason;
    } const cases[] = {
        {"", nullptr},
        {"CREATE TABLE NOTES ( X ); CREATE INDEX MEDIAINFO_PATH ON MEDIAINFO ( PATH );", nullptr},
        {"DROP TABLE MEDIAINFO;", "The catalogue has no table MEDIAINFO"},
        {"ALTER TABLE MEDIAINFO RENAME COLUMN PATH TO PLACE;", "The catalogue's table MEDIAINFO has no column PATH"},
        {"DROP TABLE CLIPMARKERS; CREATE VIEW CLIPMARKERS AS SELECT 1 AS UMIDID;",
         "The catalogue's CLIPMARKERS is a view, not a table"},
        {"CREATE TRIGGER KEEP AFTER INSERT ON MEDIAINFO BEGIN SELECT 1; END;",
         "The catalogue holds a trigger of its own (KEEP)"},
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.change);
        std::string const path = folder.path() + "/schema-" + std::to_string(++round) + ".sqlite3";
        RawConnection const db(path);
        // The creation script is run straight on the raw connection, so no delegate is asked and
        // the shared database stays out of this test.
        LumoDatabaseSchema::executeSqlScript(LumoDatabaseSchema::sqlScript("CreateDatabase"), db.get());
        // The change goes through sqlite3_exec, which runs several statements from one string, so
        // these cases need no line breaks between them. The assertion stops the test if a change
        // itself fails; otherwise the check would be judged on an unaltered catalogue.
        ASSERT_EQ(sqlite3_exec(db.get(), c.change, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(failureOf([&] { LumoDatabaseSchema::checkDatabaseVersion(db.get(), path); }),
                  c.reason ? c.reason : "(no failure)");
    }
}

TEST_F(Schema, ScriptsSkipCommentLinesAndRunOneStatementALine)
{
    RawConnection const db(folder.path() + "/script.sqlite3");
    // The script mixes what the runner has to pass over: a dash comment, a block comment over
    // three lines, a blank line, leading and trailing spaces and a carriage return. The INSERT
    // works only if the CREATE before it ran, so reading back 1 proves both statements and their
    // order.
    LumoDatabaseSchema::executeSqlScript("-- a comment\n/* a block\n * of comment\n */\n\n  CREATE TABLE A ( X );  \r\n"
                                         "INSERT INTO A VALUES ( 1 );\n",
                                         db.get());
    EXPECT_EQ(db.scalar("select X from A"), Value(1));
    // A statement broken over two lines isn't joined: its first line is compiled alone and SQLite
    // reports incomplete input with code 1. Scripts must therefore keep each statement on a single
    // line.
    EXPECT_EQ(failureOf([&] { LumoDatabaseSchema::executeSqlScript("CREATE TABLE B (\n X );", db.get()); }),
              "Failed to compile statement 'CREATE TABLE B (' (1: incomplete input)");

    // Null becomes the bare word NULL, and the other values become quoted text, with an apostrophe
    // doubled and true written as '1'. Numbers are quoted too, so '12' is text to SQLite until the
    // affinity of a column turns it into an integer.
    struct Quoted {
        Value value;
        char const* literal;
    } const quoted[] = {
        {Value(), "NULL"},    {Value("O'Brien"), "'O''Brien'"}, {Value(12), "'12'"}, {Value(0.5), "'0.5'"},
        {Value(true), "'1'"},
    };
    for (Quoted const& q : quoted)
        EXPECT_EQ(LumoDatabaseSchema::makeValueSqlSafe(q.value), q.literal);
}

TEST_F(Schema, CreationAsksTheDelegateAndNeedsItsScript)
{
    // Refused: an empty file, which the check then finds without its table,
    // and which the next open counts as new.
    RecordingDatabaseDelegate delegate;
    // The delegate says no to the creation but the open goes on to the version check, hence the
    // reason about the version table. Only "willCreate" is told, as nothing was created.
    delegate.create = false;
    LumoDatabase::setDelegate(&delegate);
    EXPECT_EQ(failureOf([] { LumoDatabase::sharedDatabase(); }), "Database installation version table is missing");
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"willCreate 7.0"}));
    EXPECT_TRUE(std::filesystem::exists(location));
    delegate.create = true;
    LumoDatabase::sharedDatabase();
    // The list keeps the entry of the refused attempt, so the second "willCreate" proves that the
    // delegate was asked again for the file left behind.
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"willCreate 7.0", "willCreate 7.0", "didCreate"}));

    // The shared database has to be closed first, or the next call would hand back the open one
    // instead of trying the new location. The delegate still answers yes, so the failure comes
    // from the missing script.
    LumoDatabase::closeSharedDatabase();
    LumoDatabaseSchema::setResourceBundle(scriptsWithout(folder, "CreateDatabase"));
    LumoDatabase::setDatabaseLocation(folder.path() + "/other/Database.sqlite3");
    EXPECT_EQ(failureOf([] { LumoDatabase::sharedDatabase(); }),
              "The SQL file required to create the media database is missing. Please re-install the software");
}

TEST_F(Schema, OlderCataloguesUpgradeToTheShapeOfAFreshOne)
{
    LumoDatabase::sharedDatabase();
    LumoDatabase::closeSharedDatabase();
    // The shape of a newly created catalogue is the yardstick for every upgraded one below. A
    // change to the creation script needs its match in the revision scripts, or this comparison
    // fails.
    std::string const fresh = schemaShape(location, false);

    // The steps are the script names in the order they must run. A 6.0 catalogue goes by way of
    // 6.1, while 6.9 has a script that leads directly to 7.0.
    struct Case {
        char const* fixture;
        std::vector<std::string> steps;
    } const cases[] = {
        {"Schema_6.0", {"Revise_6.0_6.1", "Revise_6.1_7.0"}},
        {"Schema_6.1", {"Revise_6.1_7.0"}},
        {"Schema_6.9", {"Revise_6.9_7.0"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string const path = folder.path() + "/" + c.fixture + ".sqlite3";
        makeFixtureCatalogue(path, c.fixture);
        RecordingDatabaseDelegate delegate;
        LumoDatabase::setDelegate(&delegate);
        {
            // The connection lives only in this inner block, so it is gone before the shape and
            // the integrity of the file are examined through its path.
            RawConnection const db(path);
            auto const stored = db.run("select VERSION, REVISION from INSTALLATION")->front();
            auto const version = static_cast<std::int32_t>(stored.at("VERSION").integerValue());
            auto const revision = static_cast<std::int32_t>(stored.at("REVISION").integerValue());
            EXPECT_EQ(LumoDatabaseSchema::upgradeDatabase(db.get(), version, revision, path), c.steps);
            // The SQL operator joins both numbers into text, so one comparison with "7.0" covers
            // version and revision together.
            EXPECT_EQ(db.scalar("select VERSION || '.' || REVISION from INSTALLATION"), Value("7.0"));
        }
        EXPECT_EQ(delegate.told.back(), "didUpgrade");
        EXPECT_EQ(schemaShape(path, true), fresh);
        EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    }

    // Opened by the main thread, a 6.0 catalogue upgrades on the way.
    makeFixtureCatalogue(location + ".old", "Schema_6.0");
    LumoDatabase::setDatabaseLocation(location + ".old");
    // The delegates above were local to the loop and no longer exist, so the pointer is cleared
    // before the next open. The open then shows that an upgrade goes ahead with no delegate to
    // ask.
    LumoDatabase::setDelegate(nullptr);
    LumoDatabase& opened = LumoDatabase::sharedDatabase();
    EXPECT_EQ(opened.execute("select VERSION from INSTALLATION")->front().at("VERSION"), Value(7));
}

TEST_F(Schema, AnUpgradeThatFailsOrIsRefusedChangesNothing)
{
    std::string const path = folder.path() + "/old.sqlite3";
    makeFixtureCatalogue(path, "Schema_6.0");
    {
        RawConnection const db(path);
        // One row is added so that the dumps compared below cover stored data as well as the
        // schema.
        db.run("insert into MEDIAINFO ( UMIDID, PATH, DISCID, TYPE ) values ( 1, ?, 1, 0 )",
               {Value("/media/C0001.MXF")});
    }
    std::string const before = sqliteShell(path, ".dump");

    // The second step's script is missing: the first step is undone too.
    LumoDatabaseSchema::setResourceBundle(scriptsWithout(folder, "Revise_6.1_7.0"));
    {
        RawConnection const db(path);
        EXPECT_EQ(failureOf([&] { LumoDatabaseSchema::upgradeDatabase(db.get(), 6, 0, path); }),
                  "The SQL file required to revise the media database version is missing. Please re-install the "
                  "software.");
        // A non-zero answer means that no transaction is open on the connection. Zero would show
        // that the failed upgrade had left one begun and not rolled back.
        EXPECT_TRUE(sqlite3_get_autocommit(db.get()));
    }
    EXPECT_EQ(sqliteShell(path, ".dump"), before);
    // The cut-down bundle is taken away again, so that the delegate's answer alone decides the
    // next part.
    LumoDatabaseSchema::setResourceBundle(nullptr);

    // A delegate answering no.
    RecordingDatabaseDelegate delegate;
    delegate.upgrade = false;
    LumoDatabase::setDelegate(&delegate);
    {
        RawConnection const db(path);
        // A refusal isn't an error: the upgrade returns an empty list of steps. No "didUpgrade"
        // follows, as the list of what was told shows.
        EXPECT_TRUE(LumoDatabaseSchema::upgradeDatabase(db.get(), 6, 0, path).empty());
    }
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"willUpgrade 6.0 to 7.0"}));
    EXPECT_EQ(sqliteShell(path, ".dump"), before);
}

TEST_F(Schema, TheStepTo7CarriesOverSearchableMetadataMarkersAndKeyFrames)
{
    std::string const path = folder.path() + "/6.1.sqlite3";
    makeFixtureCatalogue(path, "Schema_6.1");
    // The archive is built as the older catalogue held it. An empty optional leaves out the
    // display properties, and the NRT document is made only when there are marks, so each row
    // below can lack either part.
    auto const archive = [](std::optional<Dictionary> display, std::vector<DocumentMark> const& marks) {
        LumoCatalogueArchives::ClipMetadataArchive clip;
        clip.displayProperties = std::move(display);
        if (!marks.empty())
            clip.properties.nrtMetadata = std::make_shared<PaldMXFNRTMetadata>(std::string_view(nrtDocument(marks)));
        clip.properties.mxfMetadata = Dictionary{{"EditRateNumerator", Value(25)}};
        return Value(*LumoCatalogueArchives::archiveClipMetadata(clip));
    };
    // The apostrophe in the title tests the quoting on the way through SQL. The nested "keep" is
    // expected back as KEEP in the STATUS column.
    Dictionary const withStatus{
        {"MXFClipDisplayFilename", Value("C0001.MXF")},
        {"MXFClipDisplayTitle", Value("O'Brien's take")},
        {"MXFClipDisplayCreator", Value("crew")},
        {"MXFClipStatusDisplayPackage", Value(Dictionary{{"display", Value("keep")}})},
    };
    // The status package is plain text here instead of a dictionary. The status then has to come
    // out null while the file name and the description are still carried over.
    Dictionary const badStatus{
        {"MXFClipDisplayFilename", Value("C0002.MXF")},
        {"MXFClipDisplayDescription", Value("night")},
        {"MXFClipStatusDisplayPackage", Value("ok")},
    };
    {
        RawConnection const db(path);
        std::string const insert = "insert into METADATA ( ID, METADATAARCHIVE ) values ( ?, ? )";
        // Of these four marks only Shot and Take are expected in CLIPMARKERS: the two whose names
        // begin with an underscore are left out. A "spot" mark gets status 3 and a "start" mark
        // status 2.
        db.run(insert, {Value(1), archive(withStatus, {{"_RecStart", 0, "spot"},
                                                       {"Shot", 100, "spot"},
                                                       {"Take", 150, "start"},
                                                       {"_ClipTransitStart", 200, "none"}})});
        db.run(insert, {Value(2), archive(badStatus, {})});
        // Without display properties this clip gets no CLIPMETADATA row, yet its marker still
        // arrives. The two tables are filled independently of each other.
        db.run(insert, {Value(3), archive(std::nullopt, {{"Lone", 7, "spot"}})});
        // Neither a package nor an archive at all.
        db.run(insert, {Value(4), Value(*Foundation::KeyedArchive::archivedData(Value(5)))});
        db.run(insert, {Value(5), Value(Foundation::Data{1, 2, 3})});
        std::string const properties = "insert into CLIPPROPERTIES ( MEDIAID, POSTERFRAME ) values ( ?, ? )";
        // MEDIAID matches the ID of the metadata row, so clip 1 gets 42 as its KEYFRAME, and the
        // null of clip 2 stays null.
        db.run(properties, {Value(1), Value(42)});
        db.run(properties, {Value(2), Value()});
        // The archives of rows 4 and 5 can't be read as clip metadata. They are passed over
        // without failing the step, and neither ID appears in the results below.
        LumoDatabaseSchema::upgradeDatabase(db.get(), 6, 1, path);
    }
    // The shell prints a null as nothing in list mode, so STATUS and KEYFRAME are wrapped in
    // ifnull to tell a null from empty text.
    EXPECT_EQ(sqliteShell(path, ".mode list\nselect UMIDID, FILENAME, TITLE, CREATOR, COMMENT, ifnull(STATUS, 'null'), "
                                "ifnull(KEYFRAME, 'null'), CHANGED from CLIPMETADATA order by UMIDID;"),
              "1|C0001.MXF|O'Brien's take|crew||KEEP|42|0\n"
              "2|C0002.MXF|||night|null|null|0\n");
    // The typeof columns prove that frame and status are stored as integers and not as quoted
    // text, which would print the same but compare and sort differently.
    EXPECT_EQ(sqliteShell(path, "select UMIDID, FRAMECOUNT, STATUS, LABEL, typeof(FRAMECOUNT), typeof(STATUS) from "
                                "CLIPMARKERS order by UMIDID, FRAMECOUNT;"),
              "1|100|3|Shot|integer|integer\n"
              "1|150|2|Take|integer|integer\n"
              "3|7|3|Lone|integer|integer\n");
}
