/*
 * Renders the edit units of HD clips, with the stored picture filled to a 2048-octet grid and the
 * sound as AES3 elements. Both public calls check the edit unit number first; render then checks
 * the bundle, turns it into inputs and hands these to renderChecked. The overrides supply the HD
 * parts: the room for the picture and the two element renderers, which are created once in the
 * constructor.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDEditUnitRenderer.h"

#include "Labels/CommonLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long PictureGrid = 2048;

} // namespace

// channels_ belongs to the base, which is initialised before the members, so the sound renderer
// can be created from it here.
HDEditUnitRenderer::HDEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                                       std::shared_ptr<FileStructureDatabase> const& layout,
                                       std::shared_ptr<RealtimeFileReader> const& reader)
    : EditUnitRenderer(facts, layout, reader, GCMultipleWrappingsLabel),
      sound_(AES3AudioRenderer::create(channels_)), picture_(HDD10VideoRenderer::create(PictureGrid))
{
}

std::shared_ptr<HDEditUnitRenderer> HDEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                                               std::shared_ptr<RealtimeFileReader> const& reader)
{
    return std::shared_ptr<HDEditUnitRenderer>(new HDEditUnitRenderer(facts, layout, reader));
}

long long HDEditUnitRenderer::getSize(unsigned int editUnit) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    return reservedSize(editUnit);
}

long long HDEditUnitRenderer::render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                                     unsigned char* destination) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    // Has to come before inputsOf, which takes the bundle apart on the next line.
    checkBundle(__FILE__, __LINE__, editUnit, bundle);
    return renderChecked(editUnit, inputsOf(editUnit, bundle), destination);
}

// HD pictures vary in size, so the room is looked up for each edit unit in the picture table
// instead of being one fixed value.
long long HDEditUnitRenderer::pictureRoom(unsigned int editUnit) const
{
    return facts_->getPictureTable(editUnit).elementSize;
}

// The timecode stays unnamed because the stored picture is taken as it is and nothing is written
// into it.
long long HDEditUnitRenderer::renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const&, Source video,
                                            unsigned char* destination, long long room,
                                            VerbatimPieces* verbatim) const
{
    return renderStoredPicture(*picture_, editUnit, video, destination, room, verbatim);
}

long long HDEditUnitRenderer::renderSound(unsigned int editUnit, EditUnitInputs const& inputs,
                                          unsigned char* destination, long long room, VerbatimPieces* verbatim) const
{
    return renderAES3Sound(*sound_, editUnit, inputs, destination, room, verbatim);
}

// Both this and soundMade answer false: the elements carry stored data and are not rebuilt, unlike
// DV pictures or D-10 sound.
bool HDEditUnitRenderer::picturesMade() const
{
    return false;
}

bool HDEditUnitRenderer::soundMade() const
{
    return false;
}

} // namespace ZENTCORE::NS_ClipReader
