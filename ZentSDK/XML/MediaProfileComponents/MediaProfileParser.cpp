/*
 * Turns the SAX events of a media profile into a tree of elements. startElement looks up the local
 * name in a table and calls the start method of that kind, which checks its place, reads the
 * attributes, checks the required ones and hangs the new element into its parent. open_ records
 * which kinds are open, and one shared pointer per kind holds the element last started, so that
 * children find their parent. While a Metadata is open, the events go to a separate reader for the
 * disc metadata, whose finished root is put into that Metadata.
 */
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileParser.h"

#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaConstants.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileConstants.h"

#include <algorithm>
#include <iterator>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

using xercesc_x::x2w;
using Kind = MediaProfileParser::Kind;

namespace {

// Its code goes into the exceptions thrown here, and the readers of attributes and of the disc
// metadata get it too.
constexpr DocumentKind const& Document = MediaProfileDocument;

// Indexed by Kind, so the names must stand in the order of its enumerators; nameOf and the
// messages built from it depend on that.
constexpr wchar_t const* Names[] = {
    MediaProfileElementName, PropertiesElementName, SystemElementName,   AttachedElementName,
    MetadataElementName,     ContentsElementName,   MaterialElementName, ComponentElementName,
    ProxyElementName,        RelevantInfoElementName,
};
// Catches a kind added without a name, but not two names in the wrong order.
static_assert(std::size(Names) == MediaProfileParser::KindCount);

// The kind each kind stands in; the root stands in none.
constexpr Kind Parents[] = {
    MediaProfileParser::KindCount, MediaProfileParser::MediaProfile, MediaProfileParser::Properties,
    MediaProfileParser::Properties, MediaProfileParser::Properties,  MediaProfileParser::MediaProfile,
    MediaProfileParser::Contents,   MediaProfileParser::Material,    MediaProfileParser::Material,
    MediaProfileParser::Material,
};
// Parents is indexed like Names: entry 7, Component, gives Material. The root's KindCount is only
// a mark and no valid index into Names, so startMediaProfileElement makes its own checks and must
// not go through open().
static_assert(std::size(Parents) == MediaProfileParser::KindCount);

std::string nameOf(Kind kind)
{
    return util::narrow(Names[kind]);
}

// Each row pairs an attribute name with the setter that takes its text. Which attributes are
// required is not told by these tables; the start methods check that once the attributes are read.
AttributeSetter<SystemElement> const SystemAttributes[] = {
    {SystemIdAttributeName, [](SystemElement& e, std::wstring const& text) { e.setSystemId(text); }},
    {SystemKindAttributeName, [](SystemElement& e, std::wstring const& text) { e.setSystemKind(text); }},
};

AttributeSetter<AttachedElement> const AttachedAttributes[] = {
    {MediaIdAttributeName, [](AttachedElement& e, std::wstring const& text) { e.setMediaId(text); }},
    {MediaKindAttributeName, [](AttachedElement& e, std::wstring const& text) { e.setMediaKind(text); }},
    {MediaNameAttributeName, [](AttachedElement& e, std::wstring const& text) { e.setMediaName(text); }},
};

// The type is optional and kept as it stands; it does not decide whether the content is read as
// disc metadata, the element name does.
AttributeSetter<MetadataElement> const MetadataAttributes[] = {
    {TypeAttributeName, [](MetadataElement& e, std::wstring const& text) { e.setType(text); }},
};

// audioType and fps are lists here, so their functions append. The result holds just the words of
// this document because every start method makes a new element: audioType="LPCM16 LPCM16" leaves
// two entries. In FileAttributes fps is a single rate and is set instead.
AttributeSetter<MaterialElement> const MaterialAttributes[] = {
    {UriAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setUriAttribute(text); }},
    {TitleAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setTitle(text); }},
    {TypeAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setType(text); }},
    {VideoTypeAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setVideoType(text); }},
    {AudioTypeAttributeName, [](MaterialElement& e, std::wstring const& text) { e.push_backAudioTypeValues(text); }},
    {FpsAttributeName, [](MaterialElement& e, std::wstring const& text) { e.push_backFpsValues(text); }},
    {DurAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setDur(text); }},
    {ChAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setCh(text); }},
    {AspectRatioAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setAspectRatio(text); }},
    {OffsetAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setOffset(text); }},
    {UmidAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setUmid(text); }},
    {StatusAttributeName, [](MaterialElement& e, std::wstring const& text) { e.setStatus(text); }},
};

