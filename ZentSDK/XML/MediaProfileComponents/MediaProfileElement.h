// The media profile (MEDIAPRO.XML): what a volume holds, the system that
// described it and the medium.
//
//   <MediaProfile xmlns="http://xmlns.vorn.com/pro/metadata/mediaprofile"
//                 createdAt="2007-03-14T09:26:53Z" version="1.00">
//     <Properties>
//       <System systemId="0000000000000000" systemKind="..."/>
//       <Attached mediaId="..." mediaKind="GlimmerDisc"/>
//       <Metadata type="text/xml; charset=utf-8">
//         <dm:DiscMeta xmlns:dm="...">...</dm:DiscMeta>   another document
//       </Metadata> ...
//     </Properties>
//     <Contents>
//       <Material .../> ...                                MaterialElements.h
//     </Contents>
//   </MediaProfile>
//
// Properties is written with its tags also when empty; a Metadata without
// an embedded element and a Contents without materials are not written.
// With a prefix every name carries it and the root declares "xmlns:" and
// the prefix; an embedded element is written under its Metadata's own
// prefix when it has one.
#pragma once

#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/MediaProfileComponents/MaterialElements.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaKindType.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

// <System systemId="16 digits" systemKind="..."/>, both always.
class SystemElement : public GenericXMLElement {
public:
    SystemElement();
    ~SystemElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_HEX_FAMILY(SystemId, systemId_, HexBinaryType<8>)
    ZENT_XML_TEXT_FAMILY(SystemKind, systemKind_, StringType)

private:
    HexBinaryType<8> systemId_;
    StringType systemKind_;
};

// <Attached mediaId="32 digits" mediaKind="GlimmerDisc"/>, both always; the
// media kind is "GlimmerDisc" until changed.
class AttachedElement : public GenericXMLElement {
public:
    AttachedElement();
    ~AttachedElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_HEX_FAMILY(MediaId, mediaId_, HexBinaryType<16>)
    ZENT_XML_VALUE_FAMILY(MediaKind, mediaKind_, MediaKindType, NS_MEDIAKINDTYPE::MediaKindTypeValue)
    ZENT_XML_TEXT_FAMILY(MediaName, mediaName_, StringType)

private:
    HexBinaryType<16> mediaId_;
    MediaKindType mediaKind_;
    StringType mediaName_;
};

// The root element of another document, held with the type of its text and
// the prefix it is written under (empty: the media profile's own).
class MetadataElement : public GenericXMLElement {
public:
    MetadataElement();
    ~MetadataElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual void setType(std::wstring const& type);
    virtual std::wstring const& getType() const;
    // A null prefix throws "invalid pointer" and changes nothing.
    virtual void setXMLMetadata(std::shared_ptr<GenericXMLElement> const& element, wchar_t const* prefix);
    virtual std::shared_ptr<GenericXMLElement> getXMLMetadata() const;
    virtual std::wstring const& getXMLMetadataPrefix() const;
    // Releases the element and empties the prefix.
    virtual void clearXMLMetadata();

private:
    std::wstring type_;
    std::wstring xmlMetadataPrefix_;
    std::shared_ptr<GenericXMLElement> xmlMetadata_;
};

class PropertiesElement : public GenericXMLElement {
public:
    PropertiesElement();
    ~PropertiesElement() override;

    // A new System in place of any held; no Attached.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_CHILD_FAMILY(test, System, SystemElement, system_)
    ZENT_XML_CHILD_FAMILY(test, Attached, AttachedElement, attached_)
    ZENT_XML_LIST_FAMILY(Metadata, MetadataElement, metadata_)

private:
    std::shared_ptr<SystemElement> system_;
    std::shared_ptr<AttachedElement> attached_;
    std::vector<std::shared_ptr<MetadataElement>> metadata_;
};

class ContentsElement : public GenericXMLElement {
public:
    ContentsElement();
    ~ContentsElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_LIST_FAMILY(Material, MaterialElement, materials_)

private:
    std::vector<std::shared_ptr<MaterialElement>> materials_;
};

class MediaProfileElement : public GenericXMLElement {
public:
    MediaProfileElement();
    ~MediaProfileElement() override;

    // A new Properties (with its System) in place of any held; no Contents.
    void createChildElements() override;
    // Written in the element's own namespace whatever `uri` says.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getAbbreviatedXmlns() const;

    // The time stamp setter checks: "invalid time stamp value" for a record
    // that is no time (a month of 13), which would be written into a
    // document that no reader takes back.
    ZENT_XML_DATE_TIME_FAMILY(CreatedAt, createdAt_)
    ZENT_XML_GET_RAW(getCreatedAtAsTimeStamp, createdAt_, _ZENT_TIMESTAMP)

    // Not examined.
    virtual void setVersion(std::wstring const& version);
    virtual std::wstring const& getVersion() const;

    ZENT_XML_CHILD_FAMILY(test, Properties, PropertiesElement, properties_)
    ZENT_XML_CHILD_FAMILY(test, Contents, ContentsElement, contents_)

private:
    std::wstring xmlns_;
    std::wstring xmlnsAbbrev_;
    DateTimeType createdAt_;
    std::wstring version_;
    std::shared_ptr<PropertiesElement> properties_;
    std::shared_ptr<ContentsElement> contents_;
};

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
