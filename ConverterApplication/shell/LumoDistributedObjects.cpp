/*
 * Publishes an object on the session bus and turns each incoming call into plain values for the
 * application, which it reaches through the callbacks given to setDelegate. startServer claims the
 * bus name, then builds the method table whose handlers call the request methods below; stopServer
 * undoes both. Peer input passes through small helpers that turn malformed records into nothing
 * and unusable folders into exceptions. Conversions are answered later, from a callback, and an
 * activation that arrives before the callbacks is parked until setDelegate replays it.
 * Notifications go out only while the server runs, because their centre is created and dropped
 * with the exported object.
 */
#include "ConverterApplication/shell/LumoDistributedObjects.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/Exception.h"
#include "Interapp/Callers.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Interapp/ExportedObject.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// What the plug-in reads of a clip's display properties: a snapshot, as
// values travel and objects do not.
constexpr char const* distributedDisplayKeys[] = {
    "MXFClipDisplayFormat",
    "MXFClipDisplayStartTimecodePackage",
    "MXFClipDisplayDurationPackage",
    "MXFClipDisplayBitRatePackage",
    "MXFClipDisplayEditRatePackage",
};

// A record's number by its integer value; nothing when absent or no number,
// so that a record without an id never reads as id 0.
std::optional<std::int64_t> distributedNumber(Value const& value)
{
    // Integers and doubles both count, so an id sent as a double is still found; the text "3" is
    // not converted and gives nothing.
    if (value.is<std::int64_t>() || value.is<double>())
        return value.integerValue();
    return std::nullopt;
}

// The clip a request's record names: both ids numbers, or none, which the
// request skips like an unknown clip.
struct DistributedClipIDs {
    std::int64_t fileID;
    std::int64_t sourceID;
};

std::optional<DistributedClipIDs> distributedClipIDs(Value const& file)
{
    // The type is tested before as<Dictionary>(), so an entry of another kind is left out instead
    // of being read as a record. A record holding just {"fileID": 7} is dropped as a whole too,
    // since the callbacks name a clip by the pair of ids.
    if (!file.is<Dictionary>())
        return std::nullopt;
    Dictionary const& record = file.as<Dictionary>();
    std::optional<std::int64_t> const fileID = distributedNumber(Foundation::valueForKey(record, "fileID"));
    std::optional<std::int64_t> const sourceID = distributedNumber(Foundation::valueForKey(record, "sourceID"));
    if (!fileID || !sourceID)
        return std::nullopt;
    return DistributedClipIDs{*fileID, *sourceID};
}

// Keeps missing and empty apart: an absent key or a value of another type gives nullopt, a present
// empty text gives an empty string. The caller picks the fallback, as convert does for the folder.
std::optional<std::string> distributedString(Dictionary const& dictionary, char const* key)
{
    Value const& value = Foundation::valueForKey(dictionary, key);
    if (!value.is<std::string>())
        return std::nullopt;
    return value.as<std::string>();
}

// A name from the peer (a project's, the application's): no control
// character reaches a file name or a title.
std::optional<std::string> distributedName(Dictionary const& dictionary, char const* key)
{
    std::optional<std::string> text = distributedString(dictionary, key);
    if (text)
        *text = Interapp::withoutControlCharacters(*text);
    return text;
}

// A folder the user's own client may send converted movies to or make the
// import folder: absolute, no NUL, existing, writable.
void distributedCheckLocation(std::string const& location)
{
    // The order of the tests matters. The empty test guards front(), and the NUL test comes before
    // access() because c_str() would end at the first NUL and a shorter path than the given one
    // would be tested. The error_code overload makes a failing lookup count as "not a directory"
    // instead of throwing. Creating an entry in a directory needs both write and search
    // permission, hence W_OK together with X_OK.
    std::error_code error;
    if (location.empty() || location.front() != '/' || location.find('\0') != std::string::npos ||
        !std::filesystem::is_directory(location, error) || ::access(location.c_str(), W_OK | X_OK) != 0)
        Foundation::throwString("Invalid location '" + location + "'");
}

} // namespace