// Component and Proxy.
AttributeSetter<MaterialFileElement> const FileAttributes[] = {
    {MediaIdAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setMediaId(text); }},
    {MediaKindAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setMediaKind(text); }},
    {MediaNameAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setMediaName(text); }},
    {UriAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setUriAttribute(text); }},
    {TypeAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setType(text); }},
    {VideoTypeAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setVideoType(text); }},
    {AudioTypeAttributeName,
     [](MaterialFileElement& e, std::wstring const& text) { e.push_backAudioTypeValues(text); }},
    {FpsAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setFps(text); }},
    {DurAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setDur(text); }},
    {ChAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setCh(text); }},
    {AspectRatioAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setAspectRatio(text); }},
    {OffsetAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setOffset(text); }},
    {UmidAttributeName, [](MaterialFileElement& e, std::wstring const& text) { e.setUmid(text); }},
};

AttributeSetter<RelevantInfoElement> const RelevantInfoAttributes[] = {
    {MediaIdAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setMediaId(text); }},
    {MediaKindAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setMediaKind(text); }},
    {MediaNameAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setMediaName(text); }},
    {UriAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setUriAttribute(text); }},
    {TypeAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setType(text); }},
    {DurAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setDur(text); }},
    {OffsetAttributeName, [](RelevantInfoElement& e, std::wstring const& text) { e.setOffset(text); }},
};

// Properties and Contents take none.
void refuseAttributes(xercesc::Attributes const& attributes)
{
    // XML allows namespace declarations on any element, so they pass; the first attribute of
    // another kind throws.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        if (!isNamespaceDeclaration(attributes.getQName(i)))
            throw SDKException(__FILE__, __LINE__, Document.code, std::wstring(L"no attributes expected"));
}

// "Uri attribute insufficient in Material element".
std::string insufficient(char const* attribute, Kind kind)
{
    return std::string(attribute) + " attribute insufficient in " + nameOf(kind) + " element";
}

// The prefix an embedded DiscMeta is held under: that of its name, or none.
// Under "xml" (bound for good) or "lib" (which the disc metadata declares for
// its own titles) it could not be written back, so it gets its customary one.
std::wstring embeddedPrefix(XMLCh const* qname)
{
    std::wstring const name = x2w(qname);
    // "dm:DiscMeta" gives "dm"; "DiscMeta" has no colon and gives an empty prefix, which
    // MetadataElement::serialize takes as the profile's own.
    std::size_t const colon = name.find(L':');
    std::wstring const prefix = colon == std::wstring::npos ? std::wstring() : name.substr(0, colon);
    if (prefix == L"xml" || prefix == NS_DISCMETA::LibPrefix)
        return NS_DISCMETA::XMLNS_ABBREV;
    return prefix;
}

} // namespace

// One row for each kind. A row with an end method leaves it to that method to clear open_ for the
// kind, after its check; without that the kind would count as open for the rest of the document
// and the next one would be refused as nested.
struct MediaProfileParser::Handlers {
    wchar_t const* name;
    Kind kind;
    void (MediaProfileParser::*start)(xercesc::Attributes const&);
    // Null: the end tag only closes the kind.
    void (MediaProfileParser::*end)();
};

MediaProfileParser::Handlers const* MediaProfileParser::handlersOf(std::wstring const& name)
{
    static constexpr Handlers table[] = {
        {MediaProfileElementName, MediaProfile, &MediaProfileParser::startMediaProfileElement,
         &MediaProfileParser::endMediaProfileElement},
        {PropertiesElementName, Properties, &MediaProfileParser::startPropertiesElement,
         &MediaProfileParser::endPropertiesElement},
        {SystemElementName, System, &MediaProfileParser::startSystemElement, nullptr},
        {AttachedElementName, Attached, &MediaProfileParser::startAttachedElement, nullptr},
        {MetadataElementName, Metadata, &MediaProfileParser::startMetadataElement,
         &MediaProfileParser::endMetadataElement},
        {ContentsElementName, Contents, &MediaProfileParser::startContentsElement,
         &MediaProfileParser::endContentsElement},
        {MaterialElementName, Material, &MediaProfileParser::startMaterialElement, nullptr},
        {ComponentElementName, Component, &MediaProfileParser::startComponentElement, nullptr},
        {ProxyElementName, Proxy, &MediaProfileParser::startProxyElement, nullptr},
        {RelevantInfoElementName, RelevantInfo, &MediaProfileParser::startRelevantInfoElement, nullptr},
    };
    // Only the local name counts, so a prefix makes no difference. An unknown name gives null and
    // its tag is passed over, but not what it encloses: open_ knows nothing of it, so a System
    // inside an unknown element in Properties is taken as a child of the Properties.
    auto const found =
        std::find_if(std::begin(table), std::end(table), [&](Handlers const& entry) { return name == entry.name; });
    return found == std::end(table) ? nullptr : found;
}

