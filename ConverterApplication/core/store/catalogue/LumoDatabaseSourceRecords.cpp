// A source's records: its id (DISCID), its description (DISCINFO), its
// disc metadata archive and searchable copy (DISCMETADATAARCHIVE,
// DISCMETADATA), and the import records (IMPORTS).
#include "ConverterApplication/core/store/catalogue/Formatted.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseColumns.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseRecordSupport.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/NotificationCenter.h"

#include <sqlite3.h>

using Foundation::Value;
using LumoCatalogueText::formatted;
using LumoExtensions::throwString;
using namespace LumoDatabaseRecords;

namespace {

// Dates are stored as seconds from the start of 2001 (UTC), which is 978307200 seconds after the
// start of 1970. A date 978307260 seconds after 1970 gives 60.0; earlier dates than 2001 give
// negative numbers, and fractions of a second are kept.
double secondsSince2001(Foundation::Date const& date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count() - 978307200.0;
}

} // namespace

// --- source ids --------------------------------------------------------------------

std::int64_t LumoDatabase::uniqueIDForDiscID(std::optional<std::string> const& discID, std::int32_t type)
{
    if (!discID || discID->empty())
        throwString("-uniqueIDForDiscID:withType: passed an empty discID");
    // For types 1 and 3 the identifier is stored and looked up in lower case, so "AB-12" and
    // "ab-12" are one source; for the other types the spelling is kept. The type otherwise matters
    // only for a new row: that of an existing one is not changed.
    std::string const identifier = type == 1 || type == 3 ? lowercased(*discID) : *discID;
    std::int64_t id = 0;
    bool inserted = false;
    // Lookup and insert share one guarded block. The return after the insert leaves the lambda
    // only, and the new id is fetched below.
    guarded(*this, true, [&] {
        LumoDatabaseRows const rows = execute("select * from DISCID where DISCID=?", {Value(identifier)});
        if (!rows) {
            execute("insert into DISCID ( DISCID, TYPE ) values ( ?, ? )", {Value(identifier), Value(type)});
            inserted = true;
            return;
        }
        auto const raise = [&](char const* what) {
            throwString(formatted("-uniqueIDForDiscID:withType: Query returned %s for DISCID='%s'", what,
                                  identifier.c_str()));
        };
        if (rows->size() > 1)
            raise("more than one result");
        Value const& found = Foundation::valueForKey(rows->front(), "ID");
        if (found.isNull())
            raise("incomplete results");
        id = found.integerValue();
        // integerValue gives the id as a number, and 0 is not accepted as one.
        if (id == 0)
            raise("invalid results");
    });
    // Calls itself once more to read the new row's id, so the id passes the same checks as an
    // existing one. The second call finds the row and inserts nothing; lower-casing the identifier
    // again doesn't change it.
    if (inserted)
        return uniqueIDForDiscID(identifier, type);
    return id;
}

// Empty when there is no such id; two rows for one id raise.
std::optional<LumoDatabaseRow> LumoDatabase::discIDForUniqueID(std::int64_t discID)
{
    return singleRow(execute("select * from DISCID where ID=?", {Value(discID)}),
                     "-discIDForUniqueID: Query returned more than one result for ID=%lld", discID);
}

// Sources inserted within one millisecond still list newest first.
LumoDatabaseRows LumoDatabase::offlineFileSourceIDs()
{
    return execute("select * from DISCID where TYPE=2 order by INSERTED desc, ID desc");
}

// In SQL a null TYPE is neither equal nor unequal to 2, so such a row is in neither this list nor
// the one of file sources.
LumoDatabaseRows LumoDatabase::offlineNonFileSourceIDs()
{
    return execute("select * from DISCID where TYPE!=2 order by INSERTED desc, ID desc");
}

// Changes an existing row only; an unknown id matches nothing and does not raise.
void LumoDatabase::setDiscType(std::int32_t type, std::int64_t discID)
{
    execute("update DISCID set TYPE=? where ID=?", {textValue(Value(type)), Value(discID)});
}

// --- source descriptions -------------------------------------------------------------

void LumoDatabase::addDiscInfoUniqueID(std::int64_t discID)
{
    // Leaves an existing row and its columns as they are. The "or ignore" relies on DISCID being
    // unique in the table.
    execute("insert or ignore into DISCINFO ( DISCID ) values ( ? )", {Value(discID)});
}

// The common path of the setters below. A column name can't be bound as a value and is joined into
// the SQL, so it must pass the check against the writable columns before anything is written.
void LumoDatabase::updateDiscInfoColumn(std::string const& column, Value const& value, std::int64_t discID)
{
    LumoDatabaseColumns::check(LumoDatabaseColumns::discInfoWritable, column, "DISCINFO");
    // An update alone would change nothing for a source that has no description yet, so the row is
    // made first.
    addDiscInfoUniqueID(discID);
    // Binary data, such as the alias, is bound as it is; everything else goes through textValue.
    Value const bound = value.is<Foundation::Data>() ? value : textValue(value);
    execute("update DISCINFO set " + column + "=? where DISCID=?", {bound, Value(discID)});
}

