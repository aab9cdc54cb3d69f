// Descriptors of ancillary data packets (ANC) and vertical-blanking-interval
// lines (VBI): data descriptors with no properties of their own, and the model
// factory that makes a metadata factory recognise them.
#pragma once

#include "KLV/KLVKey.h"
#include "Model/DataDescriptor.h"
#include "Model/ModelFactory.h"

inline constexpr KLVKey VBIDataDescriptorKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x5B, 0x00);
inline constexpr KLVKey ANCDataDescriptorKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x5C, 0x00);

PALD_CLASS_INFO(ANCDataDescriptor)

class ANCDataDescriptor : public DataDescriptor {
    friend struct ClassInfo<ANCDataDescriptor>;

public:
    static std::shared_ptr<ANCDataDescriptor> create();

protected:
    ANCDataDescriptor() = default;
};

PALD_CLASS_INFO(VBIDataDescriptor)

class VBIDataDescriptor : public DataDescriptor {
    friend struct ClassInfo<VBIDataDescriptor>;

public:
    static std::shared_ptr<VBIDataDescriptor> create();

protected:
    VBIDataDescriptor() = default;
};

class ANCDataDescriptorFactory : public ClassFactory<ANCDataDescriptor, DataDescriptorFactory> {};
class VBIDataDescriptorFactory : public ClassFactory<VBIDataDescriptor, DataDescriptorFactory> {};

// The VBI and the ANC descriptor factories, in this order. Only metadata
// factories that list this model factory recognise the two sets.
class MXFVBIANCMetadataModelFactory : public MXFMetadataModelFactory {
public:
    MXFVBIANCMetadataModelFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};
