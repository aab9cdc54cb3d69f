// A source's display metadata: its disc-level titles, subtitles,
// description and user disc id under the catalogue's disc-metadata columns,
// and the file-system facts of its folder (size, free space, date,
// writability) that the sources view shows. Saved to and restored from the
// catalogue's disc-metadata rows; writing it back to the medium is the
// source's.
#pragma once

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"

#include <optional>
#include <string>

class MXFFileSource;

class LumoSourceDisplayMetadata : public LumoDisplayMetadata {
public:
    LumoSourceDisplayMetadata() = default;

    // Not retained: the source owns its display metadata.
    MXFFileSource* source() const { return source_; }
    void setSource(MXFFileSource* source) { source_ = source; }
    void setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable, MXFFileSource* source,
                            bool merge);

    std::vector<std::string> const& searchableMetadataKeys() const override;
    // "sourceName" renames the source's folder (leading dots dropped, cut
    // to 255 characters); "sourceDisplayTitle" and "sourceDescription" have
    // byte limits.
    bool validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error) override;

    // "SourceFilesystemProperties" {"NSFileSystemSize", "NSFileSystemFreeSize"},
    // "SourceFilesystemRootProperties" {"NSFileSize", "NSFileModificationDate"}
    // and "SourceFilesystemWritable", each when it can be read; then saved.
    void fetchFilesystemProperties();
    void restoreFromDatabase() override;
    void saveToDatabase(bool useTransaction) override;

    // The facts of a folder as they are now.
    static std::optional<Dictionary> filesystemProperties(std::string const& path);
    static std::optional<Dictionary> filesystemRootProperties(std::string const& path);

protected:
    Getter const* getter(std::string const& key) const override;
    Setter const* setter(std::string const& key) const override;
    std::optional<std::string> mapMetadataKeyToSearchableKey(std::string const& key) const override;
    std::optional<std::string> mapSearchableKeyToMetadataKey(std::string const& column) const override;
    bool searchableKeyIsRevertable(std::string const& key) const override;
    void writeChangesToDatabase(Dictionary const& changes, std::int32_t changedMode, bool useTransaction) override;
    void metadataWasChangedForKeyPath(std::string const& key) override;
    std::span<KeyDependency const> keyDependencies() const override;

private:
    MXFFileSource* source_ = nullptr;
};
