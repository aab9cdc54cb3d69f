/*
 * Answers and edits the alias list by id on top of the tree held by the base class. The free
 * functions below turn the current root and an id into a table or an entry, checking each step,
 * and the methods fetch the root anew on each call instead of keeping pointers into it. A root
 * must exist, from parse or creation, before values are used, and the table operations also need
 * the table concerned. Work on the values themselves runs inside managerCall.
 */
#include "ZentSDK/XML/AliasListManager.h"

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/AliasListComponents/AliasListParser.h"

namespace ZENTCORE::GDXML {

using namespace NS_ALIAS;

namespace {

using Root = std::shared_ptr<AliasListElement>;

// The root is tested before it is dereferenced. The message says "root_" where root() says "root",
// so the text tells which path failed.
std::shared_ptr<ClipTableElement> getClipTablePointer(Root const& root)
{
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root_ element");
    assertionCheck(__FILE__, __LINE__, root->hasClipTable(), SDKError::Internal, "no clipTable element");
    return root->getClipTable();
}

std::shared_ptr<EditlistTableElement> getEditlistTablePointer(Root const& root)
{
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root_ element");
    assertionCheck(__FILE__, __LINE__, root->hasEditlistTable(), SDKError::Internal, "no editlistTable element");
    return root->getEditlistTable();
}

// The table of the id's kind; the id is checked before the root.
std::shared_ptr<GenericTableElement> getTablePointer(Root const& root, std::wstring const& id)
{
    // Comes first, so a malformed id is reported as such even when there is no document at all. It
    // also means the branch below sees canonical ids only.
    assertionCheck(__FILE__, __LINE__, PATH::isCanonical(id), SDKError::Internal, L"id = " + id);
    // The id alone chooses the table; the other one is not searched. Anything canonical that is
    // not a clip id goes to the edit lists.
    if (PATH::isClipId(id))
        return getClipTablePointer(root);
    return getEditlistTablePointer(root);
}

std::shared_ptr<AliasElement> getAliasPointer(Root const& root, std::wstring const& id)
{
    std::shared_ptr<AliasElement> alias = getTablePointer(root, id)->getAlias(id);
    // A table answers null for an id it does not hold. Callers use the result without a test of
    // their own, so the null must be stopped here.
    assertionCheck(__FILE__, __LINE__, alias != nullptr, SDKError::Internal, "no alias element");
    return alias;
}

} // namespace

AliasListManager::AliasListManager() = default;

AliasListManager::~AliasListManager() = default;

void AliasListManager::parse(std::istream& in)
{
    // exec runs to its end before setRoot is called, so an exception from the reader leaves the
    // previous tree in place.
    setRoot(AliasListParser::exec(in));
}

void AliasListManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    writeDocument(out, getRoot().get(), prefix, AliasDocument);
}

std::string AliasListManager::serializedText(wchar_t const* prefix)
{
    return documentText(getRoot().get(), prefix, AliasDocument);
}

std::vector<unsigned char> AliasListManager::serializedBytes(wchar_t const* prefix)
{
    return documentBytes(getRoot().get(), prefix, AliasDocument);
}

AliasListElement& AliasListManager::root() const
{
    Root const root = getRoot();
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    // The reference stays valid only while the tree is held, and the local pointer ends with this
    // call. References got through it, such as the one from getXmlns, should not be kept across a
    // parse.
    return *root;
}

std::wstring const& AliasListManager::getXmlns() const
{
    return root().getXmlns();
}

std::wstring const& AliasListManager::getAbbreviatedXmlns() const
{
    return root().getAbbreviatedXmlns();
}

void AliasListManager::setMidunIdRef(std::wstring const& hex)
{
    // The element's setters throw the value type's own exception, while callers of this class are
    // promised SDKException, hence the wrapper around calls that touch values.
    managerCall([&] { root().setMidunIdRef(hex); });
}

void AliasListManager::setMidunIdRef(std::vector<unsigned char> const& bytes)
{
    managerCall([&] { root().setMidunIdRef(bytes); });
}

std::wstring AliasListManager::getMidunIdRefAsString() const
{
    return managerCall([&] { return root().getMidunIdRefAsString(); });
}

std::vector<unsigned char> AliasListManager::getMidunIdRefAsVector() const
{
    return managerCall([&] { return root().getMidunIdRefAsVector(); });
}

unsigned long AliasListManager::getNumberOfAliases() const
{
    // Needs both tables: one missing table is an error here and does not count as zero.
    return getNumberOfClipAliases() + getNumberOfEditlistAliases();
}

unsigned long AliasListManager::getNumberOfClipAliases() const
{
    return getClipTablePointer(getRoot())->getNumberOfAliases();
}

unsigned long AliasListManager::getNumberOfEditlistAliases() const
{
    return getEditlistTablePointer(getRoot())->getNumberOfAliases();
}

void AliasListManager::clearAliases()
{
    clearClipAliases();
    clearEditlistAliases();
}

void AliasListManager::clearClipAliases()
{
    getClipTablePointer(getRoot())->clearAliases();
}

void AliasListManager::clearEditlistAliases()
{
    getEditlistTablePointer(getRoot())->clearAliases();
}

bool AliasListManager::testAlias(std::wstring const& id) const
{
    // False means just that the table has no such entry. A malformed id, a missing root or a
    // missing table still throws.
    return getTablePointer(getRoot(), id)->testAlias(id);
}

void AliasListManager::eraseAlias(std::wstring const& id)
{
    getTablePointer(getRoot(), id)->eraseAlias(id);
}

void AliasListManager::overwriteAlias(std::wstring const& id, UMID const& umid, std::wstring const& value)
{
    // A bad id or an absent entry already fails in this first call, before either value has been
    // changed.
    overwriteUmid(id, umid);
    overwriteValue(id, value);
}

void AliasListManager::overwriteUmid(std::wstring const& id, UMID const& umid)
{
    managerCall([&] { getAliasPointer(getRoot(), id)->setUmid(umid); });
}

void AliasListManager::overwriteValue(std::wstring const& id, std::wstring const& value)
{
    managerCall([&] { getAliasPointer(getRoot(), id)->setValue(value); });
}

void AliasListManager::push_backAlias(std::wstring const& id, UMID const& umid, std::wstring const& value)
{
    managerCall([&] {
        // Found first, so a bad id or a missing table ends the call before an entry is built.
        std::shared_ptr<GenericTableElement> const table = getTablePointer(getRoot(), id);
        // Made whole before the table changes; the table replaces an entry
        // held under the id.
        auto const alias = std::make_shared<AliasElement>();
        alias->createChildElements();
        alias->setId(id);
        alias->setUmid(umid);
        alias->setValue(value);
        // With C0001 and C0002 held, adding C0001 again leaves the order C0002, C0001.
        table->push_backAlias(alias);
    });
}

std::wstring AliasListManager::getUmid(std::wstring const& id) const
{
    return managerCall([&] { return getAliasPointer(getRoot(), id)->getUmidAsString(); });
}

UMID AliasListManager::getUmidAsUmid(std::wstring const& id) const
{
    return managerCall([&] { return getAliasPointer(getRoot(), id)->getUmidAsUmid(); });
}

std::wstring AliasListManager::getValue(std::wstring const& id) const
{
    return managerCall([&] { return getAliasPointer(getRoot(), id)->getValueAsString(); });
}

std::wstring AliasListManager::getValueOrId(std::wstring const& id) const
{
    // The id is returned only when it is canonical and has no entry. Any other text throws in
    // testAlias and is not handed back.
    return testAlias(id) ? getValue(id) : id;
}

} // namespace ZENTCORE::GDXML
