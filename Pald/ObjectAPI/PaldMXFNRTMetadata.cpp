/*
 * Reads and edits a clip's XML document by fixed XPaths. The getters of single texts go through
 * stringForXPath, and the setters end in setString or removeElementAtXPath, which is where a
 * missing document is caught for them. Documents parsed here from text or from a file get the same
 * list of tables to keep apart, so LTC changes and KLV packets are read as lists of attribute
 * texts. The LTC readers share visitLtcChanges, which makes a PaldLtcChange of each entry and lets
 * the visitor stop the walk. Copies and archives pass through the XML text, which the new object
 * parses again.
 */
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include "ObjectAPI/PaldObjectText.h"

#include <algorithm>

namespace {

char const TitleAliasPath[] = "NonRealTimeMeta/Title/lib:Alias";
char const TitleUsAsciiPath[] = "NonRealTimeMeta/Title/@usAscii";
// The element itself, not its alias child or its usAscii attribute: setTitleUsAscii removes both
// at once through it.
char const TitlePath[] = "NonRealTimeMeta/Title";
char const CreatorNamePath[] = "NonRealTimeMeta/Creator/@name";
char const CreatorPath[] = "NonRealTimeMeta/Creator";
char const DescriptionPath[] = "NonRealTimeMeta/Description";
char const TargetMaterialStatusPath[] = "NonRealTimeMeta/TargetMaterial/@status";
char const VideoCodecPath[] = "NonRealTimeMeta/VideoFormat/VideoFrame/@videoCodec";
char const CaptureFpsPath[] = "NonRealTimeMeta/VideoFormat/VideoFrame/@captureFps";
char const KeyFramePath[] = "NonRealTimeMeta/KeyFrame/@frameCount";
char const LastUpdatePath[] = "NonRealTimeMeta/@lastUpdate";
char const DeviceManufacturerPath[] = "NonRealTimeMeta/Device/@manufacturer";
char const DeviceModelNamePath[] = "NonRealTimeMeta/Device/@modelName";
char const DeviceSerialNoPath[] = "NonRealTimeMeta/Device/@serialNo";
// The predicate tests only the start of the hardware attribute, so whatever follows PACKAGE in it
// does not matter.
char const DevicePackageVersionPath[] =
    "NonRealTimeMeta/Device/Element[starts-with(@hardware,'PACKAGE')]/@software";
char const LensModelNamePath[] = "NonRealTimeMeta/Lens/@modelName";
char const RecordingModeTypePath[] = "NonRealTimeMeta/RecordingMode/@type";
char const RecordingModeCacheRecPath[] = "NonRealTimeMeta/RecordingMode/@cacheRec";
char const KlvPacketPath[] = "NonRealTimeMeta/KlvPacketTable/KlvPacket";
char const LtcChangePath[] = "NonRealTimeMeta/LtcChangeTable/LtcChange";

// The tables a clip's document may hold hundreds of thousands of entries of,
// read apart from its tree (Foundation::XMLDocument::Table): what the
// readers below ask of their entries.
std::vector<Foundation::XMLDocument::Table> const& documentTables()
{
    // Built on the first call and kept from then on, so the returned reference stays good. An
    // attribute that visitLtcChanges or essenceMarks newly asks for belongs in this list too. The
    // order need not match theirs: essenceMarks asks for the status first.
    static std::vector<Foundation::XMLDocument::Table> const tables{
        {LtcChangePath, {"frameCount", "value", "status"}},
        {KlvPacketPath, {"key", "frameCount", "lengthValue", "status"}},
    };
    return tables;
}

// The longest ASCII title the document takes.
constexpr std::size_t MaxUsAsciiTitle = 63;

} // namespace

// The document is taken as it was parsed, and the table list is not applied here. A caller that
// parses for itself gets the list from tablesReadApart().
PaldMXFNRTMetadata::PaldMXFNRTMetadata(std::unique_ptr<Foundation::XMLDocument> document)
    : document_(std::move(document))
{
}

PaldMXFNRTMetadata::PaldMXFNRTMetadata(std::string_view xml)
    : document_(Foundation::XMLDocument::parse(xml, documentTables()))
{
}

std::shared_ptr<PaldMXFNRTMetadata> PaldMXFNRTMetadata::fromFile(std::string const& path)
{
    return std::make_shared<PaldMXFNRTMetadata>(Foundation::XMLDocument::parseFile(path, documentTables()));
}

PaldMXFNRTMetadata::PaldMXFNRTMetadata(std::nullopt_t) {}

std::vector<Foundation::XMLDocument::Table> const& PaldMXFNRTMetadata::tablesReadApart()
{
    return documentTables();
}

std::optional<std::string> PaldMXFNRTMetadata::XMLString() const
{
    if (!document_)
        return std::nullopt;
    return document_->xmlString();
}

bool PaldMXFNRTMetadata::writeXMLString(std::function<void(std::string_view)> const& write) const
{
    if (!document_)
        return false;
    document_->writeXMLString(write);
    return true;
}

std::vector<std::string> PaldMXFNRTMetadata::stringsForXPath(std::string const& path) const
{
    if (!document_)
        return {};
    return document_->stringsForXPath(path);
}

