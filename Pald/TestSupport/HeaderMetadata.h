// The header metadata of an MXF file as the toolkit's reader pipeline
// decodes it, and what its validating reader finds in a file.
#pragma once

#include "Model/Preface.h"

#include <istream>
#include <memory>
#include <set>
#include <string>

// The preface of the last header metadata the reader hands on; null when
// there is none.
std::shared_ptr<Preface> readPreface(std::shared_ptr<std::istream> const& in);

// Every finding of the validating reader over the file at `path` (as
// RecordingErrorHandler writes them), the reading's own start and end
// aside: none when the house profile's validators pass.
std::set<std::string> validatingReaderFindings(std::string const& path);
