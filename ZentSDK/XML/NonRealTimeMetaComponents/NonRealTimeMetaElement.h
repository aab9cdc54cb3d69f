// The root of a clip's non-real-time metadata document (the clip's id
// followed by "M01.XML"):
//   <NonRealTimeMeta xmlns="...:ver.1.30" xmlns:vorn="..." xmlns:lib="..."
//                    lastUpdate="2004-02-29T10:00:00Z">
//     at most one child of each of 23 kinds, always written in one order
//   </NonRealTimeMeta>
// Its namespace text is its version. A new root is 1.30; a read one keeps
// the text it was read with; setVersion1_10 is the one change of version.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/ChangeTableElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/DeviceElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/FormatElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/IdentityElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/KlvPacketElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/TextElements.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/VornElements.h"

#include <memory>
#include <span>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

class NonRealTimeMetaElement : public GenericXMLElement {
public:
    NonRealTimeMetaElement();
    ~NonRealTimeMetaElement() override;

    // New TargetMaterial, Duration, LtcChangeTable and CreationDate, the
    // children every document has, with nothing set; the others stay.
    void createChildElements() override;
    // Declares the document's namespace ("xmlns", or "xmlns:" and the
    // prefix), then "xmlns:vorn" and "xmlns:lib", which the maker's
    // elements and "lib:Alias" use under a prefix too; then lastUpdate
    // (always) and the children in their order. `uri` is not used: the
    // children get the root's own namespace.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;
    // The root's namespace URI is its namespace text.
    void setUri(wchar_t const* uri) override;

    virtual std::wstring const& getXmlns() const { return xmlns_; }
    // Unchecked: the reader checks what it sets.
    virtual void setXmlns(std::wstring const& xmlns) { xmlns_ = xmlns; }
    virtual std::wstring const& getXmlnsVorn() const { return xmlnsVorn_; }
    virtual std::wstring const& getXmlnsLib() const { return xmlnsLib_; }
    virtual void setXmlnsLib(wchar_t const* xmlnsLib) { xmlnsLib_ = xmlnsLib; }
    virtual void setXmlnsLib(std::wstring const& xmlnsLib) { xmlnsLib_ = xmlnsLib; }
    ZENT_XML_DATE_TIME_FAMILY(LastUpdateAttribute, lastUpdate_)

    ZENT_XML_CHILD_FAMILY(has, TargetMaterial, TargetMaterialElement, targetMaterial_)
    ZENT_XML_CHILD_FAMILY(has, Duration, DurationElement, duration_)
    ZENT_XML_CHILD_FAMILY(has, LtcChangeTable, LtcChangeTableElement, ltcChangeTable_)
    ZENT_XML_CHILD_FAMILY(has, CreationDate, CreationDateElement, creationDate_)
    ZENT_XML_CHILD_FAMILY(has, LastUpdate, LastUpdateElement, lastUpdateElement_)
    ZENT_XML_CHILD_FAMILY(has, TypicalUbit, TypicalUbitElement, typicalUbit_)
    ZENT_XML_CHILD_FAMILY(has, KeyFrame, KeyFrameElement, keyFrame_)
    ZENT_XML_CHILD_FAMILY(has, BodyUmidBasicChangeTable, BodyUmidBasicChangeTableElement, bodyUmidBasicChangeTable_)
    ZENT_XML_CHILD_FAMILY(has, BodyUmidWhenChangeTable, BodyUmidWhenChangeTableElement, bodyUmidWhenChangeTable_)
    ZENT_XML_CHILD_FAMILY(has, BodyUmidWhereChangeTable, BodyUmidWhereChangeTableElement, bodyUmidWhereChangeTable_)
    ZENT_XML_CHILD_FAMILY(has, BodyUmidWhoChangeTable, BodyUmidWhoChangeTableElement, bodyUmidWhoChangeTable_)
    ZENT_XML_CHILD_FAMILY(has, KlvPacketTable, KlvPacketTableElement, klvPacketTable_)
    ZENT_XML_CHILD_FAMILY(has, VideoFormat, VideoFormatElement, videoFormat_)
    ZENT_XML_CHILD_FAMILY(has, AudioFormat, AudioFormatElement, audioFormat_)
    ZENT_XML_CHILD_FAMILY(has, SubStream, SubStreamElement, subStream_)
    ZENT_XML_CHILD_FAMILY(has, VornCamera, VornCameraElement, vornCamera_)
    ZENT_XML_CHILD_FAMILY(has, Device, DeviceElement, device_)
    ZENT_XML_CHILD_FAMILY(has, Lens, LensElement, lens_)
    ZENT_XML_CHILD_FAMILY(has, Creator, CreatorElement, creator_)
    ZENT_XML_CHILD_FAMILY(has, Title, TitleElement, title_)
    ZENT_XML_CHILD_FAMILY(has, Description, DescriptionElement, description_)
    ZENT_XML_CHILD_FAMILY(has, RecordingMode, RecordingModeElement, recordingMode_)
    ZENT_XML_CHILD_FAMILY(has, VornGps, VornGpsElement, vornGps_)

    // Makes the document a 1.10 one: the 1.10 namespaces (the maker's stays),
    // no Lens, no RecordingMode and no halfStep in the LtcChangeTable, none of
    // which 1.10 has. A root whose namespace is already the 1.10 text is left
    // as it is.
    void setVersion1_10();

    static std::span<AttributeRow<NonRealTimeMetaElement> const> attributeTable();

private:
    std::wstring xmlns_ = XMLNS1_30;
    std::wstring xmlnsVorn_ = XMLNS_VORN;
    std::wstring xmlnsLib_ = XMLNS_LIB_NO_VER;
    DateTimeType lastUpdate_;

    std::shared_ptr<TargetMaterialElement> targetMaterial_;
    std::shared_ptr<DurationElement> duration_;
    std::shared_ptr<LtcChangeTableElement> ltcChangeTable_;
    std::shared_ptr<CreationDateElement> creationDate_;
    std::shared_ptr<LastUpdateElement> lastUpdateElement_;
    std::shared_ptr<TypicalUbitElement> typicalUbit_;
    std::shared_ptr<KeyFrameElement> keyFrame_;
    std::shared_ptr<BodyUmidBasicChangeTableElement> bodyUmidBasicChangeTable_;
    std::shared_ptr<BodyUmidWhenChangeTableElement> bodyUmidWhenChangeTable_;
    std::shared_ptr<BodyUmidWhereChangeTableElement> bodyUmidWhereChangeTable_;
    std::shared_ptr<BodyUmidWhoChangeTableElement> bodyUmidWhoChangeTable_;
    std::shared_ptr<KlvPacketTableElement> klvPacketTable_;
    std::shared_ptr<VideoFormatElement> videoFormat_;
    std::shared_ptr<AudioFormatElement> audioFormat_;
    std::shared_ptr<SubStreamElement> subStream_;
    std::shared_ptr<VornCameraElement> vornCamera_;
    std::shared_ptr<DeviceElement> device_;
    std::shared_ptr<LensElement> lens_;
    std::shared_ptr<CreatorElement> creator_;
    std::shared_ptr<TitleElement> title_;
    std::shared_ptr<DescriptionElement> description_;
    std::shared_ptr<RecordingModeElement> recordingMode_;
    std::shared_ptr<VornGpsElement> vornGps_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
