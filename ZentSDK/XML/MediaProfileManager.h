// The media profile of a volume (MEDIAPRO.XML): reads and writes the
// document, sets and reads the system and medium it describes, embeds other
// documents and adds one material per clip and per edit list, with the
// virtual paths of their files. It hands out texts, bytes and counts, never
// inner elements.
//
// The volume builds one as
//     manager.createChildElements();            // root, Properties, System
//     manager.setCreatedAt(now);                // UTC
//     manager.setSystemId(eui64);  manager.setSystemKind(kind);
//     manager.setMediaId(mediumId);             // makes Attached
//     manager.push_backXMLMetadata(discMeta.getRoot(), L"dm");
//     manager.push_backClip(...);  manager.push_backEditlist(...);
//     manager.serialize(out, nullptr);
//
// Every operation but parse, createRoot, createChildElements and the root
// handling needs a root ("no root element"); most need Properties ("no
// properties element"), those of the system System ("no system element")
// and the medium's getters Attached ("no attached element"). Every failure
// is SDKException -1; a value type's message keeps the type's file and line.
#pragma once

#include "KLV/Identifiers.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileElement.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class MediaProfileManager : public GenericXMLManager<NS_MEDIAPRO::MediaProfileElement> {
public:
    MediaProfileManager();
    ~MediaProfileManager() override;

    // The tree read from `in` replaces the root; a refused document keeps it.
    void parse(std::istream& in) override;
    // Writes nothing on failure (no root, a required value not set).
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // The same as text.
    std::string serializedText(wchar_t const* prefix);
    std::vector<unsigned char> serializedBytes(wchar_t const* prefix);
    // createRoot gives a root without children; createChildElements, a root
    // when there is none and then new Properties and System.

    virtual std::wstring getXmlns() const;
    virtual std::wstring getAbbreviatedXmlns() const;

    virtual void setCreatedAt(std::wstring const& dateTime);
    // Checked: "invalid time stamp value" for a record that is not a valid
    // date and time, and nothing stored.
    virtual void setCreatedAt(_ZENT_TIMESTAMP const& stamp);
    virtual std::wstring getCreatedAt() const;
    virtual _ZENT_TIMESTAMP getCreatedAtAsTimeStamp() const;

    virtual void setSystemId(std::wstring const& hex);
    // The first 8 bytes, a shorter vector zero-filled; an empty one is
    // refused ("invalid value").
    virtual void setSystemId(std::vector<unsigned char> const& bytes);
    virtual std::wstring getSystemId() const;
    virtual std::vector<unsigned char> getSystemIdAsVector() const;
    virtual void setSystemKind(std::wstring const& kind);
    virtual std::wstring getSystemKind() const;

    virtual bool testAttached() const;
    virtual void clearAttached();
    // Make Attached (medium "GlimmerDisc") when there is none.
    virtual void setMediaId(std::wstring const& hex);
    virtual void setMediaId(std::vector<unsigned char> const& bytes);
    virtual std::wstring getMediaId() const;
    virtual std::vector<unsigned char> getMediaIdAsVector() const;
    virtual std::wstring getMediaKind() const;

    // 0, and nothing to clear, without Properties.
    virtual unsigned int getNumberOfMetadata() const;
    virtual void clearMetadata();
    // A Metadata of type "text/xml; charset=utf-8" holding `element`, written
    // under `prefix` (empty: the media profile's own); a null prefix is
    // refused ("invalid pointer").
    virtual void push_backXMLMetadata(std::shared_ptr<GenericXMLElement> const& element, wchar_t const* prefix);

    // 0 without Contents.
    virtual unsigned int getNumberOfMaterial() const;
    // Drops Contents with its materials.
    virtual void clearMaterial();

    virtual void push_backClip(std::wstring const& name, UMID const& umid, std::wstring const& title,
                               FpsType const& fps, unsigned int dur, unsigned int ch,
                               AspectRatioType const& aspectRatio, std::optional<UMID> const& proxyUmid,
                               VideoCodecType const& videoType, AudioCodecType const& audioType, unsigned int offset);
    // The clip `name` as a Material of its essence file, with its proxy (none
    // without a proxy UMID: the clip has no proxy) and its non-real-time
    // metadata file; "offset" is written also when 0.
    virtual void push_backClip(std::wstring const& name, UMID const& umid, std::wstring const& title,
                               FpsType const& fps, unsigned int dur, unsigned int ch,
                               AspectRatioType const& aspectRatio, std::optional<UMID> const& proxyUmid,
                               VideoCodecType const& videoType, std::vector<AudioCodecType> const& audioTypes,
                               unsigned int offset);
    // The rates in ascending order.
    virtual void push_backEditlist(std::wstring const& name, std::wstring const& relatedName, UMID const& umid,
                                   std::wstring const& title, std::set<FpsType> const& fps, unsigned int dur,
                                   unsigned int ch, NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio);
    // The edit list file `name` under /Edit/ as a Material, with its related
    // file `relatedName`; no "offset", "videoType" or "audioType".
    virtual void push_backEditlist(std::wstring const& name, std::wstring const& relatedName, UMID const& umid,
                                   std::wstring const& title, std::vector<FpsType> const& fps, unsigned int dur,
                                   unsigned int ch, NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio);

    // Appends to Contents, made when there is none.
    void push_backMaterial(std::shared_ptr<NS_MEDIAPRO::MaterialElement> const& material);

private:
    NS_MEDIAPRO::MediaProfileElement& root() const;
    NS_MEDIAPRO::PropertiesElement& properties() const;
    NS_MEDIAPRO::SystemElement& system() const;
    NS_MEDIAPRO::AttachedElement& attached() const;
    NS_MEDIAPRO::AttachedElement& attachedOrNew();
};

} // namespace ZENTCORE::GDXML
