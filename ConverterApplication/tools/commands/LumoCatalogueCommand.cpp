/*
 * Runs one of six actions on a catalogue file named by its path. run() picks the action; each
 * helper answers with an exit status or throws, and run() turns a throw into a message and 1. Most
 * helpers set the database location and then work through the one shared LumoDatabase, while
 * upgrade() opens a connection of its own. check() and upgrade() also register a delegate that
 * lives on their stack, so LumoDatabase must not keep it once they end.
 */
#include "ConverterApplication/tools/commands/LumoCatalogueCommand.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "Foundation/Value.h"

#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace LumoCatalogueCommand {

namespace {

// Makes nothing and upgrades nothing: a check leaves the file as it is.
struct Refusing : LumoDatabaseDelegate {
    // Asking inherits this answer, so an upgrade refuses to create a database as well.
    bool willCreateDatabaseWithVersion(SchemaVersion) override { return false; }
    void didCreateDatabase() override {}
    bool willUpgradeDatabaseAt(std::string const&, SchemaVersion, SchemaVersion) override { return false; }
    void didUpgradeDatabase() override {}
};

// Asks the question on the terminal; yes only for an answer that begins
// with "y".
struct Asking : Refusing {
    // Both streams belong to the caller and are not closed here.
    std::FILE* in;
    std::FILE* out;
    Asking(std::FILE* from, std::FILE* to) : in(from), out(to) {}
    bool willUpgradeDatabaseAt(std::string const& path, SchemaVersion from, SchemaVersion to) override
    {
        std::fprintf(out, "Upgrade the catalogue at %s from version %d.%d to %d.%d? [y/N] ", path.c_str(), from.version,
                     from.revision, to.version, to.revision);
        // The prompt ends without a newline, so a line-buffered terminal could hold it back while
        // fgets already waits.
        std::fflush(out);
        char answer[64] = {};
        // End of input or a read error counts as no.
        if (std::fgets(answer, sizeof answer, in) == nullptr)
            return false;
        // Only the first character counts: "yes" agrees, while a bare Enter or a "y" after a space
        // does not.
        return answer[0] == 'y' || answer[0] == 'Y';
    }
};

// Owns a handle apart from the shared database, so that upgrade() closes it on each return and on
// a throw.
struct Connection {
    sqlite3* db;
    explicit Connection(std::string const& path) : db(LumoDatabase::openDatabaseAtPath(path)) {}
    ~Connection() { sqlite3_close_v2(db); }
};

// Reads one column of the first row. Null rows give an empty Value, so callers need not test a
// query's result before asking for a column.
Foundation::Value first(LumoDatabaseRows const& rows, char const* column)
{
    return rows ? Foundation::valueForKey(rows->front(), column) : Foundation::Value();
}

int create(std::string const& path, std::FILE* out)
{
    // F_OK asks only whether the path exists, so a file of any kind is refused and never reported
    // as newly created.
    if (::access(path.c_str(), F_OK) == 0)
        throw std::runtime_error("a file exists at " + path);
    // The location has to come first, as sharedDatabase() takes no path. That call is made for its
    // effect alone: it makes the file.
    LumoDatabase::setDatabaseLocation(path);
    LumoDatabase::sharedDatabase();
    std::fprintf(out, "created %s\n", path.c_str());
    return 0;
}

int check(std::string const& path, std::FILE* out)
{
    if (::access(path.c_str(), F_OK) != 0)
        throw std::runtime_error("no catalogue at " + path);
    Refusing refusing;
    // Registered before the shared database is opened, so that the opening already meets the
    // refusals.
    LumoDatabase::setDelegate(&refusing);
    LumoDatabase::setDatabaseLocation(path);
    sqlite3* const db = LumoDatabase::sharedDatabase().sqlite3Handle();
    LumoDatabaseRows const installation = LumoDatabase::executeStatement("select * from INSTALLATION", db);
    // SQLite answers with a single "ok" row when it finds nothing wrong, else with a row for each
    // problem; only the first row is printed.
    Foundation::Value const integrity =
        first(LumoDatabase::executeStatement("pragma integrity_check", db), "integrity_check");
    std::fprintf(out, "version %lld.%lld, journal %s, integrity %s\n",
                 static_cast<long long>(first(installation, "VERSION").integerValue()),
                 static_cast<long long>(first(installation, "REVISION").integerValue()),
                 LumoDatabase::journalMode(db).c_str(),
                 integrity.is<std::string>() ? integrity.as<std::string>().c_str() : "unknown");
    // The database is closed while its delegate still exists; only then is the pointer to this
    // stack object dropped.
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDelegate(nullptr);
    return 0;
}

int upgrade(std::string const& path, std::FILE* in, std::FILE* out)
{
    if (::access(path.c_str(), F_OK) != 0)
        throw std::runtime_error("no catalogue at " + path);
    Asking asking(in, out);
    // In place before the file is opened, so a question raised by the opening or by the upgrade
    // goes to the terminal.
    LumoDatabase::setDelegate(&asking);
    Connection const connection(path);
    LumoDatabaseRows const installation = LumoDatabase::executeStatement("select * from INSTALLATION", connection.db);
    auto const version = static_cast<std::int32_t>(first(installation, "VERSION").integerValue());
    auto const revision = static_cast<std::int32_t>(first(installation, "REVISION").integerValue());
    bool older = false;
    // Older means an exact match with a known version below 7. A file at 7.0 never matches, and
    // one at 5.1 matches only if 5.1 itself is listed; both otherwise go to checkDatabaseVersion.
    for (SchemaVersion const& known : LumoDatabaseSchema::knownVersions())
        older = older || (known.version == version && known.revision == revision && version < 7);
    if (!older) {
        // Raises for a version it cannot read.
        LumoDatabaseSchema::checkDatabaseVersion(connection.db, path);
        std::fprintf(out, "the catalogue is at version %d.%d: nothing to upgrade\n", version, revision);
        LumoDatabase::setDelegate(nullptr);
        return 0;
    }
    std::vector<std::string> const steps = LumoDatabaseSchema::upgradeDatabase(connection.db, version, revision, path);
    LumoDatabase::setDelegate(nullptr);
    // No steps run is taken as a refusal and answers 1, unlike the 0 for a catalogue with nothing
    // to upgrade.
    if (steps.empty()) {
        std::fprintf(out, "\nnot upgraded\n");
        return 1;
    }
    std::fprintf(out, "\n");
    for (std::string const& step : steps)
        std::fprintf(out, "ran %s\n", step.c_str());
    return 0;
}

// The value after an option ("--umid U"); nothing when it is not given.
std::optional<std::string> option(std::span<char*> args, std::string_view name)
{
    // The bound i + 1 leaves out the last argument as a name, since no value could follow it. The
    // first match wins.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            return std::string(args[i + 1]);
    return std::nullopt;
}

// Opens an existing catalogue for the clip actions. The check comes first because sharedDatabase()
// can create a file, as create() relies on, and a mistyped path should not become an empty
// catalogue. The reference is to the shared database, so callers do not close it.
LumoDatabase& open(std::string const& path)
{
    if (::access(path.c_str(), F_OK) != 0)
        throw std::runtime_error("no catalogue at " + path);
    LumoDatabase::setDatabaseLocation(path);
    return LumoDatabase::sharedDatabase();
}

// A clip of a folder source, as a synchronisation adds it: its row, its
// metadata and its title, in one transaction.
int addClip(std::string const& path, std::span<char*> args, std::FILE* out)
{
    // Both options are tested before the catalogue is opened, so a usage error leaves it alone.
    std::optional<std::string> const source = option(args, "--source");
    std::optional<std::string> const umid = option(args, "--umid");
    if (!source || !umid)
        return 2;
    std::string const title = option(args, "--title").value_or("");
    LumoDatabase& database = open(path);
    // Fetched before the transaction begins, so the rollback below does not cover this call.
    std::int64_t const discID = database.uniqueIDForDiscID(*source, 2);
    std::int64_t mediaID = 0;
    database.beginExclusiveTransaction();
    try {
        // The path is built from the two options: source "A" and UMID "U" give "/A/U".
        mediaID = database.createMediaInfoWithPath("/" + *source + "/" + *umid, *umid, "", discID, 0);
        database.setMediaMetadata(Foundation::Value(Foundation::Dictionary{}), {{"TITLE", Foundation::Value(title)}},
                                  *umid, false);
    } catch (...) {
        // Ends the transaction before passing the failure on to run(), which reports it.
        database.rollbackTransaction();
        throw;
    }
    database.commitTransaction();
    std::fprintf(out, "media id %lld, source %lld\n", static_cast<long long>(mediaID), static_cast<long long>(discID));
    return 0;
}

// One line per clip found: media id, source, UMID, title.
int search(std::string const& path, std::span<char*> words, std::FILE* out)
{
    // Joins the words with single spaces, so the arguments red and car search for "red car"; no
    // words give an empty text.
    std::string text;
    for (char* word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    LumoDatabase& database = open(path);
    LumoDatabaseRows const rows = database.mediaWithSearchString(text, {}, {});
    // Finding nothing is no failure: nothing is printed and the answer is still 0.
    if (!rows)
        return 0;
    for (LumoDatabaseRow const& row : *rows) {
        std::int64_t const mediaID = Foundation::valueForKey(row, "ID").integerValue();
        // The search row leads to the clip's row, whose UMIDID leads on to the UMID and the
        // metadata. Without a clip row the ID falls back to 0.
        std::optional<LumoDatabaseRow> const clip = database.mediaInfoForMediaId(mediaID);
        std::int64_t const umidID = clip ? Foundation::valueForKey(*clip, "UMIDID").integerValue() : 0;
        std::optional<LumoDatabaseRow> const umid = database.umidForUMIDID(umidID);
        std::optional<LumoDatabaseRow> const source =
            database.discIDForUniqueID(Foundation::valueForKey(row, "DISCID").integerValue());
        std::optional<LumoDatabaseRow> const metadata = database.mediaMetadataForUMIDID(umidID);
        // A missing row or a value that is not a string becomes an empty string, so a line keeps
        // its four tab-separated columns.
        auto const text = [](std::optional<LumoDatabaseRow> const& from, char const* column) {
            Foundation::Value const value = from ? Foundation::valueForKey(*from, column) : Foundation::Value();
            return value.is<std::string>() ? value.as<std::string>() : std::string();
        };
        std::fprintf(out, "%lld\t%s\t%s\t%s\n", static_cast<long long>(mediaID), text(source, "DISCID").c_str(),
                     text(umid, "UMID").c_str(), text(metadata, "TITLE").c_str());
    }
    return 0;
}

// Deletes the clip's row (and its data once no other row shares its UMID),
// then shows what each table keeps.
int deleteClip(std::string const& path, std::span<char*> args, std::FILE* out)
{
    std::optional<std::string> const id = option(args, "--media-id");
    if (!id)
        return 2;
    LumoDatabase& database = open(path);
    // stoll throws when the text does not start with a number, which run() reports with 1 before
    // anything is deleted.
    database.deleteDatabaseEntriesForMediaIds({std::stoll(*id)});
    // The count is read back under the name of its expression, so the key has to be spelt as in
    // the query.
    for (char const* table : {"MEDIAINFO", "METADATA", "CLIPMETADATA", "CLIPMARKERS", "CLIPPROPERTIES", "MEDIAID"})
        std::fprintf(out, "%s %lld\n", table,
                     static_cast<long long>(
                         first(database.execute(std::string("select count() from ") + table), "count()").integerValue()));
    return 0;
}

} // namespace

int run(std::span<char*> args, std::FILE* in, std::FILE* out, std::FILE* err)
{
    if (args.size() < 2)
        return 2;
    std::string_view const action = args[0];
    std::string const path = args[1];
    try {
        if (action == "add-clip")
            return addClip(path, args.subspan(2), out);
        if (action == "search")
            return search(path, args.subspan(2), out);
        if (action == "delete")
            return deleteClip(path, args.subspan(2), out);
        // The actions above take further arguments; those below take exactly the action and the
        // path.
        if (args.size() != 2)
            return 2;
        if (action == "create")
            return create(path, out);
        if (action == "check")
            return check(path, out);
        if (action == "upgrade")
            return upgrade(path, in, out);
    } catch (std::exception const& failure) {
        // After a throw from check() or upgrade() the delegate they registered is already
        // destroyed, so the pointer is cleared before anything else can use it.
        LumoDatabase::setDelegate(nullptr);
        std::fprintf(err, "skiffa-core: %s\n", failure.what());
        return 1;
    }
    return 2;
}

} // namespace LumoCatalogueCommand
