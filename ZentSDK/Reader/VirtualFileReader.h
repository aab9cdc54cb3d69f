// A document the volume holds in memory (the generated MEDIAPRO.XML and
// ALIAS.XML, the cached INDEX.XML and metadata files), read in place
// without a copy. The handle shares the bytes with
// their owner, so a read still running when the volume goes reads bytes
// that are still there.
#pragma once

#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE {

class VirtualFileReader : public GenericReaderWriter {
public:
    using Bytes = std::shared_ptr<std::vector<unsigned char> const>;

    // At position 0; cannot fail (null content reads as empty).
    static std::shared_ptr<VirtualFileReader> create(std::shared_ptr<FileStructureManager> const& owner,
                                                     Bytes content, std::wstring const& name, _ZENT_NAMING_MODE mode);

    long long GetFileSize() override;
    // -5 "buffer" for a null buffer; reads up to the end.
    void Read(void* buffer, unsigned count, unsigned* read) override;
    // The position stays between 0 and the size; -5 "seek reference = W"
    // for an unknown origin, the position unchanged.
    void Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence) override;

    std::wstring const& getName() const { return name_; }
    _ZENT_NAMING_MODE getNamingMode() const { return mode_; }

private:
    VirtualFileReader(std::shared_ptr<FileStructureManager> const& owner, Bytes content, std::wstring name,
                      _ZENT_NAMING_MODE mode);

    std::wstring name_;
    _ZENT_NAMING_MODE mode_;
    Bytes content_;
    long long position_ = 0;
};

} // namespace ZENTCORE
