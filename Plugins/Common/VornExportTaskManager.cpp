/*
 * Passes export requests over D-Bus to a server that it starts itself when nobody owns the
 * server's name. exportMovie() first goes through connect(), which keeps the remembered owner
 * while it still holds the name and otherwise looks the name up, launches the server once and
 * polls. The launch follows a chain from the desktop entry to its Exec program, to that program's
 * real folder and on to the server under libexec. Failing to get a connection throws, whereas an
 * exception from the request itself becomes an alert and a false result.
 */
#include "VornExportTaskManager.h"

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Foundation/Workspace.h"
#include "Interapp/Client.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char serverName[] = "com.vorn.quel.outpost.exportserver";
constexpr char serverPath[] = "/com/vorn/quel/outpost/exportserver";
constexpr char serverInterface[] = "com.vorn.quel.outpost.exportserver";

constexpr char connectionFailed[] = "Connection Failed";
constexpr char corrupted[] = "Outpost.app appears to be corrupted";
// A desktop entry is a few lines; anything longer is not one.
constexpr std::uintmax_t longestEntry = 64 * 1024;

[[noreturn]] void failConnection(std::string const& reason)
{
    throw Foundation::Exception(connectionFailed, reason);
}

// The program of the entry's Exec key (its first word, quoted or not), or
// empty when the entry has none.
std::string entryProgram(std::string const& entry)
{
    std::error_code error;
    // The size is checked before anything is read; a missing entry sets `error` and counts as one
    // without a program.
    std::uintmax_t const size = std::filesystem::file_size(entry, error);
    if (error || size > longestEntry)
        return {};
    std::ifstream in(entry, std::ios::binary);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // An entry can hold further groups with Exec keys of their own, so each group header
            // switches the search on or off.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.rfind("Exec", 0) != 0)
            continue;
        // Index 4 is just past "Exec". The next character other than a space must be '=', so "Exec
        // = skiffa" is taken while a longer key that merely starts with Exec is passed over.
        std::size_t at = line.find_first_not_of(' ', 4);
        if (at == std::string::npos || line[at] != '=')
            continue;
        at = line.find_first_not_of(' ', at + 1);
        if (at == std::string::npos)
            return {};
        std::string program;
        if (line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the program. If the closing quote is missing, the result is empty.
                if (line[at] == '\\' && at + 1 < line.size())
                    ++at;
                program += line[at];
            }
            return at < line.size() ? program : std::string();
        }
        // "skiffa %F" gives "skiffa". Without a space, find() returns npos and the count is still
        // larger than what is left, so substr takes the rest of the line.
        return line.substr(at, line.find(' ', at) - at);
    }
    return {};
}

