// Read-only mappings of separate files that may be cut while they are
// mapped. Touching a mapped page that the file no longer holds raises
// SIGBUS, which would end the process; while a window is registered here a
// handler puts a page of zeros in place of the missing one and marks the
// window cut, so that the reader fails with a read error at its next call
// instead. Faults outside every registered window go to the handler there
// was before.
#pragma once

#include <cstddef>

namespace ZENTCORE::NS_ClipReader::MappedWindows {

// Registers a window (installing the handler the first time) and returns
// its slot, or -1 when every slot is taken or the handler cannot be
// installed: the window must then not be handed out.
int add(void const* at, std::size_t size);
// Forgets the window of the slot, before it is unmapped.
void remove(int slot);
// True once a page of the slot's window was missing from its file.
bool cut(int slot);

} // namespace ZENTCORE::NS_ClipReader::MappedWindows
