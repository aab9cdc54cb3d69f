// A folder of the virtual tree (the root, Clip, Edit, Sub) opened as a file:
// size 0, every seek lands on 0, nothing to read.
#pragma once

#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include <memory>

namespace ZENTCORE {

class VirtualDirectoryReader : public GenericReaderWriter {
public:
    static std::shared_ptr<VirtualDirectoryReader> create(std::shared_ptr<FileStructureManager> const& owner)
    {
        return std::shared_ptr<VirtualDirectoryReader>(new VirtualDirectoryReader(owner));
    }

    long long GetFileSize() override { return 0; }
    void Seek(long long /*distance*/, long long* newPosition, _ZENT_WHENCE /*whence*/) override
    {
        if (newPosition != nullptr)
            *newPosition = 0;
    }

private:
    explicit VirtualDirectoryReader(std::shared_ptr<FileStructureManager> const& owner) : GenericReaderWriter(owner)
    {
    }
};

} // namespace ZENTCORE
