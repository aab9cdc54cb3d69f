/*
 * Gives access to a disc metadata tree item by item, as plain values. parse replaces the tree and
 * serialize writes it out; in between, accessors reach an element through root() and pass its
 * value in or out as text, bytes, a number or a time stamp. Private finders throw when the element
 * they look for is missing, childOrNew makes an optional single child on its first set, and list
 * entries are filled before they are appended. The root held by the base class is the shared
 * state, so it must be in place before items are read or set.
 */
#include "ZentSDK/XML/DiscMetaManager.h"

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaParser.h"

#include <sstream>

namespace ZENTCORE::GDXML {

using namespace NS_DISCMETA;

namespace {

// The optional child that `get` gives, or a new one attached with `set`.
template <class Child>
std::shared_ptr<Child> childOrNew(DiscMetaElement& root, std::shared_ptr<Child> (DiscMetaElement::*get)() const,
                                  void (DiscMetaElement::*set)(std::shared_ptr<Child> const&))
{
    // An existing child is returned as it is, so a second set updates the same element instead of
    // dropping what else it holds.
    std::shared_ptr<Child> child = (root.*get)();
    if (!child) {
        child = std::make_shared<Child>();
        // The new child gets its own children before it is attached, so an exception here leaves
        // the root without a half-built element.
        child->createChildElements();
        (root.*set)(child);
    }
    return child;
}

// "sub title index = 3/3": the index is not below the count.
void checkIndex(char const* list, unsigned long index, unsigned long count, unsigned long line)
{
    // Both numbers are unsigned, so this one test covers the whole range: with a count of 0 even
    // index 0 is refused, as "0/0", and a negative number converted by a caller arrives as a huge
    // index and fails too.
    if (index < count)
        return;
    std::ostringstream message;
    message << list << " = " << index << "/" << count;
    // The line comes from the caller, so the exception points at the accessor that was given the
    // bad index and not at this helper.
    throw SDKException(__FILE__, line, SDKError::Internal, message.str());
}

} // namespace

DiscMetaManager::DiscMetaManager() = default;

DiscMetaManager::~DiscMetaManager() = default;

void DiscMetaManager::parse(std::istream& in)
{
    // setRoot runs only after exec has returned a tree, so an exception while reading leaves the
    // old root in place.
    managerCall([&] { setRoot(DiscMetaParser::exec(in)); });
}

void DiscMetaManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    // The root goes in as a raw pointer, which is null when there is no root. DiscMetaDocument
    // supplies the error code and the word for messages, and reserves "lib", so that cannot serve
    // as the document's own prefix.
    writeDocument(out, getRoot().get(), prefix, DiscMetaDocument);
}

// Turns a missing root into an exception, so callers can use the result without a null test. The
// local pointer ends with the call; the reference stays valid only while the manager still holds
// that element, so don't keep it across a parse.
DiscMetaElement& DiscMetaManager::root() const
{
    std::shared_ptr<DiscMetaElement> const root = getRoot();
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    return *root;
}

std::wstring const& DiscMetaManager::getXmlns() const
{
    return root().getXmlns();
}

std::wstring const& DiscMetaManager::getAbbreviatedXmlns() const
{
    return root().getAbbreviatedXmlns();
}

std::wstring const& DiscMetaManager::getXmlnsLib() const
{
    return root().getXmlnsLib();
}

// Looks the element up and never makes it: it has to come from a parsed document or from
// createChildElements. The setters below therefore fail on a bare root instead of adding the
// element.
MidunIdRefElement& DiscMetaManager::midunIdRef() const
{
    std::shared_ptr<MidunIdRefElement> const child = root().getMidunIdRef();
    assertionCheck(__FILE__, __LINE__, child != nullptr, SDKError::Internal, "no midunIdRef element");
    return *child;
}

void DiscMetaManager::setMidunIdRef(std::wstring const& hex)
{
    // The lookup sits inside the lambda, so a missing root or element is reported through
    // managerCall just like a refused value.
    managerCall([&] { midunIdRef().setValue(hex); });
}

void DiscMetaManager::setMidunIdRef(std::vector<unsigned char> const& bytes)
{
    managerCall([&] { midunIdRef().setValue(bytes); });
}

std::wstring DiscMetaManager::getMidunIdRef() const
{
    return managerCall([&] { return midunIdRef().getValueAsString(); });
}

