// The toolkit that the model builder names in the Identification set of every
// model it makes. Pald and the disc library built over it each report their
// own identity; the two live under distinct names so both can be loaded in
// one process, and a caller picks the one it writes.
#pragma once

#include "KLV/MXFTypes.h"

#include <string>

struct ToolkitIdentity {
    ProductVersion version;
    // The product name followed by " (Linux)".
    std::wstring platform;
};

// Pald's own: 1.3.0.0.5, "VORN Pald Kit (Linux)".
ProductVersion getPaldToolkitVersion();
std::wstring getPaldPlatform();
ToolkitIdentity paldToolkitIdentity();

namespace ZentSDKToolkit {
// The disc library's: 1.0.0.0.5, "ZentSDK (Linux)".
inline constexpr wchar_t productName[] = L"ZentSDK";
ProductVersion getToolkitVersion();
std::wstring getPlatform();
ToolkitIdentity identity();
} // namespace ZentSDKToolkit
