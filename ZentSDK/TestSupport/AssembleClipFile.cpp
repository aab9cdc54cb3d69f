/*
 * Writes the synthesized file of a clip strictly from front to back and holds each step against
 * the layout. The clip's index is parsed into facts, the facts give the layout and the reader, and
 * these together give the renderer for the clip's format. Output keeps the running position and
 * refuses a part whose laid-out start differs from it. Edit units are read and rendered one at a
 * time into a shared buffer. HD files interleave them with body partitions and end in an index and
 * a random index pack, while SD files have their index up front.
 */
#include "ZentSDK/TestSupport/AssembleClipFile.h"

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyPartitionMetadataRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;

namespace {

class Output {
public:
    explicit Output(std::string const& path) : out_(path, std::ios::binary | std::ios::trunc)
    {
        if (!out_)
            throw std::runtime_error("cannot write " + path);
    }

    // Each part must start where the layout put it.
    void write(long long at, unsigned char const* data, std::size_t size, char const* what)
    {
        // Position 1000 with a part laid out at 1200 would leave a gap, and at 800 an overlap;
        // both throw before an octet of the part is written. Parts passed with position() as their
        // start follow the one before and cannot fail here.
        if (at != position_)
            throw std::runtime_error(std::string(what) + " at " + std::to_string(position_) + ", laid out at " +
                                     std::to_string(at));
        out_.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
        if (!out_)
            throw std::runtime_error("write failed");
        // Moved only after the stream has taken the part, so after a failure the position still
        // tells where the last good part ended.
        position_ += static_cast<long long>(size);
    }
    void write(long long at, std::vector<unsigned char> const& bytes, char const* what)
    {
        write(at, bytes.data(), bytes.size(), what);
    }
    long long position() const { return position_; }

private:
    std::ofstream out_;
    long long position_ = 0;
};

std::shared_ptr<EditUnitRenderer> editUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                   std::shared_ptr<FileStructureDatabase> const& layout,
                                                   std::shared_ptr<RealtimeFileReader> const& reader)
{
    // HD and DV are asked for by name; whatever is neither gets the D-10 renderer.
    if (facts->isHD())
        return HDEditUnitRenderer::create(facts, layout, reader);
    if (facts->isDV())
        return DVEditUnitRenderer::create(facts, layout, reader);
    return D10EditUnitRenderer::create(facts, layout, reader);
}

} // namespace

long long assembleClipFile(DiscClip const& clip, std::string const& path, _ZENT_DATA_ITEM_MODE mode)
{
    std::wstring const disc = util::widen(clip.disc);
    auto const cache = VolumeMetadataCache::create(disc);
    cache->addMaterial(clip.spec.clipId);
    auto const index = std::make_shared<GDXML::IndexFileManager>();
    index->parse(*cache->getIndexStream());
    // From here on each object is built from the ones before it, so the order of these lines is
    // fixed: the parsed index goes into the facts, and the facts into layout, reader and renderer.
    auto const facts = MetadataPreprocessor::create(cache, index, disc, clip.spec.clipId, mode, true);
    auto const layout = createFileStructureDatabase(facts);
    auto const reader = RealtimeFileReader::create(facts);
    auto const renderer = editUnitRenderer(facts, layout, reader);
    bool const hd = facts->isHD();

    Output out(path);
    out.write(0, *layout->getPartitionPack(0), "header partition pack");
    out.write(out.position(), layout->getHeaderMetadata(), "header metadata");
    if (!hd)
        out.write(out.position(), layout->getIndexTableSegment(0), "index table segment");

    std::vector<unsigned char> buffer;
    auto const renderEditUnits = [&](EditUnitExtent const& editUnits) {
        for (unsigned int eu = editUnits.start; eu < editUnits.sup(); ++eu) {
            auto const bundles = reader->getOptimulEditUnits({EditUnitExtent{eu, 1}});
            // Cleared for each edit unit, so octets the renderer leaves alone are zero and not
            // remains of the unit before.
            buffer.assign(static_cast<std::size_t>(renderer->getSize(eu)), 0);
            long long const size = renderer->render(eu, *bundles->front(), buffer.data());
            // The buffer was sized by getSize; a render that reports another number would shift
            // the units after it.
            if (size != static_cast<long long>(buffer.size()))
                throw std::runtime_error("edit unit " + std::to_string(eu) + " rendered to " + std::to_string(size));
            out.write(layout->getExtentFromEditUnit(eu).start, buffer, "edit unit");
        }
    };
    if (hd) {
        // The pack and index segment of a body partition are rendered as one piece, directly in
        // front of its edit units.
        auto const partitions = BodyPartitionMetadataRenderer::create(layout);
        for (unsigned int k = 0; k < layout->getNumberOfBodyPartitions(); ++k) {
            buffer.assign(static_cast<std::size_t>(partitions->getSize(k)), 0);
            partitions->render(k, buffer.data());
            out.write(layout->getBodyPartitionExtent(k).start, buffer, "body partition");
            // Body partitions count from 0 here, but the layout's partition numbers include the
            // header as 0, so body partition k is partition k + 1.
            renderEditUnits(layout->getEditUnitExtentFromPartition(k + 1));
        }
    } else {
        // Without body partitions the edit units form a single run from the first frame to the
        // last.
        renderEditUnits({0, facts->getNumberOfFrames()});
    }

    out.write(layout->getFooterExtent().start, *layout->getPartitionPack(layout->getNumberOfPartitions() - 1),
              "footer partition pack");
    if (hd) {
        out.write(out.position(), layout->getIndexTableSegment(layout->getNumberOfBodyPartitions() - 1),
                  "footer index table segment");
        out.write(out.position(), layout->getRandomIndexPack(), "random index pack");
    }
    // The start checks cannot notice something absent after the last part; comparing the total
    // with the laid-out size does.
    if (out.position() != layout->getFileSize())
        throw std::runtime_error("file of " + std::to_string(out.position()) + " octets laid out as " +
                                 std::to_string(layout->getFileSize()));
    return out.position();
}
