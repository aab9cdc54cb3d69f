// Loading a data-interchange plug-in from its folder ("<Name>.plugin/"
// holding "Info.plist", the module "<Name>.so" and "Resources/") and the
// commands it registers.
#pragma once

#include "HostInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EditorHost {

// The plug-in of the folder, its bundle given; null with the reason in
// `error` when the folder, its module or the module's factory is missing,
// or the factory makes nothing. The module stays loaded.
std::unique_ptr<PRODataInterchange> loadPlugin(std::string const& folder, std::string& error);

class CommandRegistry : public HostRegistration {
public:
    struct Command {
        long commandID = 0;
        std::string userData;
        std::string name;
        int location = 0;
        int dataScope = 0;
        unsigned flags = 0;
    };

    explicit CommandRegistry(std::function<void(std::string const&)> log = {}) : log_(std::move(log)) {}

    int registerDataInterchangeCommand(std::string const& userData, std::string const& name, int location,
                                       int dataScope, unsigned flags, long* commandID) override;

    std::vector<Command> const& commands() const { return commands_; }
    Command const* commandWithUserData(std::string const& userData) const;
    // The menus: "Import" then "Export", each command a line
    // "<menu>: <name> (<user data>)" in the order registered.
    std::string menus() const;

private:
    std::function<void(std::string const&)> log_;
    std::vector<Command> commands_;
};

} // namespace EditorHost
