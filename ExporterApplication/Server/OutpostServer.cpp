/*
 * Puts an export handler on the bus and sends completion and count signals out over the same
 * connection. The constructor asks for the server's name last, so that a caller who finds the name
 * also finds the method behind it. A request's dictionary goes straight to the handler, and an
 * exception raised there is answered as an error named by outpostErrorName. The signals do not
 * depend on whether the name was won.
 */
#include "Server/OutpostServer.h"

#include "Interapp/DistributedNotificationCenter.h"
#include "Interapp/ExportedObject.h"

#include <algorithm>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

std::string outpostErrorName(Foundation::Exception const& refusal)
{
    // A bus error name cannot hold blanks, so "No Ombra" becomes "No_Ombra" before the interface's
    // prefix is added.
    std::string name = refusal.name();
    std::replace(name.begin(), name.end(), ' ', '_');
    return Interapp::errorName(outpostServerInterface, name);
}

OutpostServer::OutpostServer(Interapp::Bus bus, Handler exportMovieWithParams) : bus_(std::move(bus))
{
    Interapp::Method method{"exportMovieWithParams", "a{sv}", "",
                            [handler = std::move(exportMovieWithParams)](Array const& arguments) {
                                handler(arguments.at(0).as<Dictionary>());
                                return Value();
                            }};
    server_ = std::make_unique<Interapp::ExportedObject>(bus_, outpostServerPath, outpostServerInterface,
                                                         std::vector<Interapp::Method>{std::move(method)});
    server_->setErrorMapping([](Foundation::Exception const& refusal) { return outpostErrorName(refusal); });
    launcherEntry_ = std::make_unique<Interapp::ExportedObject>(
        bus_, outpostLauncherEntryPath, "com.canonical.Unity.LauncherEntry", std::vector<Interapp::Method>{},
        std::vector<Interapp::SignalDescription>{{"Update", "sa{sv}"}});
    notifications_ = std::make_unique<Interapp::DistributedNotificationCenter>(bus_);
    // If the object could not be registered, the name is not even requested, so another instance
    // can still own it.
    serving_ = server_->isRegistered() && Interapp::Service(bus_).request(outpostServerName);
    if (!serving_)
        Foundation::log("Failed to register distributed object server with name '%s'. There is probably another "
                        "instance running.",
                        outpostServerName);
}

OutpostServer::~OutpostServer() = default;

void OutpostServer::postCompletion(std::string const& mxf, Dictionary const& userInfo)
{
    notifications_->post(outpostExportCompleteNotification, mxf, userInfo);
}

void OutpostServer::setCount(long count)
{
    // A negative count is sent as 0 and hidden.
    Dictionary const properties{{"count", Value(static_cast<std::int64_t>(std::max(count, 0L)))},
                                {"count-visible", Value(count > 0)}};
    launcherEntry_->emitSignal("Update", {Value(std::string(outpostApplicationURI)), Value(properties)}, "sa{sv}");
}
