// Copies a file or a folder tree (links as links) on a thread of its own and
// reports on a run loop every 0.2 s and once at the end. The copy is made
// beside the destination under a temporary name and renamed over it only
// when it is whole, so a failed or cancelled copy leaves the destination as
// it was. Made with make_shared: the copying thread keeps it alive.
#pragma once

#include "Foundation/RunLoop.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class LumoFileCopyOperation;

class LumoFileCopyDelegate {
public:
    virtual ~LumoFileCopyDelegate() = default;
    // Progress is the share of the bytes copied, -1 while the size is not
    // known; status 0 unless the copy failed or was cancelled. On the loop's
    // thread; what it raises is ignored.
    virtual void fileCopyOperationProgress(float progress, bool complete, std::int32_t status,
                                           LumoFileCopyOperation& copier) = 0;
};

class LumoFileCopyOperation : public std::enable_shared_from_this<LumoFileCopyOperation> {
public:
    // Statuses of the platform's file operations.
    static constexpr std::int32_t ioErr = -36;
    static constexpr std::int32_t fnfErr = -43;
    static constexpr std::int32_t dupFNErr = -48;
    static constexpr std::int32_t userCanceledErr = -128;

    // The delegate is not owned; it must outlive the copy's reports.
    explicit LumoFileCopyOperation(LumoFileCopyDelegate* delegate,
                                   Foundation::RunLoop& loop = Foundation::RunLoop::main());

    std::string source() const;
    void setSource(std::string path);
    // The path of the copy: its folder and its new name.
    std::string destination() const;
    void setDestination(std::string path);
    std::any userInfo() const;
    void setUserInfo(std::any info);
    LumoFileCopyDelegate* delegate() const { return delegate_; }

    // Starts the copy; no, after telling the delegate at once, when the
    // source or the destination's folder is missing or a copy is running.
    bool copy();
    // Stops a running copy; the delegate hears userCanceledErr at the end.
    void cancel();
    bool running() const { return running_; }

    // Called on the copying thread after each file, folder or link is
    // copied, with its path relative to the source (tests cancel half way).
    void setEntryCopiedObserver(std::function<void(std::string const& relative)> observer);

private:
    void run(std::string source, std::string destination);
    void report(bool complete, std::int32_t status);

    LumoFileCopyDelegate* const delegate_;
    Foundation::RunLoop& loop_;
    mutable std::mutex mutex_;
    std::string source_, destination_;
    std::any userInfo_;
    std::function<void(std::string const&)> entryCopied_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> bytesComplete_{0};
    std::atomic<std::uint64_t> totalBytes_{0};
    Foundation::RunLoop::TimerId statusTimer_ = 0;
};

namespace LumoFileCopying {

// Copies a regular file's bytes into `to`, made for it (it must not exist),
// and gives it the source's permissions; `copied` hears each block's size.
// Answers false as soon as `cancelled` says so (what was written stays for
// the caller to remove); raises std::filesystem::filesystem_error when a
// file cannot be opened, read or written.
bool copyFileBytes(std::filesystem::path const& from, std::filesystem::path const& to,
                   std::function<bool()> const& cancelled, std::function<void(std::uint64_t)> const& copied);

// A name beside `destination` that nothing else uses: ".<name>.<role>-<pid>-<n>".
std::filesystem::path besideName(std::filesystem::path const& destination, char const* role);

} // namespace LumoFileCopying
