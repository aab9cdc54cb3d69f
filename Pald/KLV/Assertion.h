// Contract checks of the toolkit. A broken contract throws assertion_failure
// whose text names, in lower case, the condition that had to hold.
//
// Some of the checks are where a file of another writer is refused: its
// clip or movie is of a kind this system does not read. Their failures say
// so in a sentence that names what the file is and what this system reads
// instead ("A clip with several sound channels in one AES3 track is not a
// clip this system reads: ..."), since that text reaches the user through
// every entry point; the condition stays readable as check().
#pragma once

#include <exception>
#include <string>

namespace util {

class assertion_failure : public std::exception {
public:
    explicit assertion_failure(std::string const& text);
    // A check of a caller's own that refuses an input, with the sentence
    // that says what the input is and what is taken instead.
    assertion_failure(std::string check, std::string words);
    ~assertion_failure() override = default;
    // "assertion failure: " and the condition, or the refusal's sentence.
    char const* what() const noexcept override;
    // The condition that had to hold.
    std::string const& check() const { return check_; }
    // Whether what() is a refusal's sentence.
    bool isRefusal() const { return refusal_; }

private:
    std::string check_;
    std::string message_;
    bool refusal_ = false;
};

// The sentence of a refusal for the condition of a check ("recognized
// essence container"; a check that names a call may carry its status after
// it); nothing for a check that is a contract of the code itself.
char const* refusalInWords(std::string const& check);

[[noreturn]] void assertion_fail(char const* text);

inline void assertion_check(bool const& condition, char const* text)
{
    if (!condition)
        assertion_fail(text);
}

} // namespace util
