/*
 * Turns one stored edit unit into its DV form, with the roles of D-10 reversed: the picture is
 * rebuilt with the edit unit's time code, and the sound goes through the base class's AES3 path.
 * Calls to render pass the number check and the bundle check before the base class takes over with
 * the gathered inputs. The picture and sound renderers are created once and serve all edit units.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVEditUnitRenderer.h"

#include "Labels/CommonLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

namespace ZENTCORE::NS_ClipReader {

namespace {

MXFRational aspectRatioOf(MetadataPreprocessor const& facts)
{
    // Narrows both terms to the signed 32-bit fields of MXFRational.
    auto const [numerator, denominator] = facts.getAspectRatio();
    return {static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
}

} // namespace

// The container label is a constant here, not derived from rate and codec. The base class is
// complete before sound_ is created, so channels_ can be used.
DVEditUnitRenderer::DVEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                                       std::shared_ptr<FileStructureDatabase> const& layout,
                                       std::shared_ptr<RealtimeFileReader> const& reader)
    : EditUnitRenderer(facts, layout, reader, GCMultipleWrappingsLabel), sound_(AES3AudioRenderer::create(channels_)),
      picture_(DVVideoRenderer::create(facts->getEditRate(), aspectRatioOf(*facts), layout->getPictureElementSize()))
{
}

std::shared_ptr<DVEditUnitRenderer> DVEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                                               std::shared_ptr<RealtimeFileReader> const& reader)
{
    return std::shared_ptr<DVEditUnitRenderer>(new DVEditUnitRenderer(facts, layout, reader));
}

long long DVEditUnitRenderer::getSize(unsigned int editUnit) const
{
    // An edit unit number out of range is stopped here, before the layout's reserved size is
    // looked up.
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    return reservedSize(editUnit);
}

long long DVEditUnitRenderer::render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                                     unsigned char* destination) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    // Must come before inputsOf, which relies on the bundle belonging to this edit unit.
    checkBundle(__FILE__, __LINE__, editUnit, bundle);
    return renderChecked(editUnit, inputsOf(editUnit, bundle), destination);
}

long long DVEditUnitRenderer::pictureRoom(unsigned int) const
{
    // One fixed size for every edit unit, the one picture_ was also created with.
    return layout_->getPictureElementSize();
}

long long DVEditUnitRenderer::renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const& ltc, Source video,
                                            unsigned char* destination, long long, VerbatimPieces*) const
{
    // The room is not passed on, because the picture renderer has known its element size since
    // construction. The stored size goes along with the pointer, as the input's length is known
    // only here.
    return picture_->renderEditUnit(editUnit, ltc, video.data, video.size, destination);
}

long long DVEditUnitRenderer::renderSound(unsigned int editUnit, EditUnitInputs const& inputs,
                                          unsigned char* destination, long long room, VerbatimPieces* verbatim) const
{
    return renderAES3Sound(*sound_, editUnit, inputs, destination, room, verbatim);
}

bool DVEditUnitRenderer::picturesMade() const
{
    // The frame is assembled anew, so renderPicture reports no verbatim pieces; renderSound is the
    // one that passes them on.
    return true;
}

bool DVEditUnitRenderer::soundMade() const
{
    return false;
}

} // namespace ZENTCORE::NS_ClipReader
