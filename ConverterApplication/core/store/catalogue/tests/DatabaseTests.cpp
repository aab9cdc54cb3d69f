// The catalogue's connections, statements and transactions: a fresh
// catalogue, the journal, rows, the transactions that nest, the runner, the
// threads that share the file, values bound rather than spliced, and the
// statements a connection keeps.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"

#include "Foundation/Exception.h"
#include "TestSupport/Command.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <climits>
#include <limits>
#include <thread>

using Foundation::Value;
using namespace std::chrono_literals;

namespace {

// The statements a connection sends, as SQLite traces them.
struct StatementTrace {
    // SQLite hands over the text as it was prepared, so bound values appear as "?" and not as what
    // was bound.
    std::vector<std::string> sent;
    explicit StatementTrace(sqlite3* db)
    {
        // The callback receives this object's address, so the object must neither move nor go away
        // while the connection still runs statements. A connection has one trace callback; setting
        // another replaces it.
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void*, void* text) {
                static_cast<StatementTrace*>(context)->sent.emplace_back(static_cast<char const*>(text));
                return 0;
            },
            this);
    }
};

// Set when SQLite closes the connection.
void heardOnClose(sqlite3* db, std::atomic<bool>& closed)
{
    // The flag is written when the connection closes, possibly on another thread, so it is atomic
    // and has to outlive the connection. This replaces a trace set earlier on the same connection.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_CLOSE,
        [](unsigned, void* context, void*, void*) {
            *static_cast<std::atomic<bool>*>(context) = true;
            return 0;
        },
        &closed);
}

} // namespace

using Catalogue = CatalogueTest;

TEST_F(Catalogue, FreshOpenMakesFoldersFileAndSchemaInTheWriteAheadLog)
{
    RecordingDatabaseDelegate delegate;
    // Set before the first request for the shared database, because that request makes the file
    // and asks the delegate.
    LumoDatabase::setDelegate(&delegate);
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    EXPECT_EQ(&LumoDatabase::sharedDatabase(), &database);
    EXPECT_TRUE(std::filesystem::is_regular_file(location));
    // A fresh file is created at the newest schema directly, so no upgrade is announced.
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"willCreate 7.0", "didCreate"}));

    // The schema is the script's, as the shell makes it.
    std::string const reference = folder.path() + "/reference.sqlite3";
    // The shell runs the same script on its own, which gives a reference that owes nothing to the
    // code under test.
    runCommand("sqlite3 '" + reference + "' < '" CATALOGUE_RESOURCES "/CreateDatabase.sql'");
    std::string const schema = sqliteShell(location, ".schema");
    // Without this check two empty schemas would compare equal below.
    EXPECT_NE(schema.find("CREATE TABLE CLIPMARKERS"), std::string::npos);
    EXPECT_EQ(schema, sqliteShell(reference, ".schema"));
    EXPECT_EQ(sqliteShell(location, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sqliteShell(location, "select VERSION, REVISION from INSTALLATION;"), "7|0\n");
    // The write-ahead mode is recorded in the file itself, so a separate process sees it too; the
    // next check asks through the catalogue's own connection.
    EXPECT_EQ(sqliteShell(location, "PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(LumoDatabase::journalMode(database.sqlite3Handle()), "wal");

    // INSERTED is the time of the insertion, to the millisecond.
    database.execute("insert into DISCID ( DISCID, TYPE ) values ( ?, ? )", {Value("disc"), Value(2)});
    double const inserted = database.execute("select INSERTED from DISCID")->front().at("INSERTED").realValue();
    // INSERTED counts from a later start than the system clock does, so 978307200 seconds are
    // taken off before the two are compared.
    double const now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
    EXPECT_NEAR(inserted, now, 5.0);
    // A time kept to whole seconds would equal its own floor.
    EXPECT_NE(inserted, std::floor(inserted));
}

TEST_F(Catalogue, WithoutTheWriteAheadLogTheRollbackJournalServesAndIsLoggedOnce)
{
    LumoDatabaseRetryPolicy policy;
    // This statement cannot compile because its table does not exist, which has the same effect as
    // a place where the write-ahead log is unavailable. The policy must be in force before the
    // first opening.
    policy.journalModeStatement = "select MODE from NO_SUCH_TABLE";
    LumoDatabase::setRetryPolicy(policy);
    // The capture spans the openings on both threads, so that a second log line from the worker
    // would show up.
    testing::internal::CaptureStderr();
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value("060a2b34")});
    std::string workerMode;
    // Another thread gets a connection of its own from the same call. Joining at once means its
    // result can be read without a lock.
    std::thread([&] {
        LumoDatabase& worker = LumoDatabase::sharedDatabase();
        workerMode = LumoDatabase::journalMode(worker.sqlite3Handle());
        worker.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value("060a2b35")});
    }).join();
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LumoDatabase::journalMode(database.sqlite3Handle()), "delete");
    EXPECT_EQ(workerMode, "delete");
    EXPECT_EQ(database.execute("select count() from MEDIAID")->front().at("count()"), Value(2));
    std::string const line = "Catalogue at " + location + " cannot use WAL; using the rollback journal\n";
    // Comparing the whole output, not searching in it, is what proves the line was logged a single
    // time for two connections.
    EXPECT_EQ(logged, line);

    // Readers now wait for a writer: a compile that cannot read the schema
    // waits until the commit, but not past its allowance.
    policy.compileDelay = 2ms;
    // The main thread holds its exclusive transaction until the reader has been joined, so the
    // reader is bound to run out of its 40 ms and report code 5, SQLite's busy code.
    policy.compileAllowance = 40ms;
    LumoDatabase::setRetryPolicy(policy);
    database.beginExclusiveTransaction();
    database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value("060a2b36")});
    std::string failure;
    std::thread([&] {
        RawConnection const reader(location);
        failure = failureOf([&] { reader.run("select UMID from MEDIAID"); });
    }).join();
    EXPECT_EQ(failure, "Failed to compile statement 'select UMID from MEDIAID' (5: database is locked)");
    // Far longer than the roughly 50 ms for which the transaction stays open, so this time the
    // wait is ended by the commit and not by the allowance.
    policy.compileAllowance = 20s;
    LumoDatabase::setRetryPolicy(policy);
    std::atomic<bool> committed = false;
    Value counted;
    std::thread reader([&] {
        RawConnection const connection(location);
        counted = connection.scalar("select count() from MEDIAID");
        EXPECT_TRUE(committed);
    });
    std::this_thread::sleep_for(50ms);
    // Raised before the commit, not after it: a reader released by the commit is then sure to find
    // it set, while a reader that had not waited would find it false.
    committed = true;
    database.commitTransaction();
    reader.join();
    // The two rows from the start and the one just committed.
    EXPECT_EQ(counted, Value(3));
}

