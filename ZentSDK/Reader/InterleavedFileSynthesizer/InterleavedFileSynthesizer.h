// The bytes of a synthesized clip file for any byte range: the header and
// footer from their caches, the body from the body cache, each part written
// where it belongs in the caller's buffer.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class BodyCache;
class DirectBodyReader;
class HeaderFooterCache;
class MetadataPreprocessor;
class RealtimeFileReader;
struct UnreadRange;

// The bit of a clip file's flags and attributes with which its body cache
// keeps 2 segments instead of 32.
inline constexpr unsigned int FewCachedSegmentsFlag = 0x08000000;
inline constexpr unsigned int CachedSegments = 32;
inline constexpr unsigned int FewCachedSegments = 2;
inline constexpr unsigned int SegmentLength = 60;

class InterleavedFileSynthesizer {
public:
    // The caches of the clip's family: HD, DV or D-10, else SDKException -1
    // "unknown video codec type". The name only reaches the body cache.
    static std::shared_ptr<InterleavedFileSynthesizer> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                              std::shared_ptr<FileStructureDatabase> const& layout,
                                                              std::shared_ptr<RealtimeFileReader> const& reader,
                                                              unsigned int flagsAndAttributes,
                                                              std::wstring const& name);
    virtual ~InterleavedFileSynthesizer();

    // Writes the bytes of `extent` (inside the file) to `buffer` and returns
    // their number, which is the extent's size; a failure of the body
    // propagates.
    virtual long long getData(ByteExtent const& extent, unsigned char* buffer);
    // The same bytes with the edit units read straight into `buffer`
    // (DirectBodyReader), past the body cache, which neither serves nor
    // keeps any of them; the header, footer and partition metadata come
    // from their caches as for getData.
    // With `unread`, the stored pictures (and with `soundToo` the stored
    // sound) are left unread as DirectBodyReader leaves them, their places
    // counted from the extent's start; with `madeToo` too the made bytes of
    // the edit units it cuts, seen in their kept plans.
    virtual long long getDataDirect(ByteExtent const& extent, unsigned char* buffer,
                                    std::vector<UnreadRange>* unread = nullptr, bool soundToo = false,
                                    bool madeToo = false);
    // True when the body's part of `extent` is edit units it covers whole,
    // at least one, and none of them is in the body cache.
    bool coversUncachedEditUnits(ByteExtent const& extent) const;
    // True when `extent` starts in the header and reaches edit units, none
    // of them in the body cache: the first read of a pass from the file's
    // start, which no earlier request shows to be ordered.
    bool readsOnFromTheHeader(ByteExtent const& extent) const;

    HeaderFooterCache const& getHeaderCache() const { return *headerCache_; }
    HeaderFooterCache const& getFooterCache() const { return *footerCache_; }
    BodyCache const& getBodyCache() const { return *bodyCache_; }

private:
    InterleavedFileSynthesizer() = default;

    // The edit units the body's part of `extent` touches, when none of them
    // is in the body cache; else none.
    EditUnitExtent uncachedEditUnits(ByteExtent const& body) const;

    std::shared_ptr<HeaderFooterCache> headerCache_;
    std::shared_ptr<HeaderFooterCache> footerCache_;
    std::shared_ptr<BodyCache> bodyCache_;
    std::shared_ptr<DirectBodyReader> directReader_;
    std::shared_ptr<FileStructureDatabase> layout_;
    ByteExtent headerExtent_{0, 0};
    ByteExtent footerExtent_{0, 0};
    ByteExtent bodyExtent_{0, 0};
};

} // namespace ZENTCORE::NS_ClipReader
