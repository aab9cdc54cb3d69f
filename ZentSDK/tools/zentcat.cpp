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
// zero. Into a pipe the library writes to standard output itself, and a
// clip's stored pictures go there without passing through this process;
// into a regular file a thread of this tool reads the next pieces while the
// last ones are written.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/tools/ZentTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// Into a regular file, reading and writing take about as long each (both
// copy every byte, and the write also makes the file's new pages), so a
// thread of this tool reads the next pieces while the main thread writes
// the last ones. The library's calls run on the thread that makes them, and
// only that thread uses the handle. A piece is small enough to stay in the
// processors' caches between its read and its write.
class ReadAhead {
public:
    static constexpr unsigned PieceSize = 256u << 10;
    static constexpr std::size_t Pieces = 4;

    explicit ReadAhead(std::int32_t handle) : handle_(handle)
    {
        for (Piece& piece : pieces_)
            piece.bytes.reset(new unsigned char[PieceSize]);
        reader_ = std::thread([this] { read(); });
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    ReadAhead(ReadAhead const&) = delete;
    ReadAhead& operator=(ReadAhead const&) = delete;

    // Every byte written to `output`, or why not: the library's last error
    // of a read (already echoed on the reader's thread), or the write's.
    std::optional<std::string> copyTo(int output)
    {
        for (std::size_t next = 0;; next = (next + 1) % Pieces) {
            Piece& piece = pieces_[next];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return piece.full; });
            }
            if (piece.failure)
                return piece.failure;
            if (piece.size == 0)
                return std::nullopt;
            for (unsigned done = 0; done < piece.size;) {
                ssize_t const wrote = ::write(output, piece.bytes.get() + done, piece.size - done);
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote < 0) {
                    // Said as the library says a failed output.
                    std::string const message = std::string("File write error (output: ") + std::strerror(errno) + ")";
                    _ZENT_SetLastErrorWithMessage(-1400, util::widen(message).c_str());
                    return message;
                }
                done += unsigned(wrote);
            }
            {
                std::lock_guard lock(mutex_);
                piece.full = false;
            }
            changed_.notify_all();
        }
    }

private:
    struct Piece {
        std::unique_ptr<unsigned char[]> bytes;
        unsigned size = 0;
        bool full = false;
        std::optional<std::string> failure;
    };

    void read()
    {
        for (std::size_t next = 0;; next = (next + 1) % Pieces) {
            Piece& piece = pieces_[next];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || !piece.full; });
                if (stop_)
                    return;
            }
            unsigned got = 0;
            bool const read = _ZENT_ReadFile(handle_, piece.bytes.get(), PieceSize, &got) == _ZENT_SUCCESS;
            std::optional<std::string> failure;
            if (!read)
                failure = zenttool::lastErrorMessage();
            {
                std::lock_guard lock(mutex_);
                piece.size = read ? got : 0;
                piece.failure = std::move(failure);
                piece.full = true;
            }
            changed_.notify_all();
            if (!read || got == 0)
                return;
        }
    }

    std::int32_t handle_;
    std::array<Piece, Pieces> pieces_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::thread reader_;
};

bool isRegularFile(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Copies the file to standard output.
int writeFile(std::int32_t volume, std::string const& path)
{
    File const file(volume, util::widen(path));
    if (file.handle() == _ZENT_NO_HANDLE)
        return zenttool::fail(Program, path);
    if (isRegularFile(STDOUT_FILENO)) {
        std::optional<std::string> const failure = ReadAhead(file.handle()).copyTo(STDOUT_FILENO);
        if (!failure)
            return zenttool::Succeeded;
        std::fprintf(stderr, "%s: %s: %s\n", Program, path.c_str(), failure->c_str());
        return zenttool::Failed;
    }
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
