#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"

#include "ConverterApplication/core/store/catalogue/Formatted.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UTF8.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

using LumoCatalogueText::formatted;

namespace {

using Foundation::Value;
using LumoExtensions::throwString;

// The location and the retry policy, read and written under one lock.
std::mutex processMutex;
std::optional<std::string> location;
LumoDatabaseRetryPolicy policy;
std::atomic<LumoDatabaseDelegate*> theDelegate{nullptr};
std::once_flag rollbackJournalLogged;

// The thread's connection ("LUMODATABASE"): made on the thread's first use,
// closed when the thread ends.
struct ThreadDatabase {
    std::unique_ptr<LumoDatabase> database;
    ~ThreadDatabase()
    {
        if (database)
            database->threadWillExit();
    }
};
thread_local ThreadDatabase LUMODATABASE;

bool isBusy(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

std::string homeAbbreviatedWithTilde(std::string const& path)
{
    char const* home = std::getenv("HOME");
    if (home == nullptr || *home == 0)
        return path;
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == "/")
        return path;
    if (path == folder)
        return "~";
    if (path.size() <= folder.size() || !path.starts_with(folder) || path[folder.size()] != '/')
        return path;
    // Built by appending: g++ 12 warns falsely on "~" + text at -O3.
    std::string shortened(1, '~');
    shortened.append(path, folder.size());
    return shortened;
}

void raiseReadOnly(std::string const& path)
{
    std::string text = Foundation::Bundle::main().localizedString(
        "<not localized - The cache database at \"%@\" is read-only.\n\nPlease ensure that the cache is in a "
        "location that you have write permissions for.>");
    if (std::size_t const at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, homeAbbreviatedWithTilde(path));
    throwString(text);
}

// The file and the folder that takes its journal must both be writable.
bool locationIsWritable(std::string const& path)
{
    std::string folder = PathStrings::deletingLastPathComponent(path);
    if (folder.empty())
        folder.push_back('.');
    return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The write-ahead log lets readers go on while another connection writes.
// Where the file system refuses it, the connection keeps the rollback
// journal, and says so once in the process.
void useWriteAheadLog(sqlite3* db, std::string const& path)
{
    std::string mode;
    try {
        LumoDatabaseRows const rows =
            LumoDatabase::executeStatement(LumoDatabase::retryPolicy().journalModeStatement, db);
        if (rows && !rows->front().empty() && rows->front().begin()->second.is<std::string>())
            mode = rows->front().begin()->second.as<std::string>();
    } catch (Foundation::Exception const&) {
    }
    for (char& c : mode)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mode != "wal")
        std::call_once(rollbackJournalLogged, [&] {
            Foundation::log("Catalogue at %s cannot use WAL; using the rollback journal", path.c_str());
        });
}

sqlite3_stmt* compile(std::string const& sql, sqlite3* db)
{
    LumoDatabaseRetryPolicy const wait = LumoDatabase::retryPolicy();
    auto const start = std::chrono::steady_clock::now();
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int const code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (code == SQLITE_OK)
            return statement;
        sqlite3_finalize(statement);
        // Compiling waits for a schema that another connection holds, but
        // not forever.
        bool const waiting = isBusy(code) && std::chrono::steady_clock::now() - start < wait.compileAllowance;
        if (!waiting)
            throwString(formatted("Failed to compile statement '%s' (%d: %s)", sql.c_str(),
                                  isBusy(code) ? SQLITE_BUSY : code, sqlite3_errmsg(db)));
        std::this_thread::sleep_for(wait.compileDelay);
    }
}

void checkStatement(std::string const& sql, sqlite3* db)
{
    if (db == nullptr)
        throwString("+[LumoDatabase executeStatement] called with a nil database");
    if (sql.empty())
        throwString("+[LumoDatabase executeStatement] called with a nil or empty statement");
    if (!Foundation::isUTF8(sql))
        throwString("+[LumoDatabase executeStatement] failed to convert sql statement to a UTF-8 string");
}