// The bus is declared first, so it is destroyed last, after the object and the notification centre
// that were built on it.
struct LumoDistributedObjects::State {
    explicit State(Interapp::Bus b) : bus(std::move(b)) {}
    Interapp::Bus bus;
    std::unique_ptr<Interapp::ExportedObject> object;
    std::unique_ptr<Interapp::DistributedNotificationCenter> notifications;
    // True only after this process was granted the name; stopServer relies on it so as not to
    // release a name that another instance holds.
    bool ownsName = false;
};

LumoDistributedObjects::LumoDistributedObjects(SourcesController& sources, Interapp::Bus bus)
    : sources_(sources), state_(std::make_unique<State>(std::move(bus)))
{
}

LumoDistributedObjects::~LumoDistributedObjects()
{
    stopServer();
}

void LumoDistributedObjects::startServer()
{
    // A second start while serving does nothing, so the name is not requested twice and the live
    // object is not replaced.
    if (isServing())
        return;
    // A bus without a connection ends here as well, with the same log line, and leaves the server
    // stopped with no state changed.
    if (!state_->bus.isConnected() || !Interapp::Service(state_->bus).request(serverName)) {
        Foundation::log("Failed to register distributed object server with name '%s'. There is probably another "
                        "instance running.",
                        serverName);
        return;
    }
    state_->ownsName = true;
    // Adapts a callable without parameters to the handler shape, which receives the argument
    // array. The callable is captured by value because the handler outlives this function.
    auto const noArguments = [](auto answer) {
        return [answer](Array const&) -> Value { return answer(); };
    };
    // Each entry gives a name, the D-Bus signature of the arguments, that of the answer, and the
    // handler: "x" is a 64-bit integer, "b" a boolean, "s" a string, "v" a variant and "aa{sv}" an
    // array of string-keyed dictionaries. A signature and its handler must change together, since
    // the handlers take arguments by position and type. The handlers capture this, which holds
    // because the destructor drops the exported object through stopServer.
    std::vector<Interapp::Method> methods = {
        {"version", "", "x", noArguments([] { return Value(protocolVersion); })},
        {"initialised", "", "b", noArguments([this] { return Value(initialised()); })},
        {"sources", "", "aa{sv}", noArguments([this] { return Value(sources()); })},
        {"filesForSource", "v", "aa{sv}", [this](Array const& a) { return Value(filesForSource(a.at(0))); }},
        // A client's request never waits behind an alert: what one would
        // have said is the call's error.
        {"convert", "aa{sv}a{sv}", "aa{sv}", {},
         [this](Array const& a, Interapp::Reply reply) {
             // The plain handler slot is empty for this entry. The reply is copied into the answer
             // callback, so it stays usable after this handler has returned and the conversions
             // are queued.
             lumoServeForPeer(errorName, [&] {
                 convert(a.at(0).as<Array>(), a.at(1).as<Dictionary>(),
                         [reply](Array const& results, std::optional<Foundation::Exception> const& failure) {
                             if (failure)
                                 reply.fail(*failure);
                             else
                                 reply.answer(Value(results));
                         });
             });
         }},
        {"select", "aa{sv}", "",
         [this](Array const& a) {
             select(a.at(0).as<Array>());
             return Value();
         }},
        {"activate", "v", "",
         [this](Array const& a) {
             lumoServeForPeer(errorName, [&] { activate(a.at(0)); });
             return Value();
         }},
        {"exportLocation", "", "s", noArguments([this] { return Value(exportLocation()); })},
        {"setExportLocation", "s", "",
         [this](Array const& a) {
             setExportLocation(a.at(0).as<std::string>());
             return Value();
         }},
    };
    state_->object = std::make_unique<Interapp::ExportedObject>(state_->bus, objectPath, interfaceName,
                                                                std::move(methods));
    state_->object->setErrorMapping([](Foundation::Exception const&) { return std::string(errorName); });
    state_->notifications = std::make_unique<Interapp::DistributedNotificationCenter>(state_->bus);
}

