/*
 * Builds, edits and reads the element tree of a media profile and hands the tree to shared
 * routines that parse or write it. The setters and getters walk from the root to Properties and on
 * to System or Attached, and a missing step on that walk ends the call with an error naming the
 * element. Clips and edit lists take another path: helpers fill new elements from plain values,
 * and the finished material is appended to Contents below the root. Attached and Contents are made
 * on first use, whereas root, Properties and System must exist before the operations that need
 * them. The tree held by the base class is the state the methods share, so a parse changes what
 * later calls see.
 */
#include "ZentSDK/XML/MediaProfileManager.h"

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileConstants.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileParser.h"

namespace ZENTCORE::GDXML {

using namespace NS_MEDIAPRO;

namespace {

// Passed to each path function below, so that all URIs of one profile are built with the same
// separator.
constexpr wchar_t Delimiter = PATH::DEFAULT_PATH_DELIMITER;

// Fills a new Material: "dur" and "ch" always, "umid" always, the others
// only when they say something.
void setMaterialAttributes(MaterialElement& material, std::wstring const& uri, std::wstring const& title,
                           UMID const& umid, NS_FILETYPE::FileTypeValue type, std::vector<FpsType> const& fps,
                           unsigned int dur, unsigned int ch, VideoCodecType const& videoType,
                           std::vector<AudioCodecType> const& audioTypes,
                           NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio, unsigned int offset)
{
    // The URI, the type and the rates are stored without a test as well, so an empty rate list is
    // handed on as it is.
    material.setUriAttribute(uri);
    material.setType(type);
    material.push_backFpsValues(fps);
    // Zero is a value here: a material of duration 0 still gets its "dur", unlike a proxy, where 0
    // means not given.
    material.setDur(IntegerType<unsigned int>(dur));
    material.setCh(IntegerType<unsigned int>(ch));
    if (!title.empty())
        material.setTitle(title);
    if (!videoType.isEmpty())
        material.setVideoType(videoType);
    if (!audioTypes.empty())
        material.push_backAudioTypeValues(audioTypes);
    if (aspectRatio != NS_ASPECTRATIO::ASPECTRATIO_NOT_SET)
        material.setAspectRatio(aspectRatio);
    // An offset of 0 counts as not given, which is what an edit list relies on. A clip needs the 0
    // written, so push_backClip sets the offset again after this helper: 0 is skipped here and
    // stored there, while 12 is stored twice with the same result.
    if (offset != 0)
        material.setOffset(offset);
    material.setUmid(umid);
}

// Fills a new Proxy: always of an MXF file of proxy video with A-law sound.
void setProxyAttributes(ProxyElement& proxy, std::wstring const& uri, UMID const& umid,
                        HexBinaryType<16> const& mediaId, NS_MEDIAKINDTYPE::MediaKindTypeValue mediaKind,
                        NS_FPS::FpsTypeValue fps, unsigned int dur, unsigned int ch,
                        NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio, unsigned int offset)
{
    proxy.setUriAttribute(uri);
    proxy.setType(NS_FILETYPE::FILETYPE_MXF);
    // An empty id and the NOT_SET values are how a caller says that it has nothing to write, so
    // these attributes stay unset.
    if (!mediaId.isEmpty())
        proxy.setMediaId(mediaId);
    if (mediaKind != NS_MEDIAKINDTYPE::MEDIAKIND_NOT_SET)
        proxy.setMediaKind(mediaKind);
    proxy.setVideoType(NS_VIDEOCODEC::VIDEOCODEC_GD_PROXY_VIDEO);
    proxy.push_backAudioType(NS_AUDIOCODEC::AUDIOCODEC_A_LAW);
    if (fps != NS_FPS::FPS_NOT_SET)
        proxy.setFps(fps);
    // A duration or channel count of 0 means unknown for a proxy and is left out.
    if (dur != 0)
        proxy.setDur(IntegerType<unsigned int>(dur));
    if (ch != 0)
        proxy.setCh(IntegerType<unsigned int>(ch));
    if (aspectRatio != NS_ASPECTRATIO::ASPECTRATIO_NOT_SET)
        proxy.setAspectRatio(aspectRatio);
    if (offset != 0)
        proxy.setOffset(offset);
    proxy.setUmid(umid);
}

// Stores URI and type in every case, media id and kind only when given. Both callers in this code
// pass an empty id and MEDIAKIND_NOT_SET, so their elements carry just the URI and the type.
void setRelevantInfoAttributes(RelevantInfoElement& relevantInfo, std::wstring const& uri,
                               NS_FILETYPE::FileTypeValue type, HexBinaryType<16> const& mediaId,
                               NS_MEDIAKINDTYPE::MediaKindTypeValue mediaKind)
{
    relevantInfo.setUriAttribute(uri);
    relevantInfo.setType(type);
    if (!mediaId.isEmpty())
        relevantInfo.setMediaId(mediaId);
    if (mediaKind != NS_MEDIAKINDTYPE::MEDIAKIND_NOT_SET)
        relevantInfo.setMediaKind(mediaKind);
}

// Makes an element and runs createChildElements before anyone else sees it, so callers can fill it
// at once. Use it for new elements here instead of a bare make_shared, which would skip that step.
template <class Element>
std::shared_ptr<Element> newElement()
{
    auto const element = std::make_shared<Element>();
    element->createChildElements();
    return element;
}

} // namespace

MediaProfileManager::MediaProfileManager() = default;

MediaProfileManager::~MediaProfileManager() = default;

void MediaProfileManager::parse(std::istream& in)
{
    // The parser runs to its end before setRoot is called, so an exception from it leaves the
    // former root in place.
    managerCall([&] { setRoot(MediaProfileParser::exec(in)); });
}

void MediaProfileManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    // The root goes on as a raw pointer without the check in root(), so a null root reaches
    // writeDocument, which has to refuse it. The pointer stays valid during the call because the
    // value returned by getRoot lives until the statement ends.
    writeDocument(out, getRoot().get(), prefix, MediaProfileDocument);
}

