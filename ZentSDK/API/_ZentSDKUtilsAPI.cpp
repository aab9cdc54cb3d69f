/*
 * Turns the exception being handled into the thread's last error, and copies texts into callers'
 * buffers.
 */
#include "ZentSDK/API/_ZentSDKUtilsAPI.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/VFS/VFSNode.h"

#include <cwchar>
#include <exception>
#include <stdexcept>

namespace ZENTCORE {

namespace {

constexpr wchar_t FileNotFound[] = L"File not found";
constexpr wchar_t UnexpectedError[] = L"Unexpected error";

} // namespace

void recordCaughtException(Frame frame) noexcept
{
    try {
        // Widening a message can itself throw, and a handler does not catch what its neighbours
        // throw, hence the outer try.
        try {
            throw;
        } catch (VFS::VFSNotFound const&) {
            if (frame == Frame::Plain)
                recordLastError(-2, UnexpectedError);
            else
                recordLastError(ZENTCORE::SDKError::NoObjectFound, FileNotFound, frame != Frame::SearchStep);
        } catch (SDKException const& exception) {
            recordLastError(exception.error(), util::widen(exception.what()));
        } catch (std::invalid_argument const& exception) {
            // std::invalid_argument is also a std::exception, so this handler must precede the
            // general one or its -5 would become -3.
            recordLastError(-5, util::widen(exception.what()));
        } catch (std::exception const& exception) {
            recordLastError(-3, util::widen(exception.what()));
        } catch (...) {
            recordLastError(-2, UnexpectedError);
        }
    } catch (...) {
        // Out of memory while widening the message: the failure result
        // still stands.
    }
}

void copyToBuffer(std::wstring const& text, wchar_t* buffer, unsigned int size, unsigned int* needed) noexcept
{
    if (needed != nullptr)
        *needed = static_cast<unsigned int>(text.size() + 1);
    if (buffer == nullptr || size == 0)
        return;
    // wcsncpy adds no terminator when the text fills the buffer, so the last place is overwritten:
    // "ABCDE" with size 4 gives "ABC", and `needed` is 6.
    std::wcsncpy(buffer, text.c_str(), size);
    buffer[size - 1] = L'\0';
}

} // namespace ZENTCORE
