// The non-real-time metadata of a clip: the XML document that the file
// carries in its header metadata, read and edited through XPath. Its LTC
// change table and KLV packet table are held apart from the tree, an entry
// as the texts of its attributes, and read through the getters below.
#pragma once

#include "Foundation/Value.h"
#include "Foundation/XMLDocument.h"
#include "ObjectAPI/PaldEssenceMark.h"
#include "ObjectAPI/PaldLtcChange.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What clients see of the metadata. Texts are missing where the document
// has no such node (or there is no document).
class PaldNRTMetadata {
public:
    virtual ~PaldNRTMetadata() = default;

    virtual std::optional<std::string> XMLString() const = 0;
    virtual std::vector<std::string> stringsForXPath(std::string const& path) const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual std::optional<std::string> titleAlias() const = 0;
    virtual std::optional<std::string> titleUsAscii() const = 0;
    virtual std::optional<std::string> creator() const = 0;
    virtual std::optional<std::string> clipDescription() const = 0;
    virtual std::optional<std::string> targetMaterialStatus() const = 0;
    virtual std::optional<std::string> videoCodec() const = 0;
    virtual std::optional<std::string> captureFps() const = 0;
    virtual std::optional<int> keyFrame() const = 0;
    virtual std::optional<std::string> lastUpdate() const = 0;
    virtual std::optional<std::string> deviceManufacturer() const = 0;
    virtual std::optional<std::string> deviceModelName() const = 0;
    virtual std::optional<std::string> deviceSerialNo() const = 0;
    virtual std::optional<std::string> devicePackageVersion() const = 0;
    virtual std::vector<std::shared_ptr<PaldEssenceMark>> essenceMarks() const = 0;
    // One dictionary per LTC change: "frameCount" (integer), "value" and
    // "status" (texts).
    virtual Foundation::Array ltcChangeTable() const = 0;
    // The same entries in their compact form.
    virtual PaldLtcChanges ltcChanges() const = 0;
    virtual std::optional<std::string> lensModelName() const = 0;
    virtual std::optional<std::string> recordingModeType() const = 0;
    virtual std::optional<std::string> recordingModeCacheRec() const = 0;
    // A separate object over the same XML text.
    virtual std::shared_ptr<PaldNRTMetadata> copy() const = 0;
};

class PaldMXFNRTMetadata : public PaldNRTMetadata {
public:
    // Takes the document; a null one gives metadata without a document.
    explicit PaldMXFNRTMetadata(std::unique_ptr<Foundation::XMLDocument> document);
    // Parses the XML; text that does not parse gives metadata without a
    // document, whose getters answer nothing and whose setters do nothing.
    explicit PaldMXFNRTMetadata(std::string_view xml);
    // The document read from a file a piece at a time, its text never
    // held whole; a file that cannot be read or does not parse gives
    // metadata without a document.
    static std::shared_ptr<PaldMXFNRTMetadata> fromFile(std::string const& path);
    // Nothing: metadata without a document.
    explicit PaldMXFNRTMetadata(std::nullopt_t);

    bool hasDocument() const { return document_ != nullptr; }
    // The tables a document is read with apart from its tree.
    static std::vector<Foundation::XMLDocument::Table> const& tablesReadApart();

    std::optional<std::string> XMLString() const override;
    // The same text given to `write` a piece at a time; false without a
    // document.
    bool writeXMLString(std::function<void(std::string_view)> const& write) const;
    std::vector<std::string> stringsForXPath(std::string const& path) const override;
    std::optional<std::string> stringForXPath(std::string const& path) const;
    // No value removes the nodes at the path.
    void setString(std::optional<std::string> const& value, std::string const& path);
    void removeElementAtXPath(std::string const& path);

    std::optional<std::string> title() const override;
    std::optional<std::string> titleAlias() const override;
    std::optional<std::string> titleUsAscii() const override;
    std::optional<std::string> creator() const override;
    std::optional<std::string> clipDescription() const override;
    std::optional<std::string> targetMaterialStatus() const override;
    std::optional<std::string> videoCodec() const override;
    std::optional<std::string> captureFps() const override;
    std::optional<int> keyFrame() const override;
    std::optional<std::string> lastUpdate() const override;
    std::optional<std::string> deviceManufacturer() const override;
    std::optional<std::string> deviceModelName() const override;
    std::optional<std::string> deviceSerialNo() const override;
    std::optional<std::string> devicePackageVersion() const override;
    std::vector<std::shared_ptr<PaldEssenceMark>> essenceMarks() const override;
    Foundation::Array ltcChangeTable() const override;
    PaldLtcChanges ltcChanges() const override;
    // The same entries read from the document as they are visited, none
    // held beside it; valid while the metadata lives and is not edited.
    PaldLtcChangeSource ltcChangeSource() const;
    bool hasLtcChanges() const;
    std::optional<std::string> lensModelName() const override;
    std::optional<std::string> recordingModeType() const override;
    std::optional<std::string> recordingModeCacheRec() const override;

    void setTitleAlias(std::optional<std::string> const& value);
    // Sets the alias to the value and the ASCII title to its first 63
    // characters, or to an empty text when the value is not ASCII. No value
    // removes the whole title.
    void setTitleUsAscii(std::optional<std::string> const& value);
    // No value removes the creator element.
    void setCreator(std::optional<std::string> const& value);
    void setClipDescription(std::optional<std::string> const& value);
    void setTargetMaterialStatus(std::optional<std::string> const& value);
    void setKeyFrame(long long frame);

    std::shared_ptr<PaldNRTMetadata> copy() const override;
    // The archived form, {"XML": text} (nothing under "XML" without a
    // document), and the metadata made again from it.
    Foundation::Dictionary archive() const;
    static std::shared_ptr<PaldMXFNRTMetadata> fromArchive(Foundation::Dictionary const& archive);

private:
    // Each entry of the LTC change table as the table's rules read it,
    // until `visit` answers false.
    void visitLtcChanges(PaldLtcChangeVisitor const& visit) const;

    std::unique_ptr<Foundation::XMLDocument> document_;
};
