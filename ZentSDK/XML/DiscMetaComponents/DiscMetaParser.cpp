/*
 * Builds a tree of disc metadata elements from SAX events and refuses a document when a rule is
 * broken. The local name of a start or end tag is turned into a kind, and the kind selects a
 * handler. Below the root, a start handler makes its element, fills it through a table of
 * attribute setters, and hangs it on the root or on the open title. The open_ flags stand in for a
 * stack of open elements, shared by the handlers, so events must arrive in document order. The
 * parser class hands its events to one reading, then to its base.
 */
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaParser.h"

#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaConstants.h"

#include <algorithm>
#include <iterator>

namespace ZENTCORE::GDXML::NS_DISCMETA {

using xercesc_x::x2w;

namespace {

using Kind = DiscMetaReading::Kind;

// Indexed by Kind, so the order must be that of the enum: Alias is 5 and Names[5] is
// AliasElementName. The assertion below compares the counts and would not notice two names that
// changed places.
constexpr wchar_t const* Names[] = {
    DiscMetaElementName, MidunIdRefElementName,   InitializedDateElementName,  MainTitleElementName,
    SubTitleElementName, AliasElementName,        DiscKeyFrameElementName,     UserSpecificDateElementName,
    UserDiscIdElementName, DescriptionElementName,
};
static_assert(std::size(Names) == DiscMetaReading::KindCount);

std::string nameOf(Kind kind)
{
    return util::narrow(Names[kind]);
}

// The kind of a local name; KindCount for any other name.
Kind kindOf(std::wstring const& name)
{
    // The lambda compares a std::wstring with a pointer, so the characters are compared and not
    // the addresses. With no match, found is the end of the array, 10 places on, which is
    // KindCount.
    auto const found = std::find_if(std::begin(Names), std::end(Names), [&](wchar_t const* n) { return name == n; });
    return static_cast<Kind>(found - std::begin(Names));
}

AttributeSetter<MidunIdRefElement> const MidunIdRefAttributes[] = {
    {ValueAttributeName, [](MidunIdRefElement& e, std::wstring const& text) { e.setValue(text); }},
};
AttributeSetter<InitializedDateElement> const InitializedDateAttributes[] = {
    {ValueAttributeName, [](InitializedDateElement& e, std::wstring const& text) { e.setValue(text); }},
};
// Serves both kinds of title because it is written for their common base, which is why the two
// callers name GenericTitleElement as the template argument.
AttributeSetter<GenericTitleElement> const TitleAttributes[] = {
    {UsAsciiAttributeName, [](GenericTitleElement& e, std::wstring const& text) { e.setUsAscii(text); }},
};
// By qualified name.
AttributeSetter<AliasElement> const AliasAttributes[] = {
    {XmlLangAttributeName, [](AliasElement& e, std::wstring const& text) { e.setXmlLang(text); }},
};
AttributeSetter<DiscKeyFrameElement> const DiscKeyFrameAttributes[] = {
    {ClipIdAttributeName, [](DiscKeyFrameElement& e, std::wstring const& text) { e.setClipId(text); }},
    {FrameCountAttributeName, [](DiscKeyFrameElement& e, std::wstring const& text) { e.setFrameCount(text); }},
};
AttributeSetter<UserSpecificDateElement> const UserSpecificDateAttributes[] = {
    {TypeAttributeName, [](UserSpecificDateElement& e, std::wstring const& text) { e.setType(text); }},
    {ValueAttributeName, [](UserSpecificDateElement& e, std::wstring const& text) { e.setValue(text); }},
};
AttributeSetter<UserDiscIdElement> const UserDiscIdAttributes[] = {
    {ValueAttributeName, [](UserDiscIdElement& e, std::wstring const& text) { e.setValue(text); }},
};

} // namespace

DiscMetaReading::DiscMetaReading(DocumentKind const& kind) : kind_(kind) {}

void DiscMetaReading::startElement(XMLCh const* localname, xercesc::Attributes const& attributes)
{
    // A foreign name gives KindCount and sets no flag, so the checks in open() see its children as
    // if it were not there.
    switch (kindOf(x2w(localname))) {
    case DiscMeta: startDiscMeta(attributes); break;
    case MidunIdRef: startMidunIdRef(attributes); break;
    case InitializedDate: startInitializedDate(attributes); break;
    case MainTitle: startMainTitle(attributes); break;
    case SubTitle: startSubTitle(attributes); break;
    case Alias: startAlias(attributes); break;
    case DiscKeyFrame: startDiscKeyFrame(attributes); break;
    case UserSpecificDate: startUserSpecificDate(attributes); break;
    case UserDiscId: startUserDiscId(attributes); break;
    case Description: startDescription(attributes); break;
    case KindCount: break;
    }
}

void DiscMetaReading::endElement(XMLCh const* localname)
{
    Kind const kind = kindOf(x2w(localname));
    // DiscMeta, Alias and Description have checks that must wait for the end tag, because their
    // children or their text are not known earlier. The others were checked at the start tag and
    // need nothing but their flag cleared.
    if (kind == DiscMeta)
        endDiscMeta();
    else if (kind == Alias)
        endAlias();
    else if (kind == Description)
        endDescription();
    else if (kind != KindCount)
        open_[kind] = false;
}

void DiscMetaReading::characters(XMLCh const* chars, XMLSize_t length)
{
    // Text elsewhere, such as the white space between elements, is dropped. open() refuses Alias
    // and Description inside one another, so one buffer is enough for both.
    if (open_[Alias] || open_[Description]) {
        appendText(text_, chars, length);
        textArrived_ = true;
    }
}

void DiscMetaReading::check(unsigned long line, bool condition, std::string const& message) const
{
    assertionCheck(__FILE__, line, condition, kind_.code, message);
}

void DiscMetaReading::startDiscMeta(xercesc::Attributes const& attributes)
{
    check(__LINE__, !open_[DiscMeta], "nested DiscMeta element");
    open_[DiscMeta] = true;
    root_ = std::make_shared<DiscMetaElement>();
    // The declarations are checked, not kept: the tree is always written
    // with the versioned namespace.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::wstring const name = x2w(attributes.getQName(i));
        std::wstring const value = x2w(attributes.getValue(i));
        if (name == XmlnsAttributeName && value != XMLNS && value != XMLNS_NO_VER)
            throw SDKException(__FILE__, __LINE__, kind_.code, L"unknown xmlns attribute value: " + value);
        if (name == XmlnsLibAttributeName && value != XMLNS_LIB)
            throw SDKException(__FILE__, __LINE__, kind_.code, L"unknown xmlns:lib attribute value: " + value);
    }
}

