/*
 * Talks to the converter's browse server over the bus and caches its source and clip lists.
 * connect waits for the server's name to get an owner, starting the converter if needed, checks
 * that the owner runs as this user, and then subscribes to the notifications. The request methods
 * go through call, which makes a bus client for that one request. A notification empties the
 * caches before the delegate hears of it, so what the delegate then reads is fetched anew.
 * References into the cached lists end when the caches are emptied.
 */
#include "PullwayClient.h"

#include "Foundation/Exception.h"
#include "Foundation/Workspace.h"
#include "Interapp/Client.h"
#include "PullwayRecords.h"
#include "VornExportTaskManager.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr char pullwayConnectionFailed[] = "Connection Failed";
constexpr char pullwayCorrupted[] = "Vorn Skiffa appears to be corrupted";
// A desktop entry is a few lines; anything longer is not one.
constexpr std::uintmax_t pullwayLongestEntry = 64 * 1024;

// sources and filesForSource return references, so an answer that is no array needs an empty list
// that outlives the call.
Foundation::Array const& pullwayNoRecords()
{
    static Foundation::Array const none;
    return none;
}

std::optional<std::int64_t> pullwayInfoInteger(Interapp::DistributedNotification const& notification,
                                                std::string const& key)
{
    return PullwayRecord::integerValue(Foundation::valueForKey(notification.userInfo, key));
}

} // namespace

PullwayClient::PullwayClient() : PullwayClient(Environment{}) {}

// Fills in the functions the caller left unset, so the other methods can call them without
// testing.
PullwayClient::PullwayClient(Environment environment) : environment_(std::move(environment))
{
    if (!environment_.sleep)
        environment_.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    if (!environment_.launch)
        environment_.launch = [](std::vector<std::string> const& arguments) {
            std::string error;
            // The launcher's own message is passed on when it gives one; an empty message falls
            // back to the general text.
            if (Foundation::Workspace::launchDetached(arguments, &error) != Foundation::Workspace::kNoError)
                throw Foundation::Exception(pullwayConnectionFailed, error.empty() ? pullwayCorrupted : error);
        };
    // Captures a copy of the bus rather than this object. It reads environment_ because the
    // parameter has already been moved from.
    if (!environment_.serverUser)
        environment_.serverUser = [bus = environment_.bus] { return VornExportTaskManager::busNameUser(bus, serverName); };
}

// The observations end before the centre they were made with.
PullwayClient::~PullwayClient()
{
    observations_.clear();
    notifications_.reset();
}

std::string PullwayClient::applicationExecutable(std::string const& applicationEntry)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The size is checked before the file is read, so an overlong entry is not loaded. A missing
    // entry sets the error and is refused here as well.
    std::uintmax_t const size = fs::file_size(applicationEntry, error);
    if (error || size > pullwayLongestEntry)
        throw Foundation::Exception(pullwayConnectionFailed, pullwayCorrupted);
    std::ifstream in(applicationEntry, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<std::string> const exec = Foundation::Workspace::desktopEntryExecLine(text);
    std::optional<std::vector<std::string>> const arguments =
        exec ? Foundation::Workspace::desktopEntryArguments(*exec, {}) : std::nullopt;
    if (!arguments || arguments->empty() || arguments->front().empty())
        throw Foundation::Exception(pullwayConnectionFailed, pullwayCorrupted);
    std::string const& program = arguments->front();
    // A bare name is looked up relative to the entry, not in PATH: for
    // /usr/share/applications/a.desktop and the program skiffa, the path is
    // /usr/share/applications/../../bin/skiffa, which canonical turns into /usr/bin/skiffa if no
    // links are involved. A program with a slash is used as written.
    fs::path const path = program.find('/') == std::string::npos
                              ? fs::path(applicationEntry).parent_path() / "../../bin" / program
                              : fs::path(program);
    // canonical also resolves symbolic links and fails if the target does not exist; the check
    // after it refuses a directory.
    fs::path const real = fs::canonical(path, error);
    if (error || !fs::is_regular_file(real, error))
        throw Foundation::Exception(pullwayConnectionFailed, pullwayCorrupted);
    return real.string();
}

void PullwayClient::launchConverter()
{
    std::string const executable =
        applicationExecutable(VornExportTaskManager::converterEntry(environment_.applicationFolders));
    Foundation::log("Pullway: Launching Skiffa at '%s'", executable.c_str());
    environment_.launch({executable, "-nowindow"});
}

bool PullwayClient::connect(PullwayClientDelegate* delegate)
{
    Interapp::Client const client(environment_.bus);
    // A connection whose server name still has an owner is kept with its caches and observers. If
    // the owner is gone, everything below is rebuilt.
    if (connected_ && client.hasOwner(serverName))
        return true;
    delegate_ = delegate;
    connected_ = false;
    observations_.clear();
    notifications_.reset();
    resetSources();
    try {
        // Up to 120 tries with 250 ms after each give a starting converter about 30 seconds to
        // take the name.
        for (int attempt = 0; attempt < connectionTries; ++attempt) {
            if (client.hasOwner(serverName)) {
                // The session bus admits other users' programs too; clips of
                // this user's and folders to write into go only to a server
                // of this user.
                if (environment_.serverUser() != ::getuid()) {
                    // An unknown user, an empty optional, compares unequal to any id and is
                    // refused too.
                    Foundation::log("Pullway: the browse server belongs to another user; not connecting");
                    return false;
                }
                connected_ = true;
                break;
            }
            // Started once, on the first try; later tries only wait for it.
            if (attempt == 0)
                launchConverter();
            environment_.sleep(retryDelay);
        }
    } catch (std::exception const& failure) {
        Foundation::log("Pullway: Exception launching Vorn Skiffa: %s", failure.what());
        return false;
    }
    if (connected_)
        observe();
    return connected_;
}

