// An export target: a mounted disc (its mount point) or the local folder,
// with its menu title.
#pragma once

#include <optional>
#include <string>

struct SendoffTarget {
    std::string path;
    std::string name;
    bool local = false;

    // Sets the path and its title (nothing leaves the target as it is): the
    // path with the home folder as "~", or, where that changes nothing and
    // the path lies on a disc, its last component.
    void setPathAndName(std::optional<std::string> const& newPath);
    bool isLocal() const { return local; }
    void setIsLocal() { local = true; }
    // The local folder takes any name; a disc only with an "ALIAS.XML".
    bool supportsCustomFilenames() const;
};

// The local folder's chooser lists nothing that lies on a disc: a disc is
// a target of its own.
struct SendoffGlimmerFilter {
    static bool shouldShowFilename(std::string const& path);
};