MediaProfileParser::MediaProfileParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

MediaProfileParser::~MediaProfileParser() = default;

std::shared_ptr<MediaProfileElement> MediaProfileParser::exec(std::istream& in)
{
    return readDocument<MediaProfileParser>(in, Document);
}

void MediaProfileParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                      xercesc::Attributes const& attributes)
{
    // Asked first, because an embedded document may use names such as System or Material for its
    // own elements, which must not reach the table.
    if (open_[Metadata])
        startInsideMetadata(localname, qname, attributes);
    else if (Handlers const* handlers = handlersOf(x2w(localname)))
        (this->*handlers->start)(attributes);
    // Comes last, so that a handler behind this filter gets only the tags that passed the checks
    // above.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void MediaProfileParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    // Inside a Metadata every end tag but its own belongs to what it holds.
    if (open_[Metadata] && metadataDepth_ > 0)
        endInsideMetadata(localname);
    else if (Handlers const* handlers = handlersOf(x2w(localname))) {
        // A kind without an end method has nothing to check at its end, so clearing its flag is
        // enough.
        if (handlers->end != nullptr)
            (this->*handlers->end)();
        else
            open_[handlers->kind] = false;
    }
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void MediaProfileParser::characters(XMLCh const* chars, XMLSize_t length)
{
    // Text is of use only to the disc metadata; between the profile's own tags it is not examined.
    if (readingDiscMeta())
        discMeta_->characters(chars, length);
    SAX2XMLFilterImpl::characters(chars, length);
}

bool MediaProfileParser::openAre(std::initializer_list<Kind> kinds) const
{
    // The match must be exact, with no other kind open: for {MediaProfile} while MediaProfile and
    // Properties are open, Properties is open but not listed, so the answer is false.
    for (int kind = 0; kind < KindCount; ++kind)
        if (open_[kind] != (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()))
            return false;
    return true;
}

bool MediaProfileParser::IsMediaProfile() const
{
    return openAre({MediaProfile});
}

bool MediaProfileParser::IsProperties() const
{
    return openAre({MediaProfile, Properties});
}

bool MediaProfileParser::IsContents() const
{
    return openAre({MediaProfile, Contents});
}

bool MediaProfileParser::IsMaterial() const
{
    return openAre({MediaProfile, Contents, Material});
}

bool MediaProfileParser::getChildElementFlags() const
{
    // True as soon as one kind is open, the root included; false before the root starts and after
    // it ends.
    return std::find(open_.begin(), open_.end(), true) != open_.end();
}

void MediaProfileParser::check(unsigned long line, bool condition, std::string const& message) const
{
    // The line is the caller's __LINE__, so that an error points to the check that failed and not
    // to this function.
    assertionCheck(__FILE__, line, condition, Document.code, message);
}

void MediaProfileParser::open(Kind kind)
{
    std::string const name = nameOf(kind);
    Kind const parent = Parents[kind];
    // The most telling message comes first. A System outside any Properties finds
    // open_[Properties] false and is reported as "System element is not a child of Properties".
    check(__LINE__, open_[parent], name + " element is not a child of " + nameOf(parent));
    // A Material within a Material passes the check before, since Contents is open, and is caught
    // here.
    check(__LINE__, !open_[kind], "nested " + name + " element");
    // An open parent is not enough, it must also be the innermost open kind. A Properties inside
    // Contents passes both checks above, as MediaProfile is open and Properties is not, but
    // IsMediaProfile() is false because Contents is open too. The last branch stands for Material;
    // a further kind with children needs a branch of its own.
    bool const fromTheRoot = parent == MediaProfile ? IsMediaProfile()
                             : parent == Properties ? IsProperties()
                             : parent == Contents   ? IsContents()
                                                    : IsMaterial();
    check(__LINE__, fromTheRoot, "illegal parent of " + name + " element");
    open_[kind] = true;
}

void MediaProfileParser::startMediaProfileElement(xercesc::Attributes const& attributes)
{
    check(__LINE__, !open_[MediaProfile], "nested MediaProfile element");
    open_[MediaProfile] = true;
    root_ = std::make_shared<MediaProfileElement>();
    // 0 means that neither an xmlns nor a version has been taken yet; each of them sets 1 or 2,
    // which the check after the loop relies on.
    formatLevel_ = 0;
    bool versionSeen = false;
    // By qualified name: a declaration with a prefix is no namespace of the
    // document's own, and names the root does not know are ignored.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::wstring const name = x2w(attributes.getQName(i));
        std::wstring const value = x2w(attributes.getValue(i));
        if (name == XmlnsAttributeName) {
            if (value != XMLNS)
                throw SDKException(__FILE__, __LINE__, Document.code, L"unknown xmlns attribute: " + name);
            formatLevel_ = 2;
        } else if (name == CreatedAtAttributeName) {
            root_->setCreatedAt(value);
        } else if (name == VersionAttributeName) {
            if (value == VERSION)
                formatLevel_ = 1;
            else if (value == VERSION_1_10)
                formatLevel_ = 2;
            else
                throw SDKException(__FILE__, __LINE__, Document.code, L"unsupported version: " + value);
            root_->setVersion(value);
            // Needs a flag of its own: a new root already holds the version "1.00" from its
            // constructor, so its value can't tell whether the document gave one.
            versionSeen = true;
        }
    }
    // Fails only when both are absent. A root that declares its namespace as xmlns:mp does not
    // match the plain name, but gets its level from the version.
    check(__LINE__, formatLevel_ != 0, "no xmlns attribute value");
    check(__LINE__, !root_->isCreatedAtEmpty(), "CreatedAt attribute insufficient in MediaProfile element");
    check(__LINE__, versionSeen, "no version attribute value");
}

