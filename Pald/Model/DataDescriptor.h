// The generic data essence descriptor, with the coding label of its data.
#pragma once

#include "Model/FileDescriptor.h"

PALD_CLASS_INFO(DataDescriptor)

class DataDescriptor : public FileDescriptor {
    friend struct ClassInfo<DataDescriptor>;

public:
    static std::shared_ptr<DataDescriptor> create();

    PALD_OPTIONAL(DataDescriptor, KLVKey, dataEssenceCoding, DataEssenceCoding)

protected:
    DataDescriptor() = default;
};

class DataDescriptorFactory : public ClassFactory<DataDescriptor, FileDescriptorFactory> {};
