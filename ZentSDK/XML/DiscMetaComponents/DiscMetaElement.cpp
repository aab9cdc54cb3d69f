/*
 * Writes the disc metadata root and its children in document order, and can free the children
 * during that write. releaseChildrenAsWritten only arms the next serialize, which does the
 * freeing. Without it the tree stays whole and can be written again.
 */
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaConstants.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_DISCMETA {

DiscMetaElement::DiscMetaElement()
    : GenericXMLElement(DiscMetaElementName), xmlns_(XMLNS), abbreviatedXmlns_(XMLNS_ABBREV), xmlnsLib_(XMLNS_LIB)
{
}

DiscMetaElement::~DiscMetaElement() = default;

void DiscMetaElement::createChildElements()
{
    midunIdRef_ = std::make_shared<MidunIdRefElement>();
    midunIdRef_->createChildElements();
    initializedDate_ = std::make_shared<InitializedDateElement>();
    initializedDate_->createChildElements();
}

void DiscMetaElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    // The caller's uri is ignored: the root and its children are written in the namespace held in
    // xmlns_.
    wchar_t const* const uri = xmlns_.c_str();
    beginSerialize(handler, prefix, uri);
    // No prefix gives "xmlns", the prefix "dm" gives "xmlns:dm".
    std::wstring const declaration =
        prefix == nullptr ? std::wstring(XmlnsAttributeName) : std::wstring(XmlnsAttributeName) + L":" + prefix;
    pushAttribute(declaration.c_str(), uri);
    pushAttribute(XmlnsLibAttributeName, xmlnsLib_.c_str());
    startElement(true);
    // Disarmed before the first child is written, so the release holds for one write even if a
    // child throws; children already let go by then stay gone.
    bool const release = std::exchange(releaseAsWritten_, false);
    auto const write = [&](auto& child) {
        serializeChild(child, handler, prefix, uri);
        // A child that is not held triggers no callback.
        if (release && child) {
            child.reset();
            if (released_)
                released_();
        }
    };
    auto const writeEach = [&](auto& children) {
        for (auto& child : children)
            write(child);
        // Drops the null pointers that the resets left in the list.
        if (release)
            children.clear();
    };
    write(midunIdRef_);
    write(initializedDate_);
    write(mainTitle_);
    writeEach(subTitles_);
    write(discKeyFrame_);
    writeEach(userSpecificDates_);
    write(userDiscId_);
    write(description_);
    // Also frees whatever the callback had captured.
    if (release)
        released_ = nullptr;
    endElement(true);
}

void DiscMetaElement::releaseChildrenAsWritten(std::function<void()> released)
{
    releaseAsWritten_ = true;
    released_ = std::move(released);
}

std::wstring const& DiscMetaElement::getXmlns() const
{
    return xmlns_;
}

std::wstring const& DiscMetaElement::getAbbreviatedXmlns() const
{
    return abbreviatedXmlns_;
}

std::wstring const& DiscMetaElement::getXmlnsLib() const
{
    return xmlnsLib_;
}

} // namespace ZENTCORE::GDXML::NS_DISCMETA
