// The KLV packets of a clip's non-real-time metadata, each in force from
// its frame on: <KlvPacket key="32 digits" frameCount="0"
// lengthValue="hex bytes" status="start"/>, in a KlvPacketTable. The bytes
// of lengthValue (a KLV length and value) go into the clip's synthesized
// MXF files.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/KlvPacketStatusType.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// key only when set, lengthValue only when it has bytes.
class KlvPacketElement : public AttributesOnlyElement<KlvPacketElement> {
public:
    KlvPacketElement();
    ~KlvPacketElement() override;

    ZENT_XML_HEX_FAMILY(Key, key_, HexBinaryType<16>)
    ZENT_XML_VALUE_FAMILY(FrameCount, frameCount_, IntegerType<unsigned int>, unsigned int)
    virtual bool isLengthValueEmpty() const { return lengthValue_.empty(); }
    virtual void clearLengthValue() { lengthValue_.clear(); }
    virtual void setLengthValue(std::vector<unsigned char> const& bytes) { lengthValue_ = bytes; }
    // Hexadecimal digits of either case, two a byte; an odd count makes the
    // first digit a byte of its own ("ABC" is 0A BC). A character that is no
    // hexadecimal digit throws "hexBinary, invalid character" and leaves the
    // bytes as they were.
    virtual void setLengthValue(std::wstring const& text);
    virtual std::vector<unsigned char> const& getLengthValue() const { return lengthValue_; }
    // Two upper-case digits a byte; "" for no bytes.
    virtual std::wstring getLengthValueAsString() const;
    virtual std::vector<unsigned char> const& getLengthValueValue() const { return lengthValue_; }
    ZENT_XML_VALUE_FAMILY(Status, status_, KlvPacketStatusType, NS_KLVPACKET::KlvPacketStatusTypeValue)

    static std::span<AttributeRow<KlvPacketElement> const> attributeTable();

private:
    HexBinaryType<16> key_;
    IntegerType<unsigned int> frameCount_;
    std::vector<unsigned char> lengthValue_;
    KlvPacketStatusType status_;
};

// Its packets in order between its start and end tags (also when it has
// none); empty pointers are skipped.
class KlvPacketTableElement : public GenericXMLElement {
public:
    KlvPacketTableElement();
    ~KlvPacketTableElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_LIST_FAMILY(KlvPacket, KlvPacketElement, packets_)

private:
    std::vector<std::shared_ptr<KlvPacketElement>> packets_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
