// A clip's metadata archive with its searchable copy and changed flag
// (METADATA, CLIPMETADATA), its marks (CLIPMARKERS) and its user properties
// (CLIPPROPERTIES).
#include "ConverterApplication/core/store/catalogue/Formatted.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseColumns.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseRecordSupport.h"
#include "ConverterLibrary/LumoExtensions.h"

#include <cstdlib>

using Foundation::Value;
using LumoCatalogueText::formatted;
using LumoExtensions::throwString;
using namespace LumoDatabaseRecords;

namespace {

// Column names go into the SQL text itself, where they cannot be bound as values, so the keys are
// held against the list of searchable columns before a statement is built from them.
void checkSearchable(Foundation::Dictionary const& searchable)
{
    for (auto const& entry : searchable)
        LumoDatabaseColumns::check(LumoDatabaseColumns::clipMetadataSearchable, entry.first, "CLIPMETADATA");
}

// A nil package and one that cannot be archived both raise here, which setMediaMetadata relies on
// to stop before it has sent anything to the database.
Foundation::Data archiveOf(std::optional<Value> const& root)
{
    if (!root)
        throwString("setMetadata was passed a nil metadata object");
    std::optional<Foundation::Data> archive = LumoCatalogueArchives::compressedArchivedWithRootObject(*root);
    if (!archive)
        throwString("setMetadata failed to convert the metadata to an archive");
    return std::move(*archive);
}

} // namespace

// Gives the clip its row in both tables, since an update of an absent row changes nothing and
// raises nothing. A row already there keeps its values, as the conflicting insert is ignored.
void LumoDatabase::addMetadataUniqueID(std::int64_t umidID)
{
    execute("insert or ignore into METADATA ( ID ) values ( ? )", {Value(umidID)});
    execute("insert or ignore into CLIPMETADATA ( UMIDID ) values ( ? )", {Value(umidID)});
}

// useTransaction reaches only the lookup of the id. The statements after it run in whatever
// transaction the caller holds, so a caller that wants them kept or undone together opens one and
// passes false.
void LumoDatabase::setMediaMetadata(std::optional<Value> const& package, Foundation::Dictionary const& searchable,
                                    std::string const& umid, bool useTransaction)
{
    checkSearchable(searchable);
    Foundation::Data const archive = archiveOf(package);
    std::int64_t const umidID = umidIDForUMID(umid, useTransaction);
    addMetadataUniqueID(umidID);
    execute("update METADATA set METADATAARCHIVE=? where ID=?", {Value(archive), Value(umidID)});
    // An update with no assignments is not valid SQL. The archive is stored by now and the
    // searchable copy stays as it was.
    if (searchable.empty())
        return;
    std::vector<Value> values;
    std::string const set = assignments(searchable, ",", values);
    // The id goes last because its placeholder follows the assignments: TITLE "A" for id 7 gives
    // "set TITLE=? where UMIDID=?" with "A" and 7.
    values.emplace_back(umidID);
    execute("update CLIPMETADATA set " + set + " where UMIDID=?", values);
}

// Updates the searchable copy and leaves the archive alone. changedMode 0 clears the changed flag,
// 1 sets it and 2 keeps it. An empty dictionary returns at once, so the flag is not touched then,
// whatever the mode.
void LumoDatabase::setSearchableMediaMetadata(Foundation::Dictionary const& searchable, std::string const& umid,
                                              std::int32_t changedMode, bool useTransaction)
{
    if (searchable.empty())
        return;
    checkSearchable(searchable);
    if (changedMode < 0 || changedMode > 2)
        throwString(formatted("Unknown changed mode passed to -setSearchableMediaMetadata: %d", changedMode));
    std::int64_t const umidID = umidIDForUMID(umid, useTransaction);
    std::vector<Value> values;
    std::string sql = "update CLIPMETADATA set " + assignments(searchable, ", ", values);
    if (changedMode != 2) {
        sql += ", CHANGED=?";
        values.emplace_back(changedMode);
    }
    values.emplace_back(umidID);
    sql += " where UMIDID=?";
    execute(sql, values);
}

// A clip counts as found when both tables have its row. The two rows are merged, CLIPMETADATA
// winning where a column name occurs in both, and METADATAARCHIVE stays the stored bytes.
std::optional<LumoDatabaseRow> LumoDatabase::mediaMetadataForUMIDID(std::int64_t umidID)
{
    char const* const tooMany = "-mediaMetadataForUMIDID: Query returned more than one result for UMIDID=%lld";
    std::optional<LumoDatabaseRow> metadata =
        singleRow(execute("select * from METADATA where ID=?", {Value(umidID)}), tooMany, umidID);
    std::optional<LumoDatabaseRow> const searchable =
        singleRow(execute("select * from CLIPMETADATA where UMIDID=?", {Value(umidID)}), tooMany, umidID);
    if (!metadata || !searchable)
        return std::nullopt;
    for (auto const& [column, value] : *searchable)
        (*metadata)[column] = value;
    return metadata;
}

// Counts clips, not media: two MEDIAINFO rows of the disc with the same UMIDID add one. SQLite
// names the unaliased column after its text, so the key "count()" must match the query's spelling.
std::int64_t LumoDatabase::countChangedMediaForDiscID(std::int64_t discID)
{
    LumoDatabaseRows const rows = execute("select count() from CLIPMETADATA where CHANGED != 0 and UMIDID in ( "
                                          "select UMIDID from MEDIAINFO where DISCID=? )",
                                          {Value(discID)});
    return rows ? integerAt(rows->front(), "count()") : 0;
}