void LumoDistributedObjects::stopServer()
{
    // Handlers go first, then the name is given up. Calling this again is harmless, as the
    // destructor does after an explicit stop: the pointers are already null and ownsName is false.
    state_->object.reset();
    state_->notifications.reset();
    if (state_->ownsName)
        Interapp::Service(state_->bus).release(serverName);
    state_->ownsName = false;
}

bool LumoDistributedObjects::isServing() const
{
    return state_->object != nullptr;
}

void LumoDistributedObjects::addInterface(std::string const& name, std::vector<ExtraMethod> methods)
{
    // The interface lives in the exported object and startServer builds a new one from its own
    // table, so an added interface has to be added again after each stop and start.
    if (!state_->object)
        return;
    Interapp::Interface extra;
    extra.name = name;
    // The handlers are moved out of the by-value list. The argument signature is empty and the
    // incoming array is ignored, so an extra method cannot receive parameters.
    for (ExtraMethod& method : methods)
        extra.methods.push_back({method.name, "", method.outSignature,
                                 [handler = std::move(method.handler)](Array const&) { return handler(); }});
    extra.errorMapping = [](Foundation::Exception const&) { return std::string(errorName); };
    state_->object->addInterface(std::move(extra));
}

void LumoDistributedObjects::setDelegate(std::optional<LumoDistributedCallbacks> callbacks)
{
    callbacks_ = std::move(callbacks);
    if (!callbacks_ || !pendingProjectParams_)
        return;
    // The parked request is taken out and cleared before it is delivered, so a callback that comes
    // back into setDelegate finds nothing to deliver a second time. With callbacks_ set above,
    // activate now forwards instead of parking again.
    Dictionary const pending = std::move(*pendingProjectParams_);
    pendingProjectParams_.reset();
    activate(Value(pending));
}

void LumoDistributedObjects::checkInitialised() const
{
    if (!callbacks_)
        Foundation::throwString("Skiffa server has not yet initialised");
}

// --- records -------------------------------------------------------------------------------------------------

Dictionary LumoDistributedObjects::sourceRecord(MXFSource const& source)
{
    Dictionary record;
    record["sourceID"] = Value(std::int64_t{source.transientSourceID()});
    if (source.name())
        record["displayName"] = Value(*source.name());
    record["online"] = Value(source.isOnline());
    record["available"] = Value(source.isAvailable());
    return record;
}

Dictionary LumoDistributedObjects::fileRecord(LumoMediaObject& clip)
{
    Dictionary record;
    record["fileID"] = Value(std::int64_t{clip.transientFileID()});
    if (MXFFileSource* const source = clip.source())
        record["sourceID"] = Value(std::int64_t{source->transientSourceID()});
    std::string const name = clip.displayName();
    if (!name.empty())
        record["displayName"] = Value(name);
    Dictionary display;
    // Only the listed keys travel, and a null value counts as absent. If none of them has a value,
    // the whole "displayProperties" entry is left out, not sent empty.
    for (char const* key : distributedDisplayKeys)
        if (std::optional<Value> const value = clip.displayMetadata().objectForKey(key); value && !value->isNull())
            display[key] = *value;
    if (!display.empty())
        record["displayProperties"] = Value(std::move(display));
    if (std::optional<std::string> const thumbnail = clip.cachedProxyThumbnailPath()) {
        // The cached path is sent only if a regular file is there now; a lookup error reads as no
        // file and does not throw, so the record is still returned without a thumbnail.
        std::error_code error;
        if (std::filesystem::is_regular_file(*thumbnail, error))
            record["thumbnailPath"] = Value(*thumbnail);
    }
    return record;
}