// No value can mean a path without a node or metadata without a document; hasDocument() tells the
// two apart.
std::optional<std::string> PaldMXFNRTMetadata::stringForXPath(std::string const& path) const
{
    if (!document_)
        return std::nullopt;
    return document_->stringForXPath(path);
}

// Without a document the edit is dropped and the caller is not told.
void PaldMXFNRTMetadata::setString(std::optional<std::string> const& value, std::string const& path)
{
    if (document_)
        document_->setStringForXPath(value, path);
}

void PaldMXFNRTMetadata::removeElementAtXPath(std::string const& path)
{
    if (document_)
        document_->removeElementAtXPath(path);
}

// An alias that is present but empty counts as missing: with the alias "" and the ASCII title
// "Clip1" the title is "Clip1". With a filled alias the ASCII title, which may be cut or empty, is
// not looked at.
std::optional<std::string> PaldMXFNRTMetadata::title() const
{
    std::optional<std::string> alias = titleAlias();
    if (alias && !alias->empty())
        return alias;
    return titleUsAscii();
}

std::optional<std::string> PaldMXFNRTMetadata::titleAlias() const { return stringForXPath(TitleAliasPath); }
std::optional<std::string> PaldMXFNRTMetadata::titleUsAscii() const { return stringForXPath(TitleUsAsciiPath); }
std::optional<std::string> PaldMXFNRTMetadata::creator() const { return stringForXPath(CreatorNamePath); }
std::optional<std::string> PaldMXFNRTMetadata::clipDescription() const { return stringForXPath(DescriptionPath); }
std::optional<std::string> PaldMXFNRTMetadata::targetMaterialStatus() const
{
    return stringForXPath(TargetMaterialStatusPath);
}
std::optional<std::string> PaldMXFNRTMetadata::videoCodec() const { return stringForXPath(VideoCodecPath); }
std::optional<std::string> PaldMXFNRTMetadata::captureFps() const { return stringForXPath(CaptureFpsPath); }
std::optional<std::string> PaldMXFNRTMetadata::lastUpdate() const { return stringForXPath(LastUpdatePath); }
std::optional<std::string> PaldMXFNRTMetadata::deviceManufacturer() const
{
    return stringForXPath(DeviceManufacturerPath);
}
std::optional<std::string> PaldMXFNRTMetadata::deviceModelName() const { return stringForXPath(DeviceModelNamePath); }
std::optional<std::string> PaldMXFNRTMetadata::deviceSerialNo() const { return stringForXPath(DeviceSerialNoPath); }
std::optional<std::string> PaldMXFNRTMetadata::lensModelName() const { return stringForXPath(LensModelNamePath); }
std::optional<std::string> PaldMXFNRTMetadata::recordingModeType() const
{
    return stringForXPath(RecordingModeTypePath);
}
std::optional<std::string> PaldMXFNRTMetadata::recordingModeCacheRec() const
{
    return stringForXPath(RecordingModeCacheRecPath);
}

std::optional<int> PaldMXFNRTMetadata::keyFrame() const
{
    std::optional<std::string> const text = stringForXPath(KeyFramePath);
    if (!text)
        return std::nullopt;
    return PaldObjectText::intValue(*text);
}

std::optional<std::string> PaldMXFNRTMetadata::devicePackageVersion() const
{
    std::optional<std::string> text = stringForXPath(DevicePackageVersionPath);
    static std::string const prefix = "Version ";
    // "Version 1.20" becomes "1.20", and a text without the prefix is returned as it is. A text
    // shorter than the prefix is no special case, as compare() stops at its end and finds it
    // unequal. The match is case-sensitive.
    if (text && text->compare(0, prefix.size(), prefix) == 0)
        text->erase(0, prefix.size());
    return text;
}

std::vector<std::shared_ptr<PaldEssenceMark>> PaldMXFNRTMetadata::essenceMarks() const
{
    std::vector<std::shared_ptr<PaldEssenceMark>> marks;
    if (!document_)
        return marks;
    // The order of the names here fixes the indexes used below: packet[0] is the status and
    // packet[3] the lengthValue.
    for (auto const& packet : document_->attributesForXPath(KlvPacketPath, {"status", "frameCount", "key", "lengthValue"})) {
        std::optional<std::string> const& status = packet[0];
        std::optional<std::string> const& frameCount = packet[1];
        // Only the status and the frame count are required. A missing key or length is handed on
        // as missing, and the mark is still made.
        if (!status || !frameCount)
            continue;
        marks.push_back(std::make_shared<PaldEssenceMarkImpl>(packet[2], packet[3], frameCount, status));
    }
    return marks;
}

