// Opens a file with a tool the user chose: a tool whose extension names a
// script language ("CommandInterpreters", a property list among the
// resources: {"Interpreters": {extension in lower case: interpreter path}})
// runs through that language's interpreter, any other tool is opened as an
// application. Nothing goes through a shell: the interpreter's arguments
// are exactly the tool and the file. Main thread only.
#pragma once

#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {
class Bundle;
}

class LumoCommandLauncher {
public:
    // Reads its resource from the bundle; null: the main bundle.
    explicit LumoCommandLauncher(std::shared_ptr<Foundation::Bundle const> bundle = nullptr);
    // The launcher the application shares, over the main bundle.
    static std::shared_ptr<LumoCommandLauncher> const& sharedLauncher();

    // The resource, read on first use and kept; none while it cannot be read
    // (each use tries again).
    std::optional<Foundation::Dictionary> plist();
    // Its "Interpreters" entries that name an absolute path; the others are
    // logged and left out.
    std::optional<Foundation::Dictionary> interpreters();
    std::vector<std::string> extensions();

    // Runs the interpreter of the tool's extension (compared in lower case)
    // with the tool and the file, not waited for, or opens the file with the
    // tool as an application. No with no file or tool, a path of either
    // that is not absolute, or a failed open; raises "Failed to launch '%@':
    // <reason>" (the interpreter) when the interpreter cannot be started.
    bool openFileWithTool(std::string const& file, std::string const& tool);

private:
    std::shared_ptr<Foundation::Bundle const> bundle_;
    std::optional<Foundation::Dictionary> plist_;
};