// `lifetime` is SQLITE_STATIC where the value stays unchanged until the
// statement is reset or finalised, SQLITE_TRANSIENT (a copy) otherwise.
int bindValue(sqlite3_stmt* statement, int index, Value const& value, sqlite3_destructor_type lifetime)
{
    using Foundation::Data;
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    if (value.is<bool>())
        return sqlite3_bind_int64(statement, index, value.as<bool>() ? 1 : 0);
    if (value.is<std::int64_t>())
        return sqlite3_bind_int64(statement, index, value.as<std::int64_t>());
    if (value.is<double>())
        return sqlite3_bind_double(statement, index, value.as<double>());
    if (value.is<std::string>()) {
        std::string const& text = value.as<std::string>();
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), lifetime, SQLITE_UTF8);
    }
    if (value.is<Data>()) {
        Data const& bytes = value.as<Data>();
        // A null pointer would bind NULL; an empty blob stays a blob.
        if (bytes.empty())
            return sqlite3_bind_zeroblob(statement, index, 0);
        return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), lifetime);
    }
    if (value.is<Foundation::Date>()) {
        // Dates are stored as seconds since 1 January 2001.
        using namespace std::chrono;
        double const since1970 = duration<double>(value.as<Foundation::Date>().time_since_epoch()).count();
        return sqlite3_bind_double(statement, index, since1970 - 978307200.0);
    }
    return SQLITE_MISMATCH;
}

// A value that did not bind would leave its parameter NULL: the statement
// does not run.
[[noreturn]] void refuseBinding(sqlite3_stmt* statement, sqlite3* db, std::string const& sql, int index, int code)
{
    std::string const message = code == SQLITE_MISMATCH ? "value of a kind SQLite cannot hold"
                                : code == SQLITE_RANGE  ? "no such parameter"
                                                        : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    throwString(
        formatted("Failed to bind value %d of statement '%s' (%d: %s)", index, sql.c_str(), code, message.c_str()));
}

// Binds one value to each "?" in turn; answers the index and code of the
// first that fails, or SQLITE_OK. The values are not copied: every caller
// keeps them until it has reset or finalised the statement.
std::pair<int, int> bindValues(sqlite3_stmt* statement, std::vector<Value> const& values)
{
    int const parameters = sqlite3_bind_parameter_count(statement);
    if (static_cast<std::size_t>(parameters) != values.size())
        return {parameters < static_cast<int>(values.size()) ? parameters + 1 : static_cast<int>(values.size()) + 1,
                SQLITE_RANGE};
    for (std::size_t i = 0; i < values.size(); ++i) {
        int const index = static_cast<int>(i) + 1;
        if (int const code = bindValue(statement, index, values[i], SQLITE_STATIC); code != SQLITE_OK)
            return {index, code};
    }
    return {0, SQLITE_OK};
}

LumoDatabaseRows rowsOrNothing(std::vector<LumoDatabaseRow> rows)
{
    if (rows.empty())
        return std::nullopt;
    return rows;
}

LumoDatabaseRows run(sqlite3_stmt* statement, sqlite3* db)
{
    return rowsOrNothing(LumoDatabase::executeCompiledStatement(statement, db));
}

// The statement's columns that hold paths, by their names.
std::vector<int> pathColumnsOf(sqlite3_stmt* statement)
{
    static constexpr std::string_view pathColumns[] = {"PATH", "FILESYSTEMPATH", "IMPORTDIRECTORY", "IMPORTPATH",
                                                       "DISCID"};
    std::vector<int> found;
    int const columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i)
        if (char const* name = sqlite3_column_name(statement, i);
            name != nullptr && std::find(std::begin(pathColumns), std::end(pathColumns), std::string_view(name)) !=
                                   std::end(pathColumns))
            found.push_back(i);
    return found;
}

