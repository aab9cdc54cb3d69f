/*
 * Creates the descriptor and supplies its name, its set key and a single property entry, which
 * pairs the array of children with the insert method that adds to it.
 */
#include "Model/MultipleDescriptor.h"

#include "Labels/CommonLabels.h"

std::shared_ptr<MultipleDescriptor> MultipleDescriptor::create()
{
    // The constructor is protected, so std::make_shared could not call it.
    return std::shared_ptr<MultipleDescriptor>(new MultipleDescriptor());
}

char const* const ClassInfo<MultipleDescriptor>::name = "MultipleDescriptor";

KLVKey const& ClassInfo<MultipleDescriptor>::setKey()
{
    return MultipleDescriptorKey;
}

std::vector<PropertySpec<MultipleDescriptor>> ClassInfo<MultipleDescriptor>::properties()
{
    return {strongArrayProperty("MultipleDescriptor.subDescriptors", "MultipleDescriptor.subDescriptor",
                                MultipleDescriptorSubDescriptors, 0x3F01, &MultipleDescriptor::subDescriptors_,
                                &MultipleDescriptor::insertSubDescriptor)};
}