// --- requests ------------------------------------------------------------------------------------------------

Array LumoDistributedObjects::sources()
{
    // Stands outside the try block on purpose of order: inside it, the "not yet initialised" error
    // would be swallowed and the peer would get an empty list.
    checkInitialised();
    Array records;
    try {
        for (std::shared_ptr<MXFFileSource> const& source : sources_.arrangedObjects())
            if (source)
                records.emplace_back(sourceRecord(*source));
    } catch (std::exception const&) {
        // What was gathered until then is the answer.
    }
    return records;
}

Array LumoDistributedObjects::filesForSource(Value const& sourceID)
{
    checkInitialised();
    // An id that is no number and an id that names no listed source both give an empty list, not
    // an error.
    std::optional<std::int64_t> const id = distributedNumber(sourceID);
    if (!id)
        return {};
    std::shared_ptr<MXFFileSource> const source = callbacks_->sourceForID(*id);
    if (!source)
        return {};
    // An offline source restored from the catalogue has its clips then.
    source->populateFromDatabaseIfRequired();
    Array records;
    for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
        if (clip)
            records.emplace_back(fileRecord(*clip));
    return records;
}

void LumoDistributedObjects::convert(Array const& files, Dictionary const& params, ConvertAnswer answer)
{
    checkInitialised();
    std::optional<std::string> const project = distributedName(params, "project");
    std::string const location = distributedString(params, "location").value_or(std::string());
    // A missing location has become an empty string and is refused here, before any clip is looked
    // at. No tilde is expanded for this request, so "~/Movies" fails as not absolute.
    distributedCheckLocation(location);
    // One request starts a bounded number of conversions: at most the
    // import's own limit on work items when one is set, and each clip once.
    std::size_t limit = Interapp::maximumRequestEntries;
    // A limit of 0 or less means no limit of its own and leaves the general maximum. With a limit
    // of 20 and a larger general maximum, a request of 21 records is refused as a whole, not cut
    // to 20.
    if (std::int64_t const items = LumoDefaults::sharedDefaults().importWorkItemsLimit(); items > 0)
        limit = std::min(limit, static_cast<std::size_t>(items));
    try {
        // The raw record count is tested, so duplicates and records without ids count towards the
        // limit although they are dropped below.
        Interapp::checkRequestEntries(files.size(), limit);
    } catch (Foundation::Exception const& refusal) {
        Foundation::throwString(refusal.reason());
    }
    // The set only detects repeats while the vector keeps the order of the request: (7,2), (8,2),
    // (7,2) becomes (7,2), (8,2).
    std::set<std::pair<std::int64_t, std::int64_t>> asked;
    std::vector<std::pair<std::int64_t, std::int64_t>> clips;
    for (Value const& file : files) {
        std::optional<DistributedClipIDs> const ids = distributedClipIDs(file);
        if (ids && asked.emplace(ids->fileID, ids->sourceID).second)
            clips.emplace_back(ids->fileID, ids->sourceID);
    }
    // The movies' names are reserved off the main thread, a file each: the
    // answer follows once they are.
    callbacks_->scheduleConversions(
        clips, location, project,
        [answer = std::move(answer)](LumoDistributedCallbacks::Items const& items,
                                     std::optional<Foundation::Exception> const& failure) {
            // Runs after convert has returned, so it captures the answer alone and nothing of this
            // object or the request's arguments. A failure passes on an empty list.
            if (failure) {
                answer({}, failure);
                return;
            }
            Array results;
            for (std::shared_ptr<LumoImportWorkItem> const& item : items) {
                Dictionary result;
                result["path"] = Value(item->absoluteImportedFilePath());
                // An item without a clip still yields a result with its path, so the results match
                // the items one to one and in order.
                if (std::shared_ptr<LumoMediaObject> const& clip = item->file()) {
                    std::string const name = clip->displayName();
                    if (!name.empty())
                        result["name"] = Value(name);
                    if (std::optional<Dictionary> metadata = clip->metadata())
                        result["metadata"] = Value(std::move(*metadata));
                }
                results.emplace_back(std::move(result));
            }
            answer(results, std::nullopt);
        });
}

