// What the document layer throws when a value cannot be formatted or parsed
// ("value is not set", "invalid character"). It never leaves the layer: the
// parsers and managers turn it into ZENTCORE::SDKException, keeping its file,
// line and message.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace ZENTCORE::GDXML {

class XMLException : public std::exception {
public:
    XMLException(char const* file, std::uint32_t line, std::string const& message);
    // The wide message is carried as UTF-8.
    XMLException(char const* file, std::uint32_t line, std::wstring const& message);
    ~XMLException() override;

    char const* what() const noexcept override;
    virtual char const* getFile() const;
    virtual std::uint32_t getLine() const;

private:
    std::string file_;
    std::uint32_t line_;
    std::string message_;
};

} // namespace ZENTCORE::GDXML