void DiscMetaReading::open(Kind kind)
{
    std::string const name = nameOf(kind);
    if (kind == Alias)
        check(__LINE__, open_[MainTitle] || open_[SubTitle], "Alias is not a child of MainTitle or SubTitle");
    else
        check(__LINE__, open_[DiscMeta], name + " element is not a child of DiscMeta");
    check(__LINE__, !open_[kind], "nested " + name + " element");
    // Starts after DiscMeta, which has to be open. An Alias in a SubTitle passes because the open
    // SubTitle counts as its parent; an Alias while DiscKeyFrame is also open fails. The nesting
    // check above has dealt with the kind itself, so the loop passes over it.
    for (int other = MidunIdRef; other < KindCount; ++other) {
        bool const parent = kind == Alias && (other == MainTitle || other == SubTitle);
        check(__LINE__, other == kind || parent || !open_[other], "illegal parent of " + name + " element");
    }
    open_[kind] = true;
}

void DiscMetaReading::startMidunIdRef(xercesc::Attributes const& attributes)
{
    open(MidunIdRef);
    auto const element = std::make_shared<MidunIdRefElement>();
    readAttributes(attributes, *element, MidunIdRefAttributes, kind_);
    check(__LINE__, !element->isValueEmpty(), "no value in MidunIdRef");
    root_->setMidunIdRef(element);
}

void DiscMetaReading::startInitializedDate(xercesc::Attributes const& attributes)
{
    open(InitializedDate);
    auto const element = std::make_shared<InitializedDateElement>();
    readAttributes(attributes, *element, InitializedDateAttributes, kind_);
    check(__LINE__, !element->isValueEmpty(), "no value in InitializedDate");
    root_->setInitializedDate(element);
}

void DiscMetaReading::startMainTitle(xercesc::Attributes const& attributes)
{
    open(MainTitle);
    // Kept in a member, unlike the elements without children, because a following Alias start tag
    // has to find its title.
    mainTitle_ = std::make_shared<MainTitleElement>();
    readAttributes<GenericTitleElement>(attributes, *mainTitle_, TitleAttributes, kind_);
    check(__LINE__, !mainTitle_->isUsAsciiEmpty(), "no usAscii in MainTitle");
    root_->setMainTitle(mainTitle_);
}

void DiscMetaReading::startSubTitle(xercesc::Attributes const& attributes)
{
    open(SubTitle);
    subTitle_ = std::make_shared<SubTitleElement>();
    readAttributes<GenericTitleElement>(attributes, *subTitle_, TitleAttributes, kind_);
    check(__LINE__, !subTitle_->isUsAsciiEmpty(), "no usAscii in SubTitle");
    root_->push_backSubTitle(subTitle_);
}

