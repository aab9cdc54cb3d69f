// Folders of media as users bring them, for the sources' tests and for
// skiffa-fixtures: clips our own writer made, ffmpeg's clips (which the
// toolkit refuses), impostors and other kinds of file.
#pragma once

#include <string>
#include <vector>

// The relative paths (from the folder, each beginning with "/") of the
// clips a folder source must list, in name order.
std::vector<std::string> makePlainFolder(std::string const& folder);