// A missing name raises, so this can't be used to clear the column; an empty string is accepted
// and stored.
void LumoDatabase::setDiscName(std::optional<std::string> const& name, std::int64_t discID)
{
    if (!name)
        throwString("setDiscName was passed a nil name");
    updateDiscInfoColumn("NAME", Value(*name), discID);
}

// Stored as a number of seconds from 2001, the same scale as the DATE of the import records.
void LumoDatabase::setDiscMountDate(std::optional<Foundation::Date> const& date, std::int64_t discID)
{
    if (!date)
        throwString("setDiscMountDate was passed a nil date");
    updateDiscInfoColumn("LASTMOUNTED", Value(secondsSince2001(*date)), discID);
}

void LumoDatabase::setDiscFileSystemPath(std::optional<std::string> const& path, std::int64_t discID)
{
    if (!path)
        throwString("setDiscFileSystemPath was passed a nil path");
    updateDiscInfoColumn("FILESYSTEMPATH", Value(*path), discID);
}

void LumoDatabase::setDiscFileSystemAlias(std::optional<Foundation::Data> const& alias, std::int64_t discID)
{
    if (!alias)
        throwString("setDiscFileSystemAlias was passed a nil alias");
    updateDiscInfoColumn("FILESYSTEMALIAS", Value(*alias), discID);
}

void LumoDatabase::setDiscLayout(std::int32_t layout, std::int64_t discID)
{
    updateDiscInfoColumn("ISOMBRASTRUCTURE", Value(layout), discID);
}

// Here a missing value means "leave the column alone", whereas the single setters raise for it.
// With only a name and a layout, NAME and ISOMBRASTRUCTURE are written and the rest keeps its
// values; with nothing given, not even the row is made.
void LumoDatabase::setDiscInfo(std::optional<std::string> const& name, std::optional<Foundation::Date> const& mountDate,
                               std::optional<std::string> const& path, std::optional<Foundation::Data> const& alias,
                               std::optional<std::int32_t> layout, std::int64_t discID)
{
    guarded(*this, true, [&] {
        if (name)
            setDiscName(name, discID);
        if (mountDate)
            setDiscMountDate(mountDate, discID);
        if (path)
            setDiscFileSystemPath(path, discID);
        if (alias)
            setDiscFileSystemAlias(alias, discID);
        if (layout)
            setDiscLayout(*layout, discID);
    });
}

std::optional<LumoDatabaseRow> LumoDatabase::discInfoForDiscID(std::int64_t discID)
{
    return singleRow(execute("select * from DISCINFO where DISCID=?", {Value(discID)}),
                     "-discInfoForDiscID: Query returned more than one result for DISCID=%lld", discID);
}

// --- disc metadata -----------------------------------------------------------------

namespace {

// The keys become column names in the SQL text, so each is checked before a statement is built
// from them.
void checkDiscSearchable(Foundation::Dictionary const& searchable)
{
    for (auto const& entry : searchable)
        LumoDatabaseColumns::check(LumoDatabaseColumns::discMetadataSearchable, entry.first, "DISCMETADATA");
}

} // namespace

// Stores the whole metadata as a compressed archive and the searchable values as plain columns.
// The column check, the nil check and the archiving all come before the first statement, so a
// failure in them leaves the tables unchanged.
void LumoDatabase::setDiscMetadata(std::optional<Value> const& metadata, Foundation::Dictionary const& searchable,
                                   std::int64_t discID)
{
    checkDiscSearchable(searchable);
    if (!metadata)
        throwString("setMetadata was passed a nil metadata object");
    std::optional<Foundation::Data> const archive = LumoCatalogueArchives::compressedArchivedWithRootObject(*metadata);
    if (!archive)
        throwString("setMetadata failed to convert the metadata to an archive");
    // Both rows are made if missing, so that the updates here, and later ones by
    // setSearchableDiscMetadata, find a row to change.
    execute("insert or ignore into DISCMETADATAARCHIVE ( DISCID ) values ( ? )", {Value(discID)});
    execute("insert or ignore into DISCMETADATA ( DISCID ) values ( ? )", {Value(discID)});
    execute("update DISCMETADATAARCHIVE set ARCHIVE=? where DISCID=?", {Value(*archive), Value(discID)});
    // With nothing searchable the DISCMETADATA row stays as it was, or newly made; an update with
    // an empty "set" would not parse.
    if (searchable.empty())
        return;
    std::vector<Value> values;
    std::string const set = assignments(searchable, ",", values);
    // The id goes last, to match the "where" after the assignments.
    values.emplace_back(discID);
    execute("update DISCMETADATA set " + set + " where DISCID=?", values);
}

