/*
 * Keeps its own copies of file, line and message, so the pointers from what and getFile hold while
 * the exception lives.
 */
#include "ZentSDK/XML/XMLException.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

namespace ZENTCORE::GDXML {

// A null file becomes "", because std::string may not be built from a null pointer.
XMLException::XMLException(char const* file, std::uint32_t line, std::string const& message)
    : file_(file == nullptr ? "" : file), line_(line), message_(message)
{
}

XMLException::XMLException(char const* file, std::uint32_t line, std::wstring const& message)
    : XMLException(file, line, util::narrow(message))
{
}

XMLException::~XMLException() = default;

char const* XMLException::what() const noexcept
{
    return message_.c_str();
}

char const* XMLException::getFile() const
{
    return file_.c_str();
}

std::uint32_t XMLException::getLine() const
{
    return line_;
}

} // namespace ZENTCORE::GDXML