TEST_F(Catalogue, StatementsAnswerRowsOrNothingAndRaiseTheirTexts)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    sqlite3* const db = database.sqlite3Handle();
    // A query without rows answers nullopt and not an empty list. An aggregate such as the count
    // below yields a row even over an empty table.
    EXPECT_EQ(database.execute("select * from MEDIAID"), std::nullopt);
    LumoDatabaseRows const count = database.execute("select count() from MEDIAID");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->front(), (LumoDatabaseRow{{"count()", Value(0)}}));

    // NULL texts and empty blobs are left out; aliases name their columns.
    database.execute("insert into DISCMETADATAARCHIVE ( DISCID, ARCHIVE ) values ( 1, ? )",
                     {Value(Foundation::Data{})});
    // Row 1 holds an empty blob and reads back with ID alone; row 2 has two bytes and keeps its
    // ARCHIVE key.
    database.execute("insert into DISCMETADATAARCHIVE ( DISCID, ARCHIVE ) values ( 2, ? )",
                     {Value(Foundation::Data{1, 2})});
    // CHANGED is not given here, so the 0 read back below is the column's default. TITLE is NULL
    // and disappears from the row.
    database.execute("insert into CLIPMETADATA ( UMIDID, TITLE, KEYFRAME ) values ( 5, NULL, 1.5 )");
    EXPECT_EQ(*database.execute("select DISCID as ID, ARCHIVE from DISCMETADATAARCHIVE order by DISCID"),
              (std::vector<LumoDatabaseRow>{{{"ID", Value(1)}},
                                            {{"ID", Value(2)}, {"ARCHIVE", Value(Foundation::Data{1, 2})}}}));
    EXPECT_EQ(database.execute("select TITLE, KEYFRAME, CHANGED from CLIPMETADATA")->front(),
              (LumoDatabaseRow{{"KEYFRAME", Value(1.5)}, {"CHANGED", Value(0)}}));

    // Only the first of two statements runs.
    database.execute("insert into MEDIAID ( UMID ) values ( 'a' ); insert into MEDIAID ( UMID ) values ( 'b' );");
    // Had the second statement run, "b" would make this two rows.
    EXPECT_EQ(database.execute("select UMID from MEDIAID")->size(), 1u);
    // The one-blob form binds its parameter.
    Foundation::Data const blob{9, 8, 7};
    // The last two arguments are a pointer to the blobs and their number, here a single one.
    LumoDatabase::executeStatement("insert into METADATA ( ID, METADATAARCHIVE ) values ( 3, ? )", db, &blob, 1);
    EXPECT_EQ(database.execute("select METADATAARCHIVE from METADATA")->front().at("METADATAARCHIVE"), Value(blob));

    // The cases share the state built above: the UNIQUE failure needs the "a" already inserted.
    // The byte C3 opens a two-byte UTF-8 sequence, and the quote after it cannot finish one. With
    // two parameters and one value, the text names position 2, where values and parameters part.
    struct Case {
        std::function<void()> action;
        char const* reason;
    } const cases[] = {
        {[] { LumoDatabase::executeStatement("select 1", nullptr); },
         "+[LumoDatabase executeStatement] called with a nil database"},
        {[&] { LumoDatabase::executeStatement("", db); },
         "+[LumoDatabase executeStatement] called with a nil or empty statement"},
        {[&] { LumoDatabase::executeStatement("select '\xC3'", db); },
         "+[LumoDatabase executeStatement] failed to convert sql statement to a UTF-8 string"},
        {[&] { LumoDatabase::executeStatement("select * from NOSUCHTABLE", db); },
         "Failed to compile statement 'select * from NOSUCHTABLE' (1: no such table: NOSUCHTABLE)"},
        {[&] { database.execute("insert into MEDIAID ( UMID ) values ( 'a' )"); },
         "Failed to execute query (19: UNIQUE constraint failed: MEDIAID.UMID)"},
        {[&] { database.execute("select ?, ?", {Value(1)}); },
         "Failed to bind value 2 of statement 'select ?, ?' (25: no such parameter)"},
        {[&] { database.execute("select ?", {Value(Foundation::Array{})}); },
         "Failed to bind value 1 of statement 'select ?' (20: value of a kind SQLite cannot hold)"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(failureOf(c.action), c.reason);

    // A closed connection raises the nil-database text.
    database.threadWillExit();
    EXPECT_EQ(failureOf([&] { database.execute("select 1"); }),
              "+[LumoDatabase executeStatement] called with a nil database");
}

TEST_F(Catalogue, OpeningRaisesWithoutALocationAndOverAFileThatIsNoCatalogue)
{
    LumoDatabase::closeSharedDatabase();
    // A page's worth of plain text, which SQLite cannot read as a database.
    std::string const notACatalogue = folder.write("notes.txt", std::string(4096, 'x'));
    LumoDatabase::setDatabaseLocation(notACatalogue);
    // The first 26 characters are compared, which leaves out the statement and SQLite's message
    // that follow.
    EXPECT_EQ(failureOf([] { LumoDatabase::sharedDatabase(); }).substr(0, 26), "Failed to compile statemen");
    // The opening must leave a file that is not a catalogue at its old size.
    EXPECT_EQ(std::filesystem::file_size(notACatalogue), 4096u);
}

TEST_F(Catalogue, AReadOnlyLocationRaisesWithTheHomeFolderAsATilde)
{
    // The owner of a file may write it whatever its mode: the check runs as
    // a user who is not.
    {
        // Makes a valid catalogue first, so that the check below can fail for the permissions
        // alone and not for a missing file.
        LumoDatabase::sharedDatabase();
    }
    LumoDatabase::closeSharedDatabase();
    // These modes let another user enter the folders and read the file but write neither.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(folder.path() + "/Databases", std::filesystem::perms(0755));
    std::filesystem::permissions(location, std::filesystem::perms(0644));
    std::string command = "HOME='" + folder.path() + "' " SKIFFA_CORE " catalogue check '" + location + "'";
    // Mode bits do not stop root, so under root the check runs as nobody, who is not the file's
    // owner. Otherwise the owner's write bit is taken away.
    if (::geteuid() == 0)
        command = "HOME='" + folder.path() +
                  "' setpriv --reuid=nobody --regid=nogroup --clear-groups " SKIFFA_CORE " catalogue check '" +
                  location + "'";
    else
        std::filesystem::permissions(location, std::filesystem::perms(0444));
    CommandOutput const run = runCommand(command, true);
    EXPECT_EQ(run.status, 1);
    // HOME is set to the test's folder, so the location, which is that folder plus
    // "/Databases/Database.sqlite3", is shortened to start with a tilde.
    EXPECT_NE(run.text.find("The cache database at \"~/Databases/Database.sqlite3\" is read-only.\n\nPlease ensure "
                            "that the cache is in a location that you have write permissions for."),
              std::string::npos)
        << run.text;
}

TEST_F(Catalogue, NestedTransactionsAreSavepointsAndTheirEndsAreHeard)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    // Installed after the opening, so the statements that make the schema are not in the record.
    StatementTrace trace(database.sqlite3Handle());
    std::vector<std::string> heard;
    auto const listen = [&](std::string name) {
        // The name is captured by copy because the handlers may run long after this call has
        // returned; the list is shared by reference and must live as long as they can.
        database.whenTransactionEnds([&heard, name] { heard.push_back(name + " committed"); },
                                     [&heard, name] { heard.push_back(name + " rolled back"); });
    };
    auto const insert = [&](char const* umid) {
        database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value(umid)});
    };
    auto const umids = [&] {
        std::vector<std::string> found;
        for (LumoDatabaseRow const& row :
             database.execute("select UMID from MEDIAID order by UMID").value_or(std::vector<LumoDatabaseRow>{}))
            found.push_back(row.at("UMID").as<std::string>());
        // The insertions stay in the result in the order of their UMID, whichever level wrote
        // them.
        return found;
    };

    // Begin, begin, rollback, commit: the inner work is undone, the outer kept.
    database.beginExclusiveTransaction();
    insert("outer");
    listen("outer");
    database.beginExclusiveTransaction();
    // Depth 2 also names the savepoint, "lumo_2" in the trace below.
    EXPECT_EQ(database.transactionDepth(), 2);
    insert("inner");
    listen("inner");
    database.rollbackTransaction();
    database.commitTransaction();
    EXPECT_EQ(umids(), (std::vector<std::string>{"outer"}));
    // "rollback to" undoes the work but leaves the savepoint open, so a release has to follow it.
    // The inner insert is sent like the outer one; what removes it is the rollback.
    EXPECT_EQ(trace.sent, (std::vector<std::string>{"begin exclusive;", "insert into MEDIAID ( UMID ) values ( ? )",
                                                    "savepoint lumo_2;", "insert into MEDIAID ( UMID ) values ( ? )",
                                                    "rollback to lumo_2;", "release lumo_2;", "commit;",
                                                    "select UMID from MEDIAID order by UMID"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"inner rolled back", "outer committed"}));

    // An inner commit under an outer rollback: everything undone, and what
    // the inner level waited for hears the rollback.
    heard.clear();
    database.beginExclusiveTransaction();
    database.beginExclusiveTransaction();
    insert("inner 2");
    listen("inner 2");
    // An inner commit merely releases the savepoint. The row can still be undone by the outer
    // level, so its handlers are not called yet and pass to that level.
    database.commitTransaction();
    EXPECT_TRUE(heard.empty());
    database.rollbackTransaction();
    EXPECT_EQ(umids(), (std::vector<std::string>{"outer"}));
    // The handler registered at the inner level hears the outcome of the outermost transaction,
    // although its own level had committed.
    EXPECT_EQ(heard, (std::vector<std::string>{"inner 2 rolled back"}));
    EXPECT_EQ(database.transactionDepth(), 0);

    // Without a transaction the commit handler runs at once.
    heard.clear();
    // At depth 0 there is no end to wait for.
    listen("alone");
    EXPECT_EQ(heard, (std::vector<std::string>{"alone committed"}));

    // A begin that fails is not counted.
    sqlite3* other = LumoDatabase::openDatabaseAtPath(location);
    // The second connection takes the exclusive lock, so the begin on the shared connection below
    // cannot succeed.
    LumoDatabase::beginExclusiveTransaction(other);
    LumoDatabaseRetryPolicy quick;
    quick.stepDelay = 1ms;
    // Two retries one millisecond apart let the expected failure arrive quickly.
    quick.stepRetries = 2;
    LumoDatabase::setRetryPolicy(quick);
    EXPECT_EQ(failureOf([&] { database.beginExclusiveTransaction(); }),
              "Failed to execute query (5: database is locked)");
    // Counting the failed begin would make the next one open a savepoint with no transaction
    // around it.
    EXPECT_EQ(database.transactionDepth(), 0);
    LumoDatabase::rollbackTransaction(other);
    sqlite3_close_v2(other);
}

