// The checks of the card reference movie maker: a failed step raises the
// card reader's exception with the step's text, which the maker turns into
// its own "Exception reading Ombra Wexo clip: <text>".
#pragma once

namespace nsErrorChecking {

// Throws nsWexoException::WexoException(text, -301, "") when ok is false.
void ThrowIfFail(bool ok, char const* text);
// When error is not 0: writes "<text>: <error>" and a line end to the
// standard error stream, then throws as above.
void ThrowIfFail(long error, char const* text);

} // namespace nsErrorChecking
