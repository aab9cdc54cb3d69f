// The base of every header-metadata set class below the root: it adds the
// optional generation UID.
#pragma once

#include "Model/MetadataFactory.h"
#include "Model/MetadataRoot.h"
#include "Model/PropertyMacros.h"

PALD_CLASS_INFO(MetadataObject)

class MetadataObject : public MetadataRoot {
    friend struct ClassInfo<MetadataObject>;

public:
    PALD_OPTIONAL(MetadataObject, MXFUID, generationUID, GenerationUID)

protected:
    MetadataObject() = default;
};

class MetadataObjectFactory : public AbstractClassFactory<MetadataObject, MetadataRootFactory> {};
