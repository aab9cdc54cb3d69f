// A desktop entry's text as an application to open a file with: its Exec
// line, then that line (and the whole input, taken as a line) split into
// the argument vector a launch would use, and the localized Name a chooser
// shows. Each answer is an argument list whose program is named, that holds
// no NUL and no more arguments than the line has characters (plus the file
// appended), a name that is not empty, or a refusal.
#include "Foundation/Workspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void desktopEntryCheckArguments(std::string_view exec)
{
    static std::string const file = "/tmp/clip one.mov";
    std::optional<std::vector<std::string>> const arguments = Foundation::Workspace::desktopEntryArguments(exec, file);
    if (!arguments)
        return;
    if (arguments->empty() || arguments->front().empty() || arguments->size() > exec.size() + 1)
        std::abort();
    for (std::string const& argument : *arguments)
        if (argument.find('\0') != std::string::npos)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (std::optional<std::string> const exec = Foundation::Workspace::desktopEntryExecLine(text)) {
        if (exec->find('\0') != std::string::npos || exec->size() > text.size())
            std::abort();
        desktopEntryCheckArguments(*exec);
    }
    desktopEntryCheckArguments(text);
    // The name an application chooser shows, in a locale with every part.
    if (std::optional<std::string> const name = Foundation::Workspace::desktopEntryName(text, "de_AT.UTF-8@euro"))
        if (name->empty() || name->find('\0') != std::string::npos || name->size() > text.size())
            std::abort();
    return 0;
}
