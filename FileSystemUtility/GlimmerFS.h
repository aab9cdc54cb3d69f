// The file-system utility of the Glimmer disc file system, as a loadable
// file system's helper is called by the system: probe a disc device for its
// volume name, "mount" (the system mounts the volume itself) and unmount.
// Every outcome is one of the result codes below, the process's exit status.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace GlimmerFS {

enum Result : int {
    recognised = -1,
    // The unmount call's own failure, the same code.
    failed = -1,
    notRecognised = -2,
    done = -3,
    invalidArgument = -6,
};

// The volume name's room: the prefix and at most 255 bytes of the GUID.
constexpr std::size_t maximumVolumeNameLength = 260;

struct ProbeAnswer {
    Result result = notRecognised;
    // Set when recognised.
    std::string volumeName;
};

// Probes a device path ("/dev/rNAME" or "/dev/NAME") through the device
// properties in use: recognised when its content hint is exactly "GLIMMER".
ProbeAnswer probe(std::string const& devicePath);

// "OMBRA" and the GUID (at most 255 bytes of it, never ending inside a
// character), with the characters that cannot stand in one folder's name
// ("/", control characters, DEL) as "_"; "OMBRA_GUID_UNKNOWN" without one.
std::string volumeName(std::optional<std::string> const& guid);

// Whether the volume mounted at the mount point (the latest mount there)
// is the Glimmer disc on the device: the device probes as one, the mount's
// device number is the device's, and its file system type is one a Glimmer
// disc is mounted with ("udf", "glimmer", "fuse.glimmer_fs"). Unmounting
// anything else is refused, so that the utility never unmounts a volume it
// was not made for.
bool isGlimmerVolumeOf(std::string const& devicePath, std::string const& mountPoint);

// The whole command: arguments as main has them, the probe's volume name to
// `out`, the usage text to `err`.
Result run(int argc, char const* const* argv, std::FILE* out, std::FILE* err);

} // namespace GlimmerFS
