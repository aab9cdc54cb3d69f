// A file of the medium other than the General folder's (a proxy, an edit
// list), read through an input stream over the descriptor that the open
// inside the disc folder gave.
#pragma once

#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include <istream>
#include <memory>
#include <string>

namespace ZENTCORE {

class FileReader : public GenericReaderWriter {
public:
    // The regular file `path` of the disc folder `root`. -5 and the path
    // when it, or a link on the way, leads out of the disc folder; -1000
    // "file open error: " + the path when it does not open (or is no regular
    // file: a FIFO is refused, not waited on).
    static std::shared_ptr<FileReader> create(std::shared_ptr<FileStructureManager> const& owner,
                                              std::wstring const& root, std::wstring const& path);

    long long GetFileSize() override;
    // A short read at the end is no error.
    void Read(void* buffer, unsigned count, unsigned* read) override;
    // -5 "seek ref = W" for an unknown origin, -5 "negative seek position"
    // below 0; beyond the end is accepted (reads there give 0 bytes).
    void Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence) override;

private:
    FileReader(std::shared_ptr<FileStructureManager> const& owner, std::wstring path);

    std::shared_ptr<std::istream> stream_;
    std::wstring path_;
};

} // namespace ZENTCORE
