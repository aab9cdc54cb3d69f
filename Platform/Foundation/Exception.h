// Failures reported by exception with a name and a reason, and error values
// with a domain and a code; the standard error stream for log lines.
#pragma once

#include "Foundation/Value.h"

#include <exception>
#include <string>

namespace Foundation {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Dictionary userInfo = {})
        : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo))
    {
    }
    std::string const& name() const { return name_; }
    std::string const& reason() const { return reason_; }
    Dictionary const& userInfo() const { return userInfo_; }
    char const* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
    Dictionary userInfo_;
};

// A string that raises itself: an exception whose name and reason are the text.
[[noreturn]] void throwString(std::string const& text);

struct Error {
    std::string domain;
    long code = 0;
    Dictionary userInfo;
};

// printf-style line on standard error, with a newline added.
void log(char const* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Foundation
