/*
 * Builds the element tree of a metadata document from SAX events and throws at the first breach of
 * its structure. A start tag is looked up by local name in a table of kinds, whose handler checks
 * the placement, creates the element, fills it from the attributes and hangs it on its parent. One
 * bit per open kind in open_ tells where the reading stands, and members keep the containers begun
 * last so that their children can be added. The end tag checks what can be known only then, such
 * as missing children, and clears the bit. Elements with unknown names change none of this, and
 * the events are passed on to the base filter.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaParser.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace {

// The code that the exceptions thrown here carry, taken from the same descriptor that is handed to
// the attribute reading.
constexpr std::int32_t Code = NonRealTimeMetaDocument.code;

// The one is made 64 bits wide before the shift, because the table below has 41 rows and bits up
// to 40 are in use; a plain int would be too narrow. A kind's number has to stay below 64.
std::uint64_t bit(unsigned kind)
{
    return std::uint64_t{1} << kind;
}

// File and line come from the caller, so that the exception points at the check that failed and
// not at this helper.
[[noreturn]] void fail(char const* file, unsigned long line, std::string const& message)
{
    // Takes narrow text only. Messages that quote a value of the document are wide and are thrown
    // directly where they arise.
    throw SDKException(file, line, Code, message);
}

// Left without a definition, so a table with another type of row stops the compilation.
template <class>
struct RowElement;

// Matches the const row because a span's element_type, unlike its value_type, keeps the const.
template <class Element>
struct RowElement<AttributeRow<Element> const> {
    using type = Element;
};

// The element class whose attribute table E uses (E's own or a base's).
template <class E>
using TableElement = typename RowElement<typename decltype(E::attributeTable())::element_type>::type;

// Lets make choose at compile time: for a class without an attributeTable the setters' type could
// not even be formed.
template <class E>
concept HasAttributes = requires
{
    E::attributeTable();
};

// The reading set-up's setters of E's attributes: the setters from text of
// the table its writing uses, so the two never disagree on a name.
template <class E>
std::span<AttributeSetter<TableElement<E>> const> settersOf()
{
    // One vector for each element class, filled on the first call. It has to be static because the
    // span returned below refers to its storage and would otherwise outlive it.
    static std::vector<AttributeSetter<TableElement<E>>> const setters = [] {
        std::vector<AttributeSetter<TableElement<E>>> made;
        // Keeps the table's order and takes only the name and the setter from text; what else a
        // row offers, such as isEmpty, make gets from the table itself.
        for (auto const& row : E::attributeTable())
            made.push_back({row.name, row.setText});
        return made;
    }();
    return setters;
}

} // namespace

// What the parser has to know of one kind of element. startElement, endElement and openKind work
// from these rows alone, so a new kind needs a row and handlers but no new branch there.
struct NonRealTimeMetaParser::KindRow {
    // Without a prefix; kindIndex builds the lookup from it.
    wchar_t const* localName;
    // How messages name the kind.
    char const* messageName;
    // The one kind this element may stand in. The root names itself, which marks the top for the
    // climb in kindIndex.
    Kind parent;
    // Must not be null: startElement calls it without a test, unlike end.
    void (NonRealTimeMetaParser::*start)(xercesc::Attributes const&);
    // Null: the end tag only closes the kind.
    void (NonRealTimeMetaParser::*end)();
};

// An attribute an element cannot do without, and the whole message thrown when it is empty after
// reading.
struct NonRealTimeMetaParser::Required {
    // Must be a name from the element's attribute table, since make uses the row it finds there
    // without testing the result.
    wchar_t const* attribute;
    char const* missing;
};

using P = NonRealTimeMetaParser;

// Indexed by the Kind value, so the rows must stand in the order of the enumeration; a row out of
// place would give an element another one's handlers. The parent column forms the tree:
// PullDownSetting stands in VideoLayout, this in VideoFormat, and this in the root.
P::KindRow const P::Kinds[NumberOfKinds] = {
    {NonRealTimeMetaElementName, "NonRealTimeMeta", NonRealTimeMetaKind, &P::startNonRealTimeMeta,
     &P::endNonRealTimeMeta},
    {TargetMaterialElementName, "TargetMaterial", NonRealTimeMetaKind, &P::startTargetMaterial, nullptr},
    {DurationElementName, "Duration", NonRealTimeMetaKind, &P::startDuration, nullptr},
    {LtcChangeTableElementName, "LtcChangeTable", NonRealTimeMetaKind, &P::startLtcChangeTable, &P::endLtcChangeTable},
    {LtcChangeElementName, "LtcChange", LtcChangeTableKind, &P::startLtcChange, nullptr},
    {CreationDateElementName, "CreationDate", NonRealTimeMetaKind, &P::startCreationDate, nullptr},
    {LastUpdateElementName, "LastUpdate", NonRealTimeMetaKind, &P::startLastUpdate, nullptr},
    {TypicalUbitElementName, "TypicalUbit", NonRealTimeMetaKind, &P::startTypicalUbit, nullptr},
    {KeyFrameElementName, "KeyFrame", NonRealTimeMetaKind, &P::startKeyFrame, nullptr},
    {BodyUmidBasicChangeTableElementName, "BodyUmidBasicChangeTable", NonRealTimeMetaKind,
     &P::startBodyUmidBasicChangeTable, &P::endBodyUmidBasicChangeTable},
    {BodyUmidBasicChangeElementName, "BodyUmidBasicChange", BodyUmidBasicChangeTableKind, &P::startBodyUmidBasicChange,
     nullptr},
    {BodyUmidWhenChangeTableElementName, "BodyUmidWhenChangeTable", NonRealTimeMetaKind,
     &P::startBodyUmidWhenChangeTable, &P::endBodyUmidWhenChangeTable},
    {BodyUmidWhenChangeElementName, "BodyUmidWhenChange", BodyUmidWhenChangeTableKind, &P::startBodyUmidWhenChange,
     nullptr},
    {BodyUmidWhereChangeTableElementName, "BodyUmidWhereChangeTable", NonRealTimeMetaKind,
     &P::startBodyUmidWhereChangeTable, &P::endBodyUmidWhereChangeTable},
    {BodyUmidWhereChangeElementName, "BodyUmidWhereChange", BodyUmidWhereChangeTableKind, &P::startBodyUmidWhereChange,
     nullptr},
    {BodyUmidWhoChangeTableElementName, "BodyUmidWhoChangeTable", NonRealTimeMetaKind, &P::startBodyUmidWhoChangeTable,
     &P::endBodyUmidWhoChangeTable},
    {BodyUmidWhoChangeElementName, "BodyUmidWhoChange", BodyUmidWhoChangeTableKind, &P::startBodyUmidWhoChange,
     nullptr},
    {KlvPacketTableElementName, "KlvPacketTable", NonRealTimeMetaKind, &P::startKlvPacketTable, &P::endKlvPacketTable},
    {KlvPacketElementName, "KlvPacket", KlvPacketTableKind, &P::startKlvPacket, nullptr},
    {VideoFormatElementName, "VideoFormat", NonRealTimeMetaKind, &P::startVideoFormat, &P::endVideoFormat},
    {VideoRecPortElementName, "VideoRecPort", VideoFormatKind, &P::startVideoRecPort, nullptr},
    {VideoFrameElementName, "VideoFrame", VideoFormatKind, &P::startVideoFrame, nullptr},
    {VideoLayoutElementName, "VideoLayout", VideoFormatKind, &P::startVideoLayout, nullptr},
    {PullDownSettingElementName, "PullDownSetting", VideoLayoutKind, &P::startPullDownSetting, nullptr},
    {AudioFormatElementName, "AudioFormat", NonRealTimeMetaKind, &P::startAudioFormat, &P::endAudioFormat},
    {AudioRecPortElementName, "AudioRecPort", AudioFormatKind, &P::startAudioRecPort, nullptr},
    {SubStreamElementName, "SubStream", NonRealTimeMetaKind, &P::startSubStream, nullptr},
    {CameraElementName, "VornCamera", NonRealTimeMetaKind, &P::startVornCamera, &P::endVornCamera},
    {CameraLayoutElementName, "VornCameraLayout", VornCameraKind, &P::startVornCameraLayout, nullptr},
    {LenzElementName, "VornLenz", VornCameraKind, &P::startVornLenz, nullptr},
    {CamDeviceElementName, "VornCamDevice", VornCameraKind, &P::startVornCamDevice, nullptr},
    {CamElementElementName, "VornCamElement", VornCamDeviceKind, &P::startVornCamElement, nullptr},
    {DeviceElementName, "Device", NonRealTimeMetaKind, &P::startDevice, nullptr},
    {LensElementName, "Lens", NonRealTimeMetaKind, &P::startLens, nullptr},
    {ElementElementName, "Element", DeviceKind, &P::startElementElement, nullptr},
    {CreatorElementName, "Creator", NonRealTimeMetaKind, &P::startCreator, nullptr},
    {TitleElementName, "Title", NonRealTimeMetaKind, &P::startTitle, nullptr},
    {AliasElementName, "Alias", TitleKind, &P::startAlias, &P::endAlias},
    {DescriptionElementName, "Description", NonRealTimeMetaKind, &P::startDescription, &P::endDescription},
    {RecordingModeElementName, "RecordingMode", NonRealTimeMetaKind, &P::startRecordingMode, nullptr},
    {GpsElementName, "VornGps", NonRealTimeMetaKind, &P::startVornGps, nullptr},
};

// The kinds by local name, and each kind's open flags that its placement
// tolerates (the root and its other ancestors).
struct NonRealTimeMetaParser::KindIndex {
    // Holds the UTF-16 texts that the keys of byName point to.
    std::array<std::u16string, NumberOfKinds> names;
    // The keys are views and own no text, so a name must be complete before its key is added and
    // must not change afterwards.
    std::unordered_map<std::u16string_view, Kind> byName;
    // Starts at zero because the bits are added one by one; the root's entry stays zero.
    std::array<std::uint64_t, NumberOfKinds> ancestors{};
};

// Built from Kinds on the first call and then shared by all parsers, which only read it.
NonRealTimeMetaParser::KindIndex const& NonRealTimeMetaParser::kindIndex()
{
    static KindIndex const index = [] {
        KindIndex made;
        for (unsigned kind = 0; kind < NumberOfKinds; ++kind) {
            // Converts unit by unit, which is enough as the element names are plain ASCII. It is
            // needed because the parser delivers 16-bit characters while wchar_t is wider on some
            // platforms.
            for (wchar_t const* c = Kinds[kind].localName; *c != 0; ++c)
                made.names[kind].push_back(static_cast<char16_t>(*c));
            made.byName.emplace(made.names[kind], static_cast<Kind>(kind));
            // Climbs to the root and collects each parent on the way. PullDownSetting gets the
            // bits of VideoLayout, VideoFormat and NonRealTimeMeta; the root itself does not enter
            // the loop.
            for (unsigned up = kind; up != NonRealTimeMetaKind;) {
                up = Kinds[up].parent;
                made.ancestors[kind] |= bit(up);
            }
        }
        return made;
    }();
    return index;
}

NonRealTimeMetaParser::NonRealTimeMetaParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

NonRealTimeMetaParser::~NonRealTimeMetaParser() = default;

std::shared_ptr<NonRealTimeMetaElement> NonRealTimeMetaParser::exec(std::istream& in)
{
    return readDocument<NonRealTimeMetaParser>(in, NonRealTimeMetaDocument);
}

// The namespace is not looked at, so "vorn:Camera" and "Camera" are the same to this lookup. An
// unknown element sets no bit, and its children are judged as if it were not there: a Duration in
// an unknown wrapper under the root counts as a child of the root.
void NonRealTimeMetaParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                         xercesc::Attributes const& attributes)
{
    KindIndex const& index = kindIndex();
    auto const found = index.byName.find(std::u16string_view(localname));
    if (found != index.byName.end()) {
        // Handlers receive only the attributes, so the qualified name reaches startNonRealTimeMeta
        // through this member, which must be set before the call.
        rootQName_ = qname;
        (this->*Kinds[found->second].start)(attributes);
    }
    // Comes after the handler, so an element whose handler throws is not passed on.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

// Mirrors startElement. As openKind refuses a kind inside itself, one bit is enough to match an
// end tag with its start.
void NonRealTimeMetaParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    KindIndex const& index = kindIndex();
    auto const found = index.byName.find(std::u16string_view(localname));
    if (found != index.byName.end()) {
        Kind const kind = found->second;
        // The end handler runs while the kind still counts as open, and can throw if the content
        // is incomplete.
        if (Kinds[kind].end != nullptr)
            (this->*Kinds[kind].end)();
        // Frees the kind for its next occurrence, such as the second LtcChange of a table; without
        // this it would be refused as nested.
        open_ &= ~bit(kind);
    }
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

// SAX may deliver one text in several pieces, so they are gathered here and set as the value only
// at the end tag.
void NonRealTimeMetaParser::characters(XMLCh const* chars, XMLSize_t length)
{
    // Text elsewhere, such as the line breaks between elements, is not kept. Alias and Description
    // can share one buffer because the placement rules never let both be open. Text of an unknown
    // element inside either is gathered too, as the bit is still set.
    if ((open_ & (bit(AliasKind) | bit(DescriptionKind))) != 0) {
        appendText(text_, chars, length);
        textDelivered_ = true;
    }
    SAX2XMLFilterImpl::characters(chars, length);
}

// True while a known element below the root is open. Unknown elements have no bit and do not
// count.
bool NonRealTimeMetaParser::getChildElementFlags() const
{
    return (open_ & ~bit(NonRealTimeMetaKind)) != 0;
}

// Checks the placement and marks the kind as open. For the root it cannot be used: its parent is
// itself, and that bit would have to be set already.
void NonRealTimeMetaParser::openKind(Kind kind)
{
    KindRow const& row = Kinds[kind];
    // A KlvPacket directly under the root fails here with "KlvPacket element is not a child of
    // KlvPacketTable".
    if ((open_ & bit(row.parent)) == 0)
        fail(__FILE__, __LINE__,
             std::string(row.messageName) + " element is not a child of " + Kinds[row.parent].messageName);
    // The next check would refuse this case as well, since a kind is not among its own ancestors;
    // testing it first gives the clearer message.
    if ((open_ & bit(kind)) != 0)
        fail(__FILE__, __LINE__, std::string("nested ") + row.messageName + " element");
    // No bit may be left besides the ancestors' ones. For a VideoLayout inside a VideoFrame the
    // parent VideoFormat is open, so the first check passes, but VideoFrame's bit remains and the
    // element is refused.
    if ((open_ & ~kindIndex().ancestors[kind]) != 0)
        fail(__FILE__, __LINE__, std::string("illegal parent of ") + row.messageName + " element");
    // Set only after all three checks, so a refused element leaves open_ as it was.
    open_ |= bit(kind);
}

// The common path of every element but the root: placement, creation, attributes, required
// attributes. It throws at the first fault, so a handler gets back only an element that has
// passed, and then attaches it to its parent.
template <class E>
std::shared_ptr<E> NonRealTimeMetaParser::make(Kind kind, xercesc::Attributes const& attributes,
                                               std::initializer_list<Required> required)
{
    // Has to come first. Once the parent is known to be open, the member that holds it, such as
    // ltcChangeTable_ for an LtcChange, has been set by the parent's handler, and the caller can
    // use it without a test.
    openKind(kind);
    auto const element = std::make_shared<E>();
    // Only the Alias's "xml:lang" has a prefix.
    AttributeNames const names = kind == AliasKind ? AttributeNames::Qualified : AttributeNames::Local;
    if constexpr (HasAttributes<E>) {
        // The table may belong to a base class of E; the setters then work on the element as that
        // base.
        readAttributes<TableElement<E>>(attributes, *element, settersOf<E>(), NonRealTimeMetaDocument, names);
        // Possible only after all attributes are read, as XML gives them no fixed order. The first
        // empty one in the caller's list decides the message.
        for (Required const& r : required)
            if (findAttribute(E::attributeTable(), r.attribute)->isEmpty(*element))
                fail(__FILE__, __LINE__, r.missing);
    } else {
        // A class without a table has no setters to offer, but its attributes still go through the
        // common reading. The required list is not looked at in this branch.
        readAttributes<E>(attributes, *element, {}, NonRealTimeMetaDocument, names);
    }
    return element;
}

// The root takes its namespaces and lastUpdate by qualified name and passes
// over every other attribute (a schema location, ...).
void NonRealTimeMetaParser::startNonRealTimeMeta(xercesc::Attributes const& attributes)
{
    // Done by hand in place of openKind. Other kinds need an open root, so a second root is the
    // only conflict possible here.
    if ((open_ & bit(NonRealTimeMetaKind)) != 0)
        fail(__FILE__, __LINE__, "nested NonRealTimeMeta element");
    open_ |= bit(NonRealTimeMetaKind);
    root_ = std::make_shared<NonRealTimeMetaElement>();
    // Holds if no namespace is declared: such a document is read by the rules of 1.00, and its
    // empty tables are refused.
    versionCode_ = 1;

    // A root written under a prefix declares its namespace for the prefix.
    std::u16string_view const qname(rootQName_);
    // For a root written as "x:NonRealTimeMeta" this becomes "xmlns:x"; without a prefix it stays
    // empty and is not compared below.
    std::u16string ownDeclaration;
    if (std::size_t const colon = qname.find(u':'); colon != std::u16string_view::npos)
        ownDeclaration = u"xmlns:" + std::u16string(qname.substr(0, colon));
    // Looked up before the loop because the declarations can come in any order: if a plain xmlns
    // is there, it decides the version and the prefixed one is passed over.
    bool const hasXmlns = attributes.getIndex(u"xmlns") >= 0;

    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::u16string_view const name(attributes.getQName(i));
        if (name == u"xmlns" || (!hasXmlns && !ownDeclaration.empty() && name == ownDeclaration)) {
            std::wstring const value = xercesc_x::x2w(attributes.getValue(i));
            // Only code 1 is told apart later, by the end handlers of the tables; the other codes
            // are treated alike there.
            static std::pair<wchar_t const*, std::int32_t> const Versions[] = {
                {XMLNS1_00, 1}, {XMLNS1_10, 2}, {XMLNS1_20, 3}, {XMLNS1_30, 4}};
            auto const version =
                std::find_if(std::begin(Versions), std::end(Versions), [&](auto const& v) { return value == v.first; });
            // An unknown version is an error and is not read as the nearest known one.
            if (version == std::end(Versions))
                throw SDKException(__FILE__, __LINE__, Code, L"unknown xmlns attribute value: " + value);
            versionCode_ = version->second;
            // Kept as text besides the code, so that the root knows the version it was read with.
            root_->setXmlns(value);
        } else if (name == u"xmlns:lib") {
            std::wstring const value = xercesc_x::x2w(attributes.getValue(i));
            // Only the beginning has to match, so what follows it, such as a version, is accepted
            // as it stands; the document's own namespace must match in full.
            if (!value.starts_with(XMLNS_LIB_NO_VER))
                throw SDKException(__FILE__, __LINE__, Code, L"unknown xmlns:lib attribute value: " + value);
            root_->setXmlnsLib(value);
        } else if (name == u"xmlns:vorn") {
            std::wstring const value = xercesc_x::x2w(attributes.getValue(i));
            // Checked but not stored: the root gets no value from this declaration.
            if (value != XMLNS_VORN)
                throw SDKException(__FILE__, __LINE__, Code, L"unknown xmlns:vorn attribute value: " + value);
        } else if (name == u"lastUpdate") {
            root_->setLastUpdateAttribute(xercesc_x::x2w(attributes.getValue(i)));
        }
    }
    // Tested after the loop because lastUpdate may be the last attribute. The LastUpdate element
    // cannot stand in for it.
    if (root_->isLastUpdateAttributeEmpty())
        fail(__FILE__, __LINE__, "no lastUpdate in NonRealTimeMeta");
}

// The pattern of the simple children: make throws if the element is misplaced or incomplete, so
// root_ receives only one that has passed.
void NonRealTimeMetaParser::startTargetMaterial(xercesc::Attributes const& attributes)
{
    auto const element = make<TargetMaterialElement>(TargetMaterialKind, attributes,
                                                     {{UmidRefAttributeName, "no umidRef in TargetMaterial"}});
    root_->setTargetMaterial(element);
}

void NonRealTimeMetaParser::startDuration(xercesc::Attributes const& attributes)
{
    auto const element =
        make<DurationElement>(DurationKind, attributes, {{ValueAttributeName, "no value in Duration"}});
    root_->setDuration(element);
}

// The table is attached to the root while still empty; its entries arrive later and are added
// through ltcChangeTable_, which stays set until the next table begins.
void NonRealTimeMetaParser::startLtcChangeTable(xercesc::Attributes const& attributes)
{
    ltcChangeTable_ = make<LtcChangeTableElement>(LtcChangeTableKind, attributes,
                                                  {{TcFpsAttributeName, "no tcFps in LtcChangeTable"}});
    root_->setLtcChangeTable(ltcChangeTable_);
}

// The entries of the five change tables: frameCount and status required.
template <class E>
std::shared_ptr<E> NonRealTimeMetaParser::makeGenericChange(Kind kind, xercesc::Attributes const& attributes)
{
    // The messages are the same for all five tables and do not tell which one the entry stood in.
    return make<E>(kind, attributes,
                   {{FrameCountAttributeName, "no frameCount in generic change"},
                    {StatusAttributeName, "no status in generic change"}});
}

// The value is checked separately because makeGenericChange serves all five tables and the other
// four accept an entry without one.
void NonRealTimeMetaParser::startLtcChange(xercesc::Attributes const& attributes)
{
    auto const element = makeGenericChange<LtcChangeElement>(LtcChangeKind, attributes);
    // A timecode change needs its timecode.
    if (element->isValueEmpty())
        fail(__FILE__, __LINE__, "no value in LtcChange");
    ltcChangeTable_->push_backLtcChange(element);
}

void NonRealTimeMetaParser::startCreationDate(xercesc::Attributes const& attributes)
{
    auto const element =
        make<CreationDateElement>(CreationDateKind, attributes, {{ValueAttributeName, "no value in CreationDate"}});
    root_->setCreationDate(element);
}

// An optional child, separate from the root's attribute of nearly the same name, which
// startNonRealTimeMeta has already demanded.
void NonRealTimeMetaParser::startLastUpdate(xercesc::Attributes const& attributes)
{
    auto const element =
        make<LastUpdateElement>(LastUpdateKind, attributes, {{ValueAttributeName, "no value in LastUpdate"}});
    root_->setLastUpdate(element);
}

void NonRealTimeMetaParser::startTypicalUbit(xercesc::Attributes const& attributes)
{
    auto const element =
        make<TypicalUbitElement>(TypicalUbitKind, attributes, {{ValueAttributeName, "no value in TypicalUbit"}});
    root_->setTypicalUbit(element);
}

void NonRealTimeMetaParser::startKeyFrame(xercesc::Attributes const& attributes)
{
    auto const element =
        make<KeyFrameElement>(KeyFrameKind, attributes, {{FrameCountAttributeName, "no frameCount in KeyFrame"}});
    root_->setKeyFrame(element);
}

// The four BodyUmid tables require no attribute, unlike LtcChangeTable with its tcFps. Each has a
// member of its own, so its entries cannot land in another table.
void NonRealTimeMetaParser::startBodyUmidBasicChangeTable(xercesc::Attributes const& attributes)
{
    bodyUmidBasicChangeTable_ = make<BodyUmidBasicChangeTableElement>(BodyUmidBasicChangeTableKind, attributes, {});
    root_->setBodyUmidBasicChangeTable(bodyUmidBasicChangeTable_);
}

// An entry is accepted only while its own table is open, so the member used here belongs to that
// table; the same holds for the When, Where and Who entries.
void NonRealTimeMetaParser::startBodyUmidBasicChange(xercesc::Attributes const& attributes)
{
    auto const element = makeGenericChange<BodyUmidBasicChangeElement>(BodyUmidBasicChangeKind, attributes);
    bodyUmidBasicChangeTable_->push_backBodyUmidBasicChange(element);
}

void NonRealTimeMetaParser::startBodyUmidWhenChangeTable(xercesc::Attributes const& attributes)
{
    bodyUmidWhenChangeTable_ = make<BodyUmidWhenChangeTableElement>(BodyUmidWhenChangeTableKind, attributes, {});
    root_->setBodyUmidWhenChangeTable(bodyUmidWhenChangeTable_);
}

void NonRealTimeMetaParser::startBodyUmidWhenChange(xercesc::Attributes const& attributes)
{
    auto const element = makeGenericChange<BodyUmidWhenChangeElement>(BodyUmidWhenChangeKind, attributes);
    bodyUmidWhenChangeTable_->push_backBodyUmidWhenChange(element);
}

void NonRealTimeMetaParser::startBodyUmidWhereChangeTable(xercesc::Attributes const& attributes)
{
    bodyUmidWhereChangeTable_ = make<BodyUmidWhereChangeTableElement>(BodyUmidWhereChangeTableKind, attributes, {});
    root_->setBodyUmidWhereChangeTable(bodyUmidWhereChangeTable_);
}

void NonRealTimeMetaParser::startBodyUmidWhereChange(xercesc::Attributes const& attributes)
{
    auto const element = makeGenericChange<BodyUmidWhereChangeElement>(BodyUmidWhereChangeKind, attributes);
    bodyUmidWhereChangeTable_->push_backBodyUmidWhereChange(element);
}

void NonRealTimeMetaParser::startBodyUmidWhoChangeTable(xercesc::Attributes const& attributes)
{
    bodyUmidWhoChangeTable_ = make<BodyUmidWhoChangeTableElement>(BodyUmidWhoChangeTableKind, attributes, {});
    root_->setBodyUmidWhoChangeTable(bodyUmidWhoChangeTable_);
}

void NonRealTimeMetaParser::startBodyUmidWhoChange(xercesc::Attributes const& attributes)
{
    auto const element = makeGenericChange<BodyUmidWhoChangeElement>(BodyUmidWhoChangeKind, attributes);
    bodyUmidWhoChangeTable_->push_backBodyUmidWhoChange(element);
}

void NonRealTimeMetaParser::startKlvPacketTable(xercesc::Attributes const& attributes)
{
    klvPacketTable_ = make<KlvPacketTableElement>(KlvPacketTableKind, attributes, {});
    root_->setKlvPacketTable(klvPacketTable_);
}

// Requires the same two attributes as the change entries, but calls make itself so that the
// messages name KlvPacket.
void NonRealTimeMetaParser::startKlvPacket(xercesc::Attributes const& attributes)
{
    auto const element = make<KlvPacketElement>(
        KlvPacketKind, attributes,
        {{FrameCountAttributeName, "no frameCount in KlvPacket"}, {StatusAttributeName, "no status in KlvPacket"}});
    klvPacketTable_->push_backKlvPacket(element);
}

// Kept in videoFormat_ because three kinds of children are set on it and its end handler looks for
// the VideoFrame.
void NonRealTimeMetaParser::startVideoFormat(xercesc::Attributes const& attributes)
{
    videoFormat_ = make<VideoFormatElement>(VideoFormatKind, attributes, {});
    root_->setVideoFormat(videoFormat_);
}

void NonRealTimeMetaParser::startVideoRecPort(xercesc::Attributes const& attributes)
{
    auto const element =
        make<VideoRecPortElement>(VideoRecPortKind, attributes, {{PortAttributeName, "no port in VideoRecPort"}});
    videoFormat_->setVideoRecPort(element);
}

void NonRealTimeMetaParser::startVideoFrame(xercesc::Attributes const& attributes)
{
    auto const element = make<VideoFrameElement>(VideoFrameKind, attributes,
                                                 {{VideoCodecAttributeName, "no videoCodec in VideoFrame"},
                                                  {FormatFpsAttributeName, "no formatFps in VideoFrame"}});
    videoFormat_->setVideoFrame(element);
}

// Kept in a member for the sake of PullDownSetting, which belongs to the layout and not to the
// VideoFormat around it.
void NonRealTimeMetaParser::startVideoLayout(xercesc::Attributes const& attributes)
{
    videoLayout_ = make<VideoLayoutElement>(VideoLayoutKind, attributes,
                                            {{PixelAttributeName, "no pixel in VideoLayout"},
                                             {NumOfVerticalLineAttributeName, "no numOfVerticalLine in VideoLayout"}});
    videoFormat_->setVideoLayout(videoLayout_);
}

void NonRealTimeMetaParser::startPullDownSetting(xercesc::Attributes const& attributes)
{
    auto const element =
        make<PullDownSettingElement>(PullDownSettingKind, attributes,
                                     {{PullDownKindAttributeName, "no pullDownKind in PullDownSetting"},
                                      {AFramePhaseAttributeName, "no aFramePhase in PullDownSetting"}});
    videoLayout_->setPullDownSetting(element);
}

void NonRealTimeMetaParser::startAudioFormat(xercesc::Attributes const& attributes)
{
    audioFormat_ = make<AudioFormatElement>(AudioFormatKind, attributes,
                                            {{NumOfChannelAttributeName, "no numOfChannel in AudioFormat"}});
    root_->setAudioFormat(audioFormat_);
}

// Ports are appended, one for each AudioRecPort element, whereas VideoFormat takes its port
// through a plain setter.
void NonRealTimeMetaParser::startAudioRecPort(xercesc::Attributes const& attributes)
{
    auto const element = make<AudioRecPortElement>(AudioRecPortKind, attributes,
                                                   {{PortAttributeName, "no port in AudioRecPort"},
                                                    {AudioCodecAttributeName, "no audioCodec in AudioRecPort"},
                                                    {TrackDstAttributeName, "no trackDst in AudioRecPort"}});
    audioFormat_->push_backAudioRecPort(element);
}

void NonRealTimeMetaParser::startSubStream(xercesc::Attributes const& attributes)
{
    auto const element =
        make<SubStreamElement>(SubStreamKind, attributes, {{CodecAttributeName, "no codec in SubStream"}});
    root_->setSubStream(element);
}

// Has no required attribute; what it cannot do without is a CameraLayout, and that is known only
// in endVornCamera.
void NonRealTimeMetaParser::startVornCamera(xercesc::Attributes const& attributes)
{
    vornCamera_ = make<VornCameraElement>(VornCameraKind, attributes, {});
    root_->setVornCamera(vornCamera_);
}

void NonRealTimeMetaParser::startVornCameraLayout(xercesc::Attributes const& attributes)
{
    auto const element =
        make<VornCameraLayoutElement>(VornCameraLayoutKind, attributes,
                                      {{PixelAttributeName, "no pixel in VornCameraLayout"},
                                       {NumOfVerticalLineAttributeName, "no numOfVerticalLine in VornCameraLayout"},
                                       {BlackSetUpLevelAttributeName, "no blackSetUpLevel in VornCameraLayout"}});
    vornCamera_->setCameraLayout(element);
}

void NonRealTimeMetaParser::startVornLenz(xercesc::Attributes const& attributes)
{
    auto const element =
        make<VornLenzElement>(VornLenzKind, attributes, {{ValueAttributeName, "no value in VornLenz"}});
    vornCamera_->setLenz(element);
}

// Requires no attribute, unlike Device, which needs manufacturer, modelName and serialNo. It is
// kept so that its CamElements can be appended.
void NonRealTimeMetaParser::startVornCamDevice(xercesc::Attributes const& attributes)
{
    vornCamDevice_ = make<VornCamDeviceElement>(VornCamDeviceKind, attributes, {});
    vornCamera_->setCamDevice(vornCamDevice_);
}

void NonRealTimeMetaParser::startVornCamElement(xercesc::Attributes const& attributes)
{
    auto const element = make<VornCamElementElement>(VornCamElementKind, attributes,
                                                     {{HardwareAttributeName, "no hardware in VornCamElement"},
                                                      {SoftwareAttributeName, "no software in VornCamElement"}});
    vornCamDevice_->push_backCamElement(element);
}

void NonRealTimeMetaParser::startDevice(xercesc::Attributes const& attributes)
{
    device_ = make<DeviceElement>(DeviceKind, attributes,
                                  {{ManufacturerAttributeName, "no manufacturer in Device"},
                                   {ModelNameAttributeName, "no modelName in Device"},
                                   {SerialNoAttributeName, "no serialNo in Device"}});
    root_->setDevice(device_);
}

void NonRealTimeMetaParser::startLens(xercesc::Attributes const& attributes)
{
    auto const element = make<LensElement>(LensKind, attributes, {{ModelNameAttributeName, "no modelName in Lens"}});
    root_->setLens(element);
}

// Only Device takes this element. Directly under the root, or inside CamDevice, it fails in
// openKind because Device is not open.
void NonRealTimeMetaParser::startElementElement(xercesc::Attributes const& attributes)
{
    auto const element = make<ElementElement>(
        ElementKind, attributes,
        {{HardwareAttributeName, "no hardware in Element"}, {SoftwareAttributeName, "no software in Element"}});
    device_->push_backElement(element);
}

// The message says creatorName, but the attribute that is looked for is "name".
void NonRealTimeMetaParser::startCreator(xercesc::Attributes const& attributes)
{
    auto const element =
        make<CreatorElement>(CreatorKind, attributes, {{NameAttributeName, "no creatorName in Creator"}});
    root_->setCreator(element);
}

// Kept in title_ because an Alias, if there is one, is set on it. There is no end handler, so a
// Title without an Alias is accepted.
void NonRealTimeMetaParser::startTitle(xercesc::Attributes const& attributes)
{
    title_ = make<TitleElement>(TitleKind, attributes, {{UsAsciiAttributeName, "no usAscii in Title"}});
    root_->setTitle(title_);
}

// Starts an empty buffer for the text that characters will gather; the value itself is set in
// endAlias.
void NonRealTimeMetaParser::startAlias(xercesc::Attributes const& attributes)
{
    alias_ = make<AliasElement>(AliasKind, attributes, {});
    title_->setAlias(alias_);
    text_.clear();
    // Tells apart an element that had no text event from one that had, so that endTextElement sets
    // no value for the former.
    textDelivered_ = false;
}

void NonRealTimeMetaParser::startDescription(xercesc::Attributes const& attributes)
{
    description_ = make<DescriptionElement>(DescriptionKind, attributes, {});
    root_->setDescription(description_);
    text_.clear();
    textDelivered_ = false;
}

void NonRealTimeMetaParser::startRecordingMode(xercesc::Attributes const& attributes)
{
    auto const element = make<RecordingModeElement>(
        RecordingModeKind, attributes,
        {{TypeAttributeName, "no type in RecordingMode"}, {CacheRecAttributeName, "no cacheRec in RecordingMode"}});
    root_->setRecordingMode(element);
}

void NonRealTimeMetaParser::startVornGps(xercesc::Attributes const& attributes)
{
    auto const element = make<VornGpsElement>(VornGpsKind, attributes, {{RefAttributeName, "no ref in VornGps"}});
    root_->setVornGps(element);
}

// The root's own children, not the last ones begun: a second root in an
// unknown wrapper must have its own.
void NonRealTimeMetaParser::endNonRealTimeMeta()
{
    // Only these four children are required, in every version. They can come in any order, so they
    // are checked at the root's end; if several are missing, the first in this order is reported.
    if (!root_->hasTargetMaterial())
        fail(__FILE__, __LINE__, "TargetMaterial element non-existent");
    if (!root_->hasDuration())
        fail(__FILE__, __LINE__, "Duration element non-existent");
    if (!root_->hasLtcChangeTable())
        fail(__FILE__, __LINE__, "LtcChangeTable element non-existent");
    if (!root_->hasCreationDate())
        fail(__FILE__, __LINE__, "CreationDate element non-existent");
}

void NonRealTimeMetaParser::endLtcChangeTable()
{
    // Only code 1 asks for an entry. A document of 1.10 has code 2 and may have an empty table,
    // while one that declares no namespace keeps code 1 and may not. The other change tables and
    // KlvPacketTable follow the same rule.
    if (versionCode_ == 1 && ltcChangeTable_->getNumberOfLtcChange() == 0)
        fail(__FILE__, __LINE__, "no data in LtcChangeTable");
}

void NonRealTimeMetaParser::endBodyUmidBasicChangeTable()
{
    if (versionCode_ == 1 && bodyUmidBasicChangeTable_->getNumberOfBodyUmidBasicChange() == 0)
        fail(__FILE__, __LINE__, "no BodyUmidBasicChange in BodyUmidBasicChangeTable");
}

void NonRealTimeMetaParser::endBodyUmidWhenChangeTable()
{
    if (versionCode_ == 1 && bodyUmidWhenChangeTable_->getNumberOfBodyUmidWhenChange() == 0)
        fail(__FILE__, __LINE__, "no BodyUmidWhenChange in BodyUmidWhenChangeTable");
}

void NonRealTimeMetaParser::endBodyUmidWhereChangeTable()
{
    if (versionCode_ == 1 && bodyUmidWhereChangeTable_->getNumberOfBodyUmidWhereChange() == 0)
        fail(__FILE__, __LINE__, "no BodyUmidWhereChange in BodyUmidWhereChangeTable");
}

void NonRealTimeMetaParser::endBodyUmidWhoChangeTable()
{
    if (versionCode_ == 1 && bodyUmidWhoChangeTable_->getNumberOfBodyUmidWhoChange() == 0)
        fail(__FILE__, __LINE__, "no BodyUmidWhoChange in BodyUmidWhoChangeTable");
}

void NonRealTimeMetaParser::endKlvPacketTable()
{
    // The packets are counted in the table begun last, which is the one now closing because tables
    // cannot nest.
    if (versionCode_ == 1 && klvPacketTable_->getNumberOfKlvPacket() == 0)
        fail(__FILE__, __LINE__, "no KlvPacket in KlvPacketTable");
}

void NonRealTimeMetaParser::endVideoFormat()
{
    // Applies to every version, unlike the checks for empty tables. The port and the layout may be
    // missing.
    if (!videoFormat_->hasVideoFrame())
        fail(__FILE__, __LINE__, "no VideoFrame in VideoFormat");
}

void NonRealTimeMetaParser::endAudioFormat()
{
    // numOfChannel was already demanded at the start tag, but it is not compared with the number
    // of ports.
    if (audioFormat_->getNumberOfAudioRecPort() == 0)
        fail(__FILE__, __LINE__, "no AudioRecPort in AudioFormat");
}

void NonRealTimeMetaParser::endVornCamera()
{
    // Lenz and CamDevice are optional; only the layout is demanded.
    if (!vornCamera_->hasCameraLayout())
        fail(__FILE__, __LINE__, "no VornCameraLayout in VornCamera");
}

// Shared end of Alias and Description: hands the gathered text over as the value and then demands
// that the element has one.
template <class E>
void NonRealTimeMetaParser::endTextElement(E& element, char const* missing)
{
    // Set once: setting the whole text at every chunk would copy it again
    // for each chunk.
    if (textDelivered_)
        element.setValue(xercesc_x::x2w(text_));
    // Emptied for the next text element; the value has already been taken from it.
    text_.clear();
    textDelivered_ = false;
    // Asks the element and not the buffer, so an element that got no text at all, and thus no
    // value, is caught as well.
    if (element.isValueEmpty())
        fail(__FILE__, __LINE__, missing);
}

// alias_ is the Alias now closing, as an Alias inside another one is refused at its start.
void NonRealTimeMetaParser::endAlias()
{
    endTextElement(*alias_, "no data in Alias");
}

// Only a Description that is present needs text; the root does not ask for the element itself.
void NonRealTimeMetaParser::endDescription()
{
    endTextElement(*description_, "no data in Description");
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
