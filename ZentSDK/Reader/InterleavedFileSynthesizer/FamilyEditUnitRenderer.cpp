/*
 * Supplies the steps of edit unit rendering that differ between HD, DV and D-10: the label of the
 * system items, the room for the picture, and the picture and sound elements. Two compile-time
 * flags, derived from the template arguments, choose the branch in each function, so a family
 * compiles only its own calls. The constructor creates the two renderers once, and the const
 * overrides then use them for whichever edit unit is asked for. Stored pictures and AES3 sound go
 * through helpers of the base class, while DV pictures and D-10 sound are rendered here directly.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"

#include "Labels/CommonLabels.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVVideoRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace ZENTCORE::NS_ClipReader {

namespace {

// True for DV alone, whose pictures are rebuilt instead of copied from the video file. Together
// with SoundMade it tells the families apart: DV sets this one, D-10 the other, HD neither.
template <class Picture>
constexpr bool PicturesMade = std::is_same_v<Picture, DVVideoRenderer>;
template <class Sound>
constexpr bool SoundMade = std::is_same_v<Sound, D10AudioRenderer>;

// HD pictures are filled to this grid.
constexpr long long PictureGrid = 2048;

// D-10: the same rule as the layout's, so that the system items and the
// partition packs name one container.
template <class Sound>
KLVKey systemItemLabel(MetadataPreprocessor const& facts)
{
    // The clip's rate and codec are looked at only for D-10, so the limits that create states for
    // them do not touch HD and DV clips.
    if constexpr (SoundMade<Sound>)
        return d10ContainerLabel(facts.getEditRate(), static_cast<int>(facts.getVideoCodec().getValue()));
    else
        return GCMultipleWrappingsLabel;
}

// D-10: linear PCM or not, per slot; slots beyond the clip's channels are
// silent audio.
std::vector<bool> nonAudioFlags(MetadataPreprocessor const& facts)
{
    // Two channels give two flags from the loop and six more false ones from the resize. The
    // maximum keeps the flags of a clip with more than eight channels, which a plain resize to 8
    // would cut off.
    std::vector<bool> flags;
    for (unsigned int c = 0; c < facts.getNumberOfAudioChannels(); ++c)
        flags.push_back(facts.isNonLPCM(c));
    flags.resize(std::max<std::size_t>(flags.size(), 8), false);
    return flags;
}

MXFRational aspectRatioOf(MetadataPreprocessor const& facts)
{
    auto const [numerator, denominator] = facts.getAspectRatio();
    return {static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
}

} // namespace

// The base is constructed first, so channels_ is ready when the body creates the sound renderer.
// The label is worked out even before that and dereferences `facts`, which therefore must not be
// null; if it throws for a D-10 clip, no renderer has been created yet.
template <class Picture, class Sound>
FamilyEditUnitRenderer<Picture, Sound>::FamilyEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                                               std::shared_ptr<RealtimeFileReader> const& reader)
    : EditUnitRenderer(facts, layout, reader, systemItemLabel<Sound>(*facts))
{
    if constexpr (SoundMade<Sound>) {
        // The first channel's width serves all: the clip's facts refuse a
        // clip whose widths differ.
        sound_ = D10AudioRenderer::create(channels_, facts->getAudioSampleSize(0), nonAudioFlags(*facts));
        // The fixed element size serves as the alignment, so a shorter picture is filled up to
        // exactly that size. pictureRoom reports the same size, which leaves no room for a larger
        // picture.
        picture_ = HDD10VideoRenderer::create(layout->getPictureElementSize());
    } else if constexpr (PicturesMade<Picture>) {
        sound_ = AES3AudioRenderer::create(channels_);
        picture_ =
            DVVideoRenderer::create(facts->getEditRate(), aspectRatioOf(*facts), layout->getPictureElementSize());
    } else {
        // HD: a picture element of 5000 octets, for example, is filled to 6144, the next multiple
        // of 2048.
        sound_ = AES3AudioRenderer::create(channels_);
        picture_ = HDD10VideoRenderer::create(PictureGrid);
    }
}

template <class Picture, class Sound>
std::shared_ptr<FamilyEditUnitRenderer<Picture, Sound>>
FamilyEditUnitRenderer<Picture, Sound>::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                               std::shared_ptr<RealtimeFileReader> const& reader)
{
    // The constructor is private, which rules out std::make_shared; hence the explicit new.
    return std::shared_ptr<FamilyEditUnitRenderer>(new FamilyEditUnitRenderer(facts, layout, reader));
}

template <class Picture, class Sound>
bool FamilyEditUnitRenderer<Picture, Sound>::picturesMade() const
{
    return PicturesMade<Picture>;
}

template <class Picture, class Sound>
bool FamilyEditUnitRenderer<Picture, Sound>::soundMade() const
{
    return SoundMade<Sound>;
}

template <class Picture, class Sound>
long long FamilyEditUnitRenderer<Picture, Sound>::pictureRoom(unsigned int editUnit) const
{
    // HD pictures vary; the others take the layout's fixed size.
    if constexpr (!PicturesMade<Picture> && !SoundMade<Sound>)
        return facts_->getPictureTable(editUnit).elementSize;
    else
        return layout_->getPictureElementSize();
}

template <class Picture, class Sound>
long long FamilyEditUnitRenderer<Picture, Sound>::renderPicture(unsigned int editUnit,
                                                                [[maybe_unused]] SMPTE331MTimecodeValue const& ltc,
                                                                Source video, unsigned char* destination,
                                                                [[maybe_unused]] long long room,
                                                                [[maybe_unused]] VerbatimPieces* verbatim) const
{
    // Only the DV branch needs the timecode, and only the stored-picture branch needs `room` and
    // `verbatim`: a rebuilt frame has no stretch that could be taken unchanged from the video
    // file. Each family thus leaves some parameters unused.
    if constexpr (PicturesMade<Picture>)
        return picture_->renderEditUnit(editUnit, ltc, video.data, video.size, destination);
    else
        return renderStoredPicture(*picture_, editUnit, video, destination, room, verbatim);
}

template <class Picture, class Sound>
long long FamilyEditUnitRenderer<Picture, Sound>::renderSound(unsigned int editUnit, EditUnitInputs const& inputs,
                                                              unsigned char* destination, long long room,
                                                              [[maybe_unused]] VerbatimPieces* verbatim) const
{
    if constexpr (SoundMade<Sound>) {
        // Asked for each edit unit because the count may change: at 30000/1001 and 48 kHz a frame
        // lasts 1601.6 samples, so whole counts have to alternate. The sequence number and sample
        // offset below are looked up per edit unit for the same reason.
        std::uint32_t const samples = reader_->getNumberOfAudioSamples(editUnit);
        // The same formula as the length in writeD10SoundElementHeader, checked before anything is
        // written. 1602 samples give 4 + 51264 = 51268; the LL suffix keeps the product in 64
        // bits.
        checkSoundRoom(4 + 32LL * samples, room);
        std::vector<unsigned char const*> sources;
        for (unsigned int c = 0; c < channels_; ++c) {
            Source const audio = inputs.audio.at(c);
            // Each channel must hold the full edit unit, or the renderer would read past the end
            // of its buffer. 1602 samples of three octets need 4806 octets; a larger buffer is
            // accepted.
            if (audio.size < static_cast<long long>(samples) * sound_->bytesPerSample())
                throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                                   "audio data of edit unit " + std::to_string(editUnit) + " = " +
                                       std::to_string(audio.size));
            sources.push_back(audio.data);
        }
        // `sources` holds one pointer for each channel of the clip, not for each of the eight
        // slots. The pointers refer to the caller's audio buffers, which must stay valid until
        // this call returns.
        return sound_->renderEditUnit(sources, destination, samples, reader_->getAudioSequence(editUnit),
                                      reader_->getSampleOffset(editUnit));
    } else {
        return renderAES3Sound(*sound_, editUnit, inputs, destination, room, verbatim);
    }
}

// The member templates are defined in this source file and the header declares these
// instantiations extern. A further combination of renderers needs a line in both places, or it
// will not link.
template class FamilyEditUnitRenderer<HDD10VideoRenderer, AES3AudioRenderer>;
template class FamilyEditUnitRenderer<DVVideoRenderer, AES3AudioRenderer>;
template class FamilyEditUnitRenderer<HDD10VideoRenderer, D10AudioRenderer>;

} // namespace ZENTCORE::NS_ClipReader