std::string MediaProfileManager::serializedText(wchar_t const* prefix)
{
    return documentText(getRoot().get(), prefix, MediaProfileDocument);
}

std::vector<unsigned char> MediaProfileManager::serializedBytes(wchar_t const* prefix)
{
    return documentBytes(getRoot().get(), prefix, MediaProfileDocument);
}

// Gives the root as a reference, which is good only while the manager keeps that tree: do not hold
// it across parse or setRoot. The method is const, yet the element can be changed through the
// result, and the setters depend on that.
MediaProfileElement& MediaProfileManager::root() const
{
    std::shared_ptr<MediaProfileElement> const root = getRoot();
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    return *root;
}

PropertiesElement& MediaProfileManager::properties() const
{
    // Going through root() fixes the order of the errors: without a root the message is "no root
    // element", and "no properties element" means that a root was there.
    std::shared_ptr<PropertiesElement> const properties = root().getProperties();
    assertionCheck(__FILE__, __LINE__, properties != nullptr, SDKError::Internal, "no properties element");
    return *properties;
}

SystemElement& MediaProfileManager::system() const
{
    std::shared_ptr<SystemElement> const system = properties().getSystem();
    assertionCheck(__FILE__, __LINE__, system != nullptr, SDKError::Internal, "no system element");
    return *system;
}

AttachedElement& MediaProfileManager::attached() const
{
    std::shared_ptr<AttachedElement> const attached = properties().getAttached();
    assertionCheck(__FILE__, __LINE__, attached != nullptr, SDKError::Internal, "no attached element");
    return *attached;
}

AttachedElement& MediaProfileManager::attachedOrNew()
{
    // Properties is required and not made here. An Attached already present is reused, so setting
    // a new media id keeps its other values.
    PropertiesElement& holder = properties();
    if (!holder.testAttached())
        holder.setAttached(newElement<AttachedElement>());
    return *holder.getAttached();
}

std::wstring MediaProfileManager::getXmlns() const
{
    return root().getXmlns();
}

std::wstring MediaProfileManager::getAbbreviatedXmlns() const
{
    return root().getAbbreviatedXmlns();
}

void MediaProfileManager::setCreatedAt(std::wstring const& dateTime)
{
    // root() is called inside the lambda so that a missing root is reported through managerCall
    // too, like a refused date text. The other setters and getters built this way depend on the
    // same placement.
    managerCall([&] { root().setCreatedAt(dateTime); });
}

void MediaProfileManager::setCreatedAt(_ZENT_TIMESTAMP const& stamp)
{
    managerCall([&] { root().setCreatedAt(stamp); });
}

std::wstring MediaProfileManager::getCreatedAt() const
{
    return managerCall([&] { return root().getCreatedAtAsString(); });
}

_ZENT_TIMESTAMP MediaProfileManager::getCreatedAtAsTimeStamp() const
{
    return managerCall([&] { return root().getCreatedAtAsTimeStamp(); });
}

