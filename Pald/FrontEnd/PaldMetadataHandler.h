// The front end's model-level header-metadata handler: the decoded model of
// each region and, when a region carries one, its XML metadata document.
#pragma once

#include "Stream/StreamHandlers.h"

class PaldMetadataHandler : public MXFMetadataModelHandler {
public:
    virtual void xmlMetadata(unsigned char const* bytes, unsigned long size) = 0;
};