void MediaProfileParser::startPropertiesElement(xercesc::Attributes const& attributes)
{
    open(Properties);
    properties_ = std::make_shared<PropertiesElement>();
    refuseAttributes(attributes);
    // Joined to the root at the start tag, while still empty. The children that follow are added
    // through properties_, which shares the same element.
    root_->setProperties(properties_);
}

void MediaProfileParser::startSystemElement(xercesc::Attributes const& attributes)
{
    open(System);
    system_ = std::make_shared<SystemElement>();
    readAttributes(attributes, *system_, SystemAttributes, Document);
    check(__LINE__, !system_->isSystemIdEmpty(), insufficient("SystemId", System));
    check(__LINE__, !system_->isSystemKindEmpty(), insufficient("SystemKind", System));
    // Reached only when both attributes are there, so a System that lacks one never becomes part
    // of the tree.
    properties_->setSystem(system_);
}

void MediaProfileParser::startAttachedElement(xercesc::Attributes const& attributes)
{
    open(Attached);
    attached_ = std::make_shared<AttachedElement>();
    readAttributes(attributes, *attached_, AttachedAttributes, Document);
    check(__LINE__, !attached_->isMediaIdEmpty(), insufficient("MediaId", Attached));
    properties_->setAttached(attached_);
}

void MediaProfileParser::startMetadataElement(xercesc::Attributes const& attributes)
{
    open(Metadata);
    metadata_ = std::make_shared<MetadataElement>();
    readAttributes(attributes, *metadata_, MetadataAttributes, Document);
    // Added before its content is known. If no DiscMeta follows, the Metadata stays in the list
    // without an element, and serialize passes over it.
    properties_->push_backMetadata(metadata_);
    // A depth of 0 means directly inside the Metadata. Both this and the reader must start afresh,
    // or a second Metadata would go on from the state of the first.
    metadataDepth_ = 0;
    discMeta_.reset();
}

void MediaProfileParser::startContentsElement(xercesc::Attributes const& attributes)
{
    open(Contents);
    contents_ = std::make_shared<ContentsElement>();
    refuseAttributes(attributes);
    root_->setContents(contents_);
}

void MediaProfileParser::startMaterialElement(xercesc::Attributes const& attributes)
{
    open(Material);
    material_ = std::make_shared<MaterialElement>();
    readAttributes(attributes, *material_, MaterialAttributes, Document);
    // The five values checked here are those a Material always writes; the other attributes may be
    // absent.
    check(__LINE__, !material_->isUriAttributeEmpty(), insufficient("Uri", Material));
    check(__LINE__, !material_->isTypeEmpty(), insufficient("Type", Material));
    // fps is a list, so its entries are counted: fps="" appends nothing and is refused like a
    // missing attribute.
    check(__LINE__, material_->getNumberOfFps() != 0, "no fps value in Material");
    check(__LINE__, !material_->isDurEmpty(), insufficient("Dur", Material));
    check(__LINE__, !material_->isChEmpty(), insufficient("Ch", Material));
    contents_->push_backMaterial(material_);
}

