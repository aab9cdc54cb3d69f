// A header-metadata model coded the toolkit's way (PaldMetadataCoder with its
// default factory), as the bytes a file would hold; the lengths of every item
// are verified on the way.
#pragma once

#include "Model/Preface.h"

#include <memory>
#include <vector>

std::vector<unsigned char> toolkitMetadataBytes(std::shared_ptr<Preface> const& preface);
