// Paths built from what a medium says: a layout folder's name ("Clip",
// "Sub", "Edit", "General"), a root document's, or a uri read from one of
// the medium's documents. Media come from file systems that ignore case,
// so a name is matched exactly first and otherwise ignoring ASCII case; and
// a document is outside input, so no answer ever leaves the medium's root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace LumoLayoutPaths {

// The path of `relative` under `root`, taken component by component: the
// entry of exactly that name when there is one, else the one entry whose
// name matches ignoring ASCII case, else the name as given (nothing is
// there). A leading "/" counts from the root, as the documents' uris do.
// Nothing for an empty relative path, an empty, "." or ".." component, a
// NUL, a name longer than a file system's names or a path longer than the
// system's paths, or a path whose symbolic links (also dangling ones) lead
// outside the root. The answer is the root followed by the names found; it need not
// exist.
std::optional<std::string> resolve(std::string const& root, std::string_view relative);

} // namespace LumoLayoutPaths