TEST_F(Catalogue, ARunnerWhoseOperationFailsAnswersNoRolledBackAndLogged)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    LumoDatabaseTransactionRunner failing("saveClip", [&] {
        // The insert comes before the failure, so there is something to roll back; the count of 0
        // below shows that it was.
        database.execute("insert into MEDIAID ( UMID ) values ( 'kept?' )");
        Foundation::throwString("the medium went away");
    });
    testing::internal::CaptureStderr();
    // The exception does not leave the runner: the caller learns of it through the answer, and the
    // text goes to the log with the operation's name.
    EXPECT_FALSE(failing.runTransaction());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "LumoDatabaseTransactionRunner saveClip failed: the medium went away\n");
    EXPECT_EQ(database.transactionDepth(), 0);
    EXPECT_EQ(database.execute("select count() from MEDIAID")->front().at("count()"), Value(0));

    LumoDatabaseTransactionRunner working("saveClip",
                                          [&] { database.execute("insert into MEDIAID ( UMID ) values ( 'x' )"); });
    // Runs after the failed one on the same connection, which shows that no transaction was left
    // open.
    EXPECT_TRUE(working.runTransaction());
    EXPECT_EQ(database.execute("select count() from MEDIAID")->front().at("count()"), Value(1));
}

TEST_F(Catalogue, WorkersReadDuringTheMainThreadsTransactionAndWriteAfterIt)
{
    LumoDatabaseRetryPolicy policy;
    policy.stepDelay = 5ms;
    // 2000 retries at 5 ms allow about ten seconds, far more than the main thread holds its
    // transaction, so the worker's write waits and does not fail.
    policy.stepRetries = 2000;
    LumoDatabase::setRetryPolicy(policy);
    LumoDatabase& main = LumoDatabase::sharedDatabase();
    main.execute("insert into MEDIAID ( UMID ) values ( 'committed' )");

    main.beginExclusiveTransaction();
    main.execute("insert into MEDIAID ( UMID ) values ( 'pending' )");
    std::atomic<bool> committing = false;
    std::atomic<bool> read = false;
    Value seen;
    bool wroteAfterCommit = false;
    // Declared outside the thread because the connection may close as the thread ends, after its
    // lambda has returned.
    std::atomic<bool> workerClosed = false;
    std::thread worker([&] {
        LumoDatabase& mine = LumoDatabase::sharedDatabase();
        heardOnClose(mine.sqlite3Handle(), workerClosed);
        // Its reads proceed on the last commit.
        seen = mine.execute("select count() from MEDIAID")->front().at("count()");
        // Tells the main thread that the read finished while its transaction was still open; the
        // main thread commits no earlier.
        read = true;
        mine.execute("insert into MEDIAID ( UMID ) values ( 'worker' )");
        // Read after the write went through. Had the write slipped in during the open transaction,
        // the flag would most likely still be false.
        wroteAfterCommit = committing;
    });
    while (!read)
        std::this_thread::sleep_for(1ms);
    // Gives the worker time to run into the lock, so that its write really has to wait.
    std::this_thread::sleep_for(50ms);
    committing = true;
    main.commitTransaction();
    worker.join();
    // The row "pending" is written but not committed, so the worker sees the one earlier row.
    EXPECT_EQ(seen, Value(1));
    EXPECT_TRUE(wroteAfterCommit);
    // The worker's connection closed when its thread ended.
    EXPECT_TRUE(workerClosed);
    // The rows "committed", "pending" and "worker".
    EXPECT_EQ(main.execute("select count() from MEDIAID")->front().at("count()"), Value(3));

    // A write held past the allowance fails.
    policy.stepDelay = 2ms;
    // Five retries at 2 ms give up after about 10 ms, while the main thread keeps its transaction
    // until the thread has been joined.
    policy.stepRetries = 5;
    LumoDatabase::setRetryPolicy(policy);
    main.beginExclusiveTransaction();
    std::string failure;
    std::thread([&] {
        failure =
            failureOf([] { LumoDatabase::sharedDatabase().execute("insert into MEDIAID ( UMID ) values ( 'late' )"); });
    }).join();
    main.commitTransaction();
    EXPECT_EQ(failure, "Failed to execute query (5: database is locked)");
}

