// Alias records of files (what a movie's file data reference holds) and the
// file references and specifications that components are handed.
#include "ConverterLibrary/LumoExtensions.h"

#include "QuickTime/Alias.h"

#include <climits>
#include <vector>

namespace LumoExtensions {

std::optional<Foundation::Data> alias(std::string const& path)
{
    if (!fileExists(path))
        return std::nullopt;
    Foundation::Data record = QuickTime::NewAliasRecord(path);
    if (record.empty())
        return std::nullopt;
    return record;
}

std::optional<std::string> resolveAliasWithFlags(Foundation::Data const& alias, unsigned long /*mountFlags*/)
{
    std::optional<std::string> path = QuickTime::AliasRecordPath(alias);
    if (!path || !fileExists(*path))
        return std::nullopt;
    return path;
}

std::optional<std::string> resolveAlias(Foundation::Data const& alias)
{
    return resolveAliasWithFlags(alias, 0);
}

QuickTime::FSRef fsRef(std::string const& path)
{
    QuickTime::FSRef ref;
    if (QuickTime::FSPathMakeRef(reinterpret_cast<QuickTime::UInt8 const*>(path.c_str()), &ref, nullptr)
        != QuickTime::noErr)
        return {};
    return ref;
}

std::optional<std::string> fileSpecToString(QuickTime::FSSpec const* spec)
{
    QuickTime::FSRef ref;
    if (spec == nullptr || QuickTime::FSpMakeFSRef(spec, &ref) != QuickTime::noErr)
        return std::nullopt;
    // The platform's buffer held its longest path and the terminator; this
    // system's paths may be longer.
    std::vector<QuickTime::UInt8> buffer(PATH_MAX + 1);
    if (QuickTime::FSRefMakePath(&ref, buffer.data(), static_cast<QuickTime::UInt32>(buffer.size()))
        != QuickTime::noErr)
        return std::nullopt;
    return std::string(reinterpret_cast<char const*>(buffer.data()));
}

} // namespace LumoExtensions
