// What the catalogue's tests share: a fresh location with the process-wide
// state put back afterwards, raw connections, the sqlite3 shell, catalogues
// of older schemas, and metadata archives of clips with marks.
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "Foundation/Exception.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The reason of the failure the action raises, or "(no failure)".
std::string failureOf(auto&& action)
{
    try {
        action();
    } catch (Foundation::Exception const& failure) {
        return failure.reason();
    }
    return "(no failure)";
}

// The test's catalogue lies in a folder not yet made; the thread's
// connection, the delegate, the policy and the script bundle are reset
// before and after.
class CatalogueTest : public testing::Test {
protected:
    CatalogueTest();
    ~CatalogueTest() override;

    TemporaryFolder folder;
    std::string const location;
};

// Scripted answers and a record of what the delegate was told.
struct RecordingDatabaseDelegate : LumoDatabaseDelegate {
    bool create = true;
    bool upgrade = true;
    std::vector<std::string> told;
    bool willCreateDatabaseWithVersion(SchemaVersion version) override;
    void didCreateDatabase() override;
    bool willUpgradeDatabaseAt(std::string const& path, SchemaVersion from, SchemaVersion to) override;
    void didUpgradeDatabase() override;
};

// A connection of the test's own, closed with the object.
class RawConnection {
public:
    explicit RawConnection(std::string const& path);
    ~RawConnection();
    RawConnection(RawConnection const&) = delete;
    RawConnection& operator=(RawConnection const&) = delete;
    sqlite3* get() const { return db_; }
    LumoDatabaseRows run(std::string const& sql, std::vector<Foundation::Value> const& values = {}) const;
    // The first column of the first row, or null.
    Foundation::Value scalar(std::string const& sql) const;

private:
    sqlite3* db_;
};

// What the sqlite3 shell prints for the commands over the file.
std::string sqliteShell(std::string const& path, std::string const& commands);
// A catalogue made by a fixture script ("Schema_6.1") at the path.
void makeFixtureCatalogue(std::string const& path, std::string const& fixture);
// Every table's columns and indexes as the shell lists them, and the file's
// rows as text; the column POSTERFRAME left out when asked.
std::string schemaShape(std::string const& path, bool withoutPosterFrame);
// A clip's non-real-time document whose essence marks are these (label,
// frame, status word).
struct DocumentMark {
    char const* label;
    int frame;
    char const* status;
};
std::string nrtDocument(std::vector<DocumentMark> const& marks);
