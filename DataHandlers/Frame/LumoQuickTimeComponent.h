// A component instance held by an object, and the system's own components
// known by name: the application and the modules register them from the
// layout's components folder and open them by name, never by linking them.
#pragma once

#include "QuickTime/Components.h"

#include <map>
#include <optional>
#include <string>

namespace DataHandlers {

class LumoQuickTimeComponent {
public:
    // An entry of the component table: "type", "subtype" and, for some,
    // "manufacturer", each four characters.
    using Info = std::map<std::string, std::string>;

    // Closes the instance at destruction when `own`.
    LumoQuickTimeComponent(QuickTime::ComponentInstance instance, bool own);
    virtual ~LumoQuickTimeComponent();
    LumoQuickTimeComponent(LumoQuickTimeComponent const&) = delete;
    LumoQuickTimeComponent& operator=(LumoQuickTimeComponent const&) = delete;

    // May be null (a component that could not be opened).
    QuickTime::ComponentInstance component() const { return component_; }

    // "<components folder>/<name>.component"; none without a layout.
    static std::optional<std::string> pathForBundledComponent(std::string const& name);
    static std::optional<Info> infoForBundledComponent(std::string const& name);
    // Flags and mask 0; all zero for a name without an entry.
    static QuickTime::ComponentDescription descriptionForBundledComponent(std::string const& name);
    // Registers the folder for this process; false when it is missing or
    // does not register.
    static bool registerBundledComponent(std::string const& name);
    static bool isComponentLoaded(std::string const& name);
    // Registered already, or registered now.
    static bool loadComponent(std::string const& name);
    // An owning wrapper of a new instance; its `component` is null when the
    // component cannot be loaded, found or opened.
    static LumoQuickTimeComponent componentWithName(std::string const& name);

    LumoQuickTimeComponent(LumoQuickTimeComponent&& other) noexcept;
    LumoQuickTimeComponent& operator=(LumoQuickTimeComponent&& other) noexcept;

private:
    QuickTime::ComponentInstance component_;
    bool own_;
};

} // namespace DataHandlers
