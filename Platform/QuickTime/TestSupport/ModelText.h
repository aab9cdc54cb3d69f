// Everything a movie model says, as lines of text, so that a model and the
// model read back from its file compare line by line. What only the file
// form can keep is said the way the file keeps it: descriptions in their
// file form (with a sound track's channel layout in them), data references
// by where their data lies ("self" for the movie file's own, else the file
// an alias names), chunks by the hash of their bytes wherever those lie
// (memory or file), sample runs merged as far as they are equal. The sample
// flag that only allows earlier display times is not stored in files and is
// left out, as are the classic aperture dimensions and the movie's aperture
// mode (the file keeps neither).
#pragma once

#include "QuickTime/Movies.h"

#include <string>
#include <vector>

// `movieFile` is the file the movie was written to (or read from): data
// that lies in it is "self".
std::vector<std::string> modelText(QuickTime::Movie movie, std::string const& movieFile);

// The movie of the file, read back; fails the test when it cannot be read.
QuickTime::Movie readMovieFile(std::string const& path);

// Reads the file back and expects the model that wrote it.
void expectReadBackEqual(QuickTime::Movie written, std::string const& path);
