/*
 * Decodes the header metadata of an MXF stream once and then answers questions by walking the
 * object tree below its Preface. The create function drives the reader, whose handler stores the
 * Preface and leaves the read by an exception as soon as the metadata ends. Each getter starts its
 * walk again from the Preface, and the nested walks turn whatever goes wrong into one content
 * error. Only the picture edit rate has an empty answer of its own, for a source package without a
 * matching track.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/MXFHeaderMetadataParser.h"

#include "FrontEnd/PaldReader.h"
#include "Labels/CommonLabels.h"
#include "Model/MultipleDescriptor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <functional>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Thrown only to stop the reader once the header metadata is decoded.
struct EndOfMetadataException {};

// Carries the Preface out of the reader. It writes through a reference to a local of create(), so
// the result survives the unwinding that ends the read, but the handler must not be used after
// create() returns.
class MXFHandler : public PaldMetadataHandler {
public:
    explicit MXFHandler(std::shared_ptr<Preface>& preface) : preface_(preface) {}

    void startMetadata() override {}
    // Thrown whether or not a model arrived, which is why create() checks the Preface again.
    void endMetadata() override { throw EndOfMetadataException(); }
    void model(MetadataModel const& objects) override
    {
        // An empty list and a first set of another kind both end as null, which the check below
        // rejects.
        preface_ = objects.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(objects.front());
        assertionCheck(__FILE__, __LINE__, preface_ != nullptr, SDKError::Content, "first set is a Preface");
    }
    void xmlMetadata(unsigned char const*, unsigned long) override {}

private:
    std::shared_ptr<Preface>& preface_;
};

// A step of a walk that found no set, or none of its kind.
struct MissingSet {};

// Lets a chain of steps dereference each result directly: a null pointer leaves the chain as an
// exception, which the surrounding walk converts.
template <class T>
std::shared_ptr<T> present(std::shared_ptr<T> set)
{
    if (set == nullptr)
        throw MissingSet();
    return set;
}

// Runs one walk; any failure on the way (a set that is not there or not of
// its kind, an index out of its list) becomes the walk's own failure, with
// the line of the outermost walk.
template <class Result>
Result walk(unsigned long line, std::function<Result()> const& steps)
{
    try {
        // The final result is checked as well, so a walk never returns null and its callers may
        // dereference at once.
        return present(steps());
    } catch (...) {
        // An SDKException from a nested walk is replaced too, so its own message and line do not
        // reach the caller.
        throw SDKException(__FILE__, line, SDKError::Content, "unknown error while processing metadata");
    }
}

// The first entry of a list whose dynamic type is T, or nothing.
template <class T, class Owner, class Getter>
std::shared_ptr<T const> findFirst(Owner const& owner, std::size_t count, Getter get)
{
    // List order decides between several matches. A null entry fails the cast and is passed over.
    for (std::size_t i = 0; i < count; ++i)
        if (auto typed = std::dynamic_pointer_cast<T const>((owner.*get)(i)))
            return typed;
    return nullptr;
}

std::shared_ptr<Identification const> getIdentificationFromPreface(Preface const& preface)
{
    return walk<std::shared_ptr<Identification const>>(__LINE__, [&] {
        // Takes the last entry, not the first: of three identifications, the one at index 2.
        return preface.getIdentification(preface.countIdentifications() - 1);
    });
}

std::shared_ptr<ContentStorage const> getContentStorageFromPreface(Preface const& preface)
{
    return walk<std::shared_ptr<ContentStorage const>>(__LINE__, [&] { return preface.contentStorage(); });
}

// The line is a parameter so that an error points at the material or source package function
// instead of this shared template.
template <class Package>
std::shared_ptr<Package const> getPackageFromPreface(Preface const& preface, unsigned long line)
{
    return walk<std::shared_ptr<Package const>>(line, [&] {
        auto const storage = getContentStorageFromPreface(preface);
        return findFirst<Package>(*storage, storage->countPackages(), &ContentStorage::getPackage);
    });
}

std::shared_ptr<MaterialPackage const> getMaterialPackageFromPreface(Preface const& preface)
{
    return getPackageFromPreface<MaterialPackage>(preface, __LINE__);
}

std::shared_ptr<SourcePackage const> getSourcePackageFromPreface(Preface const& preface)
{
    return getPackageFromPreface<SourcePackage>(preface, __LINE__);
}

// Looks only at component 0 of track 0, and the track's segment must be a Sequence; a timecode
// component placed elsewhere is not searched for and the walk fails. The last cast needs no check
// of its own, since the walk tests what the steps return.
std::shared_ptr<TimecodeComponent const> getTimecodeComponentFromPackage(GenericPackage const& package)
{
    return walk<std::shared_ptr<TimecodeComponent const>>(__LINE__, [&] {
        auto const track = present(std::dynamic_pointer_cast<TimelineTrack const>(package.getTrack(0)));
        auto const sequence = present(std::dynamic_pointer_cast<Sequence const>(track->segment()));
        return std::dynamic_pointer_cast<TimecodeComponent const>(sequence->getComponent(0));
    });
}

std::shared_ptr<TimecodeComponent const> getMaterialTimecodeComponentFromPreface(Preface const& preface)
{
    return walk<std::shared_ptr<TimecodeComponent const>>(
        __LINE__, [&] { return getTimecodeComponentFromPackage(*getMaterialPackageFromPreface(preface)); });
}

std::shared_ptr<TimecodeComponent const> getSourceTimecodeComponentFromPreface(Preface const& preface)
{
    return walk<std::shared_ptr<TimecodeComponent const>>(
        __LINE__, [&] { return getTimecodeComponentFromPackage(*getSourcePackageFromPreface(preface)); });
}

std::shared_ptr<PictureDescriptor const> getPictureDescriptorFromPreface(Preface const& preface)
{
    return walk<std::shared_ptr<PictureDescriptor const>>(__LINE__, [&] {
        auto const descriptor = present(getSourcePackageFromPreface(preface)->descriptor());
        // With several descriptors the first picture descriptor in the list is taken; a single
        // descriptor must itself be one. If neither holds, the null result makes the walk fail.
        if (auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(descriptor))
            return findFirst<PictureDescriptor>(*multiple, multiple->countSubDescriptors(),
                                                &MultipleDescriptor::getSubDescriptor);
        return std::dynamic_pointer_cast<PictureDescriptor const>(descriptor);
    });
}

} // namespace

// Success arrives through the first catch block, because the handler ends a good read by throwing.
std::shared_ptr<MXFHeaderMetadataParser> MXFHeaderMetadataParser::create(std::shared_ptr<std::istream> stream)
{
    std::shared_ptr<Preface> preface;
    try {
        auto handler = std::make_shared<MXFHandler>(preface);
        auto reader = std::make_shared<PaldReaderImpl>(std::move(stream));
        reader->setMetadataHandler(handler);
        reader->read();
    } catch (EndOfMetadataException const&) {
        // A throw from inside this block is not caught by the catch-all beside it, so this message
        // is kept.
        assertionCheck(__FILE__, __LINE__, preface != nullptr, SDKError::Content, "no preface found");
        return std::shared_ptr<MXFHeaderMetadataParser>(new MXFHeaderMetadataParser(preface));
    } catch (...) {
    }
    // Reached after any other exception, and also when read() returns normally, which means that
    // the end of the metadata was never reported.
    throw SDKException(__FILE__, __LINE__, SDKError::Content, "unknown error while parsing MXF header");
}

MXFUID const& MXFHeaderMetadataParser::getInstanceUID() const
{
    return preface_->instanceUID();
}

MXFTimestamp const& MXFHeaderMetadataParser::getPrefaceLastModifiedDate() const
{
    return preface_->lastModifiedDate();
}

std::shared_ptr<Identification const> MXFHeaderMetadataParser::getIdentification() const
{
    return getIdentificationFromPreface(*preface_);
}

MXFTimestamp const& MXFHeaderMetadataParser::getMaterialPackageCreationDate() const
{
    // The walk's shared pointer is gone on return, so the reference relies on the metadata model
    // still holding the package.
    return getMaterialPackageFromPreface(*preface_)->packageCreationDate();
}

MXFTimestamp const& MXFHeaderMetadataParser::getMaterialPackageModifiedDate() const
{
    return getMaterialPackageFromPreface(*preface_)->packageModifiedDate();
}

bool MXFHeaderMetadataParser::getMaterialTimecodeComponentDropFrame() const
{
    return getMaterialTimecodeComponentFromPreface(*preface_)->dropFrame();
}

std::int64_t MXFHeaderMetadataParser::getMaterialTimecodeComponentStartTimecode() const
{
    // Walks to the same component as the drop-frame getter, so the two values belong together.
    return getMaterialTimecodeComponentFromPreface(*preface_)->startTimecode();
}

UMID const& MXFHeaderMetadataParser::getMaterialPackageID() const
{
    return getMaterialPackageFromPreface(*preface_)->packageUID();
}

UMID const& MXFHeaderMetadataParser::getSourcePackageID() const
{
    return getSourcePackageFromPreface(*preface_)->packageUID();
}

MXFTimestamp const& MXFHeaderMetadataParser::getSourcePackageCreationDate() const
{
    return getSourcePackageFromPreface(*preface_)->packageCreationDate();
}

MXFTimestamp const& MXFHeaderMetadataParser::getSourcePackageModifiedDate() const
{
    return getSourcePackageFromPreface(*preface_)->packageModifiedDate();
}

bool MXFHeaderMetadataParser::getSourceTimecodeComponentDropFrame() const
{
    return getSourceTimecodeComponentFromPreface(*preface_)->dropFrame();
}

std::int64_t MXFHeaderMetadataParser::getSourceTimecodeComponentStartTimecode() const
{
    return getSourceTimecodeComponentFromPreface(*preface_)->startTimecode();
}

std::shared_ptr<PictureDescriptor const> MXFHeaderMetadataParser::getPictureDescriptor() const
{
    return getPictureDescriptorFromPreface(*preface_);
}

std::optional<MXFRational> MXFHeaderMetadataParser::getPictureEditRate() const
{
    // The octet at index 7 is left open, so labels that differ from the picture label only there
    // still match.
    static constexpr KLVKeyMask PictureData = KLVKeyMask(DataDefinitionPicture).withWildcard(7);
    // A missing source package still throws here; only a missing picture track gives an empty
    // result.
    auto const source = getSourcePackageFromPreface(*preface_);
    for (std::size_t i = 0; i < source->countTracks(); ++i) {
        auto const track = std::dynamic_pointer_cast<TimelineTrack const>(source->getTrack(i));
        // Tracks that are not timeline tracks or have no segment are skipped, and the null tests
        // must come before the data definition is read. The first picture track settles the rate.
        if (track != nullptr && track->segment() != nullptr && PictureData.matches(track->segment()->dataDefinition()))
            return track->editRate();
    }
    return std::nullopt;
}

} // namespace ZENTCORE::NS_ClipReader