TEST_F(Catalogue, BoundValuesStoreWhatTheQuotedLiteralsStored)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    // A case names a column, a literal spliced into the SQL, the value bound in its place, and the
    // type and value that both forms must leave in the file.
    struct Case {
        char const* table;
        char const* column;
        char const* literal;
        Value bound;
        char const* type;
        Value stored;
    } const cases[] = {
        {"DISCID", "TYPE", "'2'", Value(2), "integer", Value(2)},
        {"DISCID", "TYPE", "'2'", Value("2"), "integer", Value(2)},
        {"CLIPMETADATA", "KEYFRAME", "'12'", Value(12), "integer", Value(12)},
        {"CLIPMETADATA", "CHANGED", "'1'", Value(true), "integer", Value(1)},
        {"CLIPMETADATA", "TITLE", "'O''Brien'", Value("O'Brien"), "text", Value("O'Brien")},
        {"CLIPMETADATA", "TITLE", "'12'", Value("12"), "text", Value("12")},
        {"CLIPPROPERTIES", "AUDIOBALANCE", "'-0.250000'", Value(-0.25), "real", Value(-0.25)},
        {"CLIPMARKERS", "LABEL", "NULL", Value(), "null", Value()},
    };
    // The column that identifies a row differs between tables; those not named here use UMIDID.
    auto const keyOf = [](char const* table) -> std::string {
        std::string const t = table;
        return t == "DISCID" ? "DISCID" : t == "CLIPPROPERTIES" ? "MEDIAID" : "UMIDID";
    };
    int key = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " " + c.literal);
        std::string const keyColumn = keyOf(c.table);
        // A case takes two new keys, 1 and 2 for the first, 3 and 4 for the second, so that cases
        // on the same table do not collide.
        std::string const literalKey = std::to_string(++key);
        std::string const boundKey = std::to_string(++key);
        database.execute("insert into " + std::string(c.table) + " ( " + keyColumn + ", " + c.column + " ) values ( '" +
                         literalKey + "', " + c.literal + " )");
        database.execute("insert into " + std::string(c.table) + " ( " + keyColumn + ", " + c.column +
                             " ) values ( ?, ? )",
                         {Value(boundKey), c.bound});
        std::string const select = "select typeof(" + std::string(c.column) + ") as type, " + c.column +
                                   " as value from " + c.table + " where " + keyColumn + " = ?";
        for (std::string const& k : {literalKey, boundKey}) {
            // The keys were inserted as text but are looked up as integers; the column's declared
            // type brings the two together.
            LumoDatabaseRow const row = database.execute(select, {Value(std::stoll(k))})->front();
            EXPECT_EQ(row.at("type"), Value(c.type));
            // The LABEL case stores NULL, which is left out of the row, so the value is fetched
            // with a lookup that answers null for an absent key.
            EXPECT_EQ(Foundation::valueForKey(row, "value"), c.stored);
        }
    }

    // A text that would end a spliced statement is stored as it is.
    std::string const hostile = "x'); drop table MEDIAID; --";
    database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value(hostile)});
    EXPECT_EQ(database.execute("select UMID from MEDIAID")->front().at("UMID"), Value(hostile));
    // The count includes MEDIAID; it would be one lower had the text been run as SQL.
    EXPECT_EQ(database.execute("select count(*) as tables from sqlite_master where type='table'")->front().at("tables"),
              Value(13));
    // The literal form is for log lines.
    EXPECT_EQ(LumoDatabaseSchema::describeStatement("insert into MEDIAID ( UMID ) values ( ? )", {Value(hostile)}),
              "insert into MEDIAID ( UMID ) values ( 'x''); drop table MEDIAID; --' )");
}