std::vector<unsigned char> DiscMetaManager::getMidunIdRefAsVector() const
{
    return managerCall([&] { return midunIdRef().getValueAsVector(); });
}

// Works like midunIdRef(): a missing element is an error for getters and setters alike, because
// this class doesn't add one on demand.
InitializedDateElement& DiscMetaManager::initializedDate() const
{
    std::shared_ptr<InitializedDateElement> const child = root().getInitializedDate();
    assertionCheck(__FILE__, __LINE__, child != nullptr, SDKError::Internal, "no initializedDate element");
    return *child;
}

void DiscMetaManager::setInitializedDate(std::wstring const& dateTime)
{
    managerCall([&] { initializedDate().setValue(dateTime); });
}

void DiscMetaManager::setInitializedDate(_ZENT_TIMESTAMP const& stamp)
{
    managerCall([&] { initializedDate().setValue(stamp); });
}

std::wstring DiscMetaManager::getInitializedDate() const
{
    return managerCall([&] { return initializedDate().getValueAsString(); });
}

_ZENT_TIMESTAMP DiscMetaManager::getInitializedDateAsTimeStamp() const
{
    return managerCall([&] { return initializedDate().getValueAsTimeStamp(); });
}

bool DiscMetaManager::testMainTitle() const
{
    return root().hasMainTitle();
}

void DiscMetaManager::clearMainTitle()
{
    root().clearMainTitle();
}

void DiscMetaManager::setMainTitle(std::wstring const& title)
{
    // A MainTitle that is already there is reused, so setting the text doesn't swap in a new
    // element without the Alias of the old one.
    childOrNew(root(), &DiscMetaElement::getMainTitle, &DiscMetaElement::setMainTitle)->setUsAscii(title);
}

std::wstring DiscMetaManager::getMainTitle() const
{
    return managerCall([&] {
        std::shared_ptr<MainTitleElement> const title = root().getMainTitle();
        // The empty text stands for a missing element only; what an existing title with unset text
        // gives is up to getUsAsciiAsString.
        return title ? title->getUsAsciiAsString() : empty_;
    });
}

// Finds or makes two levels, first the MainTitle under the root and then the Alias under that
// title, so it can be called before setMainTitle.
void DiscMetaManager::setMainTitleAlias(std::wstring const& alias, std::wstring const& xmlLang)
{
    std::shared_ptr<MainTitleElement> const title =
        childOrNew(root(), &DiscMetaElement::getMainTitle, &DiscMetaElement::setMainTitle);
    // childOrNew takes member pointers of DiscMetaElement only, so the same find-or-make steps are
    // written out here for a child of the title.
    std::shared_ptr<AliasElement> element = title->getAlias();
    if (!element) {
        element = std::make_shared<AliasElement>();
        element->createChildElements();
        title->setAlias(element);
    }
    element->setXmlLang(xmlLang);
    element->setValue(alias);
}

std::wstring DiscMetaManager::getMainTitleAlias() const
{
    std::shared_ptr<MainTitleElement> const title = root().getMainTitle();
    // A missing title gives a null alias, so the next line needs one test for both cases: no
    // MainTitle, or a MainTitle without an Alias.
    std::shared_ptr<AliasElement> const alias = title ? title->getAlias() : nullptr;
    return alias ? alias->getValueAsString() : empty_;
}

std::wstring DiscMetaManager::getMainTitleAliasXmlLang() const
{
    std::shared_ptr<MainTitleElement> const title = root().getMainTitle();
    std::shared_ptr<AliasElement> const alias = title ? title->getAlias() : nullptr;
    return alias ? alias->getXmlLangAsString() : empty_;
}

unsigned long DiscMetaManager::getNumberOfSubTitle() const
{
    return root().getNumberOfSubTitle();
}

void DiscMetaManager::clearSubTitle()
{
    // Asks getRoot directly because root() would throw; without a tree there is nothing to clear.
    if (std::shared_ptr<DiscMetaElement> const root = getRoot())
        root->clearSubTitle();
}

void DiscMetaManager::push_backSubTitle(std::wstring const& title)
{
    // The local name hides the member function, hence this->. Fetching the root first also makes a
    // missing one fail before any element is built.
    DiscMetaElement& root = this->root();
    auto const subTitle = std::make_shared<SubTitleElement>();
    subTitle->createChildElements();
    subTitle->setUsAscii(title);
    // Appended last: if setUsAscii throws, the new element is simply released and a list of 2
    // still has 2 entries.
    root.push_backSubTitle(subTitle);
}

