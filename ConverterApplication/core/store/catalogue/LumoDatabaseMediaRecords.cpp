// A clip's ids and rows: the UMID ids of MEDIAID and the clip rows of
// MEDIAINFO; and what every record file of the catalogue shares.
#include "ConverterApplication/core/store/catalogue/Formatted.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseColumns.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseRecordSupport.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <map>

using Foundation::Value;
using LumoCatalogueText::formatted;
using LumoExtensions::throwString;

namespace LumoDatabaseColumns {

// The comparison is exact and case-sensitive: "PATH" passes for MEDIAINFO, "path" raises. SQLite
// cannot bind a column name as a value, so this test has to come before the name is joined into a
// statement's text.
void check(std::span<std::string_view const> columns, std::string const& name, char const* table)
{
    if (!contains(columns, name))
        throwString(formatted("Unknown column '%s' of table %s", name.c_str(), table));
}

} // namespace LumoDatabaseColumns

namespace LumoDatabaseRecords {

// `tooMany` is a printf format and must hold exactly one %lld, which receives the id. Calling
// front() relies on a result that is present having at least one row, as LumoDatabaseRows
// promises.
std::optional<LumoDatabaseRow> singleRow(LumoDatabaseRows rows, char const* tooMany, std::int64_t id)
{
    if (!rows)
        return std::nullopt;
    if (rows->size() > 1)
        throwString(formatted(tooMany, static_cast<long long>(id)));
    return std::move(rows->front());
}

// Unlike singleRow, further rows are dropped without complaint, for lookups where several matches
// are legitimate. The queries given to it have no "order by", so which row comes first is up to
// SQLite.
std::optional<LumoDatabaseRow> firstRow(LumoDatabaseRows rows)
{
    if (!rows)
        return std::nullopt;
    return std::move(rows->front());
}

// Null stays null, so it still writes NULL; everything else leaves as text, the integer 42 as
// "42". Whether SQLite turns that text back into a number depends on the affinity of the column it
// is written to.
Value textValue(Value const& value)
{
    if (value.isNull() || value.is<std::string>())
        return value;
    if (value.is<bool>() || value.is<std::int64_t>())
        return Value(std::to_string(value.integerValue()));
    if (value.is<double>()) {
        // to_chars writes the shortest digits that read back as the same double, whatever the
        // locale: 0.1 gives "0.1". The longest such text fits in 32 bytes. It adds no terminating
        // zero, hence the string built from two pointers.
        char digits[32];
        auto const written = std::to_chars(digits, digits + sizeof digits, value.as<double>());
        return Value(std::string(digits, written.ptr));
    }
    if (value.is<Foundation::Data>()) {
        std::string text = "<";
        text += LumoExtensions::dataToString(value.as<Foundation::Data>());
        text += '>';
        return Value(std::move(text));
    }
    // Any kind not handled above is stored as this one fixed text, so a caller that needs the
    // content kept must convert it beforehand.
    return Value("<value>");
}

// Builds the text and appends the values in the same pass, so the nth "?" matches the nth value
// added. Entries STATUS and TITLE with the separator ", " give "STATUS=?, TITLE=?". Values already
// in the list stay in front, and no entries give an empty text. The column names are spliced in
// unchecked: the caller checks them first.
std::string assignments(Foundation::Dictionary const& entries, char const* separator, std::vector<Value>& values)
{
    std::string text;
    for (auto const& [column, value] : entries) {
        if (!text.empty())
            text += separator;
        text += column + "=?";
        values.push_back(textValue(value));
    }
    return text;
}

// Changes the ASCII letters only; every other byte, those of multi-byte UTF-8 characters included,
// stays as it is, whatever the locale.
std::string lowercased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A NULL column has no entry in its row, so callers here compare the answer with 0, which is no
// valid id.
std::int64_t integerAt(LumoDatabaseRow const& row, char const* column)
{
    return Foundation::valueForKey(row, column).integerValue();
}

} // namespace LumoDatabaseRecords

using namespace LumoDatabaseRecords;

// --- UMID ids ----------------------------------------------------------------------

