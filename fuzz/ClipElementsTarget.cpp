// One edit unit's elements rendered from the bytes of a clip's separate
// files: an rtmeta record (its LTC, UMID and S436M data item, the packets of
// which are copied into the ancillary-data element) and a stored picture
// element (copied and filled into the room the layout gave it). The first
// octet picks the S436M data size (0 or 512 to 5632), the second the
// picture's alignment and room and how many KLV metadata octets the system
// item gets; then come the record (6144 octets, or what the input has) and
// the picture. Every element must take exactly its size, and the ancillary
// element must read as whole KLV items with no stray tail; the picture
// element planned from its key and length alone takes what the copy takes,
// or is refused as the copy is.
#include "FuzzSupport.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/S436MAncillaryDataPacketRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/SystemMetadataGenerator.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"

#include "Labels/CommonLabels.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

constexpr std::size_t RecordSize = 6144;

// Whole KLV items of four-octet lengths from the first octet to the last
// (fewer than 20 octets: zero octets only).
void expectWholeItems(std::vector<unsigned char> const& element)
{
    std::size_t at = 0;
    if (element.size() < 20) {
        if (std::any_of(element.begin(), element.end(), [](unsigned char c) { return c != 0; }))
            fuzz::finding("ancillary element of under 20 octets is not zero");
        return;
    }
    while (at < element.size()) {
        if (element.size() - at < 17)
            fuzz::finding("ancillary element ends inside a key");
        unsigned const lengthSize = ZENTCORE::MXF::readMXFLSize(element.data() + at);
        if (element.size() - at < 16 + lengthSize)
            fuzz::finding("ancillary element ends inside a length");
        unsigned long long const length = ZENTCORE::MXF::readMXFLength(element.data() + at);
        if (length > element.size() - at - 16 - lengthSize)
            fuzz::finding("ancillary item runs past its element");
        at += 16 + lengthSize + static_cast<std::size_t>(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    long long const s436m = 512LL * (data[0] % 12);
    bool const d10 = (data[1] & 0x80) != 0;
    long long const room = d10 ? 250368 : 2048LL * (1 + (data[1] & 3));
    std::size_t const klvSize = static_cast<std::size_t>((data[1] >> 2 & 0x1F) * 12);
    std::size_t const recordSize = std::min(size - 2, RecordSize);
    std::vector<unsigned char> const record(data + 2, data + 2 + recordSize);
    std::vector<unsigned char> const picture(data + 2 + recordSize, data + size);

    fuzz::tolerating([&] {
        RTMetaDecoder const decoder(record.data(), record.size());
        SMPTE331MTimecodeValue const ltc = decoder.getLtc();
        UMID const umid = decoder.getUmid();
        std::vector<unsigned char> klv(klvSize, 0x42);
        std::vector<unsigned char> item(512);
        auto const generator = SystemMetadataGenerator::create(GCMultipleWrappingsLabel, {30000, 1001});
        if (generator->getData(ltc, 1, umid, klv, 512, item.data()) != 512)
            fuzz::finding("system item is not 512 octets");
        unsigned char const* packets = decoder.getS436MDataItemPointer(static_cast<std::size_t>(s436m));
        std::vector<unsigned char> element(static_cast<std::size_t>(s436m) + 1, 0xA5);
        auto const renderer = S436MAncillaryDataPacketRenderer::create(s436m);
        if (renderer->renderEditUnit(packets, element.data()) != s436m || element.back() != 0xA5)
            fuzz::finding("ancillary element is not its size");
        element.pop_back();
        expectWholeItems(element);
    });
    auto const renderer = HDD10VideoRenderer::create(room == 250368 ? room : 2048);
    long long copied = -1;
    fuzz::tolerating([&] {
        std::vector<unsigned char> out(static_cast<std::size_t>(room) + 1, 0xA5);
        long long const written = renderer->renderEditUnit(picture.data(), static_cast<long long>(picture.size()),
                                                           out.data(), room);
        if (written > room || out.back() != 0xA5)
            fuzz::finding("picture element overruns its room");
        if (d10 && written != room)
            fuzz::finding("D-10 picture element is not its size");
        copied = written;
    });
    // A plan decides from the element's key and length alone (the bytes it
    // is given of the picture), and decides as the copy does.
    long long planned = -1;
    fuzz::tolerating([&] {
        std::vector<unsigned char> const header(
            picture.begin(), picture.begin() + static_cast<long>(std::min<std::size_t>(picture.size(), 144)));
        std::vector<unsigned char> out(static_cast<std::size_t>(room));
        long long element = 0;
        planned = renderer->renderAround(header.data(), static_cast<long long>(picture.size()), out.data(), room,
                                         element);
    });
    if (planned != copied)
        fuzz::finding("a plan's picture element differs from the copy's");
    return 0;
}
