/*
 * Names the generic data descriptor, gives its set key and lists the one property it adds to
 * FileDescriptor, which the ANC and VBI descriptors inherit.
 */
#include "Model/DataDescriptor.h"

#include "Labels/CommonLabels.h"

std::shared_ptr<DataDescriptor> DataDescriptor::create()
{
    return std::shared_ptr<DataDescriptor>(new DataDescriptor());
}

char const* const ClassInfo<DataDescriptor>::name = "DataDescriptor";

KLVKey const& ClassInfo<DataDescriptor>::setKey()
{
    return DataDescriptorKey;
}

std::vector<PropertySpec<DataDescriptor>> ClassInfo<DataDescriptor>::properties()
{
    return {valueProperty("DataDescriptor.dataEssenceCoding", DataDescriptorDataEssenceCoding, 0x3E01,
                          &DataDescriptor::dataEssenceCoding_)};
}
