// The maker's extension of a clip's non-real-time metadata: the camera
// (its layout, lens and device parts) and the GPS reference. These elements
// are always written under the prefix "vorn", which the root binds to the
// extension's namespace, whatever prefix the document itself uses.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

template <class Derived>
using VornAttributesOnlyElement = AttributesOnlyElement<Derived, XMLNS_VORN_PREFIX>;

// <vorn:CameraLayout pixel="1920" numOfVerticalLine="1080" ImageRev="true"
// blackSetUpLevel="0"/>. ImageRev is a plain flag, written only when true.
class VornCameraLayoutElement : public VornAttributesOnlyElement<VornCameraLayoutElement> {
public:
    VornCameraLayoutElement();
    ~VornCameraLayoutElement() override;

    ZENT_XML_VALUE_FAMILY(Pixel, pixel_, IntegerType<unsigned short>, unsigned short)
    ZENT_XML_VALUE_FAMILY(NumOfVerticalLine, numOfVerticalLine_, IntegerType<unsigned short>, unsigned short)
    // "Empty" is false.
    virtual bool isImageRevEmpty() const { return !imageRev_; }
    virtual void clearImageRev() { imageRev_ = false; }
    virtual void setImageRev(bool imageRev) { imageRev_ = imageRev; }
    // "" and "false" clear it, "true" sets it; any other text throws
    // "unsupported value" and leaves it.
    virtual void setImageRev(std::wstring const& text);
    virtual bool getImageRev() const { return imageRev_; }
    virtual std::wstring getImageRevAsString() const { return getImageRevAsCString(); }
    // The raw setter takes an unsigned short, stored into the 32-bit value.
    ZENT_XML_IS_EMPTY(isBlackSetUpLevelEmpty, blackSetUpLevel_)
    ZENT_XML_CLEAR(clearBlackSetUpLevel, blackSetUpLevel_)
    ZENT_XML_SET_COPY(setBlackSetUpLevel, blackSetUpLevel_, IntegerType<unsigned int>)
    ZENT_XML_SET_TEXT(setBlackSetUpLevel, blackSetUpLevel_)
    ZENT_XML_SET_RAW(setBlackSetUpLevel, blackSetUpLevel_, unsigned short)
    ZENT_XML_GET_OBJECT(getBlackSetUpLevel, blackSetUpLevel_, IntegerType<unsigned int>)
    ZENT_XML_GET_TEXT(getBlackSetUpLevelAsString, blackSetUpLevel_)
    ZENT_XML_GET_RAW(getBlackSetUpLevelValue, blackSetUpLevel_, unsigned int)
    // "true" or "false".
    virtual wchar_t const* getImageRevAsCString() const { return imageRev_ ? L"true" : L"false"; }

    static std::span<AttributeRow<VornCameraLayoutElement> const> attributeTable();

private:
    IntegerType<unsigned short> pixel_;
    IntegerType<unsigned short> numOfVerticalLine_;
    bool imageRev_ = false;
    IntegerType<unsigned int> blackSetUpLevel_;
};

// <vorn:Lenz value="..."/>; nothing while the value is not set.
class VornLenzElement : public GenericXMLElement {
public:
    VornLenzElement();
    ~VornLenzElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Value, value_, StringType)

    static std::span<AttributeRow<VornLenzElement> const> attributeTable();

private:
    StringType value_;
};

// <vorn:CamElement hardware="..." software="..."/>
class VornCamElementElement : public VornAttributesOnlyElement<VornCamElementElement> {
public:
    VornCamElementElement();
    ~VornCamElementElement() override;

    ZENT_XML_TEXT_FAMILY(Hardware, hardware_, StringType)
    ZENT_XML_TEXT_FAMILY(Software, software_, StringType)

    static std::span<AttributeRow<VornCamElementElement> const> attributeTable();

private:
    StringType hardware_;
    StringType software_;
};

// <vorn:CamDevice> its CamElements </vorn:CamDevice>; nothing at all while
// it has none.
class VornCamDeviceElement : public GenericXMLElement {
public:
    VornCamDeviceElement();
    ~VornCamDeviceElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_LIST_FAMILY(CamElement, VornCamElementElement, camElements_)

private:
    std::vector<std::shared_ptr<VornCamElementElement>> camElements_;
};

// <vorn:Camera> CameraLayout, Lenz, CamDevice, each when held </vorn:Camera>,
// with start and end tags also when empty.
class VornCameraElement : public GenericXMLElement {
public:
    VornCameraElement();
    ~VornCameraElement() override;
    // A new CameraLayout (flag false, numbers not set), the child every
    // camera needs; Lenz and CamDevice stay as they are.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_CHILD_FAMILY(has, CameraLayout, VornCameraLayoutElement, cameraLayout_)
    ZENT_XML_CHILD_FAMILY(has, Lenz, VornLenzElement, lenz_)
    ZENT_XML_CHILD_FAMILY(has, CamDevice, VornCamDeviceElement, camDevice_)

private:
    std::shared_ptr<VornCameraLayoutElement> cameraLayout_;
    std::shared_ptr<VornLenzElement> lenz_;
    std::shared_ptr<VornCamDeviceElement> camDevice_;
};

// <vorn:Gps ref="..."/>
class VornGpsElement : public VornAttributesOnlyElement<VornGpsElement> {
public:
    VornGpsElement();
    ~VornGpsElement() override;

    ZENT_XML_TEXT_FAMILY(Ref, ref_, StringType)

    static std::span<AttributeRow<VornGpsElement> const> attributeTable();

private:
    StringType ref_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
