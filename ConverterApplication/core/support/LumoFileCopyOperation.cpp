/*
 * Copies a file, a link or a folder tree on a detached thread under a hidden name beside the
 * destination, then renames it into place, so a half-made copy does not appear under the final
 * name. copy() checks the paths, resets the counters and starts a status timer and the worker;
 * run() does the work and posts the final report to the loop. Both sides share the byte counters
 * and the cancel flag, while the mutex guards the paths, the user info and the observer. A
 * shared_ptr must own the operation, as the worker takes a reference from it.
 */
#include "ConverterApplication/core/support/LumoFileCopyOperation.h"

#include "Foundation/Exception.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto statusInterval = std::chrono::milliseconds(200);

// Not derived from std::exception, so run() can tell a cancel from a failure by its catch clauses.
struct Cancelled {};

std::uint64_t bytesIn(fs::path const& root)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return fs::is_regular_file(fs::symlink_status(root, error)) ? fs::file_size(root, error) : 0;
    std::uint64_t total = 0;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            total += it->file_size(error);
    return total;
}

} // namespace

namespace LumoFileCopying {

// The same parent folder lets the later rename stay within one file system. The process id and the
// counter keep names apart between processes and calls: /a/clip.mov with "partial" may give
// /a/.clip.mov.partial-412-1.
fs::path besideName(fs::path const& destination, char const* role)
{
    static std::atomic<unsigned> counter{0};
    // Appended rather than "." + ...: g++ 12 warns falsely (-Wrestrict) when
    // a literal is put before a temporary string.
    std::string name(".");
    name.append(destination.filename().string()).append(".").append(role).append("-");
    name.append(std::to_string(::getpid())).append("-").append(std::to_string(++counter));
    return destination.parent_path() / name;
}

bool copyFileBytes(fs::path const& in, fs::path const& out, std::function<bool()> const& cancelled,
                   std::function<void(std::uint64_t)> const& copied)
{
    int const input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        throw fs::filesystem_error("open", in, std::error_code(errno, std::generic_category()));
    // O_EXCL refuses a name that is already there, and mode 0600 keeps other users out until the
    // source's permissions are set at the end.
    int const output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (output < 0) {
        // Saved first, since close may change errno.
        int const error = errno;
        ::close(input);
        throw fs::filesystem_error("create", out, std::error_code(error, std::generic_category()));
    }
    std::vector<char> buffer(1 << 20);
    bool failed = false;
    for (;;) {
        if (cancelled())
            break;
        ssize_t const got = ::read(input, buffer.data(), buffer.size());
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        // write may take less than it was given: if 600 of 1000 bytes go out, the next turn sends
        // the other 400.
        for (ssize_t written = 0; written < got && !failed;) {
            ssize_t const put = ::write(output, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put <= 0)
                failed = true;
            else
                written += put;
        }
        if (failed)
            break;
        copied(static_cast<std::uint64_t>(got));
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    int const closed = ::close(output);
    ::close(input);
    // A cancel outranks a failure, and the unfinished output is left for the caller to remove.
    if (cancelled())
        return false;
    if (failed || closed != 0)
        throw fs::filesystem_error("write", out, std::error_code(EIO, std::generic_category()));
    fs::permissions(out, fs::status(in).permissions());
    return true;
}

} // namespace LumoFileCopying


LumoFileCopyOperation::LumoFileCopyOperation(LumoFileCopyDelegate* delegate, Foundation::RunLoop& loop)
    : delegate_(delegate), loop_(loop)
{
}

std::string LumoFileCopyOperation::source() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return source_;
}

void LumoFileCopyOperation::setSource(std::string path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(path);
}

std::string LumoFileCopyOperation::destination() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return destination_;
}

void LumoFileCopyOperation::setDestination(std::string path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    destination_ = std::move(path);
}

std::any LumoFileCopyOperation::userInfo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return userInfo_;
}

void LumoFileCopyOperation::setUserInfo(std::any info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    userInfo_ = std::move(info);
}

void LumoFileCopyOperation::setEntryCopiedObserver(std::function<void(std::string const&)> observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entryCopied_ = std::move(observer);
}

void LumoFileCopyOperation::report(bool complete, std::int32_t status)
{
    std::uint64_t const total = totalBytes_, done = bytesComplete_;
    // -1 stands for no known size: before the worker has counted, or when there are no bytes at
    // all; 50 of 200 gives 0.25.
    float const progress = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : -1.0f;
    if (delegate_ == nullptr)
        return;
    // A delegate's exception stops here, so it cannot break out into the run loop or out of
    // copy().
    try {
        delegate_->fileCopyOperationProgress(progress, complete, status, *this);
    } catch (...) {
    }
}

