// The Xerces platform of the library: initialised once when the library is
// loaded, terminated when it is unloaded. Xerces counts these calls, so an
// application's own Initialize and Terminate pair neither ends nor repeats
// the library's. Readers and printers may be made at any time in between;
// element trees hold no Xerces memory and may outlive the platform.
#pragma once

namespace xercesc_x {

// False when the platform could not be set up at load time; every read then
// fails as a malformed document.
bool xercesReady();

} // namespace xercesc_x