void DiscMetaReading::startAlias(xercesc::Attributes const& attributes)
{
    open(Alias);
    alias_ = std::make_shared<AliasElement>();
    // Matched by qualified name because the table lists the attribute with its xml prefix.
    readAttributes(attributes, *alias_, AliasAttributes, kind_, AttributeNames::Qualified);
    // The buffer may still hold the text of an earlier Alias or Description.
    text_.clear();
    textArrived_ = false;
    // The alias is attached while it has no text yet; endAlias() fills the same shared object.
    // open() lets one title be open at a time, so the test finds the right one.
    if (open_[MainTitle])
        mainTitle_->setAlias(alias_);
    else
        subTitle_->setAlias(alias_);
}

void DiscMetaReading::startDiscKeyFrame(xercesc::Attributes const& attributes)
{
    open(DiscKeyFrame);
    auto const element = std::make_shared<DiscKeyFrameElement>();
    readAttributes(attributes, *element, DiscKeyFrameAttributes, kind_);
    check(__LINE__, !element->isClipIdEmpty(), "no clipId in DiscKeyFrame");
    check(__LINE__, !element->isFrameCountEmpty(), "no frameCount in DiscKeyFrame");
    root_->setDiscKeyFrame(element);
}

void DiscMetaReading::startUserSpecificDate(xercesc::Attributes const& attributes)
{
    open(UserSpecificDate);
    auto const element = std::make_shared<UserSpecificDateElement>();
    readAttributes(attributes, *element, UserSpecificDateAttributes, kind_);
    check(__LINE__, !element->isTypeEmpty(), "no type in UserSpecificDate");
    check(__LINE__, !element->isValueEmpty(), "no value in UserSpecificDate");
    root_->push_backUserSpecificDate(element);
}

void DiscMetaReading::startUserDiscId(xercesc::Attributes const& attributes)
{
    open(UserDiscId);
    auto const element = std::make_shared<UserDiscIdElement>();
    readAttributes(attributes, *element, UserDiscIdAttributes, kind_);
    check(__LINE__, !element->isValueEmpty(), "no value in UserDiscId");
    root_->setUserDiscId(element);
}

void DiscMetaReading::startDescription(xercesc::Attributes const& attributes)
{
    open(Description);
    description_ = std::make_shared<DescriptionElement>();
    // The empty table means that no attribute is accepted, and the template argument is spelled
    // out because {} gives nothing to deduce it from.
    readAttributes<DescriptionElement>(attributes, *description_, {}, kind_);
    text_.clear();
    textArrived_ = false;
    root_->setDescription(description_);
}

void DiscMetaReading::endDiscMeta()
{
    // Asks for presence alone: the values were checked at the start tags. complete_ is set last,
    // so a refused document does not count as complete.
    check(__LINE__, root_->hasMidunIdRef(), "MidunIdRef element non-existent");
    check(__LINE__, root_->hasInitializedDate(), "InitializedDate element non-existent");
    open_[DiscMeta] = false;
    complete_ = true;
}

void DiscMetaReading::endAlias()
{
    // Converting the joined text at once keeps a UTF-16 surrogate pair whole when its halves came
    // in two events. Without text the value stays unset and the check refuses the element.
    if (textArrived_)
        alias_->setValue(x2w(text_));
    check(__LINE__, !alias_->isValueEmpty(), "no value in Alias");
    open_[Alias] = false;
}

void DiscMetaReading::endDescription()
{
    if (textArrived_)
        description_->setValue(x2w(text_));
    check(__LINE__, !description_->isValueEmpty(), "no value in Description");
    open_[Description] = false;
}

DiscMetaParser::DiscMetaParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent), reading_(DiscMetaDocument) {}

DiscMetaParser::~DiscMetaParser() = default;

std::shared_ptr<DiscMetaElement> DiscMetaParser::exec(std::istream& in)
{
    return readDocument<DiscMetaParser>(in, DiscMetaDocument);
}

void DiscMetaParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                  xercesc::Attributes const& attributes)
{
    reading_.startElement(localname, attributes);
    // Copied at each start tag; from DiscMeta on it is the same tree, which later events fill
    // through the shared pointer.
    root_ = reading_.getRoot();
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void DiscMetaParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    reading_.endElement(localname);
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void DiscMetaParser::characters(XMLCh const* chars, XMLSize_t length)
{
    reading_.characters(chars, length);
    SAX2XMLFilterImpl::characters(chars, length);
}

} // namespace ZENTCORE::GDXML::NS_DISCMETA
