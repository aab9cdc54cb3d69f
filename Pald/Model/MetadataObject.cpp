/*
 * Supplies the class table of MetadataObject: its name, its set key and one property, the
 * generation UID with tag 0x0102.
 */
#include "Model/MetadataObject.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<MetadataObject>::name = "MetadataObject";

KLVKey const& ClassInfo<MetadataObject>::setKey()
{
    return MetadataObjectKey;
}

std::vector<PropertySpec<MetadataObject>> ClassInfo<MetadataObject>::properties()
{
    return {valueProperty("MetadataObject.generationUID", MetadataObjectGenerationUID, 0x0102,
                          &MetadataObject::generationUID_)};
}
