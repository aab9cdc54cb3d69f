// The size of a clip file named by its full path, through a stream of its
// own (the folder mounted anew in alias naming).
#pragma once

#include <optional>
#include <string>

struct ZentFileSize {
    long long size = 0;
};

class ZentFileProperties {
public:
    // Nothing when the file cannot be opened; raises "Zent SDK Exception"
    // when making the stream throws.
    static std::optional<ZentFileSize> filePropertiesWithVirtualClip(std::string const& path);
};
