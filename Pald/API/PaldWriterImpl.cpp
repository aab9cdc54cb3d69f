#include "API/PaldWriterImpl.h"

#include "KLV/Assertion.h"
#include "Model/Preface.h"
#include "Stream/PartitionKeys.h"

#include <array>
#include <sstream>
#include <string>

namespace {

// Checked before the chain is built over the stream.
std::ostream& presentStream(std::shared_ptr<std::ostream> const& stream)
{
    util::assertion_check(stream != nullptr, "output stream is present");
    return *stream;
}

// The footer partition offset within a partition pack: after the key, the
// four-octet length and the versions, KAG size, this and previous partition.
constexpr std::streamoff FooterPartitionField = 16 + 4 + 2 + 2 + 4 + 8 + 8;
// The octet of a partition pack key that tells open or closed, complete or
// incomplete, and its value for closed and complete.
constexpr std::streamoff PartitionKeyStatusOctet = 14;
constexpr unsigned char ClosedCompleteStatus = 0x04;

} // namespace

// --- PaldFooterLinker -----------------------------------------------------------

std::streamoff PaldFooterLinker::position() const
{
    return static_cast<std::streamoff>(output_.tellp());
}

void PaldFooterLinker::startStream()
{
    start_ = position();
    header_ = -1;
    footer_ = -1;
    next_.startStream();
}

void PaldFooterLinker::startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize)
{
    // Nothing of the pack has been written yet: the output stands where it
    // will begin.
    if (start_ >= 0) {
        std::streamoff const here = position() - start_;
        if (isHeaderPartitionKey(key) && header_ < 0) {
            header_ = here;
            headerKey_ = key;
            headerValue_ = value;
            headerPackSize_ = packSize;
        }
        else if (isFooterPartitionKey(key))
            footer_ = here;
    }
    next_.startPartition(key, value, packSize);
}

void PaldFooterLinker::endStream()
{
    next_.endStream();
    if (start_ < 0 || header_ < 0 || footer_ < 0)
        return;
    std::streampos const end = output_.tellp();
    auto const offset = static_cast<std::uint64_t>(footer_);
    std::array<char, 8> octets;
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<char>(offset >> (8 * (7 - i)));
    output_.seekp(start_ + header_ + FooterPartitionField);
    output_.write(octets.data(), octets.size());
    output_.seekp(end);
    util::assertion_check(output_.good(), "successful write()");
}

PaldWriterImpl::PaldWriterImpl(std::shared_ptr<std::ostream> stream)
    : stream_(std::move(stream)),
      factory_(std::make_shared<PaldMetadataFactory>()),
      writer_(presentStream(stream_)),
      footerLinker_(writer_.structureHandler(), *stream_),
      metadataCoder_(writer_.metadataHandler(), *factory_),
      indexCoder_(writer_.indexHandler()),
      muxer_(writer_.essenceHandler()),
      systemCoder_(muxer_.systemHandler())
{
}

void PaldWriterImpl::setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory)
{
    if (!factory)
        factory = std::make_shared<PaldMetadataFactory>();
    // The coder is switched before the old factory may go.
    metadataCoder_.setMetadataFactory(*factory);
    factory_ = std::move(factory);
}

bool PaldWriterImpl::completeHeader(std::shared_ptr<Preface> const& model)
{
    std::streamoff const header = footerLinker_.headerPosition();
    if (header < 0)
        return false;
    // The header partition is coded again apart, as it was started, with the
    // new metadata: its pack and fill come out as long as the first time, so
    // what follows them is the metadata region, padded to the same length.
    MXFPartitionValue const& value = footerLinker_.headerValue();
    std::ostringstream scratch;
    {
        MXFWriter writer(scratch);
        PaldMetadataCoder coder(writer.metadataHandler(), *factory_);
        writer.structureHandler().startStream();
        writer.structureHandler().startPartition(footerLinker_.headerKey(), value, footerLinker_.headerPackSize());
        coder.startMetadata();
        coder.model({model});
        coder.endMetadata();
    }
    std::string const coded = scratch.str();
    util::assertion_check(value.headerByteCount != 0 && coded.size() >= value.headerByteCount,
                          "header metadata fits its partition");
    std::size_t const packLength = coded.size() - value.headerByteCount;

    std::streampos const end = stream_->tellp();
    stream_->seekp(header + PartitionKeyStatusOctet);
    stream_->put(static_cast<char>(ClosedCompleteStatus));
    stream_->seekp(header + static_cast<std::streamoff>(packLength));
    stream_->write(coded.data() + packLength, static_cast<std::streamsize>(value.headerByteCount));
    stream_->seekp(end);
    util::assertion_check(stream_->good(), "successful write()");
    return true;
}

std::shared_ptr<PaldWriter> createPaldWriter(std::shared_ptr<std::ostream> stream)
{
    return std::make_shared<PaldWriterImpl>(std::move(stream));
}
