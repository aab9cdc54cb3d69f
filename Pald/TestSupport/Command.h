// Running the command-line tools that tests hold our files against (ffprobe,
// mediainfo, ffmpeg) and taking in what they print.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CommandOutput {
    // The exit code; -1 when the command could not be started or did not
    // exit by itself.
    int status = -1;
    // Everything the command printed, and the same cut into lines (without
    // their line ends).
    std::string text;
    std::vector<std::string> lines;
};

// Runs the command through the shell. With `joinErrors` its standard error
// is taken in with its standard output; without, it goes where ours goes.
CommandOutput runCommand(std::string const& command, bool joinErrors = false);

// The parts of the text between separators; a separator at the very end
// starts no further part, and an empty text has none.
std::vector<std::string> splitText(std::string const& text, char separator);

// Runs `body` in a child process whose files may grow to `limit` bytes (a
// write past it fails with EFBIG instead of ending the process); answers
// the child's exit code, which is what `body` answered, or -1 when it did
// not exit by itself.
int runWithFileSizeLimit(std::uint64_t limit, std::function<int()> const& body);
