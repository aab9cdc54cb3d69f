// The base of edit-unit renderers that tests and fuzz targets put in place of
// a family's: only getSize and render are theirs to give; the family's
// element steps are never reached.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"

#include <memory>

class EditUnitRendererDouble : public ZENTCORE::NS_ClipReader::EditUnitRenderer {
protected:
    EditUnitRendererDouble(std::shared_ptr<ZENTCORE::NS_ClipReader::MetadataPreprocessor> const& facts,
                           std::shared_ptr<ZENTCORE::NS_ClipReader::FileStructureDatabase> layout)
        : EditUnitRenderer(facts, std::move(layout), nullptr, KLVKey())
    {
    }

    long long renderPicture(unsigned int, ZENTCORE::NS_ClipReader::SMPTE331MTimecodeValue const&, Source,
                            unsigned char*, long long, VerbatimPieces*) const override
    {
        return 0;
    }
    long long renderSound(unsigned int, ZENTCORE::NS_ClipReader::EditUnitInputs const&, unsigned char*, long long,
                          VerbatimPieces*) const override
    {
        return 0;
    }
    long long pictureRoom(unsigned int) const override { return 0; }
    bool picturesMade() const override { return false; }
    bool soundMade() const override { return false; }
};