TEST_F(Catalogue, KeptStatementsSurviveFailuresSchemaChangesAndTheClose)
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    sqlite3* const db = database.sqlite3Handle();
    // Walks SQLite's own list of the connection's prepared statements, so it counts what really
    // exists and not what the catalogue believes it keeps.
    auto const compiled = [&] {
        int count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
            ++count;
        return count;
    };
    // An insert answers no rows; turning that into an empty row lets queries and inserts share one
    // comparison.
    auto const only = [](LumoDatabaseRows const& rows) { return rows ? rows->front() : LumoDatabaseRow{}; };

    // A text is compiled once, whatever its values.
    int const before = compiled();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(only(database.execute("select ? as n", {Value(i)})), (LumoDatabaseRow{{"n", Value(i)}}));
    // Three runs with the values 0, 1 and 2 add a single compiled statement.
    EXPECT_EQ(compiled(), before + 1);

    // A statement that failed to bind or step is compiled afresh and runs.
    struct Case {
        char const* sql;
        std::vector<Value> failing;
        char const* reason;
        std::vector<Value> working;
        LumoDatabaseRow row;
    } const cases[] = {
        {"select abs(?) as n", {Value(std::numeric_limits<std::int64_t>::min())},
         "Failed to execute query (1: integer overflow)", {Value(-3)}, {{"n", Value(3)}}},
        {"select ? as n", {Value(Foundation::Array{})},
         "Failed to bind value 1 of statement 'select ? as n' (20: value of a kind SQLite cannot hold)", {Value(4)},
         {{"n", Value(4)}}},
        {"insert into MEDIAID ( UMID ) values ( ? )", {Value("a")},
         "Failed to execute query (19: UNIQUE constraint failed: MEDIAID.UMID)", {Value("b")}, {}},
    };
    // Puts "a" in place for the last case, whose insert must break the UNIQUE rule before "b"
    // succeeds. In the first case, abs of the smallest 64-bit integer has no 64-bit result and
    // overflows.
    database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value("a")});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sql);
        // The failing and the working run use the same SQL text, so a kept statement left half run
        // or badly bound would spoil the second.
        EXPECT_EQ(failureOf([&] { database.execute(c.sql, c.failing); }), c.reason);
        EXPECT_EQ(only(database.execute(c.sql, c.working)), c.row);
    }
    // "a" from before the loop and "b" from the last case; the refused duplicate left nothing.
    EXPECT_EQ(database.execute("select UMID from MEDIAID order by UMID")->size(), 2u);

    // Another connection changes the schema: a kept "*" sees the new
    // column; a table dropped fails, and made again serves again.
    std::string const select = "select * from MEDIAID where UMID=?";
    // This run also makes the connection keep the statement with the old column list, which the
    // change below then has to refresh.
    EXPECT_EQ(only(database.execute(select, {Value("a")})).count("EXTRA"), 0u);
    database.execute("create table SCRATCH ( A )");
    std::string const insert = "insert into SCRATCH ( A ) values ( ? )";
    // Compiles and keeps the insert while the table still has its first form.
    database.execute(insert, {Value(1)});
    {
        // The block closes the second connection at its end. The last check of this test needs the
        // shared connection to be the file's only one.
        RawConnection other(location);
        other.run("alter table MEDIAID add column EXTRA text default 'x'");
        other.run("drop table SCRATCH");
        EXPECT_EQ(only(database.execute(select, {Value("a")})).at("EXTRA"), Value("x"));
        EXPECT_EQ(failureOf([&] { database.execute(insert, {Value(2)}); }),
                  "Failed to execute query (1: no such table: SCRATCH)");
        // The new table puts B before A. An insert still tied to the old layout would store 3 in
        // B, but the row below shows it in A; B is NULL and so is left out.
        other.run("create table SCRATCH ( B, A )");
    }
    database.execute(insert, {Value(3)});
    EXPECT_EQ(*database.execute("select * from SCRATCH"), (std::vector<LumoDatabaseRow>{{{"A", Value(3)}}}));

    // The kept set is bounded, and the close lets it go: the connection
    // really closes (the last one to close removes the write-ahead log; a
    // statement left unfinalised would keep it open).
    for (int i = 0; i < 300; ++i)
        database.execute("select " + std::to_string(i));
    // The loop sends 300 different texts, so a set that grew without limit would be well past this
    // bound.
    EXPECT_LE(compiled(), 130);
    // Checked first, because the file's absence after the close means something only if it was
    // there before.
    ASSERT_TRUE(std::filesystem::exists(location + "-wal"));
    database.threadWillExit();
    EXPECT_FALSE(std::filesystem::exists(location + "-wal"));
}

