/*
 * Builds and reads binary alias records that point from a movie to a media file. A record is a
 * fixed 150-byte head of big-endian fields, followed by tagged strings that hold the full path in
 * two spellings. Both builders make their paths absolute and hand them to makeRecord, differing
 * only in the two level counts they store. ResolveAliasRecord goes the other way: it reads the
 * path and the counts, tries the place relative to the movie first and the stored path second.
 * Failure is reported by an empty vector or nullopt.
 */
#include "QuickTime/Alias.h"

#include "QuickTime/Bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace QuickTime {

namespace {

namespace fs = std::filesystem;
using detail::Bytes;

constexpr std::size_t fixedSize = 150;
constexpr std::uint16_t tagColonPath = 2;
constexpr std::uint16_t tagPosixPath = 18;
constexpr std::uint16_t tagEnd = 0xFFFF;
// Stored in both level fields when there is no relative route, so a real count must stay below it.
constexpr std::uint16_t notRelative = 0xFFFF;
constexpr std::uint64_t macEpochOffset = 2082844800;

// Normalising is purely textual: "." and ".." are folded without asking the disk, and symbolic
// links stay as they are. If the path cannot be made absolute, it is normalised as given.
std::string absolutePath(std::string const& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    return absolute.lexically_normal().string();
}

// The folder where the file system of the path is mounted: the highest
// existing ancestor on the same device.
fs::path mountPointOf(fs::path const& path)
{
    fs::path existing = path;
    struct stat info {};
    // The target need not exist yet, so climb until stat succeeds; its device number is what the
    // second loop compares against.
    while (!existing.empty() && ::stat(existing.c_str(), &info) != 0) {
        if (existing == existing.parent_path())
            return "/";
        existing = existing.parent_path();
    }
    dev_t const device = info.st_dev;
    while (existing.has_parent_path() && existing != existing.parent_path()) {
        struct stat parent {};
        if (::stat(existing.parent_path().c_str(), &parent) != 0 || parent.st_dev != device)
            break;
        existing = existing.parent_path();
    }
    return existing;
}

// The capacity counts the length byte, so a capacity of 28 holds at most 27 bytes of text. Longer
// text is cut, which keeps it out of the field that follows.
void putPascal(Bytes& record, std::size_t at, std::string_view text, std::size_t capacity)
{
    std::size_t const length = std::min(text.size(), capacity - 1);
    record[at] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

void putTag(Bytes& record, std::uint16_t tag, std::string_view text)
{
    detail::appendBE(record, tag, 2);
    // The stored length leaves out the padding byte added below for odd lengths; AliasRecordPath
    // adds it back when it steps to the next tag.
    detail::appendBE(record, text.size(), 2);
    detail::appendText(record, text);
    if (text.size() % 2 != 0)
        record.push_back(0);
}

Bytes makeRecord(std::string const& path, std::uint16_t levelsFrom, std::uint16_t levelsTo)
{
    fs::path const target(path);
    fs::path const mount = mountPointOf(target);
    // A root mount gives an empty volume name, so /a/b.mov gets the colon path ":a:b.mov".
    std::string const volume = mount == "/" ? std::string() : mount.filename().string();
    // The colon path: the volume name, then the components below the
    // mount point.
    std::string colonPath = volume;
    for (fs::path const& component : target.lexically_relative(mount)) {
        if (component.string().size() > 255)
            return {};
        colonPath.push_back(':');
        colonPath += component.string();
    }
    if (path.size() > 32767 || colonPath.size() > 32767)
        return {};

    Bytes record(fixedSize, 0);
    detail::storeBE(record.data() + 6, 2, 2); // version
    putPascal(record, 10, volume, 28);
    struct stat parent {};
    // When stat fails, here or for the file below, the fields keep their zeros and the record is
    // still built. Inode numbers are cut to 32 bits.
    if (::stat(target.parent_path().c_str(), &parent) == 0)
        detail::storeBE(record.data() + 46, static_cast<std::uint32_t>(parent.st_ino), 4);
    putPascal(record, 50, target.filename().string(), 64);
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        detail::storeBE(record.data() + 114, static_cast<std::uint32_t>(file.st_ino), 4);
        detail::storeBE(record.data() + 118, static_cast<std::uint32_t>(file.st_mtime + macEpochOffset), 4);
    }
    detail::storeBE(record.data() + 130, levelsFrom, 2);
    detail::storeBE(record.data() + 132, levelsTo, 2);
    putTag(record, tagColonPath, colonPath);
    putTag(record, tagPosixPath, path);
    detail::appendBE(record, tagEnd, 2);
    detail::appendBE(record, 0, 2);
    // Two strings that each pass the 32767 limit can still overflow the 16-bit size field together
    // with the head. The size is stored last because it covers the tags too.
    if (record.size() > 0xFFFF)
        return {};
    detail::storeBE(record.data() + 4, record.size(), 2);
    return record;
}

} // namespace

std::vector<std::uint8_t> NewAliasRecord(std::string const& path)
{
    if (path.empty())
        return {};
    return makeRecord(absolutePath(path), notRelative, notRelative);
}

