/*
 * Implements the fixture, recording delegate, raw connection and text helpers that the catalogue's
 * tests build on. The fixture resets the process-wide settings around a test, while the raw
 * connection and the sqlite3 shell look at the same file from outside the shared connection, so
 * that a test can compare what the catalogue answers with what lies on disk. Two helpers work
 * through a raw connection: one fills a new file from a stored script, the other turns a file's
 * tables, columns and indexes into text that can be compared. The last builds the XML of a clip's
 * document, with its marks as hex-coded packets.
 */
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "TestSupport/Command.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <sstream>

CatalogueTest::CatalogueTest() : location(folder.path() + "/Databases/Database.sqlite3")
{
    // A connection left open by this thread would still point at the earlier file, so it goes
    // before the new location is set. The member initialiser for the location relies on the folder
    // being declared first in the class.
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDelegate(nullptr);
    LumoDatabase::setRetryPolicy({});
    LumoDatabaseSchema::setResourceBundle(nullptr);
    LumoDatabase::setDatabaseLocation(location);
}

CatalogueTest::~CatalogueTest()
{
    // Runs while the folder member still exists, since members are destroyed after this body.
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDelegate(nullptr);
    LumoDatabase::setRetryPolicy({});
    LumoDatabaseSchema::setResourceBundle(nullptr);
}

bool RecordingDatabaseDelegate::willCreateDatabaseWithVersion(SchemaVersion version)
{
    // Version 7 revision 0 is recorded as "willCreate 7.0". A test sets the answer beforehand
    // through the member returned below.
    told.push_back("willCreate " + std::to_string(version.version) + "." + std::to_string(version.revision));
    return create;
}

void RecordingDatabaseDelegate::didCreateDatabase()
{
    told.push_back("didCreate");
}

bool RecordingDatabaseDelegate::willUpgradeDatabaseAt(std::string const&, SchemaVersion from, SchemaVersion to)
{
    told.push_back("willUpgrade " + std::to_string(from.version) + "." + std::to_string(from.revision) + " to " +
                   std::to_string(to.version) + "." + std::to_string(to.revision));
    return upgrade;
}

void RecordingDatabaseDelegate::didUpgradeDatabase()
{
    told.push_back("didUpgrade");
}

RawConnection::RawConnection(std::string const& path) : db_(LumoDatabase::openDatabaseAtPath(path)) {}

RawConnection::~RawConnection()
{
    // Unlike sqlite3_close, this form accepts a connection with statements not yet finalised and
    // frees it once they are.
    sqlite3_close_v2(db_);
}

LumoDatabaseRows RawConnection::run(std::string const& sql, std::vector<Foundation::Value> const& values) const
{
    return LumoDatabase::executeStatement(sql, db_, values);
}

Foundation::Value RawConnection::scalar(std::string const& sql) const
{
    LumoDatabaseRows const rows = run(sql);
    // A row can exist and still be empty, because a NULL column is left out of it; both cases
    // answer null.
    if (!rows || rows->front().empty())
        return {};
    // The row is keyed by name; a one-column query has one entry.
    return rows->front().begin()->second;
}

std::string sqliteShell(std::string const& path, std::string const& commands)
{
    TemporaryFolder scratch;
    // The commands go through a file, so quotes inside them need no escaping for the shell. The
    // paths stand in single quotes and must contain none themselves.
    std::string const input = scratch.write("commands.sql", commands + "\n");
    return runCommand("sqlite3 -batch '" + path + "' < '" + input + "'").text;
}

void makeFixtureCatalogue(std::string const& path, std::string const& fixture)
{
    std::ifstream file(std::string(CATALOGUE_FIXTURES) + "/" + fixture + ".sql");
    std::string const script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing or empty script ends this function before a connection is opened at the path; the
    // caller still runs on.
    ASSERT_FALSE(script.empty()) << fixture;
    RawConnection const db(path);
    LumoDatabaseSchema::executeSqlScript(script, db.get());
}

std::string schemaShape(std::string const& path, bool withoutPosterFrame)
{
    RawConnection const db(path);
    std::ostringstream shape;
    // Sorting by name makes two catalogues compare equal even when their tables were made in a
    // different order. Columns keep their declared order.
    LumoDatabaseRows const tables = db.run("select name from sqlite_master where type='table' order by name");
    for (LumoDatabaseRow const& table : tables.value_or(std::vector<LumoDatabaseRow>{})) {
        std::string const name = Foundation::valueForKey(table, "name").as<std::string>();
        shape << "table " << name << "\n";
        for (LumoDatabaseRow const& column :
             db.run("pragma table_info(" + name + ")").value_or(std::vector<LumoDatabaseRow>{})) {
            std::string const columnName = Foundation::valueForKey(column, "name").as<std::string>();
            if (withoutPosterFrame && columnName == "POSTERFRAME")
                continue;
            // A column without a default has no text here and prints as "-".
            Foundation::Value const& fallback = Foundation::valueForKey(column, "dflt_value");
            shape << "  " << columnName << " " << Foundation::valueForKey(column, "type").as<std::string>()
                  << " notnull=" << Foundation::valueForKey(column, "notnull").integerValue()
                  << " pk=" << Foundation::valueForKey(column, "pk").integerValue()
                  << " default=" << (fallback.is<std::string>() ? fallback.as<std::string>() : "-") << "\n";
        }
        for (LumoDatabaseRow const& index :
             db.run("pragma index_list(" + name + ")").value_or(std::vector<LumoDatabaseRow>{})) {
            std::string const indexName = Foundation::valueForKey(index, "name").as<std::string>();
            shape << "  index " << indexName << " unique=" << Foundation::valueForKey(index, "unique").integerValue()
                  << " (";
            for (LumoDatabaseRow const& column :
                 db.run("pragma index_info(" + indexName + ")").value_or(std::vector<LumoDatabaseRow>{}))
                shape << Foundation::valueForKey(column, "name").as<std::string>() << " ";
            shape << ")\n";
        }
    }
    return shape.str();
}

std::string nrtDocument(std::vector<DocumentMark> const& marks)
{
    std::ostringstream xml;
    xml << "<NonRealTimeMeta xmlns=\"urn:example:nrt\"><KlvPacketTable>";
    for (DocumentMark const& mark : marks) {
        // The value is a length byte and then the label's bytes, all in hex: "Shot" becomes 04 53
        // 68 6F 74, written without spaces. Two digits hold the length, so a label must stay under
        // 256 bytes.
        std::string const label = mark.label;
        char length[3];
        std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(label.size()));
        std::string hex = length;
        for (unsigned char c : label) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", c);
            hex += digits;
        }
        xml << "<KlvPacket key=\"060E2B34010101050301020A02000000\" lengthValue=\"" << hex << "\" frameCount=\""
            << mark.frame << "\" status=\"" << mark.status << "\"/>";
    }
    xml << "</KlvPacketTable></NonRealTimeMeta>";
    return xml.str();
}
