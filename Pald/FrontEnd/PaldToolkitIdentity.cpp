/*
 * Pairs a fixed version with a platform text for each of two toolkits; either identity is
 * assembled from its own version and platform getters, so a number or name changed there shows up
 * in the identity as well.
 */
#include "FrontEnd/PaldToolkitIdentity.h"

namespace {

// The platform text names the system the toolkit runs on.
constexpr wchar_t PlatformSuffix[] = L" (Linux)";

} // namespace

ProductVersion getPaldToolkitVersion()
{
    return ProductVersion{1, 3, 0, 0, 5};
}

std::wstring getPaldPlatform()
{
    return std::wstring(L"VORN Pald Kit") + PlatformSuffix;
}

ToolkitIdentity paldToolkitIdentity()
{
    return ToolkitIdentity{getPaldToolkitVersion(), getPaldPlatform()};
}

namespace ZentSDKToolkit {

ProductVersion getToolkitVersion()
{
    return ProductVersion{1, 0, 0, 0, 5};
}

std::wstring getPlatform()
{
    return std::wstring(productName) + PlatformSuffix;
}

ToolkitIdentity identity()
{
    return ToolkitIdentity{getToolkitVersion(), getPlatform()};
}

} // namespace ZentSDKToolkit
