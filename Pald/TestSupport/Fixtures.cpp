/*
 * Locates fixtures under FIXTURE_DIR, publishes finished files by writing beside the target and
 * renaming, and loads whole files through one block-reading template that serves both the string
 * and the vector form.
 */
#include "TestSupport/Fixtures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::string fixturePath(std::string const& name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

bool placeFile(std::string const& path, std::function<bool(std::string const& part)> const& write)
{
    std::string const part = path + ".part" + std::to_string(::getpid());
    if (!write(part)) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return false;
    }
    // This overload throws filesystem_error when the rename fails, so false is returned for a
    // failed `write` alone.
    std::filesystem::rename(part, path);
    return true;
}

namespace {

// In blocks: octet by octet, a clip of a few megabytes takes seconds under
// the sanitizers.
template <class Bytes>
Bytes readWhole(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    std::vector<char> block(1 << 16);
    // The last, short block fails the read but still has a count: 70000 octets arrive as 65536 and
    // then 4464.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
    return bytes;
}

} // namespace

std::string readFileText(std::string const& path)
{
    return readWhole<std::string>(path);
}

std::vector<unsigned char> readFileBytes(std::string const& path)
{
    return readWhole<std::vector<unsigned char>>(path);
}
