#include "Model/GenericDescriptor.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<GenericDescriptor>::name = "GenericDescriptor";

KLVKey const& ClassInfo<GenericDescriptor>::setKey()
{
    return GenericDescriptorKey;
}

std::vector<PropertySpec<GenericDescriptor>> ClassInfo<GenericDescriptor>::properties()
{
    PropertySpec<GenericDescriptor> locators =
        strongArrayProperty("GenericDescriptor.locators", "GenericDescriptor.locator", GenericDescriptorLocators,
                            0x2F01, &GenericDescriptor::locators_, &GenericDescriptor::insertLocator);
    // A well-formed batch makes the list present even when it is empty, so
    // that it is written back as it came; a malformed one leaves it absent.
    locators.decode = [registerLocators = locators.decode](std::shared_ptr<GenericDescriptor> const& object,
                                                           std::vector<unsigned char> const& bytes,
                                                           DanglingReferences& references) {
        registerLocators(object, bytes, references);
        if (!object->locators_)
            object->locators_.emplace();
    };
    return {locators};
}
