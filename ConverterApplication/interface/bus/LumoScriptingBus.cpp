/*
 * Puts the scripting model on the bus by turning its property tables and command classes into bus
 * interfaces. The application's interface is added once to an object the services already hold,
 * while sources and clips are built afresh for each path asked for. Calls run through wrappers
 * that rename failures to one internal name, which the interface's error mapping then turns into
 * the public bus error. The callbacks refer to the scripting model held in the state, so they must
 * be gone before it is.
 */
#include "ConverterApplication/interface/bus/LumoScriptingBus.h"

#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "ConverterApplication/core/actions/LumoScripting.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/Exception.h"
#include "Interapp/ExportedObject.h"

namespace {

using Foundation::Array;
using Foundation::Value;
using ScriptingKind = LumoScripting::Object::Kind;

// The wrappers throw under this name and the error mapping compares against it; a failure thrown
// under another name would not reach the caller as the scripting error.
char const* const scriptingFailure = "Minus50";

char const* scriptingInterfaceName(ScriptingKind kind)
{
    switch (kind) {
    case ScriptingKind::Application:
        return "com.vorn.quel.skiffa.Application";
    case ScriptingKind::Source:
        return "com.vorn.quel.skiffa.Source";
    case ScriptingKind::Clip:
        return "com.vorn.quel.skiffa.Clip";
    }
    return "";
}

// Runs a property's accessor; any failure becomes the script's -50.
template <class Accessor>
auto scriptingGuarded(Accessor accessor) -> decltype(accessor())
{
    try {
        return accessor();
    } catch (Foundation::Exception const& failure) {
        // The original exception name is dropped here; only its reason text reaches the script.
        throw Foundation::Exception(scriptingFailure, failure.reason());
    } catch (std::exception const& failure) {
        throw Foundation::Exception(scriptingFailure, failure.what());
    }
}

// A command of a script never waits behind an alert: what one would have
// said is the call's error.
template <class Command>
Value scriptingPerform(LumoScripting& scripting, Value directParameter, Foundation::Dictionary arguments = {})
{
    return lumoServeForPeer(scriptingFailure, [&] {
        Command command(scripting, std::move(directParameter), std::move(arguments));
        Value result = command.performDefaultImplementation();
        // A command reports failure through its error number rather than by throwing, so a nonzero
        // number is turned into an exception here.
        if (command.scriptErrorNumber() != 0)
            throw Foundation::Exception(scriptingFailure, command.scriptErrorString());
        // A command without a result answers with an empty array, which suits methods declared
        // with no output, such as Eject.
        return result.isNull() ? Value(Array{}) : result;
    });
}

Interapp::Interface scriptingInterface(LumoScripting& scripting, LumoScripting::Object const& object,
                                       std::vector<Interapp::Method> methods = {})
{
    Interapp::Interface interface{scriptingInterfaceName(object.kind), std::move(methods)};
    for (LumoScripting::Property const& property : LumoScripting::properties(object.kind)) {
        // The object is captured by copy because the accessors outlive this call, and the
        // application's object is passed in as a temporary.
        Interapp::Property exported{property.name, property.signature,
                                    [&scripting, object, get = property.get] {
                                        return scriptingGuarded([&] { return get(scripting, object); });
                                    },
                                    {}};
        // A property without a set function keeps an empty setter.
        if (property.set != nullptr)
            exported.setter = [&scripting, object, set = property.set](Value const& value) {
                // The guard is outermost, so what escapes the alert handling is also renamed.
                scriptingGuarded([&] { lumoServeForPeer(scriptingFailure, [&] { set(scripting, object, value); }); });
            };
        interface.properties.push_back(std::move(exported));
    }
    // Maps "Minus50" to the public error name; other names give an empty string.
    interface.errorMapping = [](Foundation::Exception const& failure) {
        return failure.name() == scriptingFailure ? std::string(LumoScriptingBus::scriptingErrorName) : std::string();
    };
    return interface;
}

} // namespace

struct LumoScriptingBus::State {
    // Declared before the subtree, so it is destroyed after it; the subtree's callback holds a
    // reference to it.
    LumoScripting scripting;
    SkiffaBus::Services& services;
    std::unique_ptr<Interapp::ExportedSubtree> subtree;
    bool serving = false;

    State(LumoAppDelegateServices& delegate, SkiffaBus::Services& s) : scripting(delegate), services(s) {}
};

LumoScriptingBus::LumoScriptingBus(LumoAppDelegateServices& delegate, SkiffaBus::Services& services)
    : state_(std::make_unique<State>(delegate, services))
{
    // Without the name nothing is exported: the subtree stays null and serving stays false.
    if (!services.ownsName())
        return;
    LumoScripting& scripting = state_->scripting;
    // The handlers index the arguments by position, so they depend on the input signatures:
    // "aoa{sv}" gives Import the paths at 0 and the options dictionary at 1.
    std::vector<Interapp::Method> methods = {
        {"Import", "aoa{sv}", "as",
         [&scripting](Array const& arguments) {
             return scriptingPerform<LumoAEImportCommand>(scripting, arguments[0],
                                                          arguments[1].as<Foundation::Dictionary>());
         }},
        {"Eject", "ao", "",
         [&scripting](Array const& arguments) {
             return scriptingPerform<LumoAEEjectCommand>(scripting, arguments[0]);
         }},
        {"AddSource", "s", "ao",
         [&scripting](Array const& arguments) {
             return scriptingPerform<LumoAEAddSourceCommand>(scripting, arguments[0]);
         }},
        {"RemoveSource", "o", "",
         [&scripting](Array const& arguments) {
             return scriptingPerform<LumoAERemoveSourceCommand>(scripting, arguments[0]);
         }},
    };
    services.applicationObject().addInterface(scriptingInterface(scripting, LumoScripting::Object{}, std::move(methods)));
    state_->subtree = std::make_unique<Interapp::ExportedSubtree>(
        services.bus(), std::string(LumoScripting::rootPath) + "/sources",
        [&scripting](std::string const& path) -> std::optional<Interapp::ExportedSubtree::Node> {
            std::optional<std::vector<std::string>> children = scripting.childrenOf(path);
            if (!children)
                return std::nullopt;
            Interapp::ExportedSubtree::Node node{{}, std::move(*children)};
            // A path that has children but resolves to no object still becomes a node, just
            // without an interface.
            if (std::optional<LumoScripting::Object> const object = scripting.resolve(path))
                node.interfaces.push_back(scriptingInterface(scripting, *object));
            return node;
        });
    // This reflects the subtree alone; if its registration fails, the application's interface
    // added above stays in place.
    state_->serving = state_->subtree->isRegistered();
    if (!state_->serving)
        Foundation::log("The scripting objects could not be registered.");
}

LumoScriptingBus::~LumoScriptingBus()
{
    // The interface goes before the state is freed, because its methods and accessors refer to the
    // scripting model inside.
    if (state_->services.ownsName())
        state_->services.applicationObject().removeInterface(scriptingInterfaceName(ScriptingKind::Application));
}

bool LumoScriptingBus::isServing() const
{
    return state_->serving;
}
