/*
 * Turns one stored edit unit into its D-10 form: the picture goes through the stored-picture path,
 * while the sound of the clip's channels is multiplexed afresh into one element. A call to render
 * checks the edit unit number, then the bundle, and passes the gathered inputs to the base class,
 * for which the protected overrides supply picture and sound. Sample counts, cadence place and
 * clip offset come from the reader for each edit unit.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10EditUnitRenderer.h"

#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// The same rule as the layout's, so that the system items and the partition
// packs name one container.
KLVKey containerLabel(MetadataPreprocessor const& facts)
{
    // Runs while the base class is being constructed, so it works from the facts alone and touches
    // no member.
    return d10ContainerLabel(facts.getEditRate(), static_cast<int>(facts.getVideoCodec().getValue()));
}

// Linear PCM or not, per slot; slots beyond the clip's channels are silent
// audio.
std::vector<bool> nonAudioFlags(MetadataPreprocessor const& facts)
{
    std::vector<bool> flags;
    for (unsigned int c = 0; c < facts.getNumberOfAudioChannels(); ++c)
        flags.push_back(facts.isNonLPCM(c));
    // Pads but never cuts: four channels give four flags and four times false, while ten channels
    // keep their ten flags.
    flags.resize(std::max<std::size_t>(flags.size(), 8), false);
    return flags;
}

} // namespace

// The base class sets channels_ first, and bytesPerSample_ is declared ahead of sound_, so both
// hold their values when the sound renderer is created. Keep that order of declaration.
D10EditUnitRenderer::D10EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                                         std::shared_ptr<FileStructureDatabase> const& layout,
                                         std::shared_ptr<RealtimeFileReader> const& reader)
    : EditUnitRenderer(facts, layout, reader, containerLabel(*facts)),
      // The first channel's width serves all: the clip's facts refuse a clip
      // whose widths differ.
      bytesPerSample_(facts->getAudioSampleSize(0)),
      sound_(D10AudioRenderer::create(channels_, bytesPerSample_, nonAudioFlags(*facts))),
      picture_(HDD10VideoRenderer::create(layout->getPictureElementSize()))
{
}

std::shared_ptr<D10EditUnitRenderer> D10EditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                                 std::shared_ptr<FileStructureDatabase> const& layout,
                                                                 std::shared_ptr<RealtimeFileReader> const& reader)
{
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<D10EditUnitRenderer>(new D10EditUnitRenderer(facts, layout, reader));
}

long long D10EditUnitRenderer::getSize(unsigned int editUnit) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    return reservedSize(editUnit);
}

long long D10EditUnitRenderer::render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                                      unsigned char* destination) const
{
    // The number is checked before the bundle, and both before inputsOf takes the bundle apart.
    checkEditUnit(__FILE__, __LINE__, editUnit, frames());
    checkBundle(__FILE__, __LINE__, editUnit, bundle);
    return renderChecked(editUnit, inputsOf(editUnit, bundle), destination);
}

long long D10EditUnitRenderer::pictureRoom(unsigned int) const
{
    // The same size that picture_ was created with, whatever the edit unit; the two must stay
    // equal.
    return layout_->getPictureElementSize();
}

long long D10EditUnitRenderer::renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const&, Source video,
                                             unsigned char* destination, long long room,
                                             VerbatimPieces* verbatim) const
{
    return renderStoredPicture(*picture_, editUnit, video, destination, room, verbatim);
}

long long D10EditUnitRenderer::renderSound(unsigned int editUnit, EditUnitInputs const& inputs,
                                           unsigned char* destination, long long room, VerbatimPieces*) const
{
    std::uint32_t const samples = reader_->getNumberOfAudioSamples(editUnit);
    // Four octets of element header and eight slots of four octets per sample: 1602 samples need
    // 51268. The LL suffix keeps the product in 64 bits.
    checkSoundRoom(4 + 32LL * samples, room);
    std::vector<unsigned char const*> sources;
    for (unsigned int c = 0; c < channels_; ++c) {
        Source const audio = inputs.audio.at(c);
        // The sound renderer receives bare pointers without lengths, so short audio has to be
        // caught here. With 1602 samples of 3 bytes, 4806 octets are the least accepted; further
        // ones are ignored.
        assertionCheck(__FILE__, __LINE__, audio.size >= static_cast<long long>(samples) * bytesPerSample_, -1,
                       "audio data of edit unit " + std::to_string(editUnit) + " = " + std::to_string(audio.size));
        sources.push_back(audio.data);
    }
    // The clip-wide offset keeps the 192-bit channel-status block running across edit units: one
    // starting at sample 1602 begins at bit 66, as 1602 = 8 x 192 + 66.
    return sound_->renderEditUnit(sources, destination, samples, reader_->getAudioSequence(editUnit),
                                  reader_->getSampleOffset(editUnit));
}

bool D10EditUnitRenderer::picturesMade() const
{
    // Agrees with renderPicture, which hands the verbatim pieces on, whereas renderSound takes no
    // notice of them.
    return false;
}

bool D10EditUnitRenderer::soundMade() const
{
    return true;
}

} // namespace ZENTCORE::NS_ClipReader