void PullwayClient::observe()
{
    notifications_ = std::make_unique<Interapp::DistributedNotificationCenter>(environment_.bus);
    using Source = void (PullwayClientDelegate::*)(std::optional<std::int64_t>);
    struct Observed {
        char const* name;
        Source tell;
    };
    // Each row pairs a notification with the delegate method to call, so one loop can register all
    // four.
    Observed const sourceNotifications[] = {
        {"LumoSourceWasAddedNotification", &PullwayClientDelegate::remoteSourceWasAdded},
        {"LumoSourceWasRemovedNotification", &PullwayClientDelegate::remoteSourceWasRemoved},
        {"LumoSourceWasMountedNotification", &PullwayClientDelegate::remoteSourceWasMounted},
        {"LumoSourceWasUnmountedNotification", &PullwayClientDelegate::remoteSourceWasUnmounted},
    };
    for (Observed const& observed : sourceNotifications)
        observations_.push_back(notifications_->addObserver(
            observed.name, {}, [this, tell = observed.tell](Interapp::DistributedNotification const& notification) {
                // The caches are emptied even without a delegate, so later reads do not return
                // outdated lists.
                resetSources();
                if (delegate_ != nullptr)
                    (delegate_->*tell)(pullwayInfoInteger(notification, "sourceID"));
            }));
    observations_.push_back(notifications_->addObserver(
        "LumoFileInfoCompletedNotification", {}, [this](Interapp::DistributedNotification const& notification) {
            resetSources();
            if (delegate_ != nullptr)
                delegate_->fileInfoWasCompletedForFile(pullwayInfoInteger(notification, "fileID"),
                                                       pullwayInfoInteger(notification, "sourceID"));
        }));
}

Foundation::Value PullwayClient::call(std::string const& method, Foundation::Array const& arguments,
                                      std::string const& signature) const
{
    return Interapp::Client(environment_.bus)
        .call(serverName, objectPath, interfaceName, method, arguments, std::chrono::seconds(25), signature);
}

std::int64_t PullwayClient::version()
{
    // An answer that is no integer becomes 0, which differs from supportedVersion and so counts as
    // a mismatch.
    return PullwayRecord::integerValue(call("version")).value_or(0);
}

bool PullwayClient::initialised()
{
    return PullwayRecord::booleanValue(call("initialised")).value_or(false);
}

Foundation::Array const& PullwayClient::sources()
{
    if (!sources_) {
        Foundation::Value answer = call("sources");
        // Such an answer is not cached, so the next call asks the server again.
        if (!answer.is<Foundation::Array>())
            return pullwayNoRecords();
        sources_ = std::move(answer.as<Foundation::Array>());
    }
    return *sources_;
}

Foundation::Array const& PullwayClient::filesForSource(std::int64_t sourceID)
{
    auto const cached = filesCache_.find(sourceID);
    if (cached != filesCache_.end())
        return cached->second;
    Foundation::Value answer = call("filesForSource", {Foundation::Value(sourceID)}, "v");
    if (!answer.is<Foundation::Array>())
        return pullwayNoRecords();
    // A map keeps references to its entries valid when others are added, so the lists of several
    // sources can be held until resetSources.
    return filesCache_.emplace(sourceID, std::move(answer.as<Foundation::Array>())).first->second;
}

Foundation::Array PullwayClient::convert(Foundation::Array const& files, std::string const& location,
                                         std::string const& projectName)
{
    Foundation::Dictionary const params{{"location", Foundation::Value(location)},
                                        {"project", Foundation::Value(projectName)}};
    Foundation::Value answer = call("convert", {Foundation::Value(files), Foundation::Value(params)}, "aa{sv}a{sv}");
    if (!answer.is<Foundation::Array>())
        return {};
    return std::move(answer.as<Foundation::Array>());
}

void PullwayClient::select(Foundation::Array const& files)
{
    call("select", {Foundation::Value(files)}, "aa{sv}");
}

void PullwayClient::activate(std::optional<std::vector<std::string>> const& projects,
                             std::optional<std::string> const& name)
{
    // An argument that is none leaves its key out, while an empty project list is still sent as an
    // empty array. With both none, as the controller calls it, the request is an empty dictionary.
    Foundation::Dictionary request;
    if (projects) {
        Foundation::Array names;
        for (std::string const& project : *projects)
            names.emplace_back(project);
        request.emplace("projects", Foundation::Value(std::move(names)));
    }
    if (name)
        request.emplace("name", Foundation::Value(*name));
    call("activate", {Foundation::Value(std::move(request))}, "v");
}

std::string PullwayClient::exportLocation()
{
    Foundation::Value const answer = call("exportLocation");
    return answer.is<std::string>() ? answer.as<std::string>() : std::string();
}

void PullwayClient::setExportLocation(std::string const& location)
{
    call("setExportLocation", {Foundation::Value(location)}, "s");
}

void PullwayClient::resetSources()
{
    sources_.reset();
    filesCache_.clear();
}