void MediaProfileManager::setSystemId(std::wstring const& hex)
{
    managerCall([&] { system().setSystemId(hex); });
}

void MediaProfileManager::setSystemId(std::vector<unsigned char> const& bytes)
{
    managerCall([&] { system().setSystemId(bytes); });
}

std::wstring MediaProfileManager::getSystemId() const
{
    return managerCall([&] { return system().getSystemIdAsString(); });
}

std::vector<unsigned char> MediaProfileManager::getSystemIdAsVector() const
{
    return managerCall([&] { return system().getSystemIdAsVector(); });
}

void MediaProfileManager::setSystemKind(std::wstring const& kind)
{
    managerCall([&] { system().setSystemKind(kind); });
}

std::wstring MediaProfileManager::getSystemKind() const
{
    return managerCall([&] { return system().getSystemKindAsString(); });
}

// Without Properties this fails instead of answering false.
bool MediaProfileManager::testAttached() const
{
    return properties().testAttached();
}

// Afterwards the getters of the medium fail with "no attached element" until setMediaId makes a
// new Attached.
void MediaProfileManager::clearAttached()
{
    properties().clearAttached();
}

// The text is parsed before Attached is made, so a refused one adds nothing.
void MediaProfileManager::setMediaId(std::wstring const& hex)
{
    managerCall([&] {
        HexBinaryType<16> mediaId;
        mediaId.fromString(hex);
        attachedOrNew().setMediaId(mediaId);
    });
}

void MediaProfileManager::setMediaId(std::vector<unsigned char> const& bytes)
{
    managerCall([&] {
        HexBinaryType<16> mediaId;
        // The bytes are converted first for the same reason as the text above: if they are
        // refused, no Attached has been added.
        mediaId.setFromVector(bytes);
        attachedOrNew().setMediaId(mediaId);
    });
}

std::wstring MediaProfileManager::getMediaId() const
{
    return managerCall([&] { return attached().getMediaIdAsString(); });
}

std::vector<unsigned char> MediaProfileManager::getMediaIdAsVector() const
{
    return managerCall([&] { return attached().getMediaIdAsVector(); });
}

std::wstring MediaProfileManager::getMediaKind() const
{
    return managerCall([&] { return attached().getMediaKindAsString(); });
}

unsigned int MediaProfileManager::getNumberOfMetadata() const
{
    // Asks the root directly instead of calling properties(), which would throw, so that missing
    // Properties count as 0. A missing root is still an error.
    std::shared_ptr<PropertiesElement> const holder = root().getProperties();
    return holder ? holder->getNumberOfMetadata() : 0;
}

void MediaProfileManager::clearMetadata()
{
    if (std::shared_ptr<PropertiesElement> const holder = root().getProperties())
        holder->clearMetadata();
}

void MediaProfileManager::push_backXMLMetadata(std::shared_ptr<GenericXMLElement> const& element,
                                               wchar_t const* prefix)
{
    // The Metadata is filled completely before it is appended, so a refused prefix or element
    // leaves the tree as it was.
    managerCall([&] {
        auto const metadata = newElement<MetadataElement>();
        metadata->setType(METADATA_TYPE);
        metadata->setXMLMetadata(element, prefix);
        properties().push_backMetadata(metadata);
    });
}

unsigned int MediaProfileManager::getNumberOfMaterial() const
{
    // Called for its check alone: the count fails without Properties, although Contents hangs from
    // the root and not from Properties.
    properties();
    std::shared_ptr<ContentsElement> const contents = root().getContents();
    return contents ? contents->getNumberOfMaterial() : 0;
}

void MediaProfileManager::clearMaterial()
{
    // Needs a root but no Properties. The next push_backMaterial makes Contents anew.
    root().clearContents();
}

void MediaProfileManager::push_backClip(std::wstring const& name, UMID const& umid, std::wstring const& title,
                                        FpsType const& fps, unsigned int dur, unsigned int ch,
                                        AspectRatioType const& aspectRatio, std::optional<UMID> const& proxyUmid,
                                        VideoCodecType const& videoType, AudioCodecType const& audioType,
                                        unsigned int offset)
{
    // The list has one entry whatever audioType holds, so an audio type is handed to the material
    // in every case. To leave it out, call the other overload with an empty list.
    push_backClip(name, umid, title, fps, dur, ch, aspectRatio, proxyUmid, videoType,
                  std::vector<AudioCodecType>{audioType}, offset);
}