// Builds the Alias, then the subtitle around it, and appends only the finished pair, so an
// exception in any earlier step leaves the list unchanged.
void DiscMetaManager::push_backSubTitle(std::wstring const& title, std::wstring const& alias,
                                        std::wstring const& xmlLang)
{
    DiscMetaElement& root = this->root();
    auto const element = std::make_shared<AliasElement>();
    element->setXmlLang(xmlLang);
    element->setValue(alias);
    auto const subTitle = std::make_shared<SubTitleElement>();
    subTitle->createChildElements();
    subTitle->setUsAscii(title);
    subTitle->setAlias(element);
    root.push_backSubTitle(subTitle);
}

// Indexes start at 0, so with 2 subtitles 0 and 1 pass and 2 is refused before the list is asked
// for it. The list owns the element, so the reference must not outlive a clearSubTitle or a new
// root.
SubTitleElement& DiscMetaManager::subTitle(unsigned long index) const
{
    DiscMetaElement& root = this->root();
    checkIndex("sub title index", index, root.getNumberOfSubTitle(), __LINE__);
    std::shared_ptr<SubTitleElement> const child = root.getSubTitle(index);
    assertionCheck(__FILE__, __LINE__, child != nullptr, SDKError::Internal, "no subTitle element");
    return *child;
}

std::wstring DiscMetaManager::getSubTitle(unsigned long index) const
{
    return managerCall([&] { return subTitle(index).getUsAsciiAsString(); });
}

std::wstring DiscMetaManager::getSubTitleAlias(unsigned long index) const
{
    // A bad index still throws here; the empty result means only that an existing subtitle has no
    // Alias.
    std::shared_ptr<AliasElement> const alias = subTitle(index).getAlias();
    return alias ? alias->getValueAsString() : empty_;
}

std::wstring DiscMetaManager::getSubTitleAliasXmlLang(unsigned long index) const
{
    std::shared_ptr<AliasElement> const alias = subTitle(index).getAlias();
    return alias ? alias->getXmlLangAsString() : empty_;
}

bool DiscMetaManager::testDiscKeyFrame() const
{
    return root().hasDiscKeyFrame();
}

void DiscMetaManager::clearDiscKeyFrame()
{
    root().clearDiscKeyFrame();
}

void DiscMetaManager::setDiscKeyFrame(std::wstring const& clipId, std::wstring const& frameCount)
{
    managerCall([&] {
        // Both texts are converted into locals before the tree is touched, so a good clip id with
        // a refused frame count neither adds a key frame nor changes the present one.
        IdType id;
        id.fromString(clipId);
        IntegerType<unsigned int> count;
        count.fromString(frameCount);
        attachDiscKeyFrame(id, count);
    });
}

void DiscMetaManager::setDiscKeyFrame(std::wstring const& clipId, unsigned int frameCount)
{
    managerCall([&] {
        IdType id;
        id.fromString(clipId);
        attachDiscKeyFrame(id, IntegerType<unsigned int>(frameCount));
    });
}

// Shared end of both setters. It takes values that are already converted, because from the first
// line on the tree may have a new element; an existing key frame is updated in place.
void DiscMetaManager::attachDiscKeyFrame(IdType const& clipId, IntegerType<unsigned int> const& frameCount)
{
    std::shared_ptr<DiscKeyFrameElement> const keyFrame =
        childOrNew(root(), &DiscMetaElement::getDiscKeyFrame, &DiscMetaElement::setDiscKeyFrame);
    keyFrame->setClipId(clipId);
    keyFrame->setFrameCount(frameCount);
}

// A missing key frame is an error here, not an empty result as for the main title, so ask
// testDiscKeyFrame before using the getters below.
DiscKeyFrameElement& DiscMetaManager::discKeyFrame() const
{
    std::shared_ptr<DiscKeyFrameElement> const child = root().getDiscKeyFrame();
    assertionCheck(__FILE__, __LINE__, child != nullptr, SDKError::Internal, "no discKeyFrame element");
    return *child;
}

std::wstring DiscMetaManager::getDiscKeyFrameClipId() const
{
    return managerCall([&] { return discKeyFrame().getClipIdAsString(); });
}

