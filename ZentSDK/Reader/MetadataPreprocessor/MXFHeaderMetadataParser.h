// The header metadata of a clip's video file (the clip id followed by
// "V01.MXF"): the toolkit's sequential reader runs over the file until the
// first header metadata is decoded and is stopped there, so nothing of the
// essence behind it is read. The getters walk from the decoded Preface to
// what the synthesized file takes over: identities, dates, the timecode
// components and the source package's picture descriptor.
//
// Failures are SDKException -2000: "no preface found" or "unknown error
// while parsing MXF header" from create (a stream that ends inside or before
// the header metadata, a toolkit error, a first set that is no Preface), and
// "unknown error while processing metadata" from a getter whose walk misses
// a set on its way. Only the first track of a package and the first
// component of its sequence are looked at for the timecode.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"
#include "Model/PictureDescriptors.h"
#include "Model/Preface.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>

namespace ZENTCORE::NS_ClipReader {

class MXFHeaderMetadataParser {
public:
    static std::shared_ptr<MXFHeaderMetadataParser> create(std::shared_ptr<std::istream> stream);

    virtual ~MXFHeaderMetadataParser() = default;

    // Each getter starts again from the Preface; what they hand out lives as
    // long as the parser.
    virtual MXFUID const& getInstanceUID() const;
    virtual MXFTimestamp const& getPrefaceLastModifiedDate() const;
    // The last of the Preface's identifications.
    virtual std::shared_ptr<Identification const> getIdentification() const;
    virtual MXFTimestamp const& getMaterialPackageCreationDate() const;
    virtual MXFTimestamp const& getMaterialPackageModifiedDate() const;
    virtual bool getMaterialTimecodeComponentDropFrame() const;
    virtual std::int64_t getMaterialTimecodeComponentStartTimecode() const;
    virtual UMID const& getSourcePackageID() const;
    virtual MXFTimestamp const& getSourcePackageCreationDate() const;
    virtual MXFTimestamp const& getSourcePackageModifiedDate() const;
    virtual bool getSourceTimecodeComponentDropFrame() const;
    virtual std::int64_t getSourceTimecodeComponentStartTimecode() const;
    // The source package's descriptor, or the first picture descriptor among
    // the sub-descriptors of a multiple descriptor.
    virtual std::shared_ptr<PictureDescriptor const> getPictureDescriptor() const;
    // The material package's UMID, which a clip's own identity repeats.
    virtual UMID const& getMaterialPackageID() const;
    // The edit rate of the source package's first timeline track of
    // pictures (its sequence's data definition, of any version); nothing
    // when the package has none.
    virtual std::optional<MXFRational> getPictureEditRate() const;

protected:
    explicit MXFHeaderMetadataParser(std::shared_ptr<Preface> preface) : preface_(std::move(preface)) {}

private:
    std::shared_ptr<Preface> preface_;
};

} // namespace ZENTCORE::NS_ClipReader
