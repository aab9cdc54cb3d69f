/*
 * Builds and writes the camera maker's part of the metadata: a camera holding a layout, a lens and
 * a device, and a separate GPS element. The camera's serialize passes the handler down to its
 * children, and the lens and the device drop out when they have nothing to write. Camera, lens and
 * device put their own tags under XMLNS_VORN_PREFIX whatever prefix they are given, but hand the
 * caller's prefix on to children unchanged.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/VornElements.h"

#include "ZentSDK/XML/XMLException.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

VornCameraLayoutElement::VornCameraLayoutElement() : AttributesOnlyElement(CameraLayoutElementName) {}

VornCameraLayoutElement::~VornCameraLayoutElement() = default;

// Empty text counts as "false", so it sets the value rather than clearing it. The comparison is
// exact: "True" or "1" throws, and imageRev_ then keeps what it had.
void VornCameraLayoutElement::setImageRev(std::wstring const& text)
{
    if (text.empty() || text == L"false")
        imageRev_ = false;
    else if (text == L"true")
        imageRev_ = true;
    else
        throw XMLException(__FILE__, __LINE__, "unsupported value");
}

std::span<AttributeRow<VornCameraLayoutElement> const> VornCameraLayoutElement::attributeTable()
{
    using Self = VornCameraLayoutElement;
    // The imageRev row is spelled out with its emptiness test, getter and setter so that its text
    // passes through setImageRev and its check. It is also the one row here that is left out while
    // not set.
    static constexpr AttributeRow<Self> Table[] = {
        attribute<&Self::pixel_>(PixelAttributeName, Written::Always),
        attribute<&Self::numOfVerticalLine_>(NumOfVerticalLineAttributeName, Written::Always),
        {ImageRevAttributeName, Written::WhenSet, [](Self const& e) { return e.isImageRevEmpty(); },
         [](Self const& e) { return e.getImageRevAsString(); },
         [](Self& e, std::wstring const& text) { e.setImageRev(text); }},
        attribute<&Self::blackSetUpLevel_>(BlackSetUpLevelAttributeName, Written::Always),
    };
    return Table;
}

VornLenzElement::VornLenzElement() : GenericXMLElement(LenzElementName) {}

VornLenzElement::~VornLenzElement() = default;

void VornLenzElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // The value is the only attribute, so without it the whole element is omitted.
    if (value_.isEmpty())
        return;
    beginSerialize(handler, XMLNS_VORN_PREFIX, uri);
    pushAttributes<VornLenzElement>(*this, attributeTable());
    emptyElement(true);
}

std::span<AttributeRow<VornLenzElement> const> VornLenzElement::attributeTable()
{
    static constexpr AttributeRow<VornLenzElement> Table[] = {
        attribute<&VornLenzElement::value_>(ValueAttributeName, Written::Always),
    };
    return Table;
}

VornCamElementElement::VornCamElementElement() : AttributesOnlyElement(CamElementElementName) {}

VornCamElementElement::~VornCamElementElement() = default;

std::span<AttributeRow<VornCamElementElement> const> VornCamElementElement::attributeTable()
{
    static constexpr AttributeRow<VornCamElementElement> Table[] = {
        attribute<&VornCamElementElement::hardware_>(HardwareAttributeName, Written::Always),
        attribute<&VornCamElementElement::software_>(SoftwareAttributeName, Written::Always),
    };
    return Table;
}

VornCamDeviceElement::VornCamDeviceElement() : GenericXMLElement(CamDeviceElementName) {}

VornCamDeviceElement::~VornCamDeviceElement() = default;

void VornCamDeviceElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // A device with no entries leaves no tag behind; the check must come before beginSerialize.
    if (camElements_.empty())
        return;
    beginSerialize(handler, XMLNS_VORN_PREFIX, uri);
    startElement(true);
    serializeChildren(camElements_, handler, prefix, uri);
    endElement(true);
}

VornCameraElement::VornCameraElement() : GenericXMLElement(CameraElementName) {}

VornCameraElement::~VornCameraElement() = default;

// Makes a fresh layout, replacing one already held, and lets it create its own children. Lens and
// device are not touched, so they have to be set separately.
void VornCameraElement::createChildElements()
{
    cameraLayout_ = std::make_shared<VornCameraLayoutElement>();
    cameraLayout_->createChildElements();
}

// Children go out in the fixed order layout, lens, device. The camera's start and end tags are
// written even if no child writes anything.
void VornCameraElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, XMLNS_VORN_PREFIX, uri);
    startElement(true);
    serializeChild(cameraLayout_, handler, prefix, uri);
    serializeChild(lenz_, handler, prefix, uri);
    serializeChild(camDevice_, handler, prefix, uri);
    endElement(true);
}

VornGpsElement::VornGpsElement() : AttributesOnlyElement(GpsElementName) {}

VornGpsElement::~VornGpsElement() = default;

std::span<AttributeRow<VornGpsElement> const> VornGpsElement::attributeTable()
{
    static constexpr AttributeRow<VornGpsElement> Table[] = {
        attribute<&VornGpsElement::ref_>(RefAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
