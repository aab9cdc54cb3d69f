// The edit units of the three video format families, one class over the
// family's picture and sound renderers; the base renders the elements they
// share and checks the edit unit's size.
//   MPEG HD: the stored picture filled to a multiple of 2048, one AES3
//     element per channel, the ancillary data.
//   DV: the DV frame rebuilt from the stored payloads, one AES3 element per
//     channel.
//   D-10: the stored picture filled to the layout's fixed size, one SMPTE
//     331M sound element carrying all eight channel slots; the system item
//     labelled with the clip's D-10 container.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class AES3AudioRenderer;
class D10AudioRenderer;
class DVVideoRenderer;
class HDD10VideoRenderer;

template <class Picture, class Sound>
class FamilyEditUnitRenderer final : public EditUnitRenderer {
public:
    // D-10: the rate must be exactly 25/1 or 30000/1001 and the codec 50, 40
    // or 30 Mb/s D-10 (SDKException -1 "edit rate = n/d", "video codec =
    // N").
    static std::shared_ptr<FamilyEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                          std::shared_ptr<FileStructureDatabase> const& layout,
                                                          std::shared_ptr<RealtimeFileReader> const& reader);

    bool picturesMade() const override;
    bool soundMade() const override;

protected:
    long long renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const& ltc, Source video,
                            unsigned char* destination, long long room, VerbatimPieces* verbatim) const override;
    long long renderSound(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* destination,
                          long long room, VerbatimPieces* verbatim) const override;
    long long pictureRoom(unsigned int editUnit) const override;

private:
    FamilyEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                           std::shared_ptr<FileStructureDatabase> const& layout,
                           std::shared_ptr<RealtimeFileReader> const& reader);

    std::shared_ptr<Picture> picture_;
    std::shared_ptr<Sound> sound_;
};

using HDEditUnitRenderer = FamilyEditUnitRenderer<HDD10VideoRenderer, AES3AudioRenderer>;
using DVEditUnitRenderer = FamilyEditUnitRenderer<DVVideoRenderer, AES3AudioRenderer>;
using D10EditUnitRenderer = FamilyEditUnitRenderer<HDD10VideoRenderer, D10AudioRenderer>;

extern template class FamilyEditUnitRenderer<HDD10VideoRenderer, AES3AudioRenderer>;
extern template class FamilyEditUnitRenderer<DVVideoRenderer, AES3AudioRenderer>;
extern template class FamilyEditUnitRenderer<HDD10VideoRenderer, D10AudioRenderer>;

} // namespace ZENTCORE::NS_ClipReader
