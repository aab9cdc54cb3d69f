// The export server on the session bus: the name
// "com.vorn.quel.outpost.exportserver", owned without queueing, and at
// "/com/vorn/quel/outpost/exportserver" the method exportMovieWithParams
// (one a{sv} request, no answer; a refusal answers the error
// "<interface>.Error.<name>", the name's blanks as "_", with the reason as
// its message). Also the completion notification, and the work count as
// the desktop's launcher-entry signal.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <functional>
#include <memory>
#include <string>

namespace Interapp {
class ExportedObject;
class DistributedNotificationCenter;
} // namespace Interapp

inline constexpr char outpostServerName[] = "com.vorn.quel.outpost.exportserver";
inline constexpr char outpostServerPath[] = "/com/vorn/quel/outpost/exportserver";
inline constexpr char outpostServerInterface[] = "com.vorn.quel.outpost.exportserver";
inline constexpr char outpostExportCompleteNotification[] = "kOutpostExportComplete";
inline constexpr char outpostLauncherEntryPath[] = "/com/vorn/quel/outpost/LauncherEntry";
inline constexpr char outpostApplicationURI[] = "application://outpost.desktop";

// The error a refusal answers: "Export Failed" as "...Error.Export_Failed".
std::string outpostErrorName(Foundation::Exception const& refusal);

class OutpostServer {
public:
    using Handler = std::function<void(Foundation::Dictionary const& request)>;
    // Exports the object and asks for the name; a second instance logs that
    // it could not and goes on without the server.
    OutpostServer(Interapp::Bus bus, Handler exportMovieWithParams);
    ~OutpostServer();
    OutpostServer(OutpostServer const&) = delete;
    OutpostServer& operator=(OutpostServer const&) = delete;

    // Whether this process serves the name.
    bool isServing() const { return serving_; }
    void postCompletion(std::string const& mxf, Foundation::Dictionary const& userInfo);
    // "count" and "count-visible" (no at 0) of the launcher entry.
    void setCount(long count);

private:
    Interapp::Bus bus_;
    std::unique_ptr<Interapp::ExportedObject> server_;
    std::unique_ptr<Interapp::ExportedObject> launcherEntry_;
    std::unique_ptr<Interapp::DistributedNotificationCenter> notifications_;
    bool serving_ = false;
};
