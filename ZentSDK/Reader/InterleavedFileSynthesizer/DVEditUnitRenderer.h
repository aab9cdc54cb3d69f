// Edit units of DV clips: system item, the DV frame rebuilt from the stored
// payloads, one AES3 element per channel.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVVideoRenderer.h"

namespace ZENTCORE::NS_ClipReader {

// Holds only the two renderers specific to DV; facts, layout, reader and channel count stay with
// the base class.
class DVEditUnitRenderer : public EditUnitRenderer {
public:
    // The sole way to construct one, so each instance is owned by a shared_ptr from the start.
    static std::shared_ptr<DVEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                      std::shared_ptr<FileStructureDatabase> const& layout,
                                                      std::shared_ptr<RealtimeFileReader> const& reader);

    long long getSize(unsigned int editUnit) const override;
    // Checks number and bundle itself, then returns what the base class's rendering returns.
    long long render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                     unsigned char* destination) const override;

protected:
    // Here `ltc` matters, since the rebuilt frame carries the time code; `room` and `verbatim` are
    // ignored.
    long long renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const& ltc, Source video,
                            unsigned char* destination, long long room, VerbatimPieces* verbatim) const override;
    long long renderSound(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* destination,
                          long long room, VerbatimPieces* verbatim) const override;
    // The two flags are opposite to each other and must match how renderPicture and renderSound
    // treat `verbatim`.
    bool picturesMade() const override;
    bool soundMade() const override;
    // Independent of `editUnit`, as DV picture elements have one size per clip.
    long long pictureRoom(unsigned int editUnit) const override;

private:
    DVEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                       std::shared_ptr<FileStructureDatabase> const& layout,
                       std::shared_ptr<RealtimeFileReader> const& reader);

    // Created from the channel count and not replaced afterwards; the const methods share it.
    std::shared_ptr<AES3AudioRenderer> sound_;
    std::shared_ptr<DVVideoRenderer> picture_;
};

} // namespace ZENTCORE::NS_ClipReader
