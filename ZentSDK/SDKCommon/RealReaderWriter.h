// A file of the disc folder's General folder, read through a file
// descriptor. The volume is read-only: the file is opened for reading
// whatever access was asked for, and Write is refused like on every other
// kind of handle. Links are followed as everywhere in the disc folder: only
// while they stay inside it (a link in General to a file elsewhere in the
// disc folder opens it); a path that leads out of the disc folder is
// refused with -5 and the path.
#pragma once

#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZENTCORE {

class RealReaderWriter : public GenericReaderWriter {
public:
    // The real path is the disc folder joined with the virtual path as it
    // stands. A failed open: -1000 "open() failed". The last six arguments
    // are not used.
    static std::shared_ptr<RealReaderWriter> create(std::shared_ptr<FileStructureManager> const& owner,
                                                    std::wstring const& root, std::wstring const& path,
                                                    std::uint32_t desiredAccess, std::uint32_t shareMode,
                                                    void const* security, std::uint32_t creationDisposition,
                                                    std::uint32_t flags, void const* templateFile);

    ~RealReaderWriter() override;

    // Each first needs an open descriptor: -1 "invalid handle value".
    void Close() override;
    long long GetFileSize() override;
    void Read(void* buffer, unsigned count, unsigned* read) override;
    void Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence) override;
    // -1 without a descriptor, -5 "buffer" for a null one, else -6 "Write".
    void Write(void const* buffer, unsigned count, unsigned* written) override;

private:
    explicit RealReaderWriter(std::shared_ptr<FileStructureManager> const& owner);
    void checkDescriptor() const;

    int descriptor_ = -1;
};

} // namespace ZENTCORE
