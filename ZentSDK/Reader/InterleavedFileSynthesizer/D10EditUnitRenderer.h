// Edit units of D-10 clips: system item (labelled with the clip's D-10
// container), the stored picture element filled to the layout's fixed size,
// and one SMPTE 331M sound element carrying all eight channel slots.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"

namespace ZENTCORE::NS_ClipReader {

class D10EditUnitRenderer : public EditUnitRenderer {
public:
    // The rate must be exactly 25/1 or 30000/1001 and the codec 50, 40 or
    // 30 Mb/s D-10 (SDKException -1 "edit rate = n/d", "video codec = N").
    static std::shared_ptr<D10EditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                       std::shared_ptr<FileStructureDatabase> const& layout,
                                                       std::shared_ptr<RealtimeFileReader> const& reader);

    long long getSize(unsigned int editUnit) const override;
    long long render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                     unsigned char* destination) const override;

protected:
    long long renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const& ltc, Source video,
                            unsigned char* destination, long long room, VerbatimPieces* verbatim) const override;
    long long renderSound(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* destination,
                          long long room, VerbatimPieces* verbatim) const override;
    bool picturesMade() const override;
    bool soundMade() const override;
    long long pictureRoom(unsigned int editUnit) const override;

private:
    D10EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                        std::shared_ptr<FileStructureDatabase> const& layout,
                        std::shared_ptr<RealtimeFileReader> const& reader);

    std::uint32_t bytesPerSample_;
    std::shared_ptr<D10AudioRenderer> sound_;
    std::shared_ptr<HDD10VideoRenderer> picture_;
};

} // namespace ZENTCORE::NS_ClipReader
