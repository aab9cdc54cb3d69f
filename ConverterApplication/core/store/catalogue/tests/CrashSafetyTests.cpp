// No committed row is lost when the process writing the catalogue is
// killed: a child process (the catalogue writer) commits numbered
// transactions and prints each number after its commit, and is killed at
// random moments, also while it makes the catalogue and while it upgrades
// an old one; the catalogue is then reopened and checked.
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"

#include "Foundation/Exception.h"
#include "Foundation/KeyedArchive.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

using Foundation::Value;
using namespace std::chrono_literals;

namespace {

// The catalogue writer: from `first` on, one transaction a number with a
// clip's identifier, its media row and a 64 KiB metadata archive; each
// number is printed once committed. "done" after opening when `first` is 0.
[[noreturn]] void catalogueWriter(std::string const& location, int out, int first)
{
    try {
        LumoDatabase::setDatabaseLocation(location);
        LumoDatabase& database = LumoDatabase::sharedDatabase();
        if (first == 0) {
            ::dprintf(out, "done\n");
            ::_exit(0);
        }
        std::vector<std::uint8_t> bytes(64 * 1024);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
        Value const archive(*Foundation::KeyedArchive::archivedData(Value(Foundation::Data(std::move(bytes)))));
        for (int n = first;; ++n) {
            database.beginExclusiveTransaction();
            database.execute("insert into MEDIAID ( UMID ) values ( ? )", {Value("umid-" + std::to_string(n))});
            Value const id = database.execute("select last_insert_rowid() as ID")->front().at("ID");
            database.execute("insert into MEDIAINFO ( UMIDID, PATH, DISCID, TYPE ) values ( ?, ?, 1, 0 )",
                             {id, Value("/media/clip-" + std::to_string(n) + ".MXF")});
            database.execute("insert into METADATA ( ID, METADATAARCHIVE ) values ( ?, ? )", {id, archive});
            database.commitTransaction();
            ::dprintf(out, "%d\n", n);
        }
    } catch (std::exception const& failure) {
        ::dprintf(out, "failed: %s\n", failure.what());
        ::_exit(1);
    }
}

struct Killed {
    std::vector<std::string> printed;
    // From the start to the kill.
    std::chrono::milliseconds ran{0};
};

// Runs the writer in a child process and kills it after the delay (or when
// it has printed "done").
Killed runAndKill(std::string const& location, int first, std::chrono::milliseconds delay)
{
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    std::fflush(nullptr);
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        catalogueWriter(location, pipeEnds[1], first);
    }
    ::close(pipeEnds[1]);
    Killed result;
    std::string text;
    auto const started = std::chrono::steady_clock::now();
    auto const deadline = started + delay;
    bool killed = false;
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!killed && (left.count() <= 0 || text.find("done\n") != std::string::npos)) {
            ::kill(child, SIGKILL);
            killed = true;
            result.ran =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        }
        pollfd wait{pipeEnds[0], POLLIN, 0};
        if (::poll(&wait, 1, killed ? 1000 : static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
            if (killed)
                break;
            continue;
        }
        char buffer[4096];
        ssize_t const got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        result.printed.push_back(line);
    return result;
}

void expectIntact(std::string const& path)
{
    RawConnection const db(path);
    EXPECT_EQ(db.scalar("pragma integrity_check"), Value("ok"));
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
}

} // namespace

using CrashSafety = CatalogueTest;

