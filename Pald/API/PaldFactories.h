// The functions the toolkit exports for reading through its class interface:
// the default metadata factory, the sequential and the random reader, and the
// toolkit's identity that every file it writes names. They only construct:
// no stream is read before the returned object's first operation.
#pragma once

#include "API/PaldAPI.h"
#include "FrontEnd/PaldReader.h"
#include "FrontEnd/PaldToolkitIdentity.h"
#include "Model/MetadataFactory.h"

#include <istream>
#include <memory>

// A new factory of every header-metadata class the toolkit knows.
std::shared_ptr<MXFMetadataFactory> createPaldDefaultMetadataFactory();
// Readers over a shared input stream, which they keep.
std::shared_ptr<PaldReader> createPaldReader(std::shared_ptr<std::istream> stream);
std::shared_ptr<PaldRandomReader> createPaldRandomReader(std::shared_ptr<std::istream> stream);
