// The text form in which dates are described wherever the system writes a
// date as text (metadata values, logs): "yyyy-MM-dd HH:mm:ss +0000", always
// in UTC.
#pragma once

#include "Foundation/Value.h"

#include <string>

namespace Foundation {

// The date, cut to the whole second at or before it, e.g.
// "2007-03-01 12:00:00 +0000".
std::string dateDescription(Date date);

} // namespace Foundation
