// The catalogue's access layer: every thread has its own SQLite connection
// to the one catalogue file; statements run with their values bound and
// with a bounded wait while another connection holds the file; results are
// rows of dictionaries keyed by column name; exclusive transactions nest,
// inner levels as savepoints, so an inner rollback undoes its own work.
//
// Failures raise Foundation::Exception with the texts below; nothing is
// answered as an error code.
#pragma once

#include "Foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class LumoInOutMarker;

// A schema version: version, revision, and a flag that marks a version an
// upgrade passes over as a target.
struct SchemaVersion {
    std::int32_t version = 0;
    std::int32_t revision = 0;
    std::int32_t flag = 0;
    friend bool operator==(SchemaVersion const&, SchemaVersion const&) = default;
};

// Asked before the catalogue is made or upgraded; a "no" leaves the file as
// it is, without an error at that point.
class LumoDatabaseDelegate {
public:
    virtual ~LumoDatabaseDelegate() = default;
    virtual bool willCreateDatabaseWithVersion(SchemaVersion version) = 0;
    virtual void didCreateDatabase() = 0;
    virtual bool willUpgradeDatabaseAt(std::string const& path, SchemaVersion from, SchemaVersion to) = 0;
    virtual void didUpgradeDatabase() = 0;
    // The catalogue's path no longer names the file the program has open (it
    // was removed or replaced): told once, on any thread, when a write is
    // refused for it. writeFreshCatalogue answers the offer.
    virtual void catalogueWasRemoved(std::string const& path) { (void)path; }
};

// The name of the exception a write raises once the catalogue's file was
// removed or replaced: the delegate's catalogueWasRemoved has told the user,
// so the places that show failures leave it out.
inline constexpr char const* LumoCatalogueRemovedExceptionName = "Catalogue Removed";

// How long a statement waits for another connection, and how a connection
// keeps its journal. One process-wide policy; tests shrink the waits.
struct LumoDatabaseRetryPolicy {
    // Compiling retries every compileDelay while the schema is locked, for
    // at most compileAllowance.
    std::chrono::milliseconds compileDelay{100};
    std::chrono::milliseconds compileAllowance{150000};
    // Each row's step retries every stepDelay, at most stepRetries times.
    std::chrono::milliseconds stepDelay{500};
    int stepRetries = 300;
    // Sent on every connection once the schema exists and the location is
    // writable; an answer other than "wal" (or a failure) keeps the rollback
    // journal.
    std::string journalModeStatement = "PRAGMA journal_mode=WAL;";
};

using LumoDatabaseRow = Foundation::Dictionary;
// No rows is nothing, never an empty array.
using LumoDatabaseRows = std::optional<std::vector<LumoDatabaseRow>>;

class LumoDatabase {
public:
    // --- process-wide state -------------------------------------------------

    // The calling thread's connection, opened (and the catalogue made or
    // checked) on its first use; closed when the thread ends.
    static LumoDatabase& sharedDatabase();
    // Closes the calling thread's connection now, so that its next
    // sharedDatabase opens the location afresh (a new location, a test).
    static void closeSharedDatabase();
    // Writes what the calling thread's connection holds as a fresh catalogue
    // at the location, when nothing is there (the catalogue was removed);
    // every thread's next sharedDatabase opens it. Answers whether it was
    // written.
    static bool writeFreshCatalogue();
    // From `grace` on, every statement still stepping (and every one started
    // after) is interrupted and raises: the program is ending. None: statements
    // run to their end again.
    static void interruptStatementsAfter(std::optional<std::chrono::milliseconds> grace);
    static std::optional<std::string> databaseLocation();
    static void setDatabaseLocation(std::string const& path);
    // Held without ownership; set once at start-up.
    static LumoDatabaseDelegate* delegate();
    static void setDelegate(LumoDatabaseDelegate* delegate);
    static LumoDatabaseRetryPolicy retryPolicy();
    static void setRetryPolicy(LumoDatabaseRetryPolicy policy);

    // --- statements on a connection -----------------------------------------

