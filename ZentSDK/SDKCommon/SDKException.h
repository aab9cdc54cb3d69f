// The library's one exception: a run-time error with a signed code whose text
// names the code's fixed meaning, the thrower's detail and the place of the
// throw ("Error in DISCMETA.XML content (no root element) @18010:88").
#pragma once

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZENTCORE {

// The library's codes by name. The exported interface returns these
// numbers, so they never change; preDefinedErrorMessage gives each its text.
// File errors are -(1000 + 100 * operation + file kind), content errors
// -(2000 + document kind).
namespace SDKError {
enum Code : std::int32_t {
    NoError = 0,
    Internal = -1,
    Unexpected = -2,
    General = -3,
    InvalidHandle = -4,
    InvalidParameter = -5,
    NotSupported = -6,
    Busy = -7,
    NoObjectFound = -3000,
    NotImplemented = -9999,

    // "File I/O error" and its file kinds.
    FileIO = -1000,
    IndexFileIO = -1001,
    DiscMetaFileIO = -1002,
    AliasFileIO = -1003,
    ClipInfoFileIO = -1004,
    EditlistFileIO = -1005,
    NrtMetaFileIO = -1006,
    PictPtrFileIO = -1007,
    VideoFileIO = -1008,
    AudioFileIO = -1009,
    SubStreamFileIO = -1010,
    RtMetaFileIO = -1011,
    PlaylistFileIO = -1012,
    // The other operations, with the kinds the library names.
    FileOpen = -1100,
    VideoFileOpen = -1108,
    AudioFileOpen = -1109,
    RtMetaFileOpen = -1111,
    FileClose = -1200,
    FileRead = -1300,
    FileWrite = -1400,
    FileSeek = -1500,

    // "Error in ... content", by document.
    Content = -2000,
    IndexContent = -2001,
    DiscMetaContent = -2002,
    AliasContent = -2003,
    ClipInfoContent = -2004,
    EditlistContent = -2005,
    NrtMetaContent = -2006,
    PictPtrContent = -2007,
    VideoContent = -2008,
    AudioContent = -2009,
    SubStreamContent = -2010,
    RtMetaContent = -2011,
    PlaylistContent = -2012,
    SmiContent = -2013,
    MediaProfileContent = -2014,
};
} // namespace SDKError

class SDKException : public std::runtime_error {
public:
    SDKException(char const* file, unsigned long line, std::int32_t const& code, std::string const& message);
    // The wide message is carried as UTF-8 (util::narrow).
    SDKException(char const* file, unsigned long line, std::int32_t const& code, std::wstring const& message);
    ~SDKException() override;

    // The code's fixed text, " (message)" unless the message is empty, then
    // " @" with the source file's identifier, ":" and the line.
    static std::string format(char const* file, unsigned long line, std::int32_t const& code,
                              std::string const& message);

    virtual std::int32_t error() const;

private:
    std::int32_t code_;
};

// How a failed system call is told: the caller's own text first (callers
// match it), then ": " and the system's description of `error` ("open()
// failed: No such file or directory"). `error` is errno unless given; read
// it before anything else may change it.
std::string systemFailure(std::string const& text, int error = errno);
std::wstring systemFailure(std::wstring const& text, int error = errno);

// The fixed text of a code; "Undefined error" for a code outside the table.
std::string preDefinedErrorMessage(std::int32_t code);

// The numbered table of the library's source files: lower-case base names
// with their extensions, group * 1000 + position within the group.
struct SourceFileId {
    std::int32_t number;
    std::string name;
};
std::vector<SourceFileId> const& sourceFileIds();
// The number of the first row that names the base name, ignoring case; 0
// when no row does.
std::int32_t getFileIdNumber(std::string const& name);
// How an exception names its source file: "0" for none, else the number of
// the file's base name, or the base name itself when the table lacks it.
std::string getSourceFileId(char const* file);

// Returns when the condition holds, else throws SDKException with the given
// place, code and message (a narrow literal, std::string or std::wstring).
template <class T>
void assertionCheck(char const* file, unsigned long line, bool const& condition, std::int32_t code, T const& message)
{
    if (!condition)
        throw SDKException(file, line, code, message);
}

} // namespace ZENTCORE
