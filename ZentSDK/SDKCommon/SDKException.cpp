#include "ZentSDK/SDKCommon/SDKException.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

#include <array>

namespace ZENTCORE {

namespace {

// File errors are -(1000 + 100 * operation + kind); kind 0 is the operation alone.
constexpr std::array<char const*, 6> FileOperations{"File I/O error",    "File open error",  "File close error",
                                                    "File read error",   "File write error", "File seek error"};
constexpr std::array<char const*, 13> FileKinds{nullptr,
                                                "INDEX.XML",
                                                "DISCMETA.XML",
                                                "ALIAS.XML",
                                                "clipinfo",
                                                "editlist",
                                                "non-real time metadata",
                                                "picture pointer",
                                                "video",
                                                "audio",
                                                "substream",
                                                "real time metadata",
                                                "playlist"};
// Content errors are -(2000 + kind). "inaudio" has no blank: it is the text
// callers have always matched.
constexpr std::array<char const*, 15> ContentErrors{"Error in data content",
                                                    "Error in INDEX.XML content",
                                                    "Error in DISCMETA.XML content",
                                                    "Error in ALIAS.XML content",
                                                    "Error in clipinfo content",
                                                    "Error in editlist content",
                                                    "Error in non-real time metadata content",
                                                    "Error in picture pointer content",
                                                    "Error in video content",
                                                    "Error inaudio content",
                                                    "Error in substream content",
                                                    "Error in real time metadata content",
                                                    "Error in playlist content",
                                                    "Error in Smi content",
                                                    "Error in MediaProfile content"};

struct CodeText {
    std::int32_t code;
    char const* text;
};
constexpr std::array<CodeText, 10> GeneralErrors{{
    {0, "No error"},
    {-1, "Internal ZentSDK error"},
    {-2, "Unexpected error"},
    {-3, "General error"},
    {-4, "API call was passed an invalid handle"},
    {-5, "API call was passed some other invalid parameter"},
    {-6, "API call was not supported on the supplied handle"},
    {-7, "API call was called while another operation was in progress on the supplied handle"},
    {-3000, "No object found"},
    {-9999, "Not implemented"},
}};

// The source file's identifier: its base name. The numbered table of the
// library's source files takes its place where a base name is listed there.
std::string sourceFileId(char const* file)
{
    if (file == nullptr)
        return "0";
    std::string const path(file);
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string preDefinedErrorMessage(std::int32_t code)
{
    for (CodeText const& entry : GeneralErrors)
        if (entry.code == code)
            return entry.text;
    std::int64_t const magnitude = -static_cast<std::int64_t>(code);
    if (magnitude >= 1000 && magnitude < 1000 + 100 * static_cast<std::int64_t>(FileOperations.size())) {
        std::int64_t const operation = (magnitude - 1000) / 100;
        std::int64_t const kind = (magnitude - 1000) % 100;
        if (kind == 0)
            return FileOperations[operation];
        if (kind < static_cast<std::int64_t>(FileKinds.size()))
            return std::string(FileOperations[operation]) + ": " + FileKinds[kind];
    }
    if (magnitude >= 2000 && magnitude < 2000 + static_cast<std::int64_t>(ContentErrors.size()))
        return ContentErrors[magnitude - 2000];
    return "Undefined error";
}

SDKException::SDKException(char const* file, unsigned long line, std::int32_t const& code, std::string const& message)
    : std::runtime_error(format(file, line, code, message)), code_(code)
{
}

SDKException::SDKException(char const* file, unsigned long line, std::int32_t const& code, std::wstring const& message)
    : SDKException(file, line, code, util::narrow(message))
{
}

SDKException::~SDKException() = default;

std::string SDKException::format(char const* file, unsigned long line, std::int32_t const& code,
                                 std::string const& message)
{
    std::string text = preDefinedErrorMessage(code);
    if (!message.empty())
        text += " (" + message + ")";
    return text + " @" + sourceFileId(file) + ":" + std::to_string(line);
}

std::int32_t SDKException::error() const
{
    return code_;
}

} // namespace ZENTCORE