bool LumoFileCopyOperation::copy()
{
    // The worker gets these copies, so later changes to the paths do not affect a running copy.
    std::string const from = source(), to = destination();
    std::error_code error;
    std::int32_t status = 0;
    if (running_)
        status = dupFNErr;
    else if (from.empty() || to.empty() || !fs::exists(fs::symlink_status(from, error)) ||
             !fs::is_directory(fs::path(to).parent_path().empty() ? fs::path(".") : fs::path(to).parent_path(), error))
        status = fnfErr;
    if (status != 0) {
        report(false, status);
        return false;
    }
    running_ = true;
    cancelled_ = false;
    bytesComplete_ = 0;
    totalBytes_ = 0;
    // Weak, so the timer does not keep the operation alive; the worker holds a strong reference
    // while it runs.
    std::weak_ptr<LumoFileCopyOperation> const weak = weak_from_this();
    statusTimer_ = loop_.scheduleTimer(
        statusInterval,
        [weak] {
            if (auto const self = weak.lock())
                self->report(false, 0);
        },
        true, Foundation::DefaultRunLoopMode);
    try {
        std::thread([self = shared_from_this(), from, to] { self->run(from, to); }).detach();
    } catch (std::system_error const&) {
        loop_.invalidate(statusTimer_);
        running_ = false;
        report(false, ioErr);
        return false;
    }
    return true;
}

void LumoFileCopyOperation::cancel()
{
    // Just a flag: the worker looks at it before each entry and each chunk of up to 1 MiB. copy()
    // clears it, so a cancel before the start has no effect.
    cancelled_ = true;
}

void LumoFileCopyOperation::run(std::string from, std::string to)
{
    fs::path const source(from), destination(to);
    fs::path const partial = LumoFileCopying::besideName(destination, "partial");
    std::function<void(std::string const&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = entryCopied_;
    }
    totalBytes_ = bytesIn(source);
    std::int32_t status = 0;
    auto const copyFile = [&](fs::path const& in, fs::path const& out) {
        if (!LumoFileCopying::copyFileBytes(
                in, out, [this] { return cancelled_.load(); }, [this](std::uint64_t bytes) { bytesComplete_ += bytes; }))
            throw Cancelled{};
    };
    auto const copyEntry = [&](fs::path const& in, fs::path const& out, fs::path const& relative) {
        if (cancelled_)
            throw Cancelled{};
        // Links are recreated, not followed; sockets, devices and the like fail the whole copy.
        fs::file_status const kind = fs::symlink_status(in);
        if (fs::is_symlink(kind))
            fs::create_symlink(fs::read_symlink(in), out);
        else if (fs::is_directory(kind))
            fs::create_directory(out, in);
        else if (fs::is_regular_file(kind))
            copyFile(in, out);
        else
            throw fs::filesystem_error("copy", in, std::make_error_code(std::errc::not_supported));
        if (observer)
            observer(relative.string());
    };
    try {
        copyEntry(source, partial, source.filename());
        if (fs::is_directory(fs::symlink_status(source)) && !fs::is_symlink(fs::symlink_status(source))) {
            for (fs::recursive_directory_iterator it(source), end; it != end; ++it) {
                // With source /a/set, the entry /a/set/x/1.mov gives x/1.mov below the partial
                // folder; the walk visits x before its contents, so the parent exists by then.
                fs::path const relative = it->path().lexically_relative(source);
                copyEntry(it->path(), partial / relative, relative);
            }
        }
        // Whole: now it replaces the destination. What was there is moved
        // aside first (a folder cannot be renamed over) and put back when
        // the rename fails.
        std::error_code error;
        fs::path aside;
        if (fs::exists(fs::symlink_status(destination, error))) {
            aside = LumoFileCopying::besideName(destination, "replaced");
            // If this throws, the destination is still in place and the partial copy is removed
            // below.
            fs::rename(destination, aside);
        }
        // Takes an error code instead of throwing, so that the old destination can be put back
        // first.
        fs::rename(partial, destination, error);
        if (error) {
            if (!aside.empty())
                fs::rename(aside, destination);
            throw fs::filesystem_error("rename", partial, destination, error);
        }
        // The new copy is already in place, so a failed removal does not change the status.
        if (!aside.empty())
            fs::remove_all(aside, error);
    } catch (Cancelled const&) {
        status = userCanceledErr;
    } catch (std::exception const& failure) {
        Foundation::log("Copying %s failed: %s", from.c_str(), failure.what());
        status = cancelled_ ? userCanceledErr : ioErr;
    }
    if (status != 0) {
        std::error_code error;
        fs::remove_all(partial, error);
    }
    std::shared_ptr<LumoFileCopyOperation> const self = shared_from_this();
    loop_.perform(
        [self, status] {
            // The timer stops first, so that no progress report follows the final one; running_ is
            // cleared before the report, so that the delegate can start another copy from it.
            self->loop_.invalidate(self->statusTimer_);
            self->statusTimer_ = 0;
            self->running_ = false;
            self->report(true, status);
        },
        false);
}
