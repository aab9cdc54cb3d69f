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
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
