// zentcat: writes one file of a disc folder's volume to standard output, so
// that any tool can read the volume's virtual files (the synthesized clips,
// the generated documents) as a stream.
//
//   zentcat [--canonical] [--data-item] DISC PATH
//
// DISC is mounted read-only with clips and edit lists named by their aliases
// (by their ids with --canonical), the clips synthesized in data-item mode
// with --data-item. PATH is the file's path in the volume ("/Clip/C0001.MXF").
// On a failure the library's last error is printed and the exit code is not
// zero. The library writes to standard output itself: into a pipe a clip's
// stored pictures go there without passing through this process.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/tools/ZentTool.h"

#include <unistd.h>

namespace {

char const Program[] = "zentcat";

// The open file, closed at the end of its scope.
class File {
public:
    File(std::int32_t volume, std::wstring const& path)
        : handle_(_ZENT_CreateFile(volume, path.c_str(), _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr))
    {
    }
    ~File()
    {
        if (handle_ != _ZENT_NO_HANDLE)
            _ZENT_CloseHandle(handle_);
    }
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    std::int32_t handle() const { return handle_; }

private:
    std::int32_t handle_;
};

// Copies the file to standard output.
int writeFile(std::int32_t volume, std::string const& path)
{
    File const file(volume, util::widen(path));
    if (file.handle() == _ZENT_NO_HANDLE)
        return zenttool::fail(Program, path);
    for (;;) {
        unsigned int sent = 0;
        if (_ZENT_SendFile(file.handle(), STDOUT_FILENO, 1u << 30, &sent) != _ZENT_SUCCESS)
            return zenttool::fail(Program, path);
        if (sent == 0)
            return zenttool::Succeeded;
    }
}

} // namespace

int main(int argc, char** argv)
{
    return zenttool::run(argc, argv, Program, "[--canonical] [--data-item] DISC PATH", true, writeFile);
}