void PaldMXFNRTMetadata::visitLtcChanges(PaldLtcChangeVisitor const& visit) const
{
    if (!document_)
        return;
    // The visitor's answer is returned to the document's walk, so a false ends it early. The
    // indexes into change follow the order of the names given here.
    document_->visitAttributesForXPath(
        LtcChangePath, {"frameCount", "value", "status"}, [&](std::vector<std::optional<std::string>>& change) {
            PaldLtcChange entry;
            // An entry without a frame count is not skipped; it gets what intValue makes of an
            // empty text.
            entry.frameCount = PaldObjectText::intValue(change[0].value_or(""));
            // A status alone names no time address, and the timecode
            // builders need both.
            if (change[1]) {
                // The texts are moved out of the walk's own list, which saves a copy for each
                // entry of a long table. An entry with a frame count and a status but no value
                // reaches the visitor with the frame count alone.
                entry.value = std::move(change[1]);
                entry.status = std::move(change[2]);
            }
            return visit(entry);
        });
}

PaldLtcChangeSource PaldMXFNRTMetadata::ltcChangeSource() const
{
    // The closure holds a bare pointer to this object and does not keep it alive. Each call walks
    // the table again from its start.
    return [this](PaldLtcChangeVisitor const& visit) { visitLtcChanges(visit); };
}

bool PaldMXFNRTMetadata::hasLtcChanges() const
{
    bool found = false;
    // Answering false at the first entry ends the walk, so the cost does not grow with the table.
    visitLtcChanges([&](PaldLtcChange&) {
        found = true;
        return false;
    });
    return found;
}

// An absent text leaves its key out of the dictionary. As visitLtcChanges drops a status that has
// no value, "status" appears only beside "value". The texts can be moved because each entry is
// built afresh for its visit.
Foundation::Array PaldMXFNRTMetadata::ltcChangeTable() const
{
    Foundation::Array table;
    visitLtcChanges([&](PaldLtcChange& change) {
        Foundation::Dictionary entry;
        entry["frameCount"] = change.frameCount;
        if (change.value)
            entry["value"] = std::move(*change.value);
        if (change.status)
            entry["status"] = std::move(*change.status);
        table.emplace_back(std::move(entry));
        return true;
    });
    return table;
}

PaldLtcChanges PaldMXFNRTMetadata::ltcChanges() const
{
    PaldLtcChanges changes;
    visitLtcChanges([&](PaldLtcChange& change) {
        changes.push_back(std::move(change));
        return true;
    });
    return changes;
}

void PaldMXFNRTMetadata::setTitleAlias(std::optional<std::string> const& value) { setString(value, TitleAliasPath); }

void PaldMXFNRTMetadata::setTitleUsAscii(std::optional<std::string> const& value)
{
    // This return must come before the lines below, which dereference the value.
    if (!value) {
        removeElementAtXPath(TitlePath);
        return;
    }
    setTitleAlias(value);
    // A character is ASCII when its top bit is clear, a test that holds whether char is signed or
    // not. An empty value passes and gives an empty ASCII title.
    bool const ascii = std::all_of(value->begin(), value->end(), [](char c) { return (c & 0x80) == 0; });
    // A 70-character ASCII title is cut to its first 63, while a shorter one is kept whole, as
    // substr stops at the end. One accented letter in UTF-8 is enough to make this text empty;
    // title() then still answers with the alias set above.
    setString(ascii ? value->substr(0, MaxUsAsciiTitle) : std::string(), TitleUsAsciiPath);
}

void PaldMXFNRTMetadata::setCreator(std::optional<std::string> const& value)
{
    // Passing no value on to setString would remove only the name attribute and leave the Creator
    // element behind.
    if (!value) {
        removeElementAtXPath(CreatorPath);
        return;
    }
    setString(value, CreatorNamePath);
}

void PaldMXFNRTMetadata::setClipDescription(std::optional<std::string> const& value)
{
    setString(value, DescriptionPath);
}

void PaldMXFNRTMetadata::setTargetMaterialStatus(std::optional<std::string> const& value)
{
    setString(value, TargetMaterialStatusPath);
}

void PaldMXFNRTMetadata::setKeyFrame(long long frame) { setString(std::to_string(frame), KeyFramePath); }

// The copy is made by writing the document out as text and parsing it again, so later edits to one
// do not show in the other. Its cost grows with the document, tables included.
std::shared_ptr<PaldNRTMetadata> PaldMXFNRTMetadata::copy() const
{
    std::optional<std::string> const xml = XMLString();
    return xml ? std::make_shared<PaldMXFNRTMetadata>(std::string_view(*xml))
               : std::make_shared<PaldMXFNRTMetadata>(std::nullopt);
}

// Without a document the dictionary is empty, and fromArchive makes metadata without a document
// from it again.
Foundation::Dictionary PaldMXFNRTMetadata::archive() const
{
    Foundation::Dictionary archived;
    if (std::optional<std::string> const xml = XMLString())
        archived["XML"] = *xml;
    return archived;
}

std::shared_ptr<PaldMXFNRTMetadata> PaldMXFNRTMetadata::fromArchive(Foundation::Dictionary const& archive)
{
    Foundation::Value const& xml = Foundation::valueForKey(archive, "XML");
    // Anything but a text under "XML" gives metadata without a document rather than a failure.
    if (!xml.is<std::string>())
        return std::make_shared<PaldMXFNRTMetadata>(std::nullopt);
    return std::make_shared<PaldMXFNRTMetadata>(std::string_view(xml.as<std::string>()));
}
