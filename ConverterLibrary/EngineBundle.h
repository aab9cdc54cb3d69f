// The engine's own bundle: its information ("CFBundleShortVersionString",
// "CFBundleVersion") comes from the project's version, compiled in; it has
// no resources of its own.
#pragma once

#include "Foundation/Bundle.h"

namespace ConverterLibrary {

Foundation::Bundle const& engineBundle();

} // namespace ConverterLibrary