// A stored path no file system could hold: the row is refused, as a
// document past its limits is, before anything is made of it.
bool holdsImpossiblePath(sqlite3_stmt* statement, std::vector<int> const& paths)
{
    for (int const i : paths) {
        if (sqlite3_column_type(statement, i) != SQLITE_TEXT || sqlite3_column_bytes(statement, i) <= PATH_MAX)
            continue;
        Foundation::log("A catalogue row whose %s is longer than %d bytes is passed over",
                        sqlite3_column_name(statement, i), PATH_MAX);
        return true;
    }
    return false;
}

// Steps to the end handing each row to `visit`; a failure raises and
// leaves the statement to the caller.
template <class Visit>
void stepEach(sqlite3_stmt* statement, sqlite3* db, Visit const& visit)
{
    std::vector<int> const paths = pathColumnsOf(statement);
    for (;;) {
        int code = sqlite3_step(statement);
        // The policy is read (under the process's lock) only when a step
        // has to wait, not on every step.
        if (isBusy(code)) {
            LumoDatabaseRetryPolicy const wait = LumoDatabase::retryPolicy();
            for (int retries = 0; isBusy(code) && retries < wait.stepRetries; ++retries) {
                std::this_thread::sleep_for(wait.stepDelay);
                code = sqlite3_step(statement);
            }
        }
        if (code == SQLITE_DONE)
            break;
        if (code != SQLITE_ROW) {
            int const reported = isBusy(code) ? SQLITE_BUSY : code;
            std::string const message = sqlite3_errmsg(db);
            throwString(formatted("Failed to execute query (%d: %s)", reported, message.c_str()));
        }
        if (holdsImpossiblePath(statement, paths))
            continue;
        visit(statement);
    }
}

// The row's columns by name, NULLs left out.
LumoDatabaseRow rowOf(sqlite3_stmt* statement)
{
    LumoDatabaseRow row;
    int const columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i)
        if (char const* name = sqlite3_column_name(statement, i))
            if (std::optional<Value> value = LumoDatabase::columnValue(statement, i))
                row[name] = std::move(*value);
    return row;
}

std::vector<LumoDatabaseRow> stepRows(sqlite3_stmt* statement, sqlite3* db)
{
    std::vector<LumoDatabaseRow> rows;
    stepEach(statement, db, [&rows](sqlite3_stmt* stepped) { rows.push_back(rowOf(stepped)); });
    return rows;
}

} // namespace

std::optional<Value> LumoDatabase::columnValue(sqlite3_stmt* statement, int column)
{
    switch (int const type = sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        if (auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column)))
            return Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
        return std::nullopt;
    case SQLITE_BLOB: {
        auto const* bytes = static_cast<std::uint8_t const*>(sqlite3_column_blob(statement, column));
        int const length = sqlite3_column_bytes(statement, column);
        if (bytes != nullptr && length > 0)
            return Value(Foundation::Data(bytes, bytes + length));
        return std::nullopt;
    }
    case SQLITE_NULL:
        return std::nullopt;
    default:
        Foundation::log("Don't know how to deal with column of type %d", type);
        return std::nullopt;
    }
}

// --- process-wide state --------------------------------------------------------

// Which file each connection opened, and whether the catalogue's removal
// was told yet.
class LumoDatabaseIdentity {
public:
    static std::atomic<std::uint64_t>& generation()
    {
        static std::atomic<std::uint64_t> shared{0};
        return shared;
    }
    static std::atomic<bool>& told()
    {
        static std::atomic<bool> shared{false};
        return shared;
    }
    static void record(LumoDatabase& database, std::string const& path)
    {
        database.path_ = path;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            database.device_ = std::uint64_t(status.st_dev);
            database.inode_ = std::uint64_t(status.st_ino);
        }
        database.generation_ = generation().load();
    }
};