// A catalogue removed while the program runs: no write goes into the
// removed file as if kept; it is said once, and a fresh catalogue with what
// the program holds can be written in its place, which every connection
// then uses.
TEST_F(Catalogue, WritesIntoACatalogueRemovedMeanwhileAreRefusedAndAFreshOneCanBeWritten)
{
    struct Told : RecordingDatabaseDelegate {
        std::vector<std::string> removed;
        void catalogueWasRemoved(std::string const& path) override { removed.push_back(path); }
    } delegate;
    LumoDatabase::setDelegate(&delegate);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    // The row that the fresh catalogue must later carry over.
    db.execute("insert into DISCID ( DISCID, TYPE ) values ( 'kept', 2 )");
    // On a POSIX system this removes the name; the connection's open file lives on, which is why
    // reads still work afterwards and writes would vanish with it.
    ASSERT_EQ(::unlink(location.c_str()), 0);
    std::filesystem::remove(location + "-wal");
    std::filesystem::remove(location + "-shm");
    // Joins the exception's name and reason into one text, or answers "(written)" when nothing was
    // raised, so that a write that went through shows plainly in the failed comparison.
    auto const refusal = [&](std::function<void()> const& write) {
        try {
            write();
        } catch (Foundation::Exception const& failure) {
            return failure.name() + ": " + failure.reason();
        }
        return std::string("(written)");
    };
    std::string const expected = "Catalogue Removed: The catalogue at '" + location +
                                 "' was removed or replaced while the program ran: nothing more is written into the "
                                 "file it had open.";
    EXPECT_EQ(refusal([&] { db.execute("insert into DISCID ( DISCID, TYPE ) values ( 'lost', 2 )"); }), expected);
    // The refusal may come from the begin, the update or the commit; the test asks that the
    // sequence as a whole raises the same text.
    EXPECT_EQ(refusal([&] {
                  LumoDatabase::sharedDatabase().beginExclusiveTransaction();
                  LumoDatabase::sharedDatabase().execute("update DISCID set TYPE = 3");
                  LumoDatabase::sharedDatabase().commitTransaction();
              }),
              expected);
    // Two writes were refused, yet the delegate heard of the removal once.
    EXPECT_EQ(delegate.removed, std::vector<std::string>{location}) << "said once";
    // Reading goes on.
    EXPECT_TRUE(LumoDatabase::sharedDatabase().execute("select * from DISCID where DISCID = 'kept'"));

    ASSERT_TRUE(LumoDatabase::writeFreshCatalogue());
    // The first call put a file at the location, so a second one declines.
    EXPECT_FALSE(LumoDatabase::writeFreshCatalogue()) << "never over a file that is there";
    LumoDatabase::sharedDatabase().execute("insert into DISCID ( DISCID, TYPE ) values ( 'after', 2 )");
    // Another thread's connection opens the fresh file too.
    std::thread([&] {
        LumoDatabase::sharedDatabase().execute("insert into DISCID ( DISCID, TYPE ) values ( 'other thread', 2 )");
        // Closes the thread's own connection before it ends, so the raw connection below reads
        // what it committed.
        LumoDatabase::closeSharedDatabase();
    }).join();
    RawConnection const fresh(location);
    // The inner query orders the rows by ID before they are joined. "lost" is missing because its
    // write was refused; "kept" came over from the removed catalogue.
    EXPECT_EQ(fresh.scalar("select group_concat(DISCID, ',') from ( select DISCID from DISCID order by ID )"),
              Value("kept,after,other thread"));
    LumoDatabase::closeSharedDatabase();
    // The delegate is a local of this test and is gone before the fixture's destructor runs, so it
    // is taken off here, after the connection is closed.
    LumoDatabase::setDelegate(nullptr);
}