std::int64_t LumoDatabase::umidIDForUMID(std::string const& umid, bool useTransaction)
{
    // Lookup and insert both use the lowered text, so "AB12" and "ab12" share one id.
    std::string const lower = lowercased(umid);
    std::int64_t id = 0;
    // Set when the row had to be made. The id then comes from a second call, which finds the row
    // and so goes no deeper. Without a transaction of its own, that call still sees the insert,
    // being on the same connection.
    bool inserted = false;
    guarded(*this, useTransaction, [&] {
        LumoDatabaseRows const rows = execute("select * from MEDIAID where UMID=?", {Value(lower)});
        if (!rows) {
            execute("insert into MEDIAID ( UMID ) values ( ? )", {Value(lower)});
            inserted = true;
            return;
        }
        if (rows->size() > 1)
            throwString(formatted("-umidIDForUMID:useTransaction: Query returned more than one result for UMID='%s'",
                                  lower.c_str()));
        Value const& found = Foundation::valueForKey(rows->front(), "ID");
        if (found.isNull())
            throwString(formatted("-umidIDForUMID:useTransaction: Query returned incomplete results for UMID='%s'",
                                  lower.c_str()));
        id = found.integerValue();
        // 0 means "no id" throughout this class, so a row carrying it cannot be answered as a
        // found one.
        if (id == 0)
            throwString(formatted("-umidIDForUMID:useTransaction: Query returned invalid results for UMID='%s'",
                                  lower.c_str()));
    });
    // Read again after the commit, so that two threads adding the same UMID
    // both answer the row that stayed.
    if (inserted)
        return umidIDForUMID(lower, useTransaction);
    return id;
}

// A single select and no insert, so it needs no transaction and leaves the catalogue unchanged for
// an unknown UMID.
std::optional<std::int64_t> LumoDatabase::knownUMIDIDForUMID(std::string const& umid)
{
    std::optional<LumoDatabaseRow> const row =
        firstRow(execute("select ID from MEDIAID where UMID=?", {Value(lowercased(umid))}));
    std::int64_t const id = row ? Foundation::valueForKey(*row, "ID").integerValue() : 0;
    return id != 0 ? std::optional<std::int64_t>(id) : std::nullopt;
}

std::optional<LumoDatabaseRow> LumoDatabase::umidForUMIDID(std::int64_t umidID)
{
    return singleRow(execute("select * from MEDIAID where ID=?", {Value(umidID)}),
                     "-umidForUMIDID: Query returned more than one result for ID=%lld", umidID);
}

// --- clip rows ---------------------------------------------------------------------

std::int64_t LumoDatabase::createMediaInfoWithPath(std::optional<std::string> const& path, std::string const& umid,
                                                   std::string const& owner, std::int64_t discID,
                                                   std::int32_t mediaType)
{
    // Both arguments are checked before any statement runs, so a refused call leaves no UMID rows
    // behind. An empty path is accepted; only a missing one raises.
    if (!path)
        throwString("createMediaInfoWithPath was passed a nil path");
    if (discID == 0)
        throwString("createMediaInfoWithPath was passed a nil discID");
    // Empty text becomes NULL rather than 0, because countMediaInfoForDiscID finds top-level clips
    // by "OWNERID ISNULL". No transaction is asked for, since the caller is expected to hold one.
    auto const idOf = [&](std::string const& text) {
        return text.empty() ? Value() : Value(umidIDForUMID(text, false));
    };
    // Both ids are settled before the clip's insert: each may insert a MEDIAID row, which would
    // otherwise change the last row id read below.
    Value const umidID = idOf(umid);
    Value const ownerID = idOf(owner);
    execute("insert into MEDIAINFO ( UMIDID, OWNERID, PATH, DISCID, TYPE ) values ( ?, ?, ?, ?, ? )",
            {umidID, ownerID, Value(*path), Value(discID), Value(mediaType)});
    // SQLite keeps this value per connection and each successful insert replaces it, so it is read
    // directly after the clip's own insert and before anything else runs.
    std::int64_t const mediaID = sqlite3_last_insert_rowid(sqlite3_);
    foldLooseRowsInto(mediaID);
    return mediaID;
}

// The column setters for clips end here. A normal return does not prove that a row changed:
// failures go to the log, and an update that matches no ID is no error to SQLite.
void LumoDatabase::updateMediaInfoColumn(std::string const& column, Value const& value, std::int64_t mediaID)
{
    // The callers report only their argument checks: what fails here is
    // logged.
    try {
        LumoDatabaseColumns::check(LumoDatabaseColumns::mediaInfo, column, "MEDIAINFO");
        // The new value is bound as text, the row id as an integer: setting DISCID to 7 on clip 3
        // binds "7" and 3.
        execute("update MEDIAINFO set " + column + "=? where ID=?", {textValue(value), Value(mediaID)});
    } catch (std::exception const& failure) {
        Foundation::log("-updateMediaInfoColumn:withValue:forMediaID: %s", failure.what());
    }
}

