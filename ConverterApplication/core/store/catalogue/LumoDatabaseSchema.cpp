/*
 * Creates the catalogue's tables, brings an older catalogue up to the current schema and refuses
 * one it cannot use. checkDatabaseVersion reads the stored version, has upgradeDatabase run the
 * revision scripts for version 6 and below, then compares the tables with those the creation
 * script makes in memory. Scripts come from a resource bundle whose pointer is shared under a
 * mutex. Creation and upgrade each ask the delegate first and then work inside one exclusive
 * transaction. The step from 6.1 to 7.0 also runs code, after its script, that fills the
 * searchable tables from the archived metadata.
 */
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"

#include "ConverterApplication/core/store/catalogue/Formatted.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoEssenceMarkRows.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/KeyedArchive.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

using Foundation::Dictionary;
using Foundation::Value;
using LumoExtensions::throwString;

using LumoCatalogueText::formatted;

namespace {

constexpr SchemaVersion Current{7, 0, 0};
// Must stay in ascending order and end with Current, because upgradeDatabase takes its steps from
// neighbouring entries. A nonzero third number marks a version that upgrades from earlier ones
// pass over. A new entry needs a revision script for each pair it forms.
constexpr SchemaVersion Known[] = {{6, 0, 0}, {6, 1, 0}, {6, 9, 1}, {7, 0, 0}};

std::mutex bundleMutex;
std::shared_ptr<Foundation::Bundle const> scriptBundle;

std::string trimmed(std::string_view text)
{
    auto const space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool hasTable(sqlite3* db, char const* name)
{
    // The name is compared without regard to case, as SQLite itself treats table names. A count
    // gives one row even when nothing matches, so absence shows as 0.
    LumoDatabaseRows const rows = LumoDatabase::executeStatement(
        "select count(*) as tables from sqlite_master where type='table' and name=? collate nocase", db, {Value(name)});
    return rows && Foundation::valueForKey(rows->front(), "tables").integerValue() > 0;
}

// A display value as the searchable copy keeps it: texts and numbers as they
// are, anything else (a list, a dictionary) as no value.
Value searchable(Value const& value)
{
    return value.is<Dictionary>() || value.is<Foundation::Array>() ? Value() : value;
}

// Orders by version first and by revision only within the same version: 6.1 is older than 6.9, and
// 6.9 is older than 7.0.
bool isOlder(SchemaVersion const& known, std::int32_t version, std::int32_t revision)
{
    return known.version < version || (known.version == version && known.revision < revision);
}

// Runs the statement; a failure is logged with its values before it is
// raised again, since the statement alone does not say which row failed.
void runLogged(LumoDatabaseRevise_6_1_7_0::Statement const& statement, sqlite3* db)
{
    try {
        LumoDatabase::executeStatement(statement.sql, db, statement.values);
    } catch (Foundation::Exception const&) {
        Foundation::log("LumoDatabaseRevise_6_1_7_0: failed %s",
                        LumoDatabaseSchema::describeStatement(statement.sql, statement.values).c_str());
        throw;
    }
}

} // namespace

bool LumoDatabaseSchema::hasTables(sqlite3* db)
{
    LumoDatabaseRows const rows =
        LumoDatabase::executeStatement("select count(*) as tables from sqlite_master where type='table'", db);
    return rows && Foundation::valueForKey(rows->front(), "tables").integerValue() > 0;
}

SchemaVersion LumoDatabaseSchema::currentSchemaVersion()
{
    return Current;
}

std::span<SchemaVersion const> LumoDatabaseSchema::knownVersions()
{
    return Known;
}

// A null bundle makes sqlScript fall back to the main bundle.
void LumoDatabaseSchema::setResourceBundle(std::shared_ptr<Foundation::Bundle const> bundle)
{
    std::lock_guard const lock(bundleMutex);
    scriptBundle = std::move(bundle);
}

// A script that cannot be found comes back as an empty string, and the callers that need one treat
// empty as missing and raise.
std::string LumoDatabaseSchema::sqlScript(std::string const& name)
{
    std::shared_ptr<Foundation::Bundle const> bundle;
    {
        // The pointer is copied under the lock and used after it, so a bundle replaced meanwhile
        // stays alive until this read ends and the file is not read with the mutex held.
        std::lock_guard const lock(bundleMutex);
        bundle = scriptBundle;
    }
    std::string const path = (bundle ? *bundle : Foundation::Bundle::main()).pathForResource(name, "sql");
    if (path.empty())
        return {};
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void LumoDatabaseSchema::executeSqlScript(std::string const& script, sqlite3* db)
{
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        std::string const line = trimmed(std::string_view(script).substr(start, end - start));
        // Steps past the newline. On the last line end equals the size, so start becomes size + 1
        // and the loop ends; a trailing newline just yields one empty line, which is skipped.
        start = end + 1;
        if (line.empty() || line.starts_with("/*") || line.starts_with("*/") || line.starts_with("*") ||
            line.starts_with("--"))
            continue;
        LumoDatabase::executeStatement(line, db);
    }
}

void LumoDatabaseSchema::createDatabaseStructures(sqlite3* db)
{
    std::string const script = sqlScript("CreateDatabase");
    if (script.empty())
        throwString("The SQL file required to create the media database is missing. Please re-install the software");
    LumoDatabaseDelegate* const delegate = LumoDatabase::delegate();
    // A refusal returns without an exception and leaves the file as it was, so a caller cannot
    // take a normal return to mean that the tables exist.
    if (delegate != nullptr && !delegate->willCreateDatabaseWithVersion(Current))
        return;
    // All of it or nothing, so that a creation cut short leaves a file
    // without tables, which the next open makes again.
    LumoDatabase::beginExclusiveTransaction(db);
    try {
        // Another connection may have made it while this one waited.
        if (hasTables(db)) {
            LumoDatabase::commitTransaction(db);
            return;
        }
        executeSqlScript(script, db);
        LumoDatabase::commitTransaction(db);
    } catch (...) {
        // SQLite ends the transaction by itself after some errors, such as a full disk. Autocommit
        // is on again then and there is nothing left to roll back. The plain sqlite3_exec raises
        // nothing, so the first exception is the one passed on.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        throw;
    }
    if (delegate != nullptr)
        delegate->didCreateDatabase();
}

namespace {

struct SchemaTable {
    std::string name;
    std::vector<std::string> columns;
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The tables of a file, each with its columns in order ("sqlite_" tables
// left out), and what else its schema holds by kind.
std::vector<SchemaTable> schemaTables(sqlite3* db)
{
    std::vector<SchemaTable> tables;
    // In a like pattern "_" stands for any character, so it is escaped to match just the "sqlite_"
    // prefix; a table called SQLITEX would otherwise be left out.
    LumoDatabaseRows const rows = LumoDatabase::executeStatement(
        "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by name",
        db);
    for (Dictionary const& row : rows.value_or(std::vector<Dictionary>{})) {
        // Table and column names are both put in upper case, so that checkSchema can compare them
        // as plain strings whatever case the file uses. SQLite still finds the table by the
        // changed name.
        SchemaTable table{upper(Foundation::valueForKey(row, "name").as<std::string>()), {}};
        LumoDatabaseRows const columns = LumoDatabase::executeStatement(
            "select name from pragma_table_info(?) order by cid", db, {Value(table.name)});
        for (Dictionary const& column : columns.value_or(std::vector<Dictionary>{}))
            table.columns.push_back(upper(Foundation::valueForKey(column, "name").as<std::string>()));
        tables.push_back(std::move(table));
    }
    return tables;
}

// The current version's tables, as its script makes them.
std::vector<SchemaTable> const& currentSchemaTables()
{
    // The result is made once and kept for the life of the process, so a bundle set later does not
    // change it. After an exception it is still empty and the next call tries again. The reference
    // returned stays good after the lock is released because a finished list is not replaced.
    static std::mutex lock;
    static std::optional<std::vector<SchemaTable>> made;
    std::lock_guard const held(lock);
    if (!made) {
        std::string const script = LumoDatabaseSchema::sqlScript("CreateDatabase");
        if (script.empty())
            throwString("The SQL file required to create the media database is missing. Please re-install the software");
        sqlite3* memory = nullptr;
        if (sqlite3_open(":memory:", &memory) != SQLITE_OK) {
            // SQLite usually hands out a connection even when opening fails, and it has to be
            // closed all the same; closing null does nothing.
            sqlite3_close(memory);
            throwString("The catalogue's schema could not be made to compare with");
        }
        try {
            LumoDatabaseSchema::executeSqlScript(script, memory);
            made = schemaTables(memory);
        } catch (...) {
            sqlite3_close(memory);
            throw;
        }
        sqlite3_close(memory);
    }
    return *made;
}

} // namespace

// Asks that the current version's tables and columns are present, not that nothing else is: extra
// tables and columns pass, and column types and order are not compared. The first mismatch raises.
void LumoDatabaseSchema::checkSchema(sqlite3* db)
{
    std::vector<SchemaTable> const found = schemaTables(db);
    for (SchemaTable const& wanted : currentSchemaTables()) {
        auto const table =
            std::find_if(found.begin(), found.end(), [&](SchemaTable const& t) { return t.name == wanted.name; });
        if (table == found.end()) {
            // A view or index may hold the wanted name, which gets a message of its own because
            // the name is then taken rather than absent.
            LumoDatabaseRows const other = LumoDatabase::executeStatement(
                "select type from sqlite_master where name=? collate nocase", db, {Value(wanted.name)});
            if (other)
                throwString(formatted("The catalogue's %s is a %s, not a table", wanted.name.c_str(),
                                      Foundation::valueForKey(other->front(), "type").as<std::string>().c_str()));
            throwString(formatted("The catalogue has no table %s", wanted.name.c_str()));
        }
        for (std::string const& column : wanted.columns)
            if (std::find(table->columns.begin(), table->columns.end(), column) == table->columns.end())
                throwString(formatted("The catalogue's table %s has no column %s", wanted.name.c_str(), column.c_str()));
    }
    // The catalogue's own statements are the only ones that change it.
    if (LumoDatabaseRows const triggers =
            LumoDatabase::executeStatement("select name from sqlite_master where type='trigger'", db))
        throwString(formatted("The catalogue holds a trigger of its own (%s)",
                              Foundation::valueForKey(triggers->front(), "name").as<std::string>().c_str()));
}

// Returns true or raises; the reason for a refusal is in the exception's message.
bool LumoDatabaseSchema::checkDatabaseVersion(sqlite3* db, std::string const& path)
{
    // The table is looked for first because a select from an absent table would raise SQLite's own
    // error instead of the message below.
    LumoDatabaseRows const rows =
        hasTable(db, "INSTALLATION") ? LumoDatabase::executeStatement("select * from INSTALLATION", db) : std::nullopt;
    if (!rows)
        throwString("Database installation version table is missing");
    Dictionary const& installation = rows->front();
    Value const& storedVersion = Foundation::valueForKey(installation, "VERSION");
    if (storedVersion.isNull())
        throwString("Database installation version table has no version column");
    auto const version = static_cast<std::int32_t>(storedVersion.integerValue());
    auto const revision = static_cast<std::int32_t>(Foundation::valueForKey(installation, "REVISION").integerValue());
    // A newer main version gets its own message. A newer revision of the current one, say 7.1,
    // passes here and is refused below as not known.
    if (version > Current.version)
        throwString(formatted("The application does not support this version of the offline database. The application "
                              "supports version %d databases but this is a version %d database.",
                              Current.version, version));
    bool const known = std::any_of(std::begin(Known), std::end(Known), [&](SchemaVersion const& v) {
        return v.version == version && v.revision == revision;
    });
    if (!known)
        throwString(formatted("The offline database is using a development schema of %d.%d and is no longer supported.",
                              version, revision));
    // Once the delegate agrees, each known version 6 has at least one step to run, down to 6.9
    // with its single step to 7.0. An empty list therefore means that the delegate declined, and
    // comparing with the current tables would then fail on an old layout.
    if (version <= 6 && upgradeDatabase(db, version, revision, path).empty())
        return true; // left as it was: its own version's tables
    checkSchema(db);
    return true;
}

// Runs the steps from the stored version to the current one and returns their names. They share
// one transaction, so a failure in a later step also undoes the earlier ones: a 6.0 file that
// fails between 6.1 and 7.0 stays at 6.0.
std::vector<std::string> LumoDatabaseSchema::upgradeDatabase(sqlite3* db, std::int32_t version, std::int32_t revision,
                                                             std::string const& path)
{
    LumoDatabaseDelegate* const delegate = LumoDatabase::delegate();
    if (delegate != nullptr && !delegate->willUpgradeDatabaseAt(path, SchemaVersion{version, revision, 0}, Current))
        return {};
    std::vector<std::string> steps;
    LumoDatabase::beginExclusiveTransaction(db);
    try {
        constexpr std::size_t count = std::size(Known);
        bool passedOver[count] = {};
        // From 6.0 the steps are Revise_6.0_6.1 and Revise_6.1_7.0, from 6.1 the second alone, and
        // from 6.9 Revise_6.9_7.0. Entries below the stored version are skipped.
        for (std::size_t i = 0; i < count; ++i) {
            if (isOlder(Known[i], version, revision) || passedOver[i])
                continue;
            std::size_t target = i + 1;
            // For 6.1 the next entry, 6.9, is flagged, so it is marked as passed over and the
            // target becomes 7.0. The mark keeps the loop from starting another step at 6.9 on a
            // file that was not at that version.
            while (target < count && Known[target].flag != 0)
                passedOver[target++] = true;
            // The last entry has no successor and so no step.
            if (target >= count)
                continue;
            std::string const name = formatted("Revise_%d.%d_%d.%d", Known[i].version, Known[i].revision,
                                               Known[target].version, Known[target].revision);
            std::string const script = sqlScript(name);
            if (script.empty())
                throwString(
                    "The SQL file required to revise the media database version is missing. Please re-install the "
                    "software.");
            // The script goes first because the step's code works on the tables as the script
            // leaves them. It runs inside the open transaction and must not begin or commit one
            // itself.
            executeSqlScript(script, db);
            // Turns Revise_6.1_7.0 into LumoDatabaseRevise_6_1_7_0, the form in which upgradeClass
            // lists its names.
            std::string className = "LumoDatabase" + name;
            std::replace(className.begin(), className.end(), '.', '_');
            if (Revise const revise = upgradeClass(className))
                revise(db);
            steps.push_back(name);
        }
    } catch (...) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        throw;
    }
    LumoDatabase::commitTransaction(db);
    if (delegate != nullptr)
        delegate->didUpgradeDatabase();
    return steps;
}

// A step without an entry gives null and consists of its script alone. A new entry must be spelled
// as upgradeDatabase builds the name, with the dots turned into underscores, or its code is
// silently not run.
LumoDatabaseSchema::Revise LumoDatabaseSchema::upgradeClass(std::string const& name)
{
    static std::map<std::string, Revise, std::less<>> const classes{
        {"LumoDatabaseRevise_6_1_7_0", &LumoDatabaseRevise_6_1_7_0::revise},
    };
    auto const found = classes.find(name);
    return found != classes.end() ? found->second : nullptr;
}

// Gives a value as text for the log. Everything but NULL is put in quotes, numbers too, so 12
// becomes '12' and true becomes '1'.
std::string LumoDatabaseSchema::makeValueSqlSafe(Value const& value)
{
    // Appended rather than "'" + ...: g++ 12 warns falsely (-Wrestrict) when a
    // literal is put before a temporary string.
    auto const quoted = [](std::string const& text) {
        return std::string("'").append(LumoExtensions::quoteSingleQuotes(text)).append("'");
    };
    if (value.isNull())
        return "NULL";
    if (value.is<std::string>())
        return quoted(value.as<std::string>());
    if (value.is<bool>() || value.is<std::int64_t>())
        return quoted(std::to_string(value.integerValue()));
    if (value.is<double>()) {
        // to_chars writes the shortest digits that read back as the same double, 24 characters at
        // most, so the buffer suffices. It adds no terminator, hence the end pointer.
        char digits[32];
        auto const written = std::to_chars(digits, digits + sizeof digits, value.as<double>());
        return quoted(std::string(digits, written.ptr));
    }
    if (value.is<Foundation::Data>())
        return quoted(std::string("<").append(LumoExtensions::dataToString(value.as<Foundation::Data>())).append(">"));
    return quoted("<value>");
}

// Puts the values in place of the question marks, from left to right. The SQL is not parsed, so a
// "?" inside a literal would take a value as well. Marks beyond the last value stay as they are,
// and a "?" within an inserted value is not looked at again.
std::string LumoDatabaseSchema::describeStatement(std::string const& sql, std::vector<Value> const& values)
{
    std::string text;
    std::size_t next = 0;
    for (char const c : sql) {
        if (c == '?' && next < values.size())
            text += makeValueSqlSafe(values[next++]);
        else
            text += c;
    }
    return text;
}

// --- 6.1 to 7.0 --------------------------------------------------------------------

void LumoDatabaseRevise_6_1_7_0::revise(sqlite3* db)
{
    // The order matters: the first call inserts the CLIPMETADATA rows whose KEYFRAME the second
    // one updates. Reversed, the updates would find no row for those clips and the poster frames
    // would be lost without an error.
    upgradeClipMetadataArchive(db);
    upgradeClipProperties(db);
}

void LumoDatabaseRevise_6_1_7_0::upgradeClipMetadataArchive(sqlite3* db)
{
    LumoDatabaseRows const rows = LumoDatabase::executeStatement("select * from METADATA", db);
    if (!rows)
        return;
    for (Dictionary const& row : *rows) {
        Value const& id = Foundation::valueForKey(row, "ID");
        Value const& blob = Foundation::valueForKey(row, "METADATAARCHIVE");
        // A row whose id or archive has another type, or whose archive does not open as a
        // dictionary, is passed over, so one unreadable clip does not stop the upgrade. A failing
        // insert does: runLogged raises it again and the whole upgrade is rolled back.
        if (!id.is<std::int64_t>() || !blob.is<Foundation::Data>())
            continue;
        Foundation::Data const& bytes = blob.as<Foundation::Data>();
        std::optional<Value> const archived = Foundation::KeyedArchive::unarchive({bytes.data(), bytes.size()});
        if (!archived || !archived->is<Dictionary>())
            continue;
        Dictionary const& package = archived->as<Dictionary>();
        std::int64_t const umidID = id.as<std::int64_t>();
        Value const& display = Foundation::valueForKey(package, "DisplayProperties");
        if (display.is<Dictionary>())
            runLogged(partialMediaMetadataUpdateQuery(display.as<Dictionary>(), umidID), db);
        Value const& properties = Foundation::valueForKey(package, "Properties");
        // The marks are read apart from the display values, so a clip without display properties
        // can still get its CLIPMARKERS rows.
        if (!properties.is<Dictionary>())
            continue;
        std::shared_ptr<PaldMXFNRTMetadata> const metadata = LumoCatalogueArchives::nrtMetadataFromForm(
            Foundation::valueForKey(properties.as<Dictionary>(), "MXFNRTMetadata"));
        if (!metadata)
            continue;
        std::optional<PaldEssenceMarks> const marks =
            LumoEssenceMarkUtilities::filterForDisplayableEssenceMarks(metadata->essenceMarks());
        if (!marks)
            continue;
        for (std::shared_ptr<PaldEssenceMark> const& mark : *marks)
            runLogged(clipMarkersInsertQuery(PaldEssenceMarkDatabaseAdaptor::databaseForm(*mark), umidID), db);
    }
}

void LumoDatabaseRevise_6_1_7_0::upgradeClipProperties(sqlite3* db)
{
    LumoDatabaseRows const rows = LumoDatabase::executeStatement("select * from CLIPPROPERTIES", db);
    if (!rows)
        return;
    for (Dictionary const& row : *rows) {
        Value const& mediaID = Foundation::valueForKey(row, "MEDIAID");
        Value const& posterFrame = Foundation::valueForKey(row, "POSTERFRAME");
        // MEDIAID is matched with UMIDID, as both hold the id of the UMID. A clip without a poster
        // frame is skipped and its KEYFRAME left as it is.
        if (mediaID.isNull() || posterFrame.isNull())
            continue;
        runLogged({"update CLIPMETADATA set KEYFRAME=? where UMIDID=?", {posterFrame, mediaID}}, db);
    }
}

// Builds an insert, not an update, so it adds a row for the clip. Display values that are absent,
// or are lists or dictionaries, are bound as NULL.
LumoDatabaseRevise_6_1_7_0::Statement
LumoDatabaseRevise_6_1_7_0::partialMediaMetadataUpdateQuery(Dictionary const& displayProperties, std::int64_t umidID)
{
    // Stays NULL unless the status package is a dictionary with a text under "display"; that text
    // is stored in upper case, "Good" as "GOOD".
    Value status;
    Value const& statusPackage = Foundation::valueForKey(displayProperties, "MXFClipStatusDisplayPackage");
    if (statusPackage.is<Dictionary>()) {
        Value const& shown = Foundation::valueForKey(statusPackage.as<Dictionary>(), "display");
        if (shown.is<std::string>()) {
            std::string upper = shown.as<std::string>();
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            status = Value(std::move(upper));
        }
    }
    return {
        "insert into CLIPMETADATA ( FILENAME, TITLE, CREATOR, COMMENT, STATUS, UMIDID )\tvalues ( ?, ?, ?, ?, ?, ? )",
        {
            searchable(Foundation::valueForKey(displayProperties, "MXFClipDisplayFilename")),
            searchable(Foundation::valueForKey(displayProperties, "MXFClipDisplayTitle")),
            searchable(Foundation::valueForKey(displayProperties, "MXFClipDisplayCreator")),
            searchable(Foundation::valueForKey(displayProperties, "MXFClipDisplayDescription")),
            status,
            Value(umidID),
        }};
}

// The values must keep the order of the column list, since they are bound by position. The clip's
// id comes from the caller, not from the mark.
LumoDatabaseRevise_6_1_7_0::Statement LumoDatabaseRevise_6_1_7_0::clipMarkersInsertQuery(Dictionary const& markRow,
                                                                                         std::int64_t umidID)
{
    return {"insert into CLIPMARKERS ( FRAMECOUNT, STATUS, LABEL, UMIDID )\tvalues ( ?, ?, ?, ? )",
            {
                Foundation::valueForKey(markRow, "FRAMECOUNT"),
                Foundation::valueForKey(markRow, "STATUS"),
                Foundation::valueForKey(markRow, "LABEL"),
                Value(umidID),
            }};
}