// A stored path longer than any file system holds (a hostile catalogue's)
// refuses its row, which is passed over; the other rows are read.
TEST_F(Catalogue, RowsWithPathsLongerThanTheSystemsLimitArePassedOver)
{
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    // One byte past the limit, next to a path of exactly the limit below, so the two mark the
    // boundary from both sides.
    std::string const huge(std::size_t(PATH_MAX) + 1, 'p');
    std::string const longest(std::size_t(PATH_MAX), 'q');
    for (std::string const& path : {std::string("/A.MXF"), huge, longest})
        db.execute("insert into MEDIAINFO ( PATH, DISCID ) values ( ?, 1 )", {Value(path)});
    LumoDatabaseRows const rows = db.execute("select PATH from MEDIAINFO order by ID");
    ASSERT_TRUE(rows);
    // All three inserts succeed; the long path is dropped when the rows are read, and the rows on
    // either side of it keep their order.
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(Foundation::valueForKey(rows->at(0), "PATH"), Value("/A.MXF"));
    EXPECT_EQ(Foundation::valueForKey(rows->at(1), "PATH"), Value(longest));
    // A text of another column is no path.
    db.execute("insert into CLIPMETADATA ( UMIDID, COMMENT ) values ( 1, ? )", {Value(huge)});
    // The same text that was refused as a PATH is read back here as a COMMENT.
    EXPECT_TRUE(db.execute("select COMMENT from CLIPMETADATA where UMIDID = 1"));
}

