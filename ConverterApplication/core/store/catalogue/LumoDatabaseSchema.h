// The catalogue's schema, version 7.0: made from the "CreateDatabase" script,
// checked when the main thread opens the catalogue, and older catalogues
// upgraded by the revision scripts and the upgrade classes that follow them,
// all in one exclusive transaction. The scripts are "sql" resources of the
// application bundle.
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Foundation {
class Bundle;
}

class LumoDatabaseSchema {
public:
    static SchemaVersion currentSchemaVersion();
    // In order: 6.0, 6.1, 6.9 (passed over as a target), 7.0.
    static std::span<SchemaVersion const> knownVersions();

    // Whether the file holds any table: one without is new.
    static bool hasTables(sqlite3* db);
    // One statement a line; empty lines and lines that begin "/*", "*/",
    // "*" or "--" are skipped. The first failing statement raises.
    static void executeSqlScript(std::string const& script, sqlite3* db);
    // Asks the delegate, then runs "CreateDatabase" in one exclusive
    // transaction.
    static void createDatabaseStructures(sqlite3* db);
    // Raises for a missing, newer or unknown version; upgrades 6.x; then
    // raises for a schema that is not the version's (checkSchema).
    static bool checkDatabaseVersion(sqlite3* db, std::string const& path);
    // Raises, naming it, for the first difference from the current version's
    // schema: a table that is missing or is a view, a column missing (as a
    // renamed one is), a trigger of the file's own.
    static void checkSchema(sqlite3* db);
    // The names of the steps run ("Revise_6.1_7.0"); none when the delegate
    // said no.
    static std::vector<std::string> upgradeDatabase(sqlite3* db, std::int32_t version, std::int32_t revision,
                                                    std::string const& path);
    // A value as an SQL literal, for log lines only: statements that run
    // bind their values.
    static std::string makeValueSqlSafe(Foundation::Value const& value);
    // A statement with its values spliced in, for log lines.
    static std::string describeStatement(std::string const& sql, std::vector<Foundation::Value> const& values);

    // The "sql" resource's text; empty when it is missing.
    static std::string sqlScript(std::string const& name);
    // Where the scripts are looked up: the main bundle unless a test gives
    // another (null restores the main bundle).
    static void setResourceBundle(std::shared_ptr<Foundation::Bundle const> bundle);

    // The upgrade class that follows a step's script, by its name
    // ("LumoDatabaseRevise_6_1_7_0"); null when there is none.
    using Revise = void (*)(sqlite3* db);
    static Revise upgradeClass(std::string const& name);
};

// The step from 6.1 to 7.0 after its script: the searchable clip metadata and
// the clip markers from the metadata archives, the key frames from the old
// poster frames.
class LumoDatabaseRevise_6_1_7_0 {
public:
    struct Statement {
        std::string sql;
        std::vector<Foundation::Value> values;
    };
    static void revise(sqlite3* db);
    static void upgradeClipMetadataArchive(sqlite3* db);
    static void upgradeClipProperties(sqlite3* db);
    // The insert of a clip's searchable metadata from its display
    // properties, and of one mark's row.
    static Statement partialMediaMetadataUpdateQuery(Foundation::Dictionary const& displayProperties,
                                                     std::int64_t umidID);
    static Statement clipMarkersInsertQuery(Foundation::Dictionary const& markRow, std::int64_t umidID);
};
