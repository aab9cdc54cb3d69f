// The two parts of a synthesized clip file that are not rendered per read
// but held whole from the start: the header (everything before the first
// edit unit) and the footer. Their bytes are copied once out of the file
// layout when the synthesizer is made.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class HeaderFooterCache {
public:
    virtual ~HeaderFooterCache();

    // The bytes of the file the cache holds; its size is the cache's.
    virtual ByteExtent const& getExtent() const { return extent_; }
    virtual long long getSize() const { return static_cast<long long>(bytes_.size()); }
    // Copies the part of `extent` that the cache holds to the start of
    // `buffer` and returns its size; 0, and nothing copied, outside it. The
    // caller passes the buffer advanced to where that part belongs.
    virtual long long getData(ByteExtent const& extent, unsigned char* buffer) const;

protected:
    // The bytes of `parts`, one after the other, as the file's `extent`;
    // they must fill it exactly (SDKException -1 otherwise).
    HeaderFooterCache(ByteExtent const& extent, std::vector<std::vector<unsigned char> const*> const& parts);

private:
    std::vector<unsigned char> bytes_;
    ByteExtent extent_{0, 0};
};

// HD: the header partition pack and the header metadata.
class HDHeaderCache : public HeaderFooterCache {
public:
    static std::shared_ptr<HDHeaderCache> create(std::shared_ptr<FileStructureDatabase> const& layout);

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// HD: the footer partition pack, the index table segment of the last body
// partition and the random index pack.
class HDFooterCache : public HeaderFooterCache {
public:
    static std::shared_ptr<HDFooterCache> create(std::shared_ptr<FileStructureDatabase> const& layout);

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// D-10 and DV: the header partition pack, the header metadata and the one
// index table segment.
class SDHeaderCache : public HeaderFooterCache {
public:
    static std::shared_ptr<SDHeaderCache> create(std::shared_ptr<FileStructureDatabase> const& layout);

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// D-10 and DV: the footer partition pack.
class SDFooterCache : public HeaderFooterCache {
public:
    static std::shared_ptr<SDFooterCache> create(std::shared_ptr<FileStructureDatabase> const& layout);

private:
    using HeaderFooterCache::HeaderFooterCache;
};

} // namespace ZENTCORE::NS_ClipReader