void MediaProfileManager::push_backClip(std::wstring const& name, UMID const& umid, std::wstring const& title,
                                        FpsType const& fps, unsigned int dur, unsigned int ch,
                                        AspectRatioType const& aspectRatio, std::optional<UMID> const& proxyUmid,
                                        VideoCodecType const& videoType,
                                        std::vector<AudioCodecType> const& audioTypes, unsigned int offset)
{
    managerCall([&] {
        std::shared_ptr<ProxyElement> proxy;
        // Without a UMID the pointer stays null, which the test before push_backProxy uses to skip
        // the proxy.
        if (proxyUmid) {
            proxy = newElement<ProxyElement>();
            // The empty id, the NOT_SET values and the zeros are all skipped by the helper, so
            // this proxy holds only its URI, file type, the two fixed codecs and its UMID.
            setProxyAttributes(*proxy, PATH::LyrnProxyPath(name, Delimiter), *proxyUmid, HexBinaryType<16>(),
                               NS_MEDIAKINDTYPE::MEDIAKIND_NOT_SET, NS_FPS::FPS_NOT_SET, 0, 0,
                               NS_ASPECTRATIO::ASPECTRATIO_NOT_SET, 0);
        }
        auto const relevantInfo = newElement<RelevantInfoElement>();
        setRelevantInfoAttributes(*relevantInfo, PATH::LyrnClipNRTMetaPath(name, Delimiter),
                                  NS_FILETYPE::FILETYPE_XML, HexBinaryType<16>(), NS_MEDIAKINDTYPE::MEDIAKIND_NOT_SET);
        auto const material = newElement<MaterialElement>();
        // Proxy, metadata file and essence file all take their paths from the same clip name. A
        // clip has a single rate, passed as a list of one.
        setMaterialAttributes(*material, PATH::LyrnClipPath(name, Delimiter), title, umid, NS_FILETYPE::FILETYPE_MXF,
                              {fps}, dur, ch, videoType, audioTypes, aspectRatio.getValue(), offset);
        // The first frame of a clip's video is written also when it is 0.
        material->setOffset(offset);
        if (proxy)
            material->push_backProxy(proxy);
        material->push_backRelevantInfo(relevantInfo);
        // Appending comes last, so an exception while the parts are being built adds no
        // half-filled material.
        push_backMaterial(material);
    });
}

void MediaProfileManager::push_backEditlist(std::wstring const& name, std::wstring const& relatedName,
                                            UMID const& umid, std::wstring const& title, std::set<FpsType> const& fps,
                                            unsigned int dur, unsigned int ch,
                                            NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio)
{
    // A set holds each rate once, in the order of FpsType. The vector overload passes its rates on
    // as given, with their order and any duplicates.
    push_backEditlist(name, relatedName, umid, title, std::vector<FpsType>(fps.begin(), fps.end()), dur, ch,
                      aspectRatio);
}

void MediaProfileManager::push_backEditlist(std::wstring const& name, std::wstring const& relatedName,
                                            UMID const& umid, std::wstring const& title,
                                            std::vector<FpsType> const& fps, unsigned int dur, unsigned int ch,
                                            NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio)
{
    managerCall([&] {
        auto const relevantInfo = newElement<RelevantInfoElement>();
        setRelevantInfoAttributes(*relevantInfo, PATH::LyrnEditlistRelatives(relatedName, Delimiter),
                                  NS_FILETYPE::FILETYPE_XML, HexBinaryType<16>(), NS_MEDIAKINDTYPE::MEDIAKIND_NOT_SET);
        auto const material = newElement<MaterialElement>();
        // The empty video codec, the empty audio list and the offset 0 make the helper leave these
        // three out. Both URIs come from LyrnEditlistRelatives; the file type tells the edit list
        // from its related XML file.
        setMaterialAttributes(*material, PATH::LyrnEditlistRelatives(name, Delimiter), title, umid,
                              NS_FILETYPE::FILETYPE_GD_EDL, fps, dur, ch, VideoCodecType(), {}, aspectRatio, 0);
        material->push_backRelevantInfo(relevantInfo);
        push_backMaterial(material);
    });
}

void MediaProfileManager::push_backMaterial(std::shared_ptr<MaterialElement> const& material)
{
    // The result is dropped: this only checks that Properties exist, before Contents is made or
    // changed.
    properties();
    MediaProfileElement& holder = root();
    // Contents is made for the first material and kept for later ones; replacing it each time
    // would drop the materials added before.
    if (!holder.testContents())
        holder.setContents(newElement<ContentsElement>());
    holder.getContents()->push_backMaterial(material);
}

} // namespace ZENTCORE::GDXML