void LumoDatabase::setMediaInfoPath(std::optional<std::string> const& path, std::int64_t mediaID)
{
    if (!path)
        throwString("setMediaInfoPath was passed a nil path object");
    updateMediaInfoColumn("PATH", Value(*path), mediaID);
}

void LumoDatabase::setMediaInfoDiscID(std::int64_t discID, std::int64_t mediaID)
{
    if (discID == 0)
        throwString("setMediaInfoDiscID was passed a nil discID");
    updateMediaInfoColumn("DISCID", Value(discID), mediaID);
}

void LumoDatabase::setMediaInfoUMID(std::optional<std::string> const& umid, std::int64_t mediaID)
{
    if (!umid)
        throwString("setMediaInfoUMID was passed a nil umid object");
    if (umid->empty())
        throwString("setMediaInfoUMID was passed an empty umid object");
    // The id is looked up outside updateMediaInfoColumn's catch, so a failure there raises, while
    // a failure of the update itself is only logged.
    updateMediaInfoColumn("UMIDID", Value(umidIDForUMID(*umid)), mediaID);
    // Has to follow the update: loose rows are matched by UMIDID, and the new one may match rows
    // the old one did not.
    foldLooseRowsInto(mediaID);
}

void LumoDatabase::foldLooseRowsInto(std::int64_t mediaID)
{
    // Loose rows: the same material at the same file, under a folder's
    // identifier that no source row stands for (a clip edited by its path
    // before its folder was a source). The source's row takes their place
    // and their user properties when it has none of its own.
    try {
        // Paths are compared whole, folder and clip path joined without a separator. A loose
        // "/x.mov" under folder "/Volumes/A/clips" equals a kept "/clips/x.mov" under source
        // "/Volumes/A": both give "/Volumes/A/clips/x.mov". A kept row whose UMIDID is NULL
        // matches nothing, as NULL equals nothing in SQL.
        LumoDatabaseRows const loose = execute(
            "select LOOSE.ID from MEDIAINFO as LOOSE join DISCID as FOLDER on FOLDER.ID = LOOSE.DISCID, MEDIAINFO "
            "as KEPT join DISCINFO as SOURCE on SOURCE.DISCID = KEPT.DISCID where KEPT.ID = ? and LOOSE.ID != KEPT.ID "
            "and LOOSE.UMIDID = KEPT.UMIDID and FOLDER.TYPE = 2 and not exists ( select 1 from DISCINFO where "
            "DISCINFO.DISCID = LOOSE.DISCID ) and SOURCE.FILESYSTEMPATH is not null and FOLDER.DISCID || LOOSE.PATH "
            "= SOURCE.FILESYSTEMPATH || KEPT.PATH",
            {Value(mediaID)});
        if (!loose)
            return;
        for (LumoDatabaseRow const& row : *loose) {
            Value const id = Foundation::valueForKey(row, "ID");
            // When the kept clip already has properties, "or ignore" skips the clashing update and
            // the delete below removes what stayed behind. The delete must therefore come second.
            // With several loose rows, the first that brings properties wins.
            execute("update or ignore CLIPPROPERTIES set MEDIAID=? where MEDIAID=?", {Value(mediaID), id});
            execute("delete from CLIPPROPERTIES where MEDIAID=?", {id});
            // A clip may have many import records, so they are all moved over and join those of
            // the kept clip.
            execute("update IMPORTS set MEDIAID=? where MEDIAID=?", {Value(mediaID), id});
            // Goes last, once its properties and imports no longer refer to this row.
            execute("delete from MEDIAINFO where ID=?", {id});
        }
    } catch (std::exception const& failure) {
        // Folding is an extra: the clip row or UMID the caller has just written stands even when
        // it fails.
        Foundation::log("The rows of media %lld noted apart could not be folded in: %s", (long long)mediaID,
                        failure.what());
    }
}

void LumoDatabase::setMediaInfoProxyUMID(std::optional<std::string> const& proxyUMID, std::int64_t mediaID)
{
    if (!proxyUMID)
        throwString("setMediaInfoProxyUMID was passed a nil proxyUMID object");
    // PROXYID holds the proxy's MEDIAID id, not its text; mediaInfoForProxyMediaID and
    // parentUMIDForProxyUMID search by that id.
    updateMediaInfoColumn("PROXYID", Value(umidIDForUMID(*proxyUMID)), mediaID);
}

void LumoDatabase::setMediaInfoType(std::int32_t type, std::int64_t mediaID)
{
    updateMediaInfoColumn("TYPE", Value(type), mediaID);
}