    // Opens (and so creates) the file read-write.
    static sqlite3* openDatabaseAtPath(std::string const& path);
    // Runs the first statement of the text (the rest is ignored), with the
    // blob bound at the index, or with one value bound to each "?" in turn
    // (null, integer, real, text, blob; booleans as 0 or 1, dates as seconds
    // since 2001).
    static LumoDatabaseRows executeStatement(std::string const& sql, sqlite3* db);
    static LumoDatabaseRows executeStatement(std::string const& sql, sqlite3* db, Foundation::Data const* blob,
                                             int index);
    static LumoDatabaseRows executeStatement(std::string const& sql, sqlite3* db,
                                             std::vector<Foundation::Value> const& values);
    // Steps to the end collecting rows; finalises the statement always.
    static std::vector<LumoDatabaseRow> executeCompiledStatement(sqlite3_stmt* statement, sqlite3* db);
    // The bare transaction statements, counted nowhere.
    static void beginExclusiveTransaction(sqlite3* db);
    static void commitTransaction(sqlite3* db);
    static void rollbackTransaction(sqlite3* db);
    // Never called: SQLite's default (full) is in force.
    static void pragmaSynchronousOff(sqlite3* db);
    static void pragmaSynchronousFull(sqlite3* db);
    static void pragmaSynchronousNormal(sqlite3* db);
    // "wal" or "delete" (the journal the connection uses), as SQLite says.
    static std::string journalMode(sqlite3* db);

    // --- one connection ------------------------------------------------------

    // Takes the handle; closes it when destroyed.
    explicit LumoDatabase(sqlite3* handle);
    ~LumoDatabase();
    LumoDatabase(LumoDatabase const&) = delete;
    LumoDatabase& operator=(LumoDatabase const&) = delete;

    // Null once closed.
    sqlite3* sqlite3Handle() const { return sqlite3_; }
    // Closes the handle (the thread ends).
    void threadWillExit();

    // The outermost level sends "begin exclusive;", "commit;" and
    // "rollback;"; an inner level at depth d is "savepoint lumo_<d>;",
    // committed by "release lumo_<d>;", rolled back by "rollback to
    // lumo_<d>;" and its release.
    void beginExclusiveTransaction();
    void commitTransaction();
    void rollbackTransaction();
    int transactionDepth() const { return transactions_; }
    // onCommit runs when the outermost transaction open now commits (at once
    // when none is open); onRollback when it, or the level open now, rolls
    // back. Either may be empty.
    void whenTransactionEnds(std::function<void()> onCommit, std::function<void()> onRollback);

    // Statements on this connection. Each text is compiled once and kept
    // for the connection's life (reset, its values cleared, before reuse);
    // a statement that fails to bind or step is dropped and compiled afresh
    // on its next use.
    LumoDatabaseRows execute(std::string const& sql, std::vector<Foundation::Value> const& values = {}) const;
    // The same, each row handed to `row` as it is stepped (its columns read
    // by index with columnValue), none collected.
    using RowReader = std::function<void(sqlite3_stmt*)>;
    void executeEach(std::string const& sql, std::vector<Foundation::Value> const& values, RowReader const& row) const;
    // A column of the stepped row as a row of execute holds it: nothing for
    // NULL and for an empty blob.
    static std::optional<Foundation::Value> columnValue(sqlite3_stmt* statement, int column);

    // --- a clip's records (LumoDatabaseMediaRecords.cpp, ...Metadata...) ----
    //
    // Ids are 64-bit row ids, 0 meaning none. Every value is bound; a column
    // name taken from a caller is checked against the table's constant list
    // (LumoDatabaseColumns.h) before any statement runs. Operations given
    // useTransaction run in a transaction of their own; the others assume
    // the caller holds one.

    // The UMID's id (UMIDs are kept in lower case), a row made for a new one.
    std::int64_t umidIDForUMID(std::string const& umid, bool useTransaction = true);
    std::optional<LumoDatabaseRow> umidForUMIDID(std::int64_t umidID);
    // The id of a UMID the catalogue knows; none for another, for which no
    // row is made (lookups for keys that outside documents bring).
    std::optional<std::int64_t> knownUMIDIDForUMID(std::string const& umid);

