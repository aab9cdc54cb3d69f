// A disc clip's synthesized file through the clip reader two ways at once:
// as a caller that copies it (Read) and as one that takes views of it
// (View), each on its own handle, over the MPEG HD and the D-10 test clips,
// at fuzzed places and sizes, in order or after a seek. Both must give the
// same bytes, counts and positions, or fail alike; a difference is a
// finding.
//
// Octets: 0 the clip (bit 0) and whether the copying handle goes through
// the body cache (bit 1); then eight octets a read (start: a 32-bit
// fraction of the file; size: 22 bits, and bit 31 set to read on from where
// the last read ended; both little-endian).
#include "FuzzSupport.h"

#include "ZentSDK/Reader/ClipReader.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

std::uint32_t le32(std::uint8_t const* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// A clip's documents, read once per process.
struct Clip {
    std::wstring root;
    std::wstring id;
    std::shared_ptr<VolumeMetadataCache> cache;
    std::shared_ptr<GDXML::IndexFileManager> index;

    explicit Clip(std::string const& name)
    {
        DiscClip const& clip = discClipFixture(name);
        root = util::widen(clip.disc);
        id = clip.spec.clipId;
        cache = VolumeMetadataCache::create(root);
        cache->addMaterial(id);
        index = std::make_shared<GDXML::IndexFileManager>();
        index->parse(*cache->getIndexStream());
    }
    std::shared_ptr<ClipReader> open(ClipBodyReads reads) const
    {
        return ClipReader::create(nullptr, cache, index, root, id, 0, _ZENT_DATA_ITEM_MODE_ON, nullptr, reads);
    }
};

Clip const& clip(bool d10)
{
    static Clip const hd("hd_25_4ch");
    static Clip const sd("d10_50_625");
    return d10 ? sd : hd;
}

// The failure's text, or empty when the call succeeds.
template <typename Call> std::string failureOf(Call const& call)
{
    try {
        call();
    } catch (SDKException const& failure) {
        return failure.what();
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::size_t const reads = (size - 1) / 8;
    Clip const& source = clip((data[0] & 1) != 0);
    auto const copier = source.open((data[0] & 2) != 0 ? ClipBodyReads::Cached : ClipBodyReads::ByRequest);
    auto const viewer = source.open(ClipBodyReads::ByRequest);
    long long const fileSize = copier->GetFileSize();
    if (viewer->GetFileSize() != fileSize)
        fuzz::finding("the handles' sizes differ");
    std::vector<unsigned char> copied;
    std::vector<unsigned char> viewed;
    std::vector<ClipSpan> spans;
    for (std::size_t i = 0; i < reads && i < 64; ++i) {
        std::uint8_t const* read = data + 1 + 8 * i;
        std::uint32_t const sizeWord = le32(read + 4);
        unsigned const count = sizeWord & ((1u << 22) - 1);
        if ((sizeWord & 0x80000000u) == 0) {
            long long const start = static_cast<long long>(
                (static_cast<unsigned long long>(le32(read)) * static_cast<unsigned long long>(fileSize)) >> 32);
            copier->Seek(start, nullptr, _ZENT_SEEK_BEGIN);
            viewer->Seek(start, nullptr, _ZENT_SEEK_BEGIN);
        }
        copied.resize(count);
        unsigned gotCopied = 0;
        unsigned gotViewed = 0;
        std::string const copyFailure = failureOf([&] { copier->Read(copied.data(), count, &gotCopied); });
        std::string const viewFailure = failureOf([&] { viewer->View(count, spans, &gotViewed); });
        if (copyFailure != viewFailure)
            fuzz::finding("the read failed with \"" + copyFailure + "\", the view with \"" + viewFailure + "\"");
        if (!copyFailure.empty())
            continue;
        viewed.clear();
        for (ClipSpan const& span : spans) {
            if (span.size <= 0)
                fuzz::finding("an empty span");
            viewed.insert(viewed.end(), span.bytes, span.bytes + span.size);
        }
        if (gotViewed != gotCopied || viewed.size() != gotViewed)
            fuzz::finding("read " + std::to_string(gotCopied) + " bytes, viewed " + std::to_string(gotViewed) +
                          " in spans of " + std::to_string(viewed.size()));
        if (gotCopied != 0 && std::memcmp(viewed.data(), copied.data(), gotCopied) != 0)
            fuzz::finding("a view's bytes differ from the read's");
        long long copierAt = -1;
        long long viewerAt = -1;
        copier->Seek(0, &copierAt, _ZENT_SEEK_CURRENT);
        viewer->Seek(0, &viewerAt, _ZENT_SEEK_CURRENT);
        if (copierAt != viewerAt)
            fuzz::finding("the positions differ");
    }
    return 0;
}
