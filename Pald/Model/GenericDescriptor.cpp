#include "Model/GenericDescriptor.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<GenericDescriptor>::name = "GenericDescriptor";

KLVKey const& ClassInfo<GenericDescriptor>::setKey()
{
    return GenericDescriptorKey;
}

std::vector<PropertySpec<GenericDescriptor>> ClassInfo<GenericDescriptor>::properties()
{
    return {strongArrayProperty("GenericDescriptor.locators", "GenericDescriptor.locator", GenericDescriptorLocators,
                                0x2F01, &GenericDescriptor::locators_, &GenericDescriptor::insertLocator)};
}
