// Starting a movie file through the file data handler: the file made empty,
// a data handler opened on it for writing, the 16-byte preamble that stands
// in front of the media data until the movie is written ('wide', then an
// 'mdat' header whose size is not known yet), and closing the handler.
#pragma once

#include "QuickTime/DataHandlers.h"

#include <string>

namespace Pald {

// Makes the file at the path exist and be empty (created with mode 0666
// less the umask, or truncated), then opens the file data handler ('dhlr',
// 'alis') on it: data reference, file creation, opening for writing. The
// first failing step's status; the handler goes to `outInstance` only on
// success (paramErr without path or out place).
QuickTime::OSErr CreateDataHandler(std::string const& path, QuickTime::ComponentInstance* outInstance);
// Closes the handler for writing and closes it; nothing for none.
void CloseDataHandler(QuickTime::ComponentInstance instance);
// Writes the 16-byte preamble at `*offset` and moves the offset past it.
// The write's status (-1 without an offset); a failed write leaves the
// offset where it was. `length` is not used: the preamble has one size.
QuickTime::OSErr PadFile(QuickTime::ComponentInstance instance, QuickTime::wide* offset, long length);

} // namespace Pald
