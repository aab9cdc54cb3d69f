// The header-metadata event interfaces between the stream layer and the
// model: primed sets in (from a region's parser), an object model out (to
// whoever wants the decoded region). They live here, below the stream core,
// because the model parser and coder implement and call them; the stream
// core's other handler interfaces are in Stream/StreamHandlers.h. Handlers
// are passed by reference and never owned by the stage that calls them.
#pragma once

#include "KLV/KLVKey.h"
#include "Model/MXFPrimedSet.h"

#include <memory>
#include <utility>
#include <vector>

class MetadataRoot;

// Header-metadata events after the local tags were resolved through the primer.
class MXFMetadataHandler {
public:
    virtual ~MXFMetadataHandler() = default;
    virtual void startMetadata() = 0;
    virtual void endMetadata() = 0;
    // The region's primer pack, in pack order; comes before any set.
    virtual void primer(std::vector<std::pair<unsigned short, KLVKey>> const& entries) = 0;
    // Asked when a local set starts; false skips the whole set.
    virtual bool wantsSet(KLVKey const& key) = 0;
    virtual void primedSet(MXFPrimedSet const& set) = 0;
};

// The decoded object model of one header-metadata region.
class MXFMetadataModelHandler {
public:
    virtual ~MXFMetadataModelHandler() = default;
    virtual void startMetadata() = 0;
    virtual void endMetadata() = 0;
    // The root object first.
    virtual void model(std::vector<std::shared_ptr<MetadataRoot>> const& objects) = 0;
};
