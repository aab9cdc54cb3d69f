// The library's one exception: a run-time error with a signed code whose text
// names the code's fixed meaning, the thrower's detail and the place of the
// throw ("Error in DISCMETA.XML content (no root element) @18010:88").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZENTCORE {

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
