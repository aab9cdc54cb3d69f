/*
 * Holds the values that clips and edit lists share, and writes both kinds of entry as XML. Each
 * serialize pushes the shared attributes through the base class's helpers, mixes in its own, calls
 * startElement and then writes the children. Attributes must all be pushed before startElement.
 * The clip's referers are kept as a set, so an id given twice is stored once.
 */
#include "ZentSDK/XML/IndexFileComponents/MaterialElements.h"

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/IndexFileComponents/IndexFileConstants.h"
#include "ZentSDK/XML/XMLException.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_INDEX {

namespace {

// The empty text is no id; any other must be canonical.
bool isReferer(std::wstring const& id)
{
    // Throws for a malformed id and returns false for an empty one, so callers can tell "nothing
    // to do" from "wrong".
    if (!id.empty() && !PATH::isCanonical(id))
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    return !id.empty();
}

} // namespace

GenericMaterialElement::GenericMaterialElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

GenericMaterialElement::~GenericMaterialElement() = default;

void GenericMaterialElement::pushIdentity(wchar_t const* idName)
{
    // The name of the id is passed in because clips and edit lists write it under different ones.
    pushRequiredAttribute(idName, id_);
    pushAttribute(UmidAttributeName, umid_.toShortString().c_str());
    pushRequiredAttribute(FileAttributeName, file_);
}

void GenericMaterialElement::serializeMetas(xercesc::ContentHandler* handler, wchar_t const* prefix,
                                            wchar_t const* uri)
{
    serializeChildren(metas_, handler, prefix, uri);
}

void GenericMaterialElement::pushDurAndCh()
{
    pushRequiredAttribute(DurAttributeName, dur_);
    pushRequiredAttribute(ChAttributeName, ch_);
}

ClipElement::ClipElement() : GenericMaterialElement(ClipElementName) {}

ClipElement::~ClipElement() = default;

unsigned int ClipElement::getNumberOfReferers() const
{
    return static_cast<unsigned int>(referers_.size());
}

void ClipElement::clearReferers()
{
    referers_.clear();
}

void ClipElement::insertReferers(std::wstring const& text)
{
    std::vector<std::wstring> const ids = ValueLists::words(text);
    // Every id is checked before the first is stored. With "C0001 X" the second word throws and
    // C0001 is not added either.
    for (std::wstring const& id : ids)
        isReferer(id);
    referers_.insert(ids.begin(), ids.end());
}

std::set<std::wstring> const& ClipElement::getReferers() const
{
    return referers_;
}

void ClipElement::insertReferer(std::wstring const& id)
{
    if (isReferer(id))
        referers_.insert(id);
}

void ClipElement::eraseReferer(std::wstring const& id)
{
    // Erasing an id that is not in the set changes nothing.
    if (isReferer(id))
        referers_.erase(id);
}

void ClipElement::setPlayable(std::wstring const& text)
{
    // Empty text keeps the present value, which is true on a new clip.
    if (text.empty())
        return;
    if (text != L"true" && text != L"false")
        throw XMLException(__FILE__, __LINE__, "invalid parameter");
    playable_ = text == L"true";
}

void ClipElement::setPlayable(bool playable)
{
    playable_ = playable;
}

bool ClipElement::isPlayable() const
{
    return playable_;
}

void ClipElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushIdentity(ClipIdAttributeName);
    pushRequiredAttribute(FpsAttributeName, fps_);
    pushDurAndCh();
    pushOptionalAttribute(AspectRatioAttributeName, getAspectRatio());
    if (!referers_.empty()) {
        std::wstring ids;
        // Joined with single spaces and none in front, so C0001 and E0002 give "C0001 E0002",
        // which insertReferers can split again. With no referers the attribute is left out.
        for (std::wstring const& id : referers_)
            ids += (ids.empty() ? L"" : L" ") + id;
        pushAttribute(RefererAttributeName, ids.c_str());
    }
    // Written even when it is the default.
    pushAttribute(PlayableAttributeName, playable_ ? L"true" : L"false");
    startElement(true);
    serializeChild(video_, handler, prefix, uri);
    serializeChildren(audios_, handler, prefix, uri);
    serializeChild(subStream_, handler, prefix, uri);
    serializeMetas(handler, prefix, uri);
    serializeChild(rtmeta_, handler, prefix, uri);
    endElement(true);
}

EditlistElement::EditlistElement() : GenericMaterialElement(EditlistElementName) {}

EditlistElement::~EditlistElement() = default;

void EditlistElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushIdentity(EditlistIdAttributeName);
    // An empty list leaves the attribute out instead of writing an empty one; the codecs below do
    // the same.
    if (!fpsValues_.empty())
        pushAttribute(FpsAttributeName, getFpsValuesAsString().c_str());
    pushDurAndCh();
    pushOptionalAttribute(AspectRatioAttributeName, getAspectRatio());
    if (!videoCodecs_.empty())
        pushAttribute(VideoCodecAttributeName, getVideoCodecsAsString().c_str());
    startElement(true);
    // Passes the caller's prefix and uri on, so children are named like their edit list.
    serializeChild(playlist_, handler, prefix, uri);
    serializeMetas(handler, prefix, uri);
    endElement(true);
}

} // namespace ZENTCORE::GDXML::NS_INDEX
