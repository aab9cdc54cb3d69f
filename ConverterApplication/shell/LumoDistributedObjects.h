// The browse server: what the editing application's import plug-in asks of
// this application over the session bus. It lists the sources and their
// clips as records, selects clips in the browser, hands over the editor's
// open projects, queues conversions and reads or sets the import folder;
// and it posts the distributed notifications by which the plug-in keeps
// its lists fresh. Everything a request needs beyond the list of sources it
// asks of the delegate through the callbacks; until those are attached the
// server answers only its version, whether it is initialised, the import
// folder and activations (which it parks). Main thread only.
//
// Records are dictionaries: a source {"sourceID", "displayName", "online",
// "available"}, a clip {"fileID", "sourceID", "displayName",
// "displayProperties", "thumbnailPath"}, a conversion result {"path",
// "name", "metadata"}; a key without a value is left out. A request names
// clips by records of which only "fileID" and "sourceID" are read.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Interapp/Bus.h"
#include "Platform/AppKit/ArrayController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LumoImportWorkItem;
class LumoMediaObject;
class MXFFileSource;
class MXFSource;

// What the server asks of the application once it is attached.
struct LumoDistributedCallbacks {
    // The listed file source of the transient id, or null.
    std::function<std::shared_ptr<MXFFileSource>(std::int64_t sourceID)> sourceForID;
    std::function<void(std::int64_t fileID, std::int64_t sourceID)> selectFile;
    // The conversions of the clips (fileID, sourceID) into the folder, an
    // unknown clip or source left out. The movies' names are reserved off
    // the main thread (a name each, by its placeholder); then the items are
    // queued, and `done` is called on the main thread with them, or with
    // the failure for which none was queued.
    using Items = std::vector<std::shared_ptr<LumoImportWorkItem>>;
    using ConversionsDone = std::function<void(Items const& items, std::optional<Foundation::Exception> const& failure)>;
    std::function<void(std::vector<std::pair<std::int64_t, std::int64_t>> const& clips, std::string const& location,
                       std::optional<std::string> const& projectName, ConversionsDone done)>
        scheduleConversions;
    std::function<void(std::optional<std::vector<std::string>> const& projects,
                       std::optional<std::string> const& name)>
        activateApplication;
};

class LumoDistributedObjects {
public:
    using SourcesController = AppKit::ArrayController<std::shared_ptr<MXFFileSource>>;

    static constexpr char serverName[] = "com.vorn.quel.skiffa.browseserver";
    static constexpr char objectPath[] = "/com/vorn/quel/skiffa/browseserver";
    static constexpr char interfaceName[] = "com.vorn.quel.skiffa.browseserver";
    // Every failure answers this error with the failure's text.
    static constexpr char errorName[] = "com.vorn.quel.skiffa.browseserver.Error.Exception";
    static constexpr std::int64_t protocolVersion = 6;

    static constexpr char kLumoSourceWasAddedNotification[] = "LumoSourceWasAddedNotification";
    static constexpr char kLumoSourceWasMountedNotification[] = "LumoSourceWasMountedNotification";
    static constexpr char kLumoSourceWasUnmountedNotification[] = "LumoSourceWasUnmountedNotification";
    static constexpr char kLumoSourceWasRemovedNotification[] = "LumoSourceWasRemovedNotification";
    static constexpr char kLumoFileInfoCompletedNotification[] = "LumoFileInfoCompletedNotification";

    // The list is not owned and must outlive the server.
    LumoDistributedObjects(SourcesController& sources, Interapp::Bus bus);
    ~LumoDistributedObjects();
    LumoDistributedObjects(LumoDistributedObjects const&) = delete;
    LumoDistributedObjects& operator=(LumoDistributedObjects const&) = delete;

    // Owns the name and serves the object; when another process owns the
    // name it logs so once and serves nothing.
    void startServer();
    // Gives up the name and removes the object.
    void stopServer();
    bool isServing() const;

    // Attaches the application (initialised from then on) and delivers a
    // parked activation once; none detaches it.
    void setDelegate(std::optional<LumoDistributedCallbacks> callbacks);
    bool initialised() const { return callbacks_.has_value(); }

    // The requests, as the bus hands them over.
    Foundation::Array sources();
    Foundation::Array filesForSource(Foundation::Value const& sourceID);
    // Refuses a request that is not one by raising; otherwise calls
    // `answer` on the main thread with the results once the conversions are
    // queued, or with the failure for which none was, the main thread going
    // on meanwhile.
    using ConvertAnswer =
        std::function<void(Foundation::Array const& results, std::optional<Foundation::Exception> const& failure)>;
    void convert(Foundation::Array const& files, Foundation::Dictionary const& params, ConvertAnswer answer);
    void select(Foundation::Array const& files);
    void activate(Foundation::Value const& request);
    std::string exportLocation() const;
    void setExportLocation(std::string const& location);

    // The records, also for a client in this process (the benchmark's echo).
    static Foundation::Dictionary sourceRecord(MXFSource const& source);
    static Foundation::Dictionary fileRecord(LumoMediaObject& clip);

    void postSourceWasAddedNotification(MXFSource const& source);
    void postSourceWasMountedNotification();
    void postSourceWasUnmountedNotification();
    // Built for the plug-in, which listens for it; nothing posts it.
    void postSourceWasRemovedNotification();
    void postFileInfoCompletedNotification(LumoMediaObject& clip);

    // A further interface at the server's path (the benchmark's echo);
    // nothing while the server does not serve.
    struct ExtraMethod {
        std::string name;
        std::string outSignature;
        std::function<Foundation::Value()> handler;
    };
    void addInterface(std::string const& name, std::vector<ExtraMethod> methods);

private:
    struct State;
    void checkInitialised() const;

    SourcesController& sources_;
    std::optional<LumoDistributedCallbacks> callbacks_;
    std::optional<Foundation::Dictionary> pendingProjectParams_;
    std::unique_ptr<State> state_;
};
