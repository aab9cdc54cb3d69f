// The root of every essence descriptor: the optional list of locators.
#pragma once

#include "Model/Locators.h"
#include "Model/MetadataObject.h"

PALD_CLASS_INFO(GenericDescriptor)

class GenericDescriptor : public MetadataObject {
    friend struct ClassInfo<GenericDescriptor>;

public:
    PALD_OPTIONAL_STRONG_ARRAY(GenericDescriptor, GenericLocator, locators, Locators, Locator)

protected:
    GenericDescriptor() = default;
};

class GenericDescriptorFactory : public AbstractClassFactory<GenericDescriptor, MetadataObjectFactory> {};
