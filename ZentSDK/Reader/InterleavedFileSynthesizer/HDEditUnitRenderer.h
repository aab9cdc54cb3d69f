// Edit units of MPEG HD clips: system item, the stored picture filled to a
// multiple of 2048, one AES3 element per channel, the ancillary data.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"

namespace ZENTCORE::NS_ClipReader {

// The HD family's picture and sound steps, plugged into the base class through its virtual
// methods. One instance is shared by the body cache and the direct reads, and its methods for
// sizes and rendering are const.
class HDEditUnitRenderer : public EditUnitRenderer {
public:
    static std::shared_ptr<HDEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                      std::shared_ptr<FileStructureDatabase> const& layout,
                                                      std::shared_ptr<RealtimeFileReader> const& reader);

    // MPEG pictures vary in size, so a size holds for its own edit unit only: a picture filled to
    // 4096 octets and one filled to 6144 make edit units that differ by 2048 from the picture
    // alone.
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
    // Private, so that code outside the class gets an instance only through create, already owned
    // by a shared_ptr.
    HDEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> const& facts,
                       std::shared_ptr<FileStructureDatabase> const& layout,
                       std::shared_ptr<RealtimeFileReader> const& reader);

    std::shared_ptr<AES3AudioRenderer> sound_;
    std::shared_ptr<HDD10VideoRenderer> picture_;
};

} // namespace ZENTCORE::NS_ClipReader