// Test and insert are one statement, so no other connection can write between them. The id is
// given twice because each "?" takes its own value. The new row has only its UMID id filled in by
// this statement.
void LumoDatabase::addMediaUniqueID(std::int64_t umidID)
{
    // UMIDID is not unique (a UMID stands in a row per source), so "insert
    // or ignore" would add a row on every call.
    execute("insert into MEDIAINFO ( UMIDID ) select ? where not exists ( select 1 from MEDIAINFO where UMIDID=? )",
            {Value(umidID), Value(umidID)});
}

std::optional<LumoDatabaseRow> LumoDatabase::mediaInfoForMediaId(std::int64_t mediaID)
{
    return firstRow(execute("select * from MEDIAINFO where ID=?", {Value(mediaID)}));
}

// A UMID can stand in one row per source, and this answers just one of them; mediaInfoForUMID
// answers them all.
std::optional<LumoDatabaseRow> LumoDatabase::mediaInfoForMediaUMIDID(std::int64_t umidID)
{
    return firstRow(execute("select * from MEDIAINFO where UMIDID=?", {Value(umidID)}));
}

// Even as a lookup this adds a MEDIAID row for a UMID not seen before; knownUMIDIDForUMID is the
// way to ask without writing.
LumoDatabaseRows LumoDatabase::mediaInfoForUMID(std::string const& umid, bool useTransaction)
{
    std::int64_t const umidID = umidIDForUMID(umid, useTransaction);
    LumoDatabaseRows rows = execute("select * from MEDIAINFO where UMIDID=?", {Value(umidID)});
    // Several rows are a normal state for a UMID found in several sources, so they are logged and
    // still returned in full.
    if (rows && rows->size() > 1)
        Foundation::log("-mediaInfoForUMID:useTransaction: Query returned more than one result for UMIDID=%lld",
                        static_cast<long long>(umidID));
    return rows;
}

std::optional<LumoDatabaseRow> LumoDatabase::mediaInfoForProxyMediaID(std::int64_t proxyUMIDID)
{
    return firstRow(execute("select * from MEDIAINFO where PROXYID=?", {Value(proxyUMIDID)}));
}

// Goes from the proxy's UMID to its id, to the clip whose PROXYID is that id, to that clip's own
// UMID row. With proxy id 9 and a clip holding PROXYID 9 and UMIDID 4, the answer is MEDIAID row
// 4. An unknown proxy UMID gets a row on the way.
std::optional<LumoDatabaseRow> LumoDatabase::parentUMIDForProxyUMID(std::string const& proxyUMID)
{
    std::int64_t const proxyID = umidIDForUMID(proxyUMID);
    if (proxyID == 0)
        return std::nullopt;
    std::optional<LumoDatabaseRow> const clip = mediaInfoForProxyMediaID(proxyID);
    if (!clip)
        return std::nullopt;
    std::int64_t const umidID = integerAt(*clip, "UMIDID");
    if (umidID == 0)
        return std::nullopt;
    return umidForUMIDID(umidID);
}

std::int64_t LumoDatabase::countMediaInfoForDiscID(std::int64_t discID)
{
    // SQLite names an unaliased result column after its expression, so the key read below must be
    // spelled exactly as in the select.
    LumoDatabaseRows const rows =
        execute("select count() from MEDIAINFO where DISCID=? and OWNERID ISNULL", {Value(discID)});
    return rows ? integerAt(rows->front(), "count()") : 0;
}

// Owned clips are included here, so this may give more rows than countMediaInfoForDiscID counts.
LumoDatabaseRows LumoDatabase::mediaInfoForDiscID(std::int64_t discID)
{
    return execute("select * from MEDIAINFO where DISCID=?", {Value(discID)});
}

