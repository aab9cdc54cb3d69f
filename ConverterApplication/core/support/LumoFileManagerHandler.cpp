/*
 * Removes, copies and moves files or folder trees through the error-code forms of std::filesystem,
 * so a system failure becomes a value to pass on. Removing and copying are recursive walks; a
 * failure at any depth goes through one helper, which packs the path and the system's message into
 * a dictionary for the handler and answers false, and that false unwinds the whole walk. The
 * caller then reads the details back from the handler. A move is a rename, and uses the two walks
 * only between volumes.
 */
#include "ConverterApplication/core/support/LumoFileManagerHandler.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

bool LumoFileManagerHandler::shouldProceedAfterError(Dictionary error)
{
    error_ = std::move(error);
    return false;
}

// A value that is not a string reads as nothing, just as when no error was kept.
std::optional<std::string> LumoFileManagerHandler::text(char const* key) const
{
    if (!error_)
        return std::nullopt;
    Value const& value = Foundation::valueForKey(*error_, key);
    return value.is<std::string>() ? std::optional<std::string>(value.as<std::string>()) : std::nullopt;
}

std::optional<std::string> LumoFileManagerHandler::path() const
{
    return text("Path");
}

std::optional<std::string> LumoFileManagerHandler::error() const
{
    return text("Error");
}

std::optional<std::string> LumoFileManagerHandler::toPath() const
{
    return text("ToPath");
}

namespace {

// Tells the handler (when there is one) and answers whether to go on.
bool failed(LumoFileManagerHandler* handler, fs::path const& path, std::error_code const& code,
            fs::path const* to = nullptr)
{
    Dictionary error{{"Path", Value(path.string())}, {"Error", Value(code.message())}};
    if (to != nullptr)
        error["ToPath"] = Value(to->string());
    // The handler's answer is false too, so a failure ends the operation with or without one;
    // without one the details are lost.
    return handler != nullptr && handler->shouldProceedAfterError(std::move(error));
}

// Depth first, so that a folder is removed once it is empty; a link is an
// entry of its own and never followed.
bool removeTree(fs::path const& path, LumoFileManagerHandler* handler)
{
    std::error_code code;
    fs::file_status const status = fs::symlink_status(path, code);
    if (code)
        return failed(handler, path, code);
    if (fs::is_directory(status)) {
        fs::directory_iterator entries(path, code);
        if (code)
            return failed(handler, path, code);
        for (fs::directory_iterator const end; entries != end; entries.increment(code)) {
            if (!removeTree(entries->path(), handler))
                return false;
        }
        // A failed increment puts the iterator at the end, so the loop stops as if the folder were
        // done and only the code tells the difference.
        if (code)
            return failed(handler, path, code);
    }
    // remove answers false with no code when the entry is already gone; an error is made here so
    // that the handler still gets a message.
    if (!fs::remove(path, code) || code)
        return failed(handler, path, code ? code : std::make_error_code(std::errc::no_such_file_or_directory));
    return true;
}

bool copyTree(fs::path const& from, fs::path const& to, LumoFileManagerHandler* handler)
{
    std::error_code code;
    fs::file_status const status = fs::symlink_status(from, code);
    if (code)
        return failed(handler, from, code, &to);
    // A missing destination may set a code of its own, which must not reach the one that holds the
    // copy's result. Any type but not_found, a failed lookup included, counts as an existing
    // destination.
    std::error_code absent;
    if (fs::symlink_status(to, absent).type() != fs::file_type::not_found)
        return failed(handler, from, std::make_error_code(std::errc::file_exists), &to);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, code);
    } else if (fs::is_directory(status)) {
        // create_directory answers false with no code when the folder is already there, which is
        // an error here: a copy must not merge into a folder.
        if (!fs::create_directory(to, code) && !code)
            code = std::make_error_code(std::errc::file_exists);
        if (!code) {
            fs::directory_iterator entries(from, code);
            for (fs::directory_iterator const end; !code && entries != end; entries.increment(code)) {
                if (!copyTree(entries->path(), to / entries->path().filename(), handler))
                    return false;
            }
        }
        // The mode is set last, because a source folder without write permission would otherwise
        // give a copy that cannot be filled.
        if (!code)
            fs::permissions(to, status.permissions(), code);
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(from, to, fs::copy_options::none, code);
    } else {
        // Pipes, sockets and devices end the copy.
        code = std::make_error_code(std::errc::operation_not_supported);
    }
    return !code || failed(handler, from, code, &to);
}

} // namespace

namespace LumoFileManager {

bool removeItemAtPath(std::string const& path, LumoFileManagerHandler* handler)
{
    return removeTree(path, handler);
}

bool copyItemAtPath(std::string const& from, std::string const& to, LumoFileManagerHandler* handler)
{
    return copyTree(from, to, handler);
}

bool moveItemAtPath(std::string const& from, std::string const& to, LumoFileManagerHandler* handler)
{
    fs::path const source(from);
    fs::path const destination(to);
    std::error_code code;
    (void)fs::symlink_status(source, code);
    if (code)
        return failed(handler, source, code, &destination);
    // On POSIX a rename replaces an existing file without asking, so the destination is looked up
    // first.
    std::error_code absent;
    if (fs::symlink_status(destination, absent).type() != fs::file_type::not_found)
        return failed(handler, source, std::make_error_code(std::errc::file_exists), &destination);
    fs::rename(source, destination, code);
    if (!code)
        return true;
    if (code != std::errc::cross_device_link)
        return failed(handler, source, code, &destination);
    // Onto another volume: copied whole first, the original removed only
    // then, so a failed copy loses nothing.
    return copyTree(source, destination, handler) && removeTree(source, handler);
}

} // namespace LumoFileManager
