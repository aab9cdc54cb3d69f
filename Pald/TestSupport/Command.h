// Running the command-line tools that tests hold our files against (ffprobe,
// mediainfo, ffmpeg) and taking in what they print.
#pragma once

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