// Updates the searchable columns without touching the archive, and makes no row: for a source
// without one nothing changes. Mode 0 or 1 is written to CHANGED, mode 2 leaves CHANGED alone.
// With mode 1 the statement ends ", CHANGED=? where DISCID=?" and the last two values are 1 and
// the id.
void LumoDatabase::setSearchableDiscMetadata(Foundation::Dictionary const& searchable, std::int64_t discID,
                                             std::int32_t changedMode)
{
    // This return comes before the mode is looked at: with no columns given, CHANGED is not
    // written and an unknown mode does not raise.
    if (searchable.empty())
        return;
    checkDiscSearchable(searchable);
    if (changedMode < 0 || changedMode > 2)
        throwString(formatted("Unknown changed mode passed to -setSearchableDiscMetadata: %d", changedMode));
    std::vector<Value> values;
    std::string sql = "update DISCMETADATA set " + assignments(searchable, ", ", values);
    if (changedMode != 2) {
        sql += ", CHANGED=?";
        values.emplace_back(changedMode);
    }
    values.emplace_back(discID);
    sql += " where DISCID=?";
    execute(sql, values);
}

// Sets the flag alone, which setSearchableDiscMetadata can't do, as it returns early without
// columns.
void LumoDatabase::clearChangedFlagForDiscID(std::int64_t discID)
{
    execute("update DISCMETADATA set CHANGED=0 where DISCID=?", {Value(discID)});
}

std::optional<LumoDatabaseRow> LumoDatabase::discMetadataForDiscID(std::int64_t discID)
{
    return singleRow(execute("select * from DISCMETADATA where DISCID=?", {Value(discID)}),
                     "-discMetadataForDiscID: Query returned more than one result for DISCID=%lld", discID);
}

// Empty when the source has no row, and also when the row has no binary ARCHIVE.
std::optional<Value> LumoDatabase::discMetadataArchiveForDiscID(std::int64_t discID)
{
    std::optional<LumoDatabaseRow> const row =
        singleRow(execute("select * from DISCMETADATAARCHIVE where DISCID=?", {Value(discID)}),
                  "-discMetadataArchiveForDiscID: Query returned more than one result for DISCID=%lld", discID);
    if (!row)
        return std::nullopt;
    Value const& archive = Foundation::valueForKey(*row, "ARCHIVE");
    if (!archive.is<Foundation::Data>())
        return std::nullopt;
    return LumoCatalogueArchives::unarchiveObjectWithCompressedData(archive.as<Foundation::Data>());
}

// --- import records ----------------------------------------------------------------

std::int64_t LumoDatabase::addImportForMediaID(std::int64_t mediaID, std::int64_t importCollection,
                                               LumoInOutMarker const* selection,
                                               std::optional<std::string> const& importDirectory,
                                               std::optional<std::string> const& importPath, std::int32_t format,
                                               std::int32_t status, std::int32_t handles, std::uint32_t audioBitmap,
                                               std::optional<std::string> const& fcpProject)
{
    // Without a selection the record holds frames 0 to -1, an end before the start that a
    // single-frame selection at 0 (0 to 0) can't be confused with.
    std::int64_t const start = selection ? static_cast<std::int64_t>(selection->frameInAsLongLong()) : 0;
    std::int64_t const end = selection ? static_cast<std::int64_t>(selection->frameOutAsLongLong()) : -1;
    // Missing directory, path and project are stored as empty strings, not as null. The values
    // stand in the order of the column list, and the date is the time of this call.
    execute("insert into IMPORTS ( DATE, MEDIAID, COLLECTION, FORMAT, STARTFRAME, ENDFRAME, IMPORTDIRECTORY, "
            "IMPORTPATH, STATUS, HANDLES, AUDIOBITMAP, FCPPROJECT ) values ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )",
            {Value(secondsSince2001(std::chrono::system_clock::now())), Value(mediaID), Value(importCollection),
             Value(format), Value(start), Value(end), Value(importDirectory.value_or("")),
             Value(importPath.value_or("")), Value(status), Value(handles), Value(audioBitmap),
             Value(fcpProject.value_or(""))});
    // SQLite reports the last insert of the connection, so the id is read before the notification
    // is posted: an observer that inserts on the same connection would change it.
    std::int64_t const row = sqlite3_last_insert_rowid(sqlite3_);
    Foundation::Notification notification;
    notification.name = kLumoDatabaseImportRecordAddedNotification;
    notification.payload = row;
    Foundation::NotificationCenter::defaultCenter().post(notification);
    return row;
}

// There is no "order by", so callers can't rely on the order of the records.
LumoDatabaseRows LumoDatabase::importsForMediaID(std::int64_t mediaID)
{
    return execute("select * from IMPORTS where MEDIAID=?", {Value(mediaID)});
}

LumoDatabaseRows LumoDatabase::importsForImportCollection(std::int64_t collection)
{
    return execute("select * from IMPORTS where COLLECTION=?", {Value(collection)});
}
