// The desktop's clipboard, as text.
#pragma once

#include <optional>
#include <string>

namespace AppKit::Clipboard {

void setString(std::string const& text);
// None when it holds no text.
std::optional<std::string> string();

} // namespace AppKit::Clipboard
