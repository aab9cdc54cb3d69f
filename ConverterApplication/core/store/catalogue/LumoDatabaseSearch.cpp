// The search over clip and source metadata, and the deletion of a clip's or
// a source's rows.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseRecordSupport.h"

#include <algorithm>

using Foundation::Value;
using namespace LumoDatabaseRecords;

// The column names that may enter the search text, as "TABLE.COLUMN". The list serves twice: as
// the set a caller's filter is held against, and as the choice when that filter names none of
// them. The names are joined into the SQL as they stand, so each table used here must also be
// joined in searchStatement.
std::vector<std::string> const& LumoDatabase::mediaSearchColumns()
{
    static std::vector<std::string> const columns = {
        "CLIPMETADATA.FILENAME",          "CLIPMETADATA.TITLE",          "CLIPMETADATA.CREATOR",
        "CLIPMETADATA.COMMENT",           "CLIPMETADATA.STATUS",         "CLIPMARKERS.LABEL",
        "DISCINFO.NAME",                  "DISCMETADATA.ASCIITITLE",     "DISCMETADATA.INTERNATIONALTITLE",
        "DISCMETADATA.DESCRIPTION",       "DISCMETADATA.ASCIISUBTITLE",  "DISCMETADATA.INTERNATIONALSUBTITLE",
        "DISCMETADATA.USERDISCID"};
    return columns;
}

namespace {

// Splits at spaces only, then trims the other blanks from both ends of each piece; a tab between
// two letters stays inside its word. "red  car" gives "red", an empty piece that is dropped, and
// "car".
std::vector<std::string> searchWords(std::string const& search)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    // A start equal to the size is still allowed: substr then gives an empty piece, which is
    // dropped, and the next start lies past the end.
    while (start <= search.size()) {
        std::size_t const end = std::min(search.find(' ', start), search.size());
        std::string word = search.substr(start, end - start);
        auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
        while (!word.empty() && blank(word.back()))
            word.pop_back();
        std::size_t first = 0;
        while (first < word.size() && blank(word[first]))
            ++first;
        if (first < word.size())
            words.push_back(word.substr(first));
        start = end + 1;
    }
    return words;
}

} // namespace

// Builds one parenthesised group per word, joined by "and", with the columns inside a group joined
// by "or". Two words over two columns give "( A like ? or B like ? ) and ( A like ? or B like ? )"
// and four values. Each word may match in another column, but all must match on the same joined
// row, so words found only in two different markers of a clip don't meet.
std::optional<LumoDatabase::Statement> LumoDatabase::searchStatement(std::string const& search,
                                                                     std::vector<std::string> const& filter,
                                                                     std::vector<std::int64_t> const& sources)
{
    if (search.empty())
        return std::nullopt;
    // Only the known columns are chosen, in their own order; a filter that
    // names none of them chooses them all.
    std::vector<std::string> columns;
    for (std::string const& column : mediaSearchColumns())
        if (std::find(filter.begin(), filter.end(), column) != filter.end())
            columns.push_back(column);
    if (columns.empty())
        columns = mediaSearchColumns();
    Statement statement;
    std::string condition;
    // Values are added in the order their "?" appear: word by word, column by column, then the
    // sources. Any new condition must keep that order.
    for (std::string const& word : searchWords(search)) {
        std::string group;
        for (std::string const& column : columns) {
            group += (group.empty() ? "" : " or ") + column + " like ?";
            // "%" and "_" typed by the user stay wildcards of LIKE.
            statement.values.push_back(Value("%" + word + "%"));
        }
        condition += (condition.empty() ? "( " : " and ( ") + group + " )";
    }
    // A search of blanks alone yields no words; with sources given it then selects by source only.
    if (!sources.empty()) {
        if (!condition.empty())
            condition += " and ";
        condition += " MEDIAINFO.DISCID in ( ";
        for (std::size_t i = 0; i < sources.size(); ++i) {
            condition += i == 0 ? " ? " : ",  ? ";
            statement.values.push_back(Value(sources[i]));
        }
        condition += " )";
    }
    // Reached with blanks alone and no sources: an empty "WHERE (  )" would not parse.
    if (condition.empty())
        return std::nullopt;
    // The outer joins keep clips that have no markers or whose source has no description or
    // metadata. A clip with several markers yields several joined rows, which DISTINCT folds into
    // one.
    statement.sql = "SELECT DISTINCT MEDIAINFO.ID, MEDIAINFO.DISCID\tFROM CLIPMETADATA\tLEFT OUTER JOIN CLIPMARKERS "
                    "ON CLIPMARKERS.UMIDID = CLIPMETADATA.UMIDID\tINNER JOIN MEDIAINFO ON MEDIAINFO.UMIDID = "
                    "CLIPMETADATA.UMIDID  LEFT OUTER JOIN DISCMETADATA ON DISCMETADATA.DISCID = MEDIAINFO.DISCID  "
                    "LEFT OUTER JOIN DISCINFO ON DISCINFO.DISCID = MEDIAINFO.DISCID\tWHERE ( " +
                    condition + " )";
    return statement;
}

LumoDatabaseRows LumoDatabase::mediaWithSearchString(std::string const& search, std::vector<std::string> const& filter,
                                                     std::vector<std::int64_t> const& sources)
{
    std::optional<Statement> const statement = searchStatement(search, filter, sources);
    if (!statement)
        return std::nullopt;
    return execute(statement->sql, statement->values);
}

// --- deletion ----------------------------------------------------------------------

void LumoDatabase::deleteDatabaseEntriesForMediaId(std::int64_t mediaID)
{
    // Read before the delete, since the UMIDID needed below is gone with the row.
    std::optional<LumoDatabaseRow> const row = mediaInfoForMediaId(mediaID);
    execute("delete from MEDIAINFO where ID=?", {Value(mediaID)});
    if (!row)
        return;
    Value const& umid = Foundation::valueForKey(*row, "UMIDID");
    // Another media row with the same UMID still uses the shared rows, so they go only with the
    // last one. The deletes below bind the UMIDID, not the media id.
    if (umid.isNull() || mediaInfoForMediaUMIDID(umid.integerValue()))
        return;
    // The MEDIAID row stays: the UMID keeps its id.
    for (char const* sql : {"delete from CLIPPROPERTIES where MEDIAID=?", "delete from CLIPMETADATA where UMIDID=?",
                            "delete from METADATA where ID=?", "delete from CLIPMARKERS where UMIDID=?"})
        execute(sql, {umid});
}

void LumoDatabase::deleteDatabaseEntriesForMediaIds(std::vector<std::int64_t> const& mediaIDs)
{
    guarded(*this, true, [&] {
        for (std::int64_t const mediaID : mediaIDs)
            deleteDatabaseEntriesForMediaId(mediaID);
    });
}

// Removes the source's id, description, metadata archive and searchable copy. MEDIAINFO and
// IMPORTS rows are not touched here.
void LumoDatabase::deleteDatabaseEntriesForDiscID(std::int64_t discID)
{
    guarded(*this, true, [&] {
        for (char const* sql : {"delete from DISCID where ID=?", "delete from DISCINFO where DISCID=?",
                                "delete from DISCMETADATAARCHIVE where DISCID=?", "delete from DISCMETADATA where DISCID=?"})
            execute(sql, {Value(discID)});
    });
}
