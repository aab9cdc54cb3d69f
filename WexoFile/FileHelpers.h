// Opening the card reader's files and reading whole byte runs from them.
#pragma once

#include "ZentSDK/SDKCommon/StringUtils.h"

#include <fstream>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace nsFileHelpers {

// A new stream on the path (converted one character per byte); "cannot
// open " and the path when it cannot be opened, or names something other
// than a regular file (a FIFO would block the open until a writer came).
template <class Stream>
std::shared_ptr<Stream> WideOpen(std::wstring const& path, std::ios_base::openmode mode)
{
    std::string const narrowPath = util::narrow(path);
    struct stat status {};
    if (::stat(narrowPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error("cannot open " + narrowPath);
    auto stream = std::make_shared<Stream>(narrowPath, mode);
    if (!stream->good())
        throw std::runtime_error("cannot open " + narrowPath);
    return stream;
}

// Exactly `size` bytes from the stream's position into `out`; a short read
// breaks the contract "successful read()".
void read(std::istream& stream, std::vector<unsigned char>& out, unsigned long long size);

} // namespace nsFileHelpers
