// The bytes a function writes to a descriptor of each kind that sending
// may treat apart: a pipe (drained by a thread as it fills), a regular file
// and a socket (neither a pipe nor a file).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ZentTesting {

enum class OutputKind { Pipe, File, Socket };
inline constexpr OutputKind OutputKinds[] = {OutputKind::Pipe, OutputKind::File, OutputKind::Socket};

std::string outputKindText(OutputKind kind);

// Runs `write` with a descriptor of that kind and returns what reached the
// other end once it returned (or raised: the exception passes on after the
// descriptor is closed).
std::vector<unsigned char> captureOutput(OutputKind kind, std::function<void(int fd)> const& write);

} // namespace ZentTesting