// The disc selects the clips, not the rows returned: media of another disc that share such a clip
// come back too, with their own DISCID.
LumoDatabaseRows LumoDatabase::changedMediaForDiscID(std::int64_t discID)
{
    return execute("select MEDIAINFO.ID, MEDIAINFO.DISCID from MEDIAINFO inner join CLIPMETADATA on "
                   "CLIPMETADATA.UMIDID = MEDIAINFO.UMIDID where CLIPMETADATA.CHANGED != 0 and "
                   "CLIPMETADATA.UMIDID in ( select UMIDID from MEDIAINFO where DISCID=? )",
                   {Value(discID)});
}

// The flag belongs to the clip, so this clears it for all media that share the UMIDID. An unknown
// media id makes the subquery NULL, which matches no row.
void LumoDatabase::clearChangedFlagForMediaID(std::int64_t mediaID)
{
    execute("update CLIPMETADATA set CHANGED=0 where UMIDID = ( select UMIDID from MEDIAINFO where ID=? )",
            {Value(mediaID)});
}

// --- marks -------------------------------------------------------------------------

LumoDatabaseRows LumoDatabase::markersForUMIDID(std::int64_t umidID)
{
    return execute("select * from CLIPMARKERS where UMIDID=? order by FRAMECOUNT asc", {Value(umidID)});
}

// Replaces all the clip's marks, so an empty list deletes them. The column names are checked
// before the transaction opens.
void LumoDatabase::setMarkers(std::vector<Foundation::Dictionary> const& markRows, std::string const& umid,
                              bool useTransaction)
{
    for (Foundation::Dictionary const& row : markRows)
        for (auto const& entry : row)
            LumoDatabaseColumns::check(LumoDatabaseColumns::clipMarkers, entry.first, "CLIPMARKERS");
    guarded(*this, useTransaction, [&] {
        // Passes false because guarded may have opened a transaction already, and SQLite does not
        // nest them.
        std::int64_t const umidID = umidIDForUMID(umid, false);
        execute("delete from CLIPMARKERS where UMIDID=?", {Value(umidID)});
        // Each row is copied so that the clip's own UMIDID can be put in, over one the caller may
        // have given.
        for (Foundation::Dictionary row : markRows) {
            row["UMIDID"] = Value(umidID);
            std::string columns;
            std::string marks;
            std::vector<Value> values;
            for (auto const& [column, value] : row) {
                columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
                marks += marks.empty() ? "?" : ", ?";
                values.push_back(textValue(value));
            }
            execute("insert into \"CLIPMARKERS\" ( " + columns + " ) values ( " + marks + " )", values);
        }
    });
}

// --- clip properties ---------------------------------------------------------------

namespace {

// MEDIAID in CLIPPROPERTIES holds the id of the UMID, not a MEDIAINFO id. The row is made if
// absent, so the select or updates that follow find one.
std::int64_t clipPropertiesMediaID(LumoDatabase& database, std::string const& umid, bool useTransaction)
{
    std::int64_t const umidID = database.umidIDForUMID(umid, useTransaction);
    database.execute("insert or ignore into CLIPPROPERTIES ( MEDIAID ) values ( ? )", {Value(umidID)});
    return umidID;
}

} // namespace

// Reading can write: a clip without properties gets its row here first.
std::optional<LumoDatabaseRow> LumoDatabase::clipPropertiesForUMID(std::optional<std::string> const& umid)
{
    if (!umid)
        return std::nullopt;
    std::int64_t const umidID = clipPropertiesMediaID(*this, *umid, true);
    std::optional<LumoDatabaseRow> row = firstRow(execute("select * from CLIPPROPERTIES where MEDIAID=?", {Value(umidID)}));
    if (!row)
        return std::nullopt;
    // Callers get the points as an object or no such key at all; NULL and bytes that cannot be
    // unarchived are both dropped from the row.
    if (auto const points = row->find("INOUTPOINTS"); points != row->end()) {
        std::optional<Value> unarchived;
        if (points->second.is<Foundation::Data>())
            unarchived = LumoCatalogueArchives::unarchiveObjectWithCompressedData(points->second.as<Foundation::Data>());
        if (unarchived)
            points->second = std::move(*unarchived);
        else
            row->erase(points);
    }
    return row;
}

// An argument without a value leaves its column as it is.
void LumoDatabase::setClipProperties(std::optional<std::int32_t> channelsBitmap, std::optional<float> balance,
                                     std::optional<Value> const& inOutPoints, std::optional<std::int32_t> nextSubclip,
                                     std::string const& umid, bool useTransaction)
{
    guarded(*this, useTransaction, [&] {
        std::int64_t const umidID = clipPropertiesMediaID(*this, umid, false);
        if (channelsBitmap)
            execute("update CLIPPROPERTIES set AUDIOCHANNELS=? where MEDIAID=?", {Value(*channelsBitmap), Value(umidID)});
        if (balance) {
            // The balance has always been stored to six decimals.
            double const stored = std::strtod(formatted("%f", static_cast<double>(*balance)).c_str(), nullptr);
            // For example 0.1f widens to about 0.1000000015, is printed as 0.100000 and is bound
            // as 0.1.
            execute("update CLIPPROPERTIES set AUDIOBALANCE=? where MEDIAID=?", {Value(stored), Value(umidID)});
        }
        if (inOutPoints) {
            std::optional<Foundation::Data> const archive =
                LumoCatalogueArchives::compressedArchivedWithRootObject(*inOutPoints);
            // Raising here lets guarded undo the updates above when it opened the transaction.
            if (!archive)
                throwString("Failed to serialize in/out points when inserting into database");
            execute("update CLIPPROPERTIES set INOUTPOINTS=? where MEDIAID=?", {Value(*archive), Value(umidID)});
        }
        if (nextSubclip)
            execute("update CLIPPROPERTIES set NEXTSUBCLIP=? where MEDIAID=?", {Value(*nextSubclip), Value(umidID)});
    });
}
