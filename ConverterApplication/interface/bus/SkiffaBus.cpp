/*
 * Puts the program on a D-Bus connection and answers what the desktop asks of it. The Services
 * constructor builds the method table, exports the object, adds the Inspector if the environment
 * asks for it, and requests the name last. Incoming calls run the lambdas of that table, which
 * reach the program through the callbacks kept in State. handOffToRunningProgram is the calling
 * side: it has to run before this process takes the name, or it would find itself as the owner.
 * The receiving process turns its file URIs back into paths with localPath.
 */
#include "ConverterApplication/interface/bus/SkiffaBus.h"

#include "ConverterApplication/interface/bus/Inspector.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/Exception.h"
#include "Interapp/Callers.h"
#include "Interapp/Client.h"
#include "Interapp/ExportedObject.h"

#include <QTimer>
#include <QUrl>

#include <stdlib.h>

#include <cstring>

namespace SkiffaBus {
namespace {

using Foundation::Array;
using Foundation::Value;

char const* const applicationInterface = "org.freedesktop.Application";

} // namespace

std::string localPath(std::string const& uri)
{
    QUrl const url(QString::fromStdString(uri), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment())
        throw Foundation::Exception("InvalidArgs", "\"" + uri + "\" is no file URI");
    std::string path = url.toLocalFile().toStdString();
    // "file:relative" has no leading slash, and "%00" decodes to a null byte, at which C functions
    // would end the path.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        throw Foundation::Exception("InvalidArgs", "\"" + uri + "\" names no absolute path");
    return path;
}

bool handOffToRunningProgram(std::vector<std::string> const& paths, Interapp::Bus bus)
{
    if (!bus.isConnected())
        return false;
    Interapp::Client const client(bus);
    if (!client.hasOwner(busName))
        return false;
    Array uris;
    for (std::string const& path : paths)
        uris.push_back(Value(QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString()));
    // An empty dictionary does not show the type of its entries, so the signature is passed along.
    if (uris.empty())
        client.call(busName, applicationPath, applicationInterface, "Activate", {Value(Foundation::Dictionary())},
                    std::chrono::seconds(25), "a{sv}");
    else
        // Open shows the window and brings it forward; each folder is added
        // as the running program adds any.
        client.call(busName, applicationPath, applicationInterface, "Open",
                    {Value(std::move(uris)), Value(Foundation::Dictionary())}, std::chrono::minutes(5), "asa{sv}");
    return true;
}

// The handlers capture a plain pointer to this, so it stays on the heap at one address for as long
// as Services lives. Members are destroyed in reverse order: the exported objects go before the
// bus and the callbacks they use.
struct Services::State {
    Callbacks callbacks;
    Interapp::Bus bus;
    bool ownsName = false;
    std::unique_ptr<Interapp::ExportedObject> application;
    std::unique_ptr<Inspector> inspector;

    State(Callbacks c, Interapp::Bus b) : callbacks(std::move(c)), bus(std::move(b)) {}
};

Services::Services(Callbacks callbacks, Interapp::Bus bus)
    : state_(std::make_unique<State>(std::move(callbacks), std::move(bus)))
{
    State* const state = state_.get();
    std::vector<Interapp::Method> methods = {
        {"Activate", "a{sv}", "",
         [state](Array const&) -> Value {
             lumoServeThenTellOnce([state] {
                 if (state->callbacks.reopen)
                     state->callbacks.reopen();
             });
             return {};
         }},
        {"Open", "asa{sv}", "",
         [state](Array const& arguments) -> Value {
             // The count is checked before a URI is converted, and the whole list is converted
             // before the callback runs, so one bad URI refuses the request with nothing opened.
             Interapp::checkRequestEntries(arguments[0].as<Array>().size());
             std::vector<std::string> paths;
             for (Value const& uri : arguments[0].as<Array>())
                 paths.push_back(localPath(uri.as<std::string>()));
             // The call answers at once; documents that cannot be opened
             // are told once, never an alert each that the call waits
             // behind.
             lumoServeThenTellOnce([&] {
                 if (state->callbacks.openFiles)
                     state->callbacks.openFiles(paths);
             });
             return {};
         }},
        {"ActivateAction", "sava{sv}", "",
         [state](Array const& arguments) -> Value {
             std::string const& action = arguments[0].as<std::string>();
             // The action's parameters and the platform data, arguments 1 and 2, are ignored.
             if (action != "quit")
                 throw Foundation::Exception("UnknownAction", "No action \"" + action + "\"");
             // After the answer, so that the caller hears it before the
             // program ends.
             QTimer::singleShot(0, [state] {
                 if (state->callbacks.terminate)
                     state->callbacks.terminate();
             });
             return {};
         }},
    };
    state_->application = std::make_unique<Interapp::ExportedObject>(state_->bus, applicationPath,
                                                                      applicationInterface, std::move(methods));
    char const* inspect = ::getenv("SKIFFA_INSPECT");
    // A value other than "1", such as "0", has the same effect as leaving the variable unset.
    if (inspect != nullptr && std::strcmp(inspect, "1") == 0)
        state_->inspector =
            std::make_unique<Inspector>(state_->bus, state_->callbacks.triggerMenuItem, state_->callbacks.preview);
    // The name last, so that a client that waits for it finds every object.
    state_->ownsName = Interapp::Service(state_->bus).request(busName);
    // The objects stay exported on this connection, but calls addressed to the name go to its
    // owner.
    if (!state_->ownsName)
        Foundation::log("Failed to register '%s'; another instance is probably running.", busName);
}

Services::~Services() = default;

bool Services::ownsName() const
{
    return state_->ownsName;
}

Interapp::ExportedObject& Services::applicationObject()
{
    return *state_->application;
}

Interapp::Bus const& Services::bus() const
{
    return state_->bus;
}

bool Services::isInspecting() const
{
    return state_->inspector != nullptr;
}

} // namespace SkiffaBus
