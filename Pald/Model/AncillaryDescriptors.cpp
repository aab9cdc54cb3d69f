/*
 * Describes the two ancillary data descriptors and fills the model factory that offers them. Both
 * classes derive from DataDescriptor and add no property, so name and set key are what tell their
 * descriptions apart.
 */
#include "Model/AncillaryDescriptors.h"

std::shared_ptr<ANCDataDescriptor> ANCDataDescriptor::create()
{
    return std::shared_ptr<ANCDataDescriptor>(new ANCDataDescriptor());
}
char const* const ClassInfo<ANCDataDescriptor>::name = "ANCDataDescriptor";
KLVKey const& ClassInfo<ANCDataDescriptor>::setKey()
{
    return ANCDataDescriptorKey;
}
std::vector<PropertySpec<ANCDataDescriptor>> ClassInfo<ANCDataDescriptor>::properties()
{
    return {};
}

std::shared_ptr<VBIDataDescriptor> VBIDataDescriptor::create()
{
    return std::shared_ptr<VBIDataDescriptor>(new VBIDataDescriptor());
}
char const* const ClassInfo<VBIDataDescriptor>::name = "VBIDataDescriptor";
KLVKey const& ClassInfo<VBIDataDescriptor>::setKey()
{
    return VBIDataDescriptorKey;
}
std::vector<PropertySpec<VBIDataDescriptor>> ClassInfo<VBIDataDescriptor>::properties()
{
    return {};
}

MXFVBIANCMetadataModelFactory::MXFVBIANCMetadataModelFactory()
{
    // Room for both entries is taken first, so neither push_back reallocates. The order of the
    // pushes is the order getFactories() hands out.
    factories_.reserve(2);
    factories_.push_back(std::make_shared<VBIDataDescriptorFactory>());
    factories_.push_back(std::make_shared<ANCDataDescriptorFactory>());
}
