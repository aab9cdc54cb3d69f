#include "TestSupport/Fixtures.h"

#include <fstream>
#include <iterator>

std::string fixturePath(std::string const& name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

std::string readFileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> readFileBytes(std::string const& path)
{
    // In blocks: octet by octet, a clip of a few megabytes takes seconds
    // under the sanitizers.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes;
    std::vector<char> block(1 << 16);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
    return bytes;
}