    // An empty UMID or owner is written NULL.
    std::int64_t createMediaInfoWithPath(std::optional<std::string> const& path, std::string const& umid,
                                         std::string const& owner, std::int64_t discID, std::int32_t mediaType);
    // Its failures, an unknown column among them, are logged, not raised.
    void updateMediaInfoColumn(std::string const& column, Foundation::Value const& value, std::int64_t mediaID);
    void setMediaInfoPath(std::optional<std::string> const& path, std::int64_t mediaID);
    void setMediaInfoDiscID(std::int64_t discID, std::int64_t mediaID);
    void setMediaInfoUMID(std::optional<std::string> const& umid, std::int64_t mediaID);
    // Rows of the same material at the same file under a folder no source
    // row stands for go: this source's row stands for the file.
    void foldLooseRowsInto(std::int64_t mediaID);
    void setMediaInfoProxyUMID(std::optional<std::string> const& proxyUMID, std::int64_t mediaID);
    void setMediaInfoType(std::int32_t type, std::int64_t mediaID);
    // A row for the UMID id unless one has it already.
    void addMediaUniqueID(std::int64_t umidID);
    std::optional<LumoDatabaseRow> mediaInfoForMediaId(std::int64_t mediaID);
    std::optional<LumoDatabaseRow> mediaInfoForMediaUMIDID(std::int64_t umidID);
    LumoDatabaseRows mediaInfoForUMID(std::string const& umid, bool useTransaction = true);
    std::optional<LumoDatabaseRow> mediaInfoForProxyMediaID(std::int64_t proxyUMIDID);
    // The MEDIAID row of the clip whose proxy has this UMID.
    std::optional<LumoDatabaseRow> parentUMIDForProxyUMID(std::string const& proxyUMID);
    // Top-level rows only (no owner).
    std::int64_t countMediaInfoForDiscID(std::int64_t discID);
    LumoDatabaseRows mediaInfoForDiscID(std::int64_t discID);
    // Every clip row of the source with what restoring it from the catalogue
    // reads: its UMID (MEDIAID's UMID) and its metadata record (as
    // mediaMetadataForUMIDID answers it), each none where the catalogue has
    // none. A statement a table, whatever the number of clips.
    struct OfflineMedia {
        LumoDatabaseRow mediaInfo;
        std::optional<std::string> umid;
        std::optional<LumoDatabaseRow> metadata;
    };
    std::vector<OfflineMedia> offlineMediaForDiscID(std::int64_t discID, bool withMetadata);

    // The metadata archive's root object and its searchable copy; CHANGED is
    // left alone. Nothing raises "setMetadata was passed a nil metadata
    // object".
    void addMetadataUniqueID(std::int64_t umidID);
    void setMediaMetadata(std::optional<Foundation::Value> const& package, Foundation::Dictionary const& searchable,
                          std::string const& umid, bool useTransaction = true);
    // Mode 0 or 1 stores CHANGED as 0 or 1, mode 2 leaves it; no keys, no
    // statement.
    void setSearchableMediaMetadata(Foundation::Dictionary const& searchable, std::string const& umid,
                                    std::int32_t changedMode, bool useTransaction = true);
    // The METADATA row with the CLIPMETADATA row's columns over it; nothing
    // unless both exist.
    std::optional<LumoDatabaseRow> mediaMetadataForUMIDID(std::int64_t umidID);
    std::int64_t countChangedMediaForDiscID(std::int64_t discID);
    // {"ID", "DISCID"} of every clip row, of any source, sharing a changed
    // UMID of the source.
    LumoDatabaseRows changedMediaForDiscID(std::int64_t discID);
    void clearChangedFlagForMediaID(std::int64_t mediaID);

    // Marks as their catalogue rows ({"FRAMECOUNT", "STATUS", "LABEL"});
    // setting replaces all of the clip's.
    LumoDatabaseRows markersForUMIDID(std::int64_t umidID);
    void setMarkers(std::vector<Foundation::Dictionary> const& markRows, std::string const& umid,
                    bool useTransaction = true);

    // The row with INOUTPOINTS unarchived (left out when it does not);
    // reading makes the UMID's rows. Nothing for no UMID.
    std::optional<LumoDatabaseRow> clipPropertiesForUMID(std::optional<std::string> const& umid);
    // Writes only what is given; the in/out points are an array of their
    // property-list forms.
    void setClipProperties(std::optional<std::int32_t> channelsBitmap, std::optional<float> balance,
                           std::optional<Foundation::Value> const& inOutPoints, std::optional<std::int32_t> nextSubclip,
                           std::string const& umid, bool useTransaction = true);

    // --- a source's records (LumoDatabaseSourceRecords.cpp) ---------------

    // Types 1 and 3 keep their identifiers in lower case.
    std::int64_t uniqueIDForDiscID(std::optional<std::string> const& discID, std::int32_t type);
    std::optional<LumoDatabaseRow> discIDForUniqueID(std::int64_t discID);
    // Newest first (type 2, and every other type).
    LumoDatabaseRows offlineFileSourceIDs();
    LumoDatabaseRows offlineNonFileSourceIDs();
    void setDiscType(std::int32_t type, std::int64_t discID);

