// The face of a file source that its clips and its display metadata see:
// where a clip's files lie and whether they are there, the clip's file
// properties and importers, the UMID index, and the changes a clip or the
// source's own metadata report. The folder, disc and card sources give the
// bodies; a clip asks its source for everything that depends on the medium.
#pragma once

#include "ConverterApplication/sources/MXFSource.h"
#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;
class PaldMXF;
namespace QuickTime {
class QTDataReference;
}

class MXFFileSource : public MXFSource {
public:
    // The source's folder; nothing for a source without one.
    virtual std::optional<std::string> rootPath() const = 0;
    // Finds the source's folder again when it moved; a clip's path when its
    // file moved.
    virtual void validatePath() = 0;
    virtual void validatePathForClip(LumoMediaObject& clip) = 0;
    virtual std::optional<std::string> physicalPathForClip(LumoMediaObject const& clip) const = 0;
    virtual std::optional<std::string> displayPathForClip(LumoMediaObject const& clip) const = 0;
    virtual std::shared_ptr<QuickTime::QTDataReference> dataReferenceForClip(LumoMediaObject const& clip) const = 0;
    // The clip's non-real-time document (its M01.XML) and its proxy file.
    virtual std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const = 0;
    virtual std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const = 0;
    virtual bool proxyExistsOnDisc(std::string const& proxyPath) const = 0;
    virtual bool clipExistsOnDisc(LumoMediaObject const& clip) const = 0;
    // "MXFClipDisplaySize", "MXFFileLockedState", "MXFFileCreationDate",
    // "MXFFileModificationDate" of the clip's file; may raise.
    virtual Foundation::Dictionary fetchFilePropertiesForClip(LumoMediaObject const& clip) = 0;
    // Null when the source lists no such clip.
    virtual std::shared_ptr<LumoMediaObject> containsFileWithUMID(std::string const& umid) = 0;
    virtual std::shared_ptr<LumoMediaObject> containsFileWithProxyUMID(std::string const& umid) = 0;
    // The reader of the clip's essence; null when the source has none.
    virtual std::shared_ptr<PaldMXF> createMediaImporter(std::string const& path) = 0;
    virtual void addUmidToClipIndex(LumoMediaObject& clip) = 0;
    // A clip's display metadata or properties changed: the source saves it.
    virtual void clipMetadataWasChanged(LumoMediaObject& clip, std::string const& keyPath) = 0;
    virtual void clipPropertiesWereChanged(LumoMediaObject& clip) = 0;
    virtual bool canRenameClip(LumoMediaObject const& clip) const = 0;
    // The name the clip's file took; nothing when it was not renamed.
    virtual std::optional<std::string> renameClip(LumoMediaObject& clip, std::string const& name) = 0;
    virtual bool canSaveChanges() const = 0;
    // The name the source's folder took; nothing when it was not renamed.
    virtual std::optional<std::string> renameSource(std::string const& name) = 0;
    virtual void sourceMetadataWasChangedForKeyPath(std::string const& keyPath) = 0;
};
