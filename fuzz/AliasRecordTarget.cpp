// Alias records, the data of a movie's file data references: the path a
// record names, its levels, and where it resolves seen from a movie in a
// folder that does not exist (only the existence of files is asked, nothing
// is opened). A named path is absolute, and the record made for it names
// it again (in its normal form).
#include "QuickTime/Alias.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const record(data, size);
    QuickTime::AliasRecordLevels(record);
    QuickTime::ResolveAliasRecord(record, "/nonexistent-movie-folder/a/movie.mov");
    std::optional<std::string> const path = QuickTime::AliasRecordPath(record);
    if (!path)
        return 0;
    if (path->empty() || path->front() != '/')
        std::abort();
    std::vector<std::uint8_t> const made = QuickTime::NewAliasRecord(*path);
    if (!made.empty() && QuickTime::AliasRecordPath(made) != std::filesystem::path(*path).lexically_normal().string())
        std::abort();
    return 0;
}