LumoDatabase& LumoDatabase::sharedDatabase()
{
    // A fresh catalogue written since this thread opened its own: the
    // thread's connection, to the removed file, is let go.
    if (LUMODATABASE.database && LUMODATABASE.database->generation_ != LumoDatabaseIdentity::generation().load() &&
        LUMODATABASE.database->transactionDepth() == 0)
        closeSharedDatabase();
    if (LUMODATABASE.database)
        return *LUMODATABASE.database;
    std::optional<std::string> const path = databaseLocation();
    if (!path)
        throwString("Database location has not been set");
    if (::access(path->c_str(), R_OK) != 0)
        LumoExtensions::createDirectories(PathStrings::deletingLastPathComponent(*path));
    sqlite3* db = openDatabaseAtPath(*path);
    try {
        // Before anything is read: a catalogue in the write-ahead log cannot
        // even be read where its companion files cannot be made.
        if (!locationIsWritable(*path))
            raiseReadOnly(*path);
        // A file without tables is new, also one left by a creation that
        // was cut short.
        if (!LumoDatabaseSchema::hasTables(db))
            LumoDatabaseSchema::createDatabaseStructures(db);
        useWriteAheadLog(db, *path);
        if (Foundation::RunLoop::isMainThread())
            LumoDatabaseSchema::checkDatabaseVersion(db, *path);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    LUMODATABASE.database = std::make_unique<LumoDatabase>(db);
    LumoDatabaseIdentity::record(*LUMODATABASE.database, *path);
    return *LUMODATABASE.database;
}

bool LumoDatabase::writeFreshCatalogue()
{
    std::optional<std::string> const path = databaseLocation();
    if (!path || !LUMODATABASE.database || LUMODATABASE.database->sqlite3Handle() == nullptr)
        return false;
    struct stat status {};
    if (::lstat(path->c_str(), &status) == 0)
        return false; // something is there: nothing is written over it
    // Beside it first, then in its place, so that a cut write leaves no part
    // of a catalogue at the location.
    std::string const beside = *path + ".fresh";
    ::unlink(beside.c_str());
    sqlite3* fresh = nullptr;
    bool written = sqlite3_open_v2(beside.c_str(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                   SQLITE_OK;
    if (written) {
        sqlite3_backup* const backup = sqlite3_backup_init(fresh, "main", LUMODATABASE.database->sqlite3Handle(), "main");
        written = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        if (backup != nullptr)
            written = sqlite3_backup_finish(backup) == SQLITE_OK && written;
    }
    sqlite3_close(fresh);
    if (!written || ::rename(beside.c_str(), path->c_str()) != 0) {
        Foundation::log("A fresh catalogue could not be written at %s", path->c_str());
        ::unlink(beside.c_str());
        return false;
    }
    ++LumoDatabaseIdentity::generation();
    LumoDatabaseIdentity::told() = false;
    closeSharedDatabase();
    return true;
}

void LumoDatabase::checkStillTheCatalogue() const
{
    // The path this connection opened: the location may have been set to
    // another since, for the connections opened after.
    std::optional<std::string> const path = path_.empty() ? std::nullopt : std::optional<std::string>(path_);
    if (!path || (device_ == 0 && inode_ == 0))
        return;
    struct stat status {};
    bool const same = ::stat(path->c_str(), &status) == 0 && std::uint64_t(status.st_dev) == device_ &&
                      std::uint64_t(status.st_ino) == inode_;
    if (same)
        return;
    if (!LumoDatabaseIdentity::told().exchange(true)) {
        Foundation::log("The catalogue at %s was removed or replaced while the program ran", path->c_str());
        if (LumoDatabaseDelegate* const told = delegate())
            told->catalogueWasRemoved(*path);
    }
    throw Foundation::Exception(LumoCatalogueRemovedExceptionName,
                                formatted("The catalogue at '%s' was removed or replaced while the program ran: "
                                          "nothing more is written into the file it had open.",
                                          path->c_str()));
}

void LumoDatabase::closeSharedDatabase()
{
    if (LUMODATABASE.database)
        LUMODATABASE.database->threadWillExit();
    LUMODATABASE.database.reset();
}

std::optional<std::string> LumoDatabase::databaseLocation()
{
    std::lock_guard const lock(processMutex);
    return location;
}

void LumoDatabase::setDatabaseLocation(std::string const& path)
{
    std::lock_guard const lock(processMutex);
    location = path;
}

LumoDatabaseDelegate* LumoDatabase::delegate()
{
    return theDelegate.load();
}

void LumoDatabase::setDelegate(LumoDatabaseDelegate* delegate)
{
    theDelegate.store(delegate);
}

LumoDatabaseRetryPolicy LumoDatabase::retryPolicy()
{
    std::lock_guard const lock(processMutex);
    return policy;
}

void LumoDatabase::setRetryPolicy(LumoDatabaseRetryPolicy newPolicy)
{
    std::lock_guard const lock(processMutex);
    policy = std::move(newPolicy);
}

// --- statements ----------------------------------------------------------------------

namespace {

// When the program ends: statements still running this long after are
// interrupted (steady-clock nanoseconds since its epoch; 0 while it runs).
std::atomic<std::int64_t> interruptingFrom{0};

int interruptWhenEnding(void*)
{
    std::int64_t const from = interruptingFrom.load(std::memory_order_relaxed);
    return from != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= from ? 1 : 0;
}

} // namespace

void LumoDatabase::interruptStatementsAfter(std::optional<std::chrono::milliseconds> grace)
{
    interruptingFrom =
        grace ? std::max<std::int64_t>(1, (std::chrono::steady_clock::now() + *grace).time_since_epoch().count()) : 0;
}

sqlite3* LumoDatabase::openDatabaseAtPath(std::string const& path)
{
    sqlite3* db = nullptr;
    int const code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        std::string const message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close(db);
        throwString(formatted("Failed to create database at '%s' (%d: %s)", path.c_str(), code, message.c_str()));
    }
    // Asked every few thousand steps of a statement: a query that cannot end
    // (a hostile catalogue's) never holds the program's end.
    sqlite3_progress_handler(db, 10000, interruptWhenEnding, nullptr);
    return db;
}

LumoDatabaseRows LumoDatabase::executeStatement(std::string const& sql, sqlite3* db)
{
    return executeStatement(sql, db, nullptr, 1);
}

LumoDatabaseRows LumoDatabase::executeStatement(std::string const& sql, sqlite3* db, Foundation::Data const* blob,
                                                int index)
{
    if (blob == nullptr)
        return executeStatement(sql, db, std::vector<Value>{});
    checkStatement(sql, db);
    sqlite3_stmt* const statement = compile(sql, db);
    if (statement == nullptr)
        return std::nullopt;
    if (int const code = bindValue(statement, index, Value(*blob), SQLITE_TRANSIENT); code != SQLITE_OK)
        refuseBinding(statement, db, sql, index, code);
    return run(statement, db);
}

LumoDatabaseRows LumoDatabase::executeStatement(std::string const& sql, sqlite3* db, std::vector<Value> const& values)
{
    checkStatement(sql, db);
    // A text of only comments or white space compiles to nothing.
    sqlite3_stmt* const statement = compile(sql, db);
    if (statement == nullptr)
        return std::nullopt;
    if (auto const [index, code] = bindValues(statement, values); code != SQLITE_OK)
        refuseBinding(statement, db, sql, index, code);
    return run(statement, db);
}

std::vector<LumoDatabaseRow> LumoDatabase::executeCompiledStatement(sqlite3_stmt* statement, sqlite3* db)
{
    std::vector<LumoDatabaseRow> rows;
    try {
        rows = stepRows(statement, db);
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    sqlite3_finalize(statement);
    return rows;
}

void LumoDatabase::beginExclusiveTransaction(sqlite3* db)
{
    executeStatement("begin exclusive;", db);
}

void LumoDatabase::commitTransaction(sqlite3* db)
{
    executeStatement("commit;", db);
}

void LumoDatabase::rollbackTransaction(sqlite3* db)
{
    executeStatement("rollback;", db);
}

void LumoDatabase::pragmaSynchronousOff(sqlite3* db)
{
    executeStatement("pragma synchronous=OFF;", db);
}

void LumoDatabase::pragmaSynchronousFull(sqlite3* db)
{
    executeStatement("pragma synchronous=FULL;", db);
}

void LumoDatabase::pragmaSynchronousNormal(sqlite3* db)
{
    executeStatement("pragma synchronous=NORMAL;", db);
}

std::string LumoDatabase::journalMode(sqlite3* db)
{
    LumoDatabaseRows const rows = executeStatement("pragma journal_mode;", db);
    if (!rows || rows->front().empty() || !rows->front().begin()->second.is<std::string>())
        return {};
    return rows->front().begin()->second.as<std::string>();
}

// --- one connection ------------------------------------------------------------------

// The statements a connection keeps, by their text. Texts made from column
// names or word counts vary, so the set is bounded: when it is full, what is
// idle is let go and compiled again when next used.
struct LumoDatabase::Statements {
    static constexpr std::size_t kept = 128;
    std::unordered_map<std::string, sqlite3_stmt*> compiled;
};

LumoDatabase::LumoDatabase(sqlite3* handle) : sqlite3_(handle), statements_(std::make_unique<Statements>()) {}

LumoDatabase::~LumoDatabase()
{
    threadWillExit();
}

void LumoDatabase::threadWillExit()
{
    if (sqlite3_ == nullptr)
        return;
    // A transaction left open at the end of a thread is rolled back by the
    // close; what was waiting on it hears so.
    if (transactions_ > 0) {
        transactions_ = 0;
        finishPending(0, false);
    }
    finalizeStatements();
    sqlite3_close_v2(sqlite3_);
    sqlite3_ = nullptr;
}

void LumoDatabase::beginExclusiveTransaction()
{
    int const depth = transactions_ + 1;
    if (depth == 1)
        execute("begin exclusive;");
    else
        execute(formatted("savepoint lumo_%d;", depth));
    // Counted only once begun, so that a begin that failed needs no rollback.
    transactions_ = depth;
}

void LumoDatabase::commitTransaction()
{
    if (transactions_ <= 0) {
        Foundation::log("LumoDatabase: commit without a transaction");
        return;
    }
    int const depth = transactions_;
    if (depth > 1) {
        execute(formatted("release lumo_%d;", depth));
        transactions_ = depth - 1;
        for (Pending& pending : pending_) {
            if (pending.depth == depth)
                pending.depth = depth - 1;
        }
        return;
    }
    try {
        checkStillTheCatalogue();
        execute("commit;");
    } catch (...) {
        // What did not commit is undone, so the counter and the file agree.
        transactions_ = 0;
        if (sqlite3_ != nullptr && !sqlite3_get_autocommit(sqlite3_))
            sqlite3_exec(sqlite3_, "rollback;", nullptr, nullptr, nullptr);
        finishPending(0, false);
        throw;
    }
    transactions_ = 0;
    finishPending(0, true);
}

void LumoDatabase::rollbackTransaction()
{
    if (transactions_ <= 0) {
        Foundation::log("LumoDatabase: rollback without a transaction");
        return;
    }
    int const depth = transactions_;
    transactions_ = depth - 1;
    finishPending(depth, false);
    if (depth > 1) {
        execute(formatted("rollback to lumo_%d;", depth));
        execute(formatted("release lumo_%d;", depth));
        return;
    }
    // SQLite has already rolled back a transaction that a failure ended.
    if (sqlite3_ != nullptr && sqlite3_get_autocommit(sqlite3_))
        return;
    execute("rollback;");
}

void LumoDatabase::whenTransactionEnds(std::function<void()> onCommit, std::function<void()> onRollback)
{
    if (transactions_ == 0) {
        if (onCommit)
            onCommit();
        return;
    }
    pending_.push_back({transactions_, std::move(onCommit), std::move(onRollback)});
}

void LumoDatabase::finishPending(int fromDepth, bool committed)
{
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->depth >= fromDepth) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // The transaction has ended either way: a handler's failure cannot
    // change that, so it is logged and the others still run.
    for (Pending& pending : due) {
        std::function<void()> const& action = committed ? pending.onCommit : pending.onRollback;
        if (!action)
            continue;
        try {
            action();
        } catch (std::exception const& failure) {
            Foundation::log("LumoDatabase: a transaction's %s handler failed: %s", committed ? "commit" : "rollback",
                            failure.what());
        }
    }
}

void LumoDatabase::finalizeStatements() const
{
    auto& compiled = statements_->compiled;
    for (auto it = compiled.begin(); it != compiled.end();) {
        // One still stepping belongs to a call further up the stack.
        if (sqlite3_stmt_busy(it->second)) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->second);
        it = compiled.erase(it);
    }
}

LumoDatabaseRows LumoDatabase::execute(std::string const& sql, std::vector<Value> const& values) const
{
    std::vector<LumoDatabaseRow> rows;
    executeEach(sql, values, [&rows](sqlite3_stmt* stepped) { rows.push_back(rowOf(stepped)); });
    return rowsOrNothing(std::move(rows));
}

void LumoDatabase::executeEach(std::string const& sql, std::vector<Value> const& values, RowReader const& row) const
{
    checkStatement(sql, sqlite3_);
    auto& compiled = statements_->compiled;
    auto found = compiled.find(sql);
    // The same text already stepping further up the stack (a callback that
    // runs statements) gets a statement of its own.
    if (found != compiled.end() && sqlite3_stmt_busy(found->second)) {
        sqlite3_stmt* const own = compile(sql, sqlite3_);
        if (own == nullptr)
            return;
        if (auto const [index, code] = bindValues(own, values); code != SQLITE_OK)
            refuseBinding(own, sqlite3_, sql, index, code);
        try {
            stepEach(own, sqlite3_, row);
        } catch (...) {
            sqlite3_finalize(own);
            throw;
        }
        sqlite3_finalize(own);
        return;
    }
    if (found == compiled.end()) {
        // A text of only comments or white space compiles to nothing.
        sqlite3_stmt* const fresh = compile(sql, sqlite3_);
        if (fresh == nullptr)
            return;
        if (compiled.size() >= Statements::kept)
            finalizeStatements();
        found = compiled.emplace(sql, fresh).first;
    }
    sqlite3_stmt* const statement = found->second;
    // A write outside a transaction commits at once: it is checked as a
    // commit is.
    if (transactions_ == 0 && sqlite3_get_autocommit(sqlite3_) && !sqlite3_stmt_readonly(statement))
        checkStillTheCatalogue();
    // A statement that failed is not kept: its next use compiles afresh.
    auto const drop = [&] {
        if (auto const kept = compiled.find(sql); kept != compiled.end() && kept->second == statement)
            compiled.erase(kept);
    };
    if (auto const [index, code] = bindValues(statement, values); code != SQLITE_OK) {
        drop();
        refuseBinding(statement, sqlite3_, sql, index, code);
    }
    try {
        stepEach(statement, sqlite3_, row);
    } catch (...) {
        drop();
        sqlite3_finalize(statement);
        throw;
    }
    // Idle until its next use, holding no copy of the values just bound.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// --- the transaction runner ----------------------------------------------------

LumoDatabaseTransactionRunner::LumoDatabaseTransactionRunner(std::string name, std::function<void()> operation)
    : name_(std::move(name)), operation_(std::move(operation))
{
}

bool LumoDatabaseTransactionRunner::runTransaction()
{
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    database.beginExclusiveTransaction();
    try {
        operation_();
    } catch (std::exception const& failure) {
        Foundation::log("LumoDatabaseTransactionRunner %s failed: %s", name_.c_str(), failure.what());
        database.rollbackTransaction();
        return false;
    }
    database.commitTransaction();
    return true;
}
