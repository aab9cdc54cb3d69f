/*
 * Reads a clip information or take information document into an element tree and answers questions
 * about it. Parsing stores the tree first and then, depending on its kind, extracts either the
 * video and metadata sources or the UMIDs of the refs into members. The getters named after a
 * document kind return those members, while the others go through root() to the tree on each call.
 * A missing tree or element is reported as an internal error, an empty or too short src as an
 * error of the document.
 */
#include "ZentSDK/XML/SMIManager.h"

#include "ZentSDK/XML/SMIComponents/SMIParser.h"

namespace ZENTCORE::GDXML {

using namespace NS_GD_EDL;

namespace {

constexpr std::int32_t Code = SmiDocument.code;

// "urn:smpte:umid:", whose characters a take's ref src starts with.
constexpr std::size_t UmidUrnLength = 15;

} // namespace

SMIManager::SMIManager() = default;

SMIManager::~SMIManager() = default;

void SMIManager::parse(std::istream& in)
{
    // The tree must be stored before the extraction below, which reads it back through root().
    setRoot(NS_SMI::SMIParser::exec(in));
    if (root().getDocumentKind() == ClipInfo) {
        clipInfoVideoSrc_ = getVideoSrc();
        clipInfoNonRealTimeMetadata_ = getNonRealTimeMetadata();
    } else {
        generateTakeInfoUmidTable();
    }
}

void SMIManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    writeDocument(out, getRoot().get(), prefix, SmiDocument);
}

std::wstring const& SMIManager::getXmlns() const
{
    return root().getXmlns();
}

bool SMIManager::getIsClip() const
{
    return root().getDocumentKind() == ClipInfo;
}

std::wstring SMIManager::getUMIDAsString() const
{
    return managerCall([&] { return root().getUmidAsString(); });
}

UMID SMIManager::getUmidAsUmid() const
{
    return managerCall([&] { return root().getUmidAsUmid(); });
}

// Uses the first video of the par. The parser already demands a body, a par and a video, so their
// absence counts as internal, while an empty src is blamed on the document.
std::wstring SMIManager::getVideoSrc() const
{
    std::shared_ptr<BodyElement> const body = root().getBody();
    assertionCheck(__FILE__, __LINE__, body != nullptr, SDKError::Internal, "no Body element");
    std::shared_ptr<ParElement> const par = body->getPar();
    assertionCheck(__FILE__, __LINE__, par != nullptr, SDKError::Internal, "no Par element");
    std::shared_ptr<VideoElement> const video = par->getVideo(0);
    assertionCheck(__FILE__, __LINE__, video != nullptr, SDKError::Internal, "no Video element");
    assertionCheck(__FILE__, __LINE__, !video->isSrcEmpty(), Code, "no src in Video");
    return managerCall([&] { return video->getSrcAsString(); });
}

// Looks in the first metadata element only. The loop doesn't stop at a match, so the last ref of
// the wanted type wins; without a match the result is an empty string.
std::wstring SMIManager::getNonRealTimeMetadata() const
{
    std::shared_ptr<HeadElement> const head = root().getHead();
    assertionCheck(__FILE__, __LINE__, head != nullptr, SDKError::Internal, "no Head element");
    std::shared_ptr<MetadataElement> const metadata = head->getMetadata(0);
    assertionCheck(__FILE__, __LINE__, metadata != nullptr, SDKError::Internal, "no Metadata element");
    std::wstring found;
    for (unsigned int i = 0; i < metadata->getRefCount(); ++i) {
        std::shared_ptr<RefElement> const ref = metadata->getRef(i);
        assertionCheck(__FILE__, __LINE__, ref != nullptr, SDKError::Internal, "no Ref element");
        if (ref->getType().getValue() != NS_MEDIAOBJECTKIND::MEDIAOBJECTKIND_NONREALTIMEMETA)
            continue;
        assertionCheck(__FILE__, __LINE__, !ref->isSrcEmpty(), Code, "no src in Ref");
        found = managerCall([&] { return ref->getSrcAsString(); });
    }
    return found;
}

void SMIManager::generateTakeInfoUmidTable()
{
    std::shared_ptr<BodyElement> const body = root().getBody();
    assertionCheck(__FILE__, __LINE__, body != nullptr, SDKError::Internal, "no Body element");
    std::shared_ptr<ParElement> const par = body->getPar();
    assertionCheck(__FILE__, __LINE__, par != nullptr, SDKError::Internal, "no Par element");
    for (unsigned int i = 0; i < par->getRefCount(); ++i) {
        std::shared_ptr<RefElement> const ref = par->getRef(i);
        assertionCheck(__FILE__, __LINE__, ref != nullptr, SDKError::Internal, "no Ref element");
        assertionCheck(__FILE__, __LINE__, !ref->isSrcEmpty(), Code, "no src in Ref");
        std::wstring const src = managerCall([&] { return ref->getSrcAsString(); });
        // Too short to hold the prefix, it holds no UMID either.
        assertionCheck(__FILE__, __LINE__, src.size() >= UmidUrnLength, Code, "invalid src in Ref");
        // A src of 15 + 64 = 79 characters leaves the 64 digits; one of exactly 15 passes the
        // check and adds an empty string.
        takeInfoRefUMIDs_.push_back(src.substr(UmidUrnLength));
    }
}

std::wstring SMIManager::getClipInfoVideoSrc() const
{
    return clipInfoVideoSrc_;
}

std::wstring SMIManager::getClipInfoNonRealTimeMetadata() const
{
    return clipInfoNonRealTimeMetadata_;
}

// Hands out the member itself, so changes made by a caller stay in the manager.
std::vector<std::wstring>& SMIManager::getTakeInfoRefUMIDs()
{
    return takeInfoRefUMIDs_;
}

// The local pointer is gone on return, so the reference is valid only while the manager still
// holds the tree.
SmilElement& SMIManager::root() const
{
    std::shared_ptr<SmilElement> const root = getRoot();
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    return *root;
}

} // namespace ZENTCORE::GDXML