// Returns the counts as stored, notRelative included, so the caller has to test for that value.
std::optional<std::pair<std::uint16_t, std::uint16_t>> AliasRecordLevels(std::span<std::uint8_t const> record)
{
    if (record.size() < fixedSize)
        return std::nullopt;
    return std::pair{detail::loadBE16(record.data() + 130), detail::loadBE16(record.data() + 132)};
}

std::optional<std::string> AliasRecordPath(std::span<std::uint8_t const> record)
{
    if (record.size() < fixedSize)
        return std::nullopt;
    std::size_t const volumeLength = std::min<std::size_t>(record[10], 27);
    std::string_view const volume(reinterpret_cast<char const*>(record.data()) + 11, volumeLength);
    std::optional<std::string> colonPath;
    std::size_t at = fixedSize;
    // The subtraction is unsigned and relies on at never passing the record's size, which the
    // checks in the loop ensure. A record that runs out without an end tag is accepted.
    while (record.size() - at >= 4) {
        std::uint16_t const tag = detail::loadBE16(record.data() + at);
        std::size_t const length = detail::loadBE16(record.data() + at + 2);
        at += 4;
        if (tag == tagEnd)
            break;
        if (length > record.size() - at)
            return std::nullopt;
        std::string const text(reinterpret_cast<char const*>(record.data()) + at, length);
        // An absolute POSIX path wins at once, whichever order the tags come in; the colon path is
        // only remembered for after the loop.
        if (tag == tagPosixPath && !text.empty() && text.front() == '/')
            return text;
        if (tag == tagColonPath)
            colonPath = text;
        at += length + (length % 2);
        if (at > record.size())
            return std::nullopt;
    }
    if (!colonPath || !colonPath->starts_with(volume))
        return std::nullopt;
    // With an empty volume name, ":a:b.mov" becomes "/a/b.mov".
    std::string path = colonPath->substr(volume.size());
    for (char& c : path)
        if (c == ':')
            c = '/';
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

// For the movie /a/b/m.mov and the target /a/c/d/t.mov the shared folder is /a. One folder up is
// stored as 2, and c, d and the file name give 3 down.
std::vector<std::uint8_t> AliasRecordRelativeTo(std::string const& target, std::string const& moviePath)
{
    fs::path const targetPath = absolutePath(target);
    fs::path const movieFolder = fs::path(absolutePath(moviePath)).parent_path();
    fs::path const targetFolder = targetPath.parent_path();
    // The nearest folder both lie in.
    auto movieIt = movieFolder.begin();
    auto targetIt = targetFolder.begin();
    while (movieIt != movieFolder.end() && targetIt != targetFolder.end() && *movieIt == *targetIt) {
        ++movieIt;
        ++targetIt;
    }
    std::size_t up = 0;
    for (; movieIt != movieFolder.end(); ++movieIt)
        if (!movieIt->empty())
            ++up;
    // Starts at one for the file name itself, so neither stored count is ever zero.
    std::size_t down = 1;
    for (; targetIt != targetFolder.end(); ++targetIt)
        if (!targetIt->empty())
            ++down;
    if (up + 1 >= notRelative || down >= notRelative)
        return makeRecord(targetPath.string(), notRelative, notRelative);
    return makeRecord(targetPath.string(), static_cast<std::uint16_t>(up + 1), static_cast<std::uint16_t>(down));
}

} // namespace QuickTime

namespace QuickTime {

std::optional<std::string> ResolveAliasRecord(std::span<std::uint8_t const> record, std::string const& moviePath)
{
    std::optional<std::string> const path = AliasRecordPath(record);
    if (!path)
        return std::nullopt;
    // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
    auto const exists = [](fs::path const& candidate) {
        struct stat info {};
        return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    };
    auto const levels = AliasRecordLevels(record);
    // Trying the relative place first finds the target after movie and media have moved together.
    // If /a in the example above becomes /x, counts 2 and 3 lead from /x/b up to /x and down to
    // /x/c/d/t.mov.
    if (levels && !moviePath.empty() && levels->first > 0 && levels->second > 0 && levels->first != notRelative &&
        levels->second != notRelative) {
        std::vector<std::string> components;
        for (fs::path const& component : fs::path(*path))
            if (component != "/")
                components.push_back(component.string());
        // Without this check the start index below would wrap around when the record claims more
        // levels than its path has.
        if (components.size() >= levels->second) {
            fs::path candidate = fs::path(absolutePath(moviePath)).parent_path();
            // Up to the root at the most, however many levels the record
            // claims.
            for (std::uint16_t up = 1; up < levels->first && candidate != candidate.parent_path(); ++up)
                candidate = candidate.parent_path();
            bool safe = true;
            for (std::size_t i = components.size() - levels->second; i < components.size(); ++i) {
                std::string const& component = components[i];
                // The names come from the record, so a ".." among them would undo the descent; one
                // such name rules out the whole candidate.
                safe = safe && !component.empty() && component != "." && component != "..";
                candidate /= component;
            }
            if (safe && exists(candidate))
                return candidate.string();
        }
    }
    if (exists(*path))
        return *path;
    return std::nullopt;
}

} // namespace QuickTime
