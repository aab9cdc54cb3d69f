// The import plug-in's side of the converter's browse server: the calls it
// makes, the source and clip lists it keeps until something changes, and
// the converter's notifications passed on to a delegate. Starts the
// converter without its window when nothing serves the name. Main thread.
#pragma once

#include "Foundation/Value.h"
#include "Interapp/Bus.h"
#include "Interapp/DistributedNotificationCenter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PullwayClientDelegate {
public:
    virtual ~PullwayClientDelegate() = default;
    // The notification's "sourceID" (and "fileID"), none when it names none.
    virtual void remoteSourceWasAdded(std::optional<std::int64_t> sourceID) = 0;
    virtual void remoteSourceWasRemoved(std::optional<std::int64_t> sourceID) = 0;
    virtual void remoteSourceWasMounted(std::optional<std::int64_t> sourceID) = 0;
    virtual void remoteSourceWasUnmounted(std::optional<std::int64_t> sourceID) = 0;
    virtual void fileInfoWasCompletedForFile(std::optional<std::int64_t> fileID,
                                             std::optional<std::int64_t> sourceID) = 0;
};

class PullwayClient {
public:
    struct Environment {
        Interapp::Bus bus = Interapp::Bus::session();
        // The folders the converter is looked for in; empty: the desktop's
        // applications folders.
        std::vector<std::string> applicationFolders;
        // Waits between two tries.
        std::function<void(std::chrono::milliseconds)> sleep;
        // Starts the converter's executable with the arguments, detached;
        // raises what keeps it from starting.
        std::function<void(std::vector<std::string> const& arguments)> launch;
        // The user id of the process that owns the server's name; none when
        // the bus cannot tell. Unset: asked of the bus daemon.
        std::function<std::optional<uid_t>()> serverUser;
    };

    static constexpr char serverName[] = "com.vorn.quel.skiffa.browseserver";
    static constexpr char objectPath[] = "/com/vorn/quel/skiffa/browseserver";
    static constexpr char interfaceName[] = "com.vorn.quel.skiffa.browseserver";
    static constexpr std::int64_t supportedVersion = 6;
    static constexpr int connectionTries = 120;
    static constexpr std::chrono::milliseconds retryDelay{250};

    PullwayClient();
    explicit PullwayClient(Environment environment);
    virtual ~PullwayClient();
    PullwayClient(PullwayClient const&) = delete;
    PullwayClient& operator=(PullwayClient const&) = delete;

    // Whether a server answers afterwards; the delegate (not owned, may be
    // null) hears the notifications from then on. Never raises: a failure
    // to start the converter is logged and ends the tries.
    virtual bool connect(PullwayClientDelegate* delegate);
    bool isConnected() const { return connected_; }

    // The calls; a failure of the server raises its reason. Virtual for a
    // stand-in that answers without a bus.
    virtual std::int64_t version();
    virtual bool initialised();
    // Kept until resetSources or a notification.
    virtual Foundation::Array const& sources();
    virtual Foundation::Array const& filesForSource(std::int64_t sourceID);
    // The converted packages, as values only.
    virtual Foundation::Array convert(Foundation::Array const& files, std::string const& location,
                              std::string const& projectName);
    virtual void select(Foundation::Array const& files);
    virtual void activate(std::optional<std::vector<std::string>> const& projects,
                          std::optional<std::string> const& name);
    virtual std::string exportLocation();
    virtual void setExportLocation(std::string const& location);

    // Drops both lists.
    void resetSources();

    // The program the converter's desktop entry starts: its Exec line's
    // program, a bare name taken from the entry's own installation
    // (share/applications/ beside bin/). Raises "Connection Failed" with
    // "Vorn Skiffa appears to be corrupted" when there is none.
    static std::string applicationExecutable(std::string const& applicationEntry);

private:
    Foundation::Value call(std::string const& method, Foundation::Array const& arguments = {},
                           std::string const& signature = {}) const;
    void launchConverter();
    void observe();

    Environment environment_;
    PullwayClientDelegate* delegate_ = nullptr;
    bool connected_ = false;
    std::optional<Foundation::Array> sources_;
    std::map<std::int64_t, Foundation::Array> filesCache_;
    std::unique_ptr<Interapp::DistributedNotificationCenter> notifications_;
    std::vector<Interapp::DistributedNotificationCenter::Observation> observations_;
};