TEST_F(CrashSafety, NoCommittedTransactionIsLostWhenTheWriterIsKilled)
{
    // The catalogue exists before the first kill, however slowly a loaded
    // machine starts the writer: a kill while it is made is the next test's.
    LumoDatabase::sharedDatabase();
    LumoDatabase::closeSharedDatabase();
    std::mt19937 random(20261219);
    int next = 1;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto const delay = std::chrono::milliseconds(20 + random() % 280);
        Killed const run = runAndKill(location, next, delay);
        int lastPrinted = next - 1;
        for (std::string const& line : run.printed) {
            ASSERT_EQ(line.find("failed"), std::string::npos) << line;
            lastPrinted = std::stoi(line);
        }
        expectIntact(location);
        RawConnection const db(location);
        std::int64_t const rows = db.scalar("select count(*) from MEDIAID").integerValue();
        std::int64_t const highest =
            db.scalar("select max(cast(substr(UMID, 6) as integer)) from MEDIAID").integerValue();
        // Every printed number is there, at most one more, and no gap.
        EXPECT_GE(highest, lastPrinted);
        EXPECT_LE(highest, lastPrinted + 1);
        EXPECT_EQ(rows, highest);
        EXPECT_EQ(db.scalar("select count(*) from METADATA where length(METADATAARCHIVE) > 65536").integerValue(),
                  rows);
        EXPECT_EQ(db.scalar("select count(*) from MEDIAINFO").integerValue(), rows);
        next = static_cast<int>(highest) + 1;
    }
    EXPECT_GT(next, 20);
}

TEST_F(CrashSafety, AKillDuringCreationLeavesAFileThatOpensAsANewCatalogue)
{
    // How long an opening that makes the catalogue takes, then kills within it.
    Killed const whole = runAndKill(location, 0, 10s);
    ASSERT_EQ(whole.printed, std::vector<std::string>{"done"});
    std::mt19937 random(116);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(folder.path() + "/Databases");
        runAndKill(location, 0, std::chrono::milliseconds(random() % (whole.ran.count() + 1)));
        if (std::filesystem::exists(location))
            expectIntact(location);
        LumoDatabase& database = LumoDatabase::sharedDatabase();
        EXPECT_EQ(database.execute("select VERSION || '.' || REVISION as V from INSTALLATION")->front().at("V"),
                  Value("7.0"));
        LumoDatabase::closeSharedDatabase();
    }
}

TEST_F(CrashSafety, AKillDuringAnUpgradeLeavesTheOldCatalogueAsItWas)
{
    // An old catalogue with enough clips that its upgrade takes a while.
    std::string const original = folder.path() + "/original.sqlite3";
    makeFixtureCatalogue(original, "Schema_6.0");
    {
        RawConnection const db(original);
        LumoCatalogueArchives::ClipMetadataArchive clip;
        clip.displayProperties = Foundation::Dictionary{{"MXFClipDisplayTitle", Value("take")}};
        clip.properties.nrtMetadata = std::make_shared<PaldMXFNRTMetadata>(
            std::string_view(nrtDocument({{"Shot", 10, "spot"}, {"Take", 20, "start"}})));
        Value const archive(*LumoCatalogueArchives::archiveClipMetadata(clip));
        db.run("begin");
        for (int i = 1; i <= 400; ++i)
            db.run("insert into METADATA ( ID, METADATAARCHIVE ) values ( ?, ? )", {Value(i), archive});
        db.run("commit");
    }
    std::string const before = sqliteShell(original, ".dump");
    std::filesystem::create_directories(folder.path() + "/Databases");
    auto const fromTheOriginal = [&] {
        std::filesystem::remove(location + "-wal");
        std::filesystem::remove(location + "-shm");
        std::filesystem::copy_file(original, location, std::filesystem::copy_options::overwrite_existing);
    };
    // How long the opening that upgrades takes, then kills within it.
    fromTheOriginal();
    Killed const whole = runAndKill(location, 0, 20s);
    ASSERT_EQ(whole.printed, std::vector<std::string>{"done"});
    std::mt19937 random(103);
    int upgraded = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        fromTheOriginal();
        runAndKill(location, 0, std::chrono::milliseconds(random() % (whole.ran.count() + 1)));
        expectIntact(location);
        RawConnection const db(location);
        if (db.scalar("select VERSION from INSTALLATION") == Value(6)) {
            EXPECT_EQ(sqliteShell(location, ".dump"), before);
        } else {
            ++upgraded;
            EXPECT_EQ(db.scalar("select count(*) from CLIPMETADATA").integerValue(), 400);
            EXPECT_EQ(db.scalar("select count(*) from CLIPMARKERS").integerValue(), 800);
        }
    }
    // Most kills land inside the upgrade's transaction.
    EXPECT_LT(upgraded, 8);
}
