// The work count for docks and task bars: the launcher-entry signal
// "Update" of "com.canonical.Unity.LauncherEntry" at
// "/com/vorn/quel/skiffa/LauncherEntry", naming the program's desktop entry
// and carrying {"count": x, "count-visible": b}.
#pragma once

#include "Interapp/Bus.h"

namespace SkiffaBus {

inline constexpr char const* launcherEntryPath = "/com/vorn/quel/skiffa/LauncherEntry";
inline constexpr char const* launcherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr char const* launcherEntryApplication = "application://skiffa.desktop";

// Answers whether the signal went out.
bool sendLauncherEntryUpdate(Interapp::Bus const& bus, long long count, bool visible);

} // namespace SkiffaBus
