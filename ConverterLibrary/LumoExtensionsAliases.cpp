// Alias records of files: what a movie's file data reference holds.
#include "ConverterLibrary/LumoExtensions.h"

#include "QuickTime/Alias.h"

namespace LumoExtensions {

std::optional<Foundation::Data> alias(std::string const& path)
{
    if (!fileExists(path))
        return std::nullopt;
    Foundation::Data record = QuickTime::NewAliasRecord(path);
    // An empty record stands for a path that no record can hold.
    if (record.empty())
        return std::nullopt;
    return record;
}

std::optional<std::string> resolveAliasWithFlags(Foundation::Data const& alias, unsigned long /*mountFlags*/)
{
    // The path is only read out of the record; nothing searches for an item that was moved. A
    // record that decodes well still gives nothing when its path no longer exists.
    std::optional<std::string> path = QuickTime::AliasRecordPath(alias);
    if (!path || !fileExists(*path))
        return std::nullopt;
    return path;
}

std::optional<std::string> resolveAlias(Foundation::Data const& alias)
{
    return resolveAliasWithFlags(alias, 0);
}

} // namespace LumoExtensions
