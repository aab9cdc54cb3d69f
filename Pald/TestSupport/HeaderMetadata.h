// The header metadata of an MXF file as the toolkit's reader pipeline
// decodes it.
#pragma once

#include "Model/Preface.h"

#include <istream>
#include <memory>

// The preface of the last header metadata the reader hands on; null when
// there is none.
std::shared_ptr<Preface> readPreface(std::shared_ptr<std::istream> const& in);