// A query that cannot end (a hostile catalogue's view, say) never holds the
// program's end: once it ends, statements still stepping are interrupted.
TEST_F(Catalogue, StatementsStillRunningWhenTheProgramEndsAreInterrupted)
{
    // Makes the catalogue on this thread first, so the worker goes straight to its query.
    LumoDatabase::sharedDatabase();
    std::atomic<bool> raised{false};
    std::thread endless([&] {
        try {
            // The recursion has no end condition and the count needs all its rows, so no row ever
            // comes back and the call stays inside SQLite until it is interrupted.
            LumoDatabase::sharedDatabase().execute(
                "with recursive c(x) as ( select 1 union all select x + 1 from c ) select count(*) from c");
        } catch (Foundation::Exception const&) {
            raised = true;
        }
        // Reached after the exception too, so the connection is closed on the thread that opened
        // it.
        LumoDatabase::closeSharedDatabase();
    });
    // Gives the query time to be under way before the interruption is requested.
    std::this_thread::sleep_for(200ms);
    auto const asked = std::chrono::steady_clock::now();
    LumoDatabase::interruptStatementsAfter(100ms);
    // Returns only if the query was interrupted; the worker has no other way out.
    endless.join();
    EXPECT_TRUE(raised);
    // A wide limit against the requested 100 ms, so that a loaded machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 20s);
    // Withdraws the request. The setting belongs to the whole process, and leaving it on would
    // also interrupt the statement below and those of later tests.
    LumoDatabase::interruptStatementsAfter(std::nullopt);
    EXPECT_TRUE(LumoDatabase::sharedDatabase().execute("select count(*) from MEDIAINFO")) << "runs again";
}
