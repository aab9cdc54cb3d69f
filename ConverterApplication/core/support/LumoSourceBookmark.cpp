/*
 * Writes and reads the record that lets a folder be found again after a rename or a short move.
 * bookmark() joins a magic, the device and inode numbers and the path's alias record; parse()
 * takes them apart, and resolve() builds on parse(). It tries the recorded path first and searches
 * nearby folders by identity only when that fails. The search is bounded in depth and in entries,
 * so a lost folder cannot turn into a walk over a whole disk.
 */
#include "ConverterApplication/core/support/LumoSourceBookmark.h"

#include "QuickTime/Alias.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace LumoSourceBookmark {

namespace {

constexpr std::array<std::uint8_t, 5> bookmarkMagic{'S', 'K', 'B', 'M', 1};
// 5 bytes of magic and two 8-byte numbers make 21: the device starts at offset 5, the inode at 13
// and the alias record at 21.
constexpr std::size_t bookmarkHeader = bookmarkMagic.size() + 16;
// Enough for the folders around a source's old place, never a whole disk.
constexpr std::size_t bookmarkSearchDepth = 2;
constexpr std::size_t bookmarkSearchEntries = 20000;

// Lowest byte first whatever the machine's own order, so 0x0102 is stored as 02 01 and six zeros.
// bookmarkGet() must mirror this.
void bookmarkPut(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t bookmarkGet(std::uint8_t const* at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(at[i]) << (8 * i);
    return value;
}

// Uses lstat, so a symbolic link to a folder does not count as one. The status it fills is also
// what resolve() compares afterwards.
bool bookmarkIsFolder(std::string const& path, struct stat& status)
{
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::optional<Foundation::Data> bookmark(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> const alias = QuickTime::NewAliasRecord(path);
    if (alias.empty())
        return std::nullopt;
    std::vector<std::uint8_t> record(bookmarkMagic.begin(), bookmarkMagic.end());
    bookmarkPut(record, static_cast<std::uint64_t>(status.st_dev));
    bookmarkPut(record, static_cast<std::uint64_t>(status.st_ino));
    record.insert(record.end(), alias.begin(), alias.end());
    return Foundation::Data(std::move(record));
}

std::optional<Recorded> parse(Foundation::Data const& record)
{
    std::span<std::uint8_t const> alias(record.data(), record.size());
    Recorded recorded;
    // A record that is too short or lacks the magic is read as a plain alias record from its first
    // byte, with the identity left at zero.
    if (record.size() >= bookmarkHeader && std::memcmp(record.data(), bookmarkMagic.data(), bookmarkMagic.size()) == 0) {
        recorded.device = bookmarkGet(record.data() + bookmarkMagic.size());
        recorded.inode = bookmarkGet(record.data() + bookmarkMagic.size() + 8);
        alias = alias.subspan(bookmarkHeader);
    }
    std::optional<std::string> path = QuickTime::AliasRecordPath(alias);
    if (!path)
        return std::nullopt;
    recorded.path = std::move(*path);
    return recorded;
}

std::optional<std::string> resolve(Foundation::Data const& record)
{
    std::optional<Recorded> const recorded = parse(record);
    if (!recorded)
        return std::nullopt;
    auto const same = [&](struct stat const& status) {
        return static_cast<std::uint64_t>(status.st_dev) == recorded->device &&
               static_cast<std::uint64_t>(status.st_ino) == recorded->inode;
    };
    struct stat status {};
    bool const identified = recorded->device != 0 || recorded->inode != 0;
    if (::stat(recorded->path.c_str(), &status) == 0 && (!identified || same(status)))
        return recorded->path;
    if (!identified)
        return std::nullopt;

    // The nearest folder above the old place that is still there.
    std::filesystem::path above = std::filesystem::path(recorded->path).lexically_normal().parent_path();
    while (!above.empty() && !bookmarkIsFolder(above.string(), status) && above != above.root_path())
        above = above.parent_path();
    if (!bookmarkIsFolder(above.string(), status))
        return std::nullopt;
    std::deque<std::pair<std::filesystem::path, std::size_t>> folders{{above, 0}};
    std::size_t seen = 0;
    while (!folders.empty() && seen < bookmarkSearchEntries) {
        auto const [folder, depth] = folders.front();
        folders.pop_front();
        // An unreadable folder ends only its own loop; the search goes on with the folders still
        // queued.
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end && seen < bookmarkSearchEntries;
             it.increment(error)) {
            ++seen;
            std::string const path = it->path().string();
            if (!bookmarkIsFolder(path, status) || static_cast<std::uint64_t>(status.st_dev) != recorded->device)
                continue;
            if (same(status))
                return path;
            // The starting folder has depth 0, so its subfolders are queued (0 + 1 < 2), while
            // theirs are compared but not entered (1 + 1 is not below 2).
            if (depth + 1 < bookmarkSearchDepth)
                folders.emplace_back(it->path(), depth + 1);
        }
    }
    return std::nullopt;
}

} // namespace LumoSourceBookmark
