/*
 * Separates the XML metadata item from all other KLV items. Its octets are gathered between start
 * and end, however many value calls bring them, and reach the handler in one piece; everything
 * else is passed on through KLVForwarder.
 */
#include "FrontEnd/PaldMetadataParser.h"

#include "Labels/FrontEndLabels.h"

#include <algorithm>

namespace {
// Room reserved up front for an XML item; more grows as octets arrive, so a
// false length in the file allocates nothing by itself.
constexpr unsigned long long XMLReservation = 1 << 16;
} // namespace

PaldMetadataParser::PaldMetadataParser(PaldMetadataHandler& handler, MXFMetadataFactory& factory)
    : handler_(handler),
      modelParser_(std::make_unique<MXFMetadataModelParser>(handler, factory)),
      metadataParser_(std::make_unique<MXFMetadataParser>(*modelParser_))
{
}

PaldMetadataParser::~PaldMetadataParser()
{
    // The metadata parser was built on the model parser, so it goes first.
    metadataParser_.reset();
    modelParser_.reset();
}

void PaldMetadataParser::setErrorHandler(ErrorHandler& errorHandler)
{
    modelParser_->setErrorHandler(&errorHandler);
    metadataParser_->setErrorHandler(errorHandler);
}

bool PaldMetadataParser::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    inXMLItem_ = key == XMLMetadataItemKey;
    if (!inXMLItem_)
        return KLVForwarder::startIndividualItem(key, length);
    buffer_.clear();
    // A stated length of 200 reserves 200 octets, one of ten million only 65536.
    buffer_.reserve(static_cast<std::size_t>(std::min(length, XMLReservation)));
    return true;
}

void PaldMetadataParser::value(unsigned char const* bytes, unsigned long long count)
{
    if (inXMLItem_)
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    else
        KLVForwarder::value(bytes, count);
}

void PaldMetadataParser::endIndividualItem(KLVKey const& key)
{
    if (!inXMLItem_) {
        KLVForwarder::endIndividualItem(key);
        return;
    }
    inXMLItem_ = false;
    // Reports an empty item too, with size 0 and a possibly null pointer. The octets stay in the
    // buffer until the next XML item clears it.
    handler_.xmlMetadata(buffer_.data(), buffer_.size());
}