bool isExecutableFile(std::filesystem::path const& path)
{
    struct stat info {};
    // The regular file test is needed because a directory can pass the X_OK check too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "Export_Failed" of "<interface>.Error.Export_Failed" as "Export Failed".
std::string alertTitle(std::string const& errorName)
{
    // For a name without a dot, npos + 1 wraps to 0 and the whole name is kept.
    std::string title = errorName.substr(errorName.rfind('.') + 1);
    for (char& c : title)
        if (c == '_')
            c = ' ';
    return title;
}

// The second line of a reason of several, else the reason.
std::string alertMessage(std::string const& reason)
{
    std::size_t const first = reason.find('\n');
    if (first == std::string::npos)
        return reason;
    std::size_t const second = reason.find('\n', first + 1);
    // For "a\nb\nc" the breaks are at 1 and 3, so one character from index 2 is taken: "b". For
    // "a\n" the start equals the length, which substr allows, and the message is empty.
    return reason.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

} // namespace

VornExportTaskManager::VornExportTaskManager() : VornExportTaskManager(Environment{}) {}

VornExportTaskManager::VornExportTaskManager(Environment environment) : environment_(std::move(environment))
{
    // Only functions left empty get a default, so a caller can replace one and keep the others.
    if (!environment_.sleep)
        environment_.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    if (!environment_.launch)
        environment_.launch = [](std::string const& executable) {
            return Foundation::Workspace::launchApplication(executable) == Foundation::Workspace::kNoError;
        };
    if (!environment_.connectionUser)
        environment_.connectionUser = [bus = environment_.bus](std::string const& connection) {
            return busNameUser(bus, connection);
        };
}

std::optional<uid_t> VornExportTaskManager::busNameUser(Interapp::Bus const& bus, std::string const& name)
{
    QDBusConnectionInterface* const daemon = bus.connection().interface();
    if (daemon == nullptr)
        return std::nullopt;
    QDBusReply<uint> const user = daemon->serviceUid(QString::fromStdString(name));
    return user.isValid() ? std::optional<uid_t>(user.value()) : std::nullopt;
}

std::optional<std::string> VornExportTaskManager::currentOwner() const
{
    // Asked of the bus daemon without serving this thread's events: nothing
    // of this process need answer it.
    QDBusConnectionInterface* const daemon = environment_.bus.connection().interface();
    if (daemon == nullptr)
        return std::nullopt;
    QDBusReply<QString> const owner = daemon->serviceOwner(QString::fromLatin1(serverName));
    // An error reply, as for a name without an owner, is treated as no server.
    if (!owner.isValid() || owner.value().isEmpty())
        return std::nullopt;
    return owner.value().toStdString();
}

std::string VornExportTaskManager::serverExecutable(std::string const& applicationEntry)
{
    namespace fs = std::filesystem;
    std::string const program = entryProgram(applicationEntry);
    if (program.empty())
        failConnection(corrupted);
    // A bare program name is the one of the entry's own installation
    // (share/applications/ beside bin/), never whatever PATH finds first.
    fs::path const programPath = program.find('/') == std::string::npos
                                     ? fs::path(applicationEntry).parent_path() / "../../bin" / program
                                     : fs::path(program);
    std::error_code error;
    // canonical() resolves links and fails on a path that does not exist. A link to the program
    // therefore leads to the installation it points into, not to the folder holding the link.
    fs::path const realProgram = fs::canonical(programPath, error);
    if (error)
        failConnection(corrupted);
    // A program at /opt/x/bin/skiffa gives /opt/x/libexec/skiffa. The path is made canonical here
    // so that it can be compared with the server's resolved parent below.
    fs::path const support = fs::canonical(realProgram.parent_path() / "../libexec/skiffa", error);
    if (error)
        failConnection(corrupted);
    fs::path const server = fs::canonical(support / "outpost", error);
    // The server must be a program of that installation: a link that leads
    // out of its support folder starts nothing.
    if (error || server.parent_path() != support || !isExecutableFile(server))
        failConnection(corrupted);
    return server.string();
}

std::string VornExportTaskManager::converterEntry(std::vector<std::string> const& folders)
{
    std::optional<std::string> const entry =
        folders.empty() ? LumoApplicationLocator::locateApplicationWithName("Skiffa.app", "com.vorn.quel.skiffa")
                        : LumoApplicationLocator::locateApplicationWithName("Skiffa.app", "com.vorn.quel.skiffa",
                                                                            folders);
    if (!entry)
        failConnection("Cannot locate Vorn Skiffa");
    return *entry;
}

void VornExportTaskManager::launchServer()
{
    // Both lookups throw on failure, so launch() runs only with a path that has passed the checks
    // in serverExecutable().
    if (!environment_.launch(serverExecutable(converterEntry(environment_.applicationFolders))))
        failConnection(corrupted);
}

bool VornExportTaskManager::connect()
{
    // A restarted server gets a new unique name, so comparing owners also notices a server that
    // was replaced, not just one that is gone.
    if (connected_ && currentOwner() == owner_)
        return true;
    // The old connection is forgotten before the search, so a throw below leaves the manager
    // disconnected and the next call starts afresh.
    connected_ = false;
    owner_.clear();
    // With 120 tries and a 250 ms wait after each failed one, the search gives up after about 30
    // seconds.
    for (int attempt = 0; attempt < connectionTries; ++attempt) {
        if (std::optional<std::string> const owner = currentOwner()) {
            // The session bus admits other users' programs too; a request
            // (paths of this user's files) goes only to a server of this user.
            if (environment_.connectionUser(*owner) != ::getuid())
                failConnection("Failed to connect to Vorn Outpost");
            owner_ = *owner;
            connected_ = true;
            break;
        }
        // The server is started on the first miss only; later rounds just wait for its name to
        // appear.
        if (attempt == 0)
            launchServer();
        environment_.sleep(retryDelay);
    }
    return connected_;
}

bool VornExportTaskManager::exportMovie(std::string const& movie, std::string const& directory,
                                        std::optional<std::string> const& name,
                                        std::optional<std::string> const& frontPanel, bool useCustomFilename,
                                        bool anamorphic)
{
    if (!connect())
        failConnection("Failed to connect to Vorn Outpost");
    Foundation::Dictionary request{{"movie", Foundation::Value(movie)},
                                   {"destination", Foundation::Value(directory)},
                                   {"useCustomFilename", Foundation::Value(useCustomFilename)},
                                   {"anamorphic", Foundation::Value(anamorphic)}};
    // Values that were not given are left out of the request, not sent as empty strings.
    if (name)
        request["name"] = Foundation::Value(*name);
    if (frontPanel)
        request["frontPanel"] = Foundation::Value(*frontPanel);
    // connect() stays outside this try, so its "Connection Failed" reaches the caller and is not
    // shown as an alert here.
    try {
        Interapp::Client(environment_.bus)
            .call(owner_, serverPath, serverInterface, "exportMovieWithParams", {Foundation::Value(request)},
                  std::chrono::seconds(25), "a{sv}");
        return true;
    } catch (Foundation::Exception const& refusal) {
        showAlertWithTitle(alertTitle(refusal.name()), alertMessage(refusal.reason()));
    }
    return false;
}

void VornExportTaskManager::showAlertWithTitle(std::string const& title, std::string const& message)
{
    LumoAlertUtilities::alertWithTitle(title, message);
}
