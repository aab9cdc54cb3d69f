// The card clip reader's exception: a code and a message that always begins
// "Condition Failure- ", with a detail that carries the XML framework's own
// message where a metadata document is refused.
//
// Codes: -155 an external metadata file cannot be opened; -301 the clip
// cannot be opened, or a frame's essence cannot be read; -302 a box has no
// view of the asked class; -303 structure (a box missing, misplaced, of a
// size that does not fit its header or its parent); -304 consistency
// (counts that disagree or do not fit their box, a track header not as
// required, a frame past the clip); -305 a video or sound accessor on a
// description of the other kind, or sound that is not 16-bit; -307 the clip
// cannot be opened a second time for its essence; -401 a short read of
// sound (reported outward as -301); -403 the metadata document refused.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace nsWexoException {

class WexoException : public std::exception {
public:
    WexoException(std::string const& text, std::int32_t code, std::string const& detail);
    ~WexoException() override;

    char const* what() const noexcept override;
    virtual char const* detail() const noexcept;

    std::int32_t code() const noexcept { return code_; }

private:
    std::int32_t code_;
    std::string message_;
    std::string detail_;
};

// Throws WexoException(text, code, "") when the condition is false.
void AssertionCheck(bool const& condition, char const* text, std::int32_t code);

} // namespace nsWexoException
