// The set below the Preface that owns every package of the file, and the sets
// that tie each essence container to its package and stream identifiers.
#pragma once

#include "KLV/Identifiers.h"
#include "Model/MetadataObject.h"
#include "Model/Packages.h"

#include <cstdint>

PALD_CLASS_INFO(EssenceContainerData)

class EssenceContainerData : public MetadataObject {
    friend struct ClassInfo<EssenceContainerData>;

public:
    static std::shared_ptr<EssenceContainerData> create();
    PALD_REQUIRED(EssenceContainerData, UMID, linkedPackageUID, LinkedPackageUID)
    PALD_OPTIONAL(EssenceContainerData, std::uint32_t, indexSID, IndexSID)
    PALD_REQUIRED(EssenceContainerData, std::uint32_t, bodySID, BodySID)

protected:
    EssenceContainerData() = default;
};

PALD_CLASS_INFO(ContentStorage)

class ContentStorage : public MetadataObject {
    friend struct ClassInfo<ContentStorage>;

public:
    static std::shared_ptr<ContentStorage> create();
    PALD_STRONG_ARRAY(ContentStorage, GenericPackage, packages, Packages, Package)
    PALD_OPTIONAL_STRONG_ARRAY(ContentStorage, EssenceContainerData, essenceContainerData, EssenceContainerData,
                               EssenceContainerDataItem)

protected:
    ContentStorage() = default;
};

class ContentStorageFactory : public ClassFactory<ContentStorage, MetadataObjectFactory> {};
class EssenceContainerDataFactory : public ClassFactory<EssenceContainerData, MetadataObjectFactory> {};