std::vector<LumoDatabase::OfflineMedia> LumoDatabase::offlineMediaForDiscID(std::int64_t discID, bool withMetadata)
{
    // One statement whatever the number of clips: each clip row with its
    // UMID and, when asked, its archive and searchable columns beside it,
    // each column read by its place.
    static std::string const rows = [] {
        std::string columns;
        for (std::string_view const column : LumoDatabaseColumns::mediaInfo)
            columns.append("MEDIAINFO.").append(column).append(", ");
        return columns + "MEDIAID.UMID";
    }();
    // The record's columns after the clip's and its UMID, with their names.
    static std::vector<std::string> const recordColumns = [] {
        // The order matters: the reader below takes the first entry as the METADATA row's key and
        // the third as the CLIPMETADATA row's key. New columns belong after these three.
        std::vector<std::string> columns{"METADATA.ID", "METADATA.METADATAARCHIVE", "CLIPMETADATA.UMIDID"};
        for (std::string_view const column : LumoDatabaseColumns::clipMetadataSearchable)
            columns.push_back("CLIPMETADATA." + std::string(column));
        columns.push_back("CLIPMETADATA.CHANGED");
        return columns;
    }();
    // The record's names (without their tables) in order, with their places.
    static std::vector<std::pair<std::string, int>> const recordByName = [] {
        std::vector<std::pair<std::string, int>> names;
        // The place is kept beside the name because sorting moves the names away from their select
        // order. "CLIPMETADATA.TITLE" becomes "TITLE" with place 4, read from result column 8 + 4
        // = 12.
        for (std::size_t i = 0; i < recordColumns.size(); ++i)
            names.emplace_back(recordColumns[i].substr(recordColumns[i].find('.') + 1), int(i));
        // Sorted names let each entry be added at the dictionary's end, where the hint spares a
        // search. The bare names must stay distinct, or one column would hide another.
        std::sort(names.begin(), names.end());
        return names;
    }();
    static std::string const withRecords = [] {
        std::string columns = rows;
        for (std::string const& column : recordColumns)
            columns.append(", ").append(column);
        return columns;
    }();
    // Left joins keep clips that have no UMID or no record. Both texts are fixed and the source is
    // bound, so a connection compiles at most these two statements for this method.
    static std::string const plain = "select " + rows +
                                     " from MEDIAINFO left join MEDIAID on MEDIAID.ID = MEDIAINFO.UMIDID"
                                     " where MEDIAINFO.DISCID=?";
    static std::string const full = "select " + withRecords +
                                    " from MEDIAINFO left join MEDIAID on MEDIAID.ID = MEDIAINFO.UMIDID"
                                    " left join METADATA on METADATA.ID = MEDIAINFO.UMIDID"
                                    " left join CLIPMETADATA on CLIPMETADATA.UMIDID = MEDIAINFO.UMIDID"
                                    " where MEDIAINFO.DISCID=?";
    constexpr int clipColumns = int(std::size(LumoDatabaseColumns::mediaInfo));
    // With seven clip columns at 0 to 6, the UMID is column 7, METADATA.ID 8 and
    // CLIPMETADATA.UMIDID 10. The plain statement ends at column 7, so the record columns may be
    // read only when metadata was asked for.
    constexpr int umidColumn = clipColumns, recordColumn = clipColumns + 1, searchableColumn = clipColumns + 3;
    // Each row's columns put in the order of their names, each at the end.
    static std::array<int, clipColumns> const byName = [] {
        // Holds column places, not names. Sorted by name they run 4, 0, 2, 3, 6, 5, 1: DISCID, ID,
        // OWNERID, PATH, PROXYID, TYPE, UMIDID.
        std::array<int, clipColumns> order;
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [](int a, int b) { return LumoDatabaseColumns::mediaInfo[a] < LumoDatabaseColumns::mediaInfo[b]; });
        return order;
    }();
    std::vector<OfflineMedia> media;
    executeEach(withMetadata ? full : plain, {Value(discID)}, [&](sqlite3_stmt* row) {
        // The clip joins the list before its record is looked at, so the early return below still
        // leaves it there, with no metadata.
        OfflineMedia& clip = media.emplace_back();
        // A NULL column adds no entry, which keeps these rows the same as those of execute.
        for (int const i : byName)
            if (std::optional<Value> value = columnValue(row, i))
                clip.mediaInfo.emplace_hint(clip.mediaInfo.end(), LumoDatabaseColumns::mediaInfo[i], std::move(*value));
        if (std::optional<Value> umid = columnValue(row, umidColumn); umid && umid->is<std::string>())
            clip.umid = std::move(umid->as<std::string>());
        // The record as mediaMetadataForUMIDID answers it: the METADATA row
        // with the CLIPMETADATA row's columns over it, when both exist.
        if (!withMetadata || sqlite3_column_type(row, recordColumn) == SQLITE_NULL ||
            sqlite3_column_type(row, searchableColumn) == SQLITE_NULL)
            return;
        // Reached only when both joined keys are non-NULL, meaning both rows exist; a left join
        // fills the columns of an absent row with NULL.
        LumoDatabaseRow& record = clip.metadata.emplace();
        for (auto const& [name, i] : recordByName)
            if (std::optional<Value> value = columnValue(row, recordColumn + i))
                record.emplace_hint(record.end(), name, std::move(*value));
    });
    return media;
}