void MediaProfileParser::startComponentElement(xercesc::Attributes const& attributes)
{
    open(Component);
    component_ = std::make_shared<ComponentElement>();
    // The type is named because the table is one of MaterialFileElement, shared with Proxy, while
    // component_ points to a derived class; deduction from both would not agree.
    readAttributes<MaterialFileElement>(attributes, *component_, FileAttributes, Document);
    check(__LINE__, !component_->isUriAttributeEmpty(), insufficient("Uri", Component));
    check(__LINE__, !component_->isTypeEmpty(), insufficient("Type", Component));
    material_->push_backComponent(component_);
}

void MediaProfileParser::startProxyElement(xercesc::Attributes const& attributes)
{
    open(Proxy);
    proxy_ = std::make_shared<ProxyElement>();
    readAttributes<MaterialFileElement>(attributes, *proxy_, FileAttributes, Document);
    check(__LINE__, !proxy_->isUriAttributeEmpty(), insufficient("Uri", Proxy));
    check(__LINE__, !proxy_->isTypeEmpty(), insufficient("Type", Proxy));
    material_->push_backProxy(proxy_);
}

void MediaProfileParser::startRelevantInfoElement(xercesc::Attributes const& attributes)
{
    open(RelevantInfo);
    relevantInfo_ = std::make_shared<RelevantInfoElement>();
    readAttributes(attributes, *relevantInfo_, RelevantInfoAttributes, Document);
    check(__LINE__, !relevantInfo_->isUriAttributeEmpty(), insufficient("Uri", RelevantInfo));
    check(__LINE__, !relevantInfo_->isTypeEmpty(), insufficient("Type", RelevantInfo));
    // The list shares ownership, so the element lives on when the next RelevantInfo takes over
    // relevantInfo_.
    material_->push_backRelevantInfo(relevantInfo_);
}

// The checks look at the element that ends, not at the last one of its kind
// read anywhere: a second root or Properties is judged by its own children,
// so that whatever is read can be written and read back.
void MediaProfileParser::endMediaProfileElement()
{
    // Contents is not asked for: a profile without materials is complete.
    check(__LINE__, root_->testProperties(), "Properties element non-existent");
    open_[MediaProfile] = false;
}

void MediaProfileParser::endPropertiesElement()
{
    // System is the only child required; Attached and Metadata may be absent.
    check(__LINE__, properties_->testSystem(), "System element non-existent");
    open_[Properties] = false;
}

void MediaProfileParser::endMetadataElement()
{
    open_[Metadata] = false;
    // The reader is no longer needed: the root it built is held by the Metadata since the end tag
    // of the DiscMeta.
    discMeta_.reset();
}

void MediaProfileParser::endContentsElement()
{
    check(__LINE__, contents_->getNumberOfMaterial() != 0, "no <Material> in <Contents>");
    open_[Contents] = false;
}

bool MediaProfileParser::readingDiscMeta() const
{
    // Once the DiscMeta has ended the reader is complete and gets no more events, so elements
    // after it in the same Metadata are only counted.
    return open_[Metadata] && discMeta_ && !discMeta_->isComplete();
}

void MediaProfileParser::startInsideMetadata(XMLCh const* localname, XMLCh const* qname,
                                             xercesc::Attributes const& attributes)
{
    // A later DiscMeta replaces an earlier one, as any single child does.
    if (metadataDepth_ == 0 && x2w(localname) == NS_DISCMETA::DiscMetaElementName) {
        // Only a DiscMeta directly inside the Metadata starts a reader; one deeper within another
        // element is passed over. emplace discards the reader of an earlier DiscMeta.
        discMeta_.emplace(Document);
        discMetaPrefix_ = embeddedPrefix(qname);
    }
    // Asked after the emplace, so that the start tag of the DiscMeta itself is the first thing the
    // new reader gets.
    if (readingDiscMeta())
        discMeta_->startElement(localname, attributes);
    // Counts foreign elements too, so that endElement can tell the Metadata's own end tag. For a
    // DiscMeta with one child the depth goes 1, 2, 1, 0, and the next end tag finds 0 and closes
    // the Metadata.
    ++metadataDepth_;
}

void MediaProfileParser::endInsideMetadata(XMLCh const* localname)
{
    // Lowered before the return, since each start tag in here has raised it, read or not.
    --metadataDepth_;
    if (!readingDiscMeta())
        return;
    discMeta_->endElement(localname);
    // True once for each DiscMeta, at its own end tag, because readingDiscMeta() is false from
    // then on. A DiscMeta that is still being read is therefore never put into the tree, and a
    // second one takes the place of the first.
    if (discMeta_->isComplete())
        metadata_->setXMLMetadata(discMeta_->getRoot(), discMetaPrefix_.c_str());
}

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
