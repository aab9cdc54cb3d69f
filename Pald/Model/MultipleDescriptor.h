// The descriptor of a source package whose container interleaves several
// kinds of essence: it owns one file descriptor per kind.
#pragma once

#include "Model/FileDescriptor.h"

PALD_CLASS_INFO(MultipleDescriptor)

class MultipleDescriptor : public FileDescriptor {
    friend struct ClassInfo<MultipleDescriptor>;

public:
    static std::shared_ptr<MultipleDescriptor> create();

    PALD_STRONG_ARRAY(MultipleDescriptor, FileDescriptor, subDescriptors, SubDescriptors, SubDescriptor)

protected:
    MultipleDescriptor() = default;
};

class MultipleDescriptorFactory : public ClassFactory<MultipleDescriptor, FileDescriptorFactory> {};