    void addDiscInfoUniqueID(std::int64_t discID);
    // Data is written as a blob, anything else as its text.
    void updateDiscInfoColumn(std::string const& column, Foundation::Value const& value, std::int64_t discID);
    void setDiscName(std::optional<std::string> const& name, std::int64_t discID);
    void setDiscMountDate(std::optional<Foundation::Date> const& date, std::int64_t discID);
    void setDiscFileSystemPath(std::optional<std::string> const& path, std::int64_t discID);
    void setDiscFileSystemAlias(std::optional<Foundation::Data> const& alias, std::int64_t discID);
    void setDiscLayout(std::int32_t layout, std::int64_t discID);
    // In a transaction of its own, each given value in this order.
    void setDiscInfo(std::optional<std::string> const& name, std::optional<Foundation::Date> const& mountDate,
                     std::optional<std::string> const& path, std::optional<Foundation::Data> const& alias,
                     std::optional<std::int32_t> layout, std::int64_t discID);
    std::optional<LumoDatabaseRow> discInfoForDiscID(std::int64_t discID);

    void setDiscMetadata(std::optional<Foundation::Value> const& metadata, Foundation::Dictionary const& searchable,
                         std::int64_t discID);
    void setSearchableDiscMetadata(Foundation::Dictionary const& searchable, std::int64_t discID,
                                   std::int32_t changedMode);
    void clearChangedFlagForDiscID(std::int64_t discID);
    std::optional<LumoDatabaseRow> discMetadataForDiscID(std::int64_t discID);
    std::optional<Foundation::Value> discMetadataArchiveForDiscID(std::int64_t discID);

    // Without a selection the frames are 0 and -1. Posts
    // kLumoDatabaseImportRecordAddedNotification (payload: the row id) and
    // answers the row id.
    std::int64_t addImportForMediaID(std::int64_t mediaID, std::int64_t importCollection,
                                     LumoInOutMarker const* selection, std::optional<std::string> const& importDirectory,
                                     std::optional<std::string> const& importPath, std::int32_t format,
                                     std::int32_t status, std::int32_t handles, std::uint32_t audioBitmap,
                                     std::optional<std::string> const& fcpProject);
    LumoDatabaseRows importsForMediaID(std::int64_t mediaID);
    LumoDatabaseRows importsForImportCollection(std::int64_t collection);

    // --- search and deletion (LumoDatabaseSearch.cpp) ---------------------

    struct Statement {
        std::string sql;
        std::vector<Foundation::Value> values;
    };
    static std::vector<std::string> const& mediaSearchColumns();
    // Every word (split at spaces, trimmed) must be somewhere in one of the
    // chosen columns (all when the filter names none of them), by LIKE with
    // the word bound as "%word%"; clips of the given sources only (all when
    // none). Nothing for an empty text or no condition.
    static std::optional<Statement> searchStatement(std::string const& search, std::vector<std::string> const& filter,
                                                    std::vector<std::int64_t> const& sources);
    // {"ID", "DISCID"} of every matching clip, once.
    LumoDatabaseRows mediaWithSearchString(std::string const& search, std::vector<std::string> const& filter,
                                           std::vector<std::int64_t> const& sources);
    // The clip row; the clip's data too when no other row shares its UMID.
    void deleteDatabaseEntriesForMediaId(std::int64_t mediaID);
    void deleteDatabaseEntriesForMediaIds(std::vector<std::int64_t> const& mediaIDs);
    void deleteDatabaseEntriesForDiscID(std::int64_t discID);

private:
    struct Pending {
        int depth;
        std::function<void()> onCommit;
        std::function<void()> onRollback;
    };
    void finishPending(int fromDepth, bool committed);
    void finalizeStatements() const;
    // Raises "Catalogue Removed" (the delegate told once) when the
    // location no longer names the file this connection opened: a write
    // there would be lost with the file.
    void checkStillTheCatalogue() const;

    sqlite3* sqlite3_ = nullptr;
    // The file opened: its path, device and inode, and the generation of
    // fresh catalogues it belongs to.
    std::uint64_t device_ = 0, inode_ = 0;
    std::uint64_t generation_ = 0;
    std::string path_;
    friend class LumoDatabaseIdentity;
    struct Statements;
    mutable std::unique_ptr<Statements> statements_;
    std::int32_t transactions_ = 0;
    std::vector<Pending> pending_;
};

inline constexpr char kLumoDatabaseImportRecordAddedNotification[] = "kLumoDatabaseImportRecordAddedNotification";

// Runs one operation in an exclusive transaction of the calling thread's
// connection: rolled back when it raises, committed otherwise.
class LumoDatabaseTransactionRunner {
public:
    LumoDatabaseTransactionRunner(std::string name, std::function<void()> operation);
    // No when the operation raised: it was rolled back and its failure is
    // logged with the runner's name, not raised again. A failing rollback or
    // commit raises.
    bool runTransaction();

private:
    std::string name_;
    std::function<void()> operation_;
};