void LumoDistributedObjects::select(Array const& files)
{
    checkInitialised();
    try {
        // Checked before the first selection, so an oversized request selects nothing.
        Interapp::checkRequestEntries(files.size());
    } catch (Foundation::Exception const& refusal) {
        Foundation::throwString(refusal.reason());
    }
    // Clips are selected one by one in request order; repeats are passed on, unlike in convert.
    for (Value const& file : files)
        if (std::optional<DistributedClipIDs> const ids = distributedClipIDs(file))
            callbacks_->selectFile(ids->fileID, ids->sourceID);
}

void LumoDistributedObjects::activate(Value const& request)
{
    // A variant that holds no dictionary is ignored without an error to the peer.
    if (!request.is<Dictionary>())
        return;
    Dictionary const& params = request.as<Dictionary>();
    if (!callbacks_) {
        // Only the latest request is kept for the delegate.
        pendingProjectParams_ = params;
        return;
    }
    // No list and an empty list stay distinct: without an array under "projects" the callback gets
    // nullopt, with an empty array it gets an empty vector. Entries that are not text are skipped,
    // so ["A", 3, "B"] gives A and B.
    std::optional<std::vector<std::string>> projects;
    if (Value const& names = Foundation::valueForKey(params, "projects"); names.is<Array>()) {
        projects.emplace();
        for (Value const& name : names.as<Array>())
            if (name.is<std::string>())
                projects->push_back(Interapp::withoutControlCharacters(name.as<std::string>()));
    }
    callbacks_->activateApplication(projects, distributedName(params, "name"));
}

std::string LumoDistributedObjects::exportLocation() const
{
    // An import folder that is not set reads as an empty string, since the answer's signature has
    // no way to say "none".
    return LumoDefaults::sharedDefaults().importDirectory().value_or(std::string());
}

void LumoDistributedObjects::setExportLocation(std::string const& location)
{
    // The check needs the expanded path, because a leading "~" is not absolute; the setting
    // receives the text as it was given. A refused folder throws here and leaves the setting
    // unchanged.
    distributedCheckLocation(LumoDefaults::expandingTilde(location));
    LumoDefaults::sharedDefaults().setImportDirectory(location);
}

// --- notifications -------------------------------------------------------------------------------------------

void LumoDistributedObjects::postSourceWasAddedNotification(MXFSource const& source)
{
    if (state_->notifications)
        state_->notifications->post(kLumoSourceWasAddedNotification, {},
                                    {{"sourceID", Value(std::int64_t{source.transientSourceID()})}});
}

void LumoDistributedObjects::postSourceWasMountedNotification()
{
    if (state_->notifications)
        state_->notifications->post(kLumoSourceWasMountedNotification);
}

void LumoDistributedObjects::postSourceWasUnmountedNotification()
{
    if (state_->notifications)
        state_->notifications->post(kLumoSourceWasUnmountedNotification);
}

void LumoDistributedObjects::postSourceWasRemovedNotification()
{
    if (state_->notifications)
        state_->notifications->post(kLumoSourceWasRemovedNotification);
}

void LumoDistributedObjects::postFileInfoCompletedNotification(LumoMediaObject& clip)
{
    if (!state_->notifications)
        return;
    // A clip without a source is still announced, with its file id only, so a listener must allow
    // for a missing "sourceID".
    Dictionary info{{"fileID", Value(std::int64_t{clip.transientFileID()})}};
    if (MXFFileSource* const source = clip.source())
        info["sourceID"] = Value(std::int64_t{source->transientSourceID()});
    state_->notifications->post(kLumoFileInfoCompletedNotification, {}, info);
}
