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
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
};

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

    // Statements on this connection.
    LumoDatabaseRows execute(std::string const& sql, std::vector<Foundation::Value> const& values = {}) const;

private:
    struct Pending {
        int depth;
        std::function<void()> onCommit;
        std::function<void()> onRollback;
    };
    void finishPending(int fromDepth, bool committed);

    sqlite3* sqlite3_ = nullptr;
    std::int32_t transactions_ = 0;
    std::vector<Pending> pending_;
};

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