unsigned int DiscMetaManager::getDiscKeyFrameFrameCount() const
{
    return managerCall([&] { return discKeyFrame().getFrameCount().getValue(); });
}

std::wstring DiscMetaManager::getDiscKeyFrameFrameCountAsString() const
{
    return managerCall([&] { return discKeyFrame().getFrameCountAsString(); });
}

unsigned long DiscMetaManager::getNumberOfUserSpecificDate() const
{
    return root().getNumberOfUserSpecificDate();
}

void DiscMetaManager::clearUserSpecificDate()
{
    if (std::shared_ptr<DiscMetaElement> const root = getRoot())
        root->clearUserSpecificDate();
}

void DiscMetaManager::push_backUserSpecificDate(std::wstring const& type, std::wstring const& dateTime)
{
    managerCall([&] {
        // The date is converted before appendUserSpecificDate runs, so a refused text never
        // reaches the list. The time stamp overload follows the same path.
        DateTimeType value;
        value.fromString(dateTime);
        appendUserSpecificDate(type, value);
    });
}

void DiscMetaManager::push_backUserSpecificDate(std::wstring const& type, _ZENT_TIMESTAMP const& stamp)
{
    managerCall([&] {
        DateTimeType value;
        value.setValue(stamp);
        appendUserSpecificDate(type, value);
    });
}

void DiscMetaManager::appendUserSpecificDate(std::wstring const& type, DateTimeType const& value)
{
    DiscMetaElement& root = this->root();
    auto const date = std::make_shared<UserSpecificDateElement>();
    date->createChildElements();
    date->setType(type);
    date->setValue(value);
    // The entry joins the list only after type and value are set, so an exception from either
    // leaves the count as it was.
    root.push_backUserSpecificDate(date);
}

// Checks in the same order as subTitle(): root, index, then a null entry. The three getters below
// rely on it and need no checks of their own.
UserSpecificDateElement& DiscMetaManager::userSpecificDate(unsigned long index) const
{
    DiscMetaElement& root = this->root();
    checkIndex("user specific date index", index, root.getNumberOfUserSpecificDate(), __LINE__);
    std::shared_ptr<UserSpecificDateElement> const child = root.getUserSpecificDate(index);
    assertionCheck(__FILE__, __LINE__, child != nullptr, SDKError::Internal, "no userSpecificDate element");
    return *child;
}

std::wstring DiscMetaManager::getUserSpecificDateType(unsigned long index) const
{
    return managerCall([&] { return userSpecificDate(index).getTypeAsString(); });
}

std::wstring DiscMetaManager::getUserSpecificDate(unsigned long index) const
{
    return managerCall([&] { return userSpecificDate(index).getValueAsString(); });
}

_ZENT_TIMESTAMP DiscMetaManager::getUserSpecificDateAsTimeStamp(unsigned long index) const
{
    return managerCall([&] { return userSpecificDate(index).getValueAsTimeStamp(); });
}

bool DiscMetaManager::testUserDiscId() const
{
    return root().hasUserDiscId();
}

void DiscMetaManager::clearUserDiscId()
{
    root().clearUserDiscId();
}

void DiscMetaManager::setUserDiscId(std::wstring const& id)
{
    childOrNew(root(), &DiscMetaElement::getUserDiscId, &DiscMetaElement::setUserDiscId)->setValue(id);
}

std::wstring DiscMetaManager::getUserDiscId() const
{
    return managerCall([&] {
        std::shared_ptr<UserDiscIdElement> const id = root().getUserDiscId();
        // An empty result alone doesn't prove that the element is missing; testUserDiscId tells
        // the cases apart.
        return id ? id->getValueAsString() : empty_;
    });
}

bool DiscMetaManager::testDescription() const
{
    return root().hasDescription();
}

void DiscMetaManager::clearDescription()
{
    root().clearDescription();
}

void DiscMetaManager::setDescription(std::wstring const& text)
{
    childOrNew(root(), &DiscMetaElement::getDescription, &DiscMetaElement::setDescription)->setValue(text);
}

std::wstring DiscMetaManager::getDescription() const
{
    std::shared_ptr<DescriptionElement> const description = root().getDescription();
    return description ? description->getValueAsString() : empty_;
}

} // namespace ZENTCORE::GDXML
