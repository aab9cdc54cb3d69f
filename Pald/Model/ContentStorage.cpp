/*
 * Describes the storage set and the sets that link essence to packages. ContentStorage refers to
 * its packages and its EssenceContainerData sets through strong arrays, while an
 * EssenceContainerData points to a package by value, through its UMID. Both classes derive
 * straight from MetadataObject, so these tables name their own properties in full.
 */
#include "Model/ContentStorage.h"

#include "Labels/CommonLabels.h"

std::shared_ptr<EssenceContainerData> EssenceContainerData::create()
{
    return std::shared_ptr<EssenceContainerData>(new EssenceContainerData());
}
char const* const ClassInfo<EssenceContainerData>::name = "EssenceContainerData";
KLVKey const& ClassInfo<EssenceContainerData>::setKey()
{
    return EssenceContainerDataKey;
}
std::vector<PropertySpec<EssenceContainerData>> ClassInfo<EssenceContainerData>::properties()
{
    using X = EssenceContainerData;
    // The package UMID and the body stream identifier are declared as required, the index stream
    // identifier as optional, since essence may come without an index table.
    return {
        valueProperty("EssenceContainerData.linkedPackageUID", EssenceContainerDataLinkedPackageUID, 0x2701,
                      &X::linkedPackageUID_),
        valueProperty("EssenceContainerData.indexSID", EssenceContainerDataIndexSID, 0x3F06, &X::indexSID_),
        valueProperty("EssenceContainerData.bodySID", EssenceContainerDataBodySID, 0x3F07, &X::bodySID_),
    };
}

std::shared_ptr<ContentStorage> ContentStorage::create()
{
    return std::shared_ptr<ContentStorage>(new ContentStorage());
}
char const* const ClassInfo<ContentStorage>::name = "ContentStorage";
KLVKey const& ClassInfo<ContentStorage>::setKey()
{
    return ContentStorageKey;
}
std::vector<PropertySpec<ContentStorage>> ClassInfo<ContentStorage>::properties()
{
    using X = ContentStorage;
    // "essenceContainerData" has no separate singular, so the item name and its insert method
    // carry the suffix Item to stay distinct from the array.
    return {
        strongArrayProperty("ContentStorage.packages", "ContentStorage.package", ContentStoragePackages, 0x1901,
                            &X::packages_, &X::insertPackage),
        strongArrayProperty("ContentStorage.essenceContainerData", "ContentStorage.essenceContainerDataItem",
                            ContentStorageEssenceContainerData, 0x1902, &X::essenceContainerData_,
                            &X::insertEssenceContainerDataItem),
    };
}
