// The export plug-in's side of the export server: it finds the server's
// name on the session bus, starts the server from the converter
// application's installation when nothing answers, and hands it one request
// per rendered movie. Runs on the main thread.
#pragma once

#include "Interapp/Bus.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class VornExportTaskManager {
public:
    // What the manager does outside itself, replaceable in tests.
    struct Environment {
        Interapp::Bus bus = Interapp::Bus::session();
        // The folders the converter application is looked for in; empty:
        // the desktop's applications folders.
        std::vector<std::string> applicationFolders;
        // Waits between two tries.
        std::function<void(std::chrono::milliseconds)> sleep;
        // Starts the server's executable with no arguments, detached;
        // answers whether it started.
        std::function<bool(std::string const& executable)> launch;
        // The user a connection of the bus runs as (by its unique name);
        // none when the bus does not say.
        std::function<std::optional<uid_t>(std::string const& connection)> connectionUser;
    };

    static constexpr int connectionTries = 120;
    static constexpr std::chrono::milliseconds retryDelay{250};

    VornExportTaskManager();
    explicit VornExportTaskManager(Environment environment);

    // Whether a usable connection exists afterwards; raises "Connection
    // Failed" when the server cannot be started or its name is owned by
    // another user.
    bool connect();
    // Sends one request; answers whether the server took it (a refusal of
    // the server is shown as an alert, and the movie stays the caller's).
    // Raises "Connection Failed" when no server can be reached.
    bool exportMovie(std::string const& movie, std::string const& directory, std::optional<std::string> const& name,
                     std::optional<std::string> const& frontPanel, bool useCustomFilename, bool anamorphic);
    void showAlertWithTitle(std::string const& title, std::string const& message);

    // The server program of the converter application installed at the
    // located entry (a desktop entry): outpost in libexec/skiffa/ of the
    // installation whose program the entry runs. Raises "Connection Failed"
    // when it is missing, not executable or leads out of that folder.
    static std::string serverExecutable(std::string const& applicationEntry);
    // The converter application's desktop entry in the folders (empty: the
    // desktop's applications folders); raises "Connection Failed" with
    // "Cannot locate Vorn Skiffa" when there is none.
    static std::string converterEntry(std::vector<std::string> const& folders);
    // The user id of the process that owns the bus name (a well-known or a
    // unique connection name), as the bus daemon tells it; none when it
    // cannot.
    static std::optional<uid_t> busNameUser(Interapp::Bus const& bus, std::string const& name);

private:
    std::optional<std::string> currentOwner() const;
    void launchServer();

    Environment environment_;
    bool connected_ = false;
    // The unique name of the server the connection was made to: requests go
    // to it, not to whoever owns the name later.
    std::string owner_;
};
