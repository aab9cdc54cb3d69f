// Choosing a movie importer for a file as a movie player does: the first
// registered importer ('eat ') whose registration lists the file's
// extension and, when it can validate, finds the file valid. Shared by the
// import client and the player tool.
#pragma once

#include "QuickTime/Components.h"

#include <cstdio>
#include <string>

namespace QuickTime {

// The importer, opened (the caller closes it); null when none takes the
// file. Each importer tried and its answer are printed to `report`.
ComponentInstance chooseImporter(std::string const& input, std::FILE* report);

} // namespace QuickTime
