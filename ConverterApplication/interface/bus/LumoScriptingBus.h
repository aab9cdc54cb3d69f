// The scripting objects (shell/LumoScripting) on the session bus: the
// interface "com.vorn.quel.skiffa.Application" beside the desktop's at
// "/com/vorn/quel/skiffa", and the sources and clips below it, resolved at
// each call ("com.vorn.quel.skiffa.Source" at ".../sources/<uniqueID>",
// "com.vorn.quel.skiffa.Clip" at ".../sources/<uniqueID>/clips/<uniqueID>").
// Properties go through "org.freedesktop.DBus.Properties"; every failure of
// a command or a property is the one error scriptingErrorName with the
// failure's description. Only callers of this process's user are served.
#pragma once

#include <memory>

class LumoAppDelegateServices;

namespace SkiffaBus {
class Services;
}

class LumoScriptingBus {
public:
    static constexpr char const* scriptingErrorName = "com.vorn.quel.skiffa.Scripting.Error.Minus50";

    // Serves the delegate's objects while it lives, on the services' bus,
    // when the services own the program's name; an instance that does not
    // has no scripting objects. Both must outlive this object.
    LumoScriptingBus(LumoAppDelegateServices& delegate, SkiffaBus::Services& services);
    ~LumoScriptingBus();
    LumoScriptingBus(LumoScriptingBus const&) = delete;
    LumoScriptingBus& operator=(LumoScriptingBus const&) = delete;

    bool isServing() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};
