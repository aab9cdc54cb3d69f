// A clip's display metadata: the six keys a user may edit (file name,
// title, creator, comment, status, key frame) with their catalogue columns
// and their keys in the clip's non-real-time document, the bindings of the
// clip views (each reading the metadata, else asking the clip), validation
// with its messages, sort numbers for rates, and the copy of the document
// that carries the edits back to the medium.
#pragma once

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

class MXFFileSource;
class PaldMXFNRTMetadata;

// What the display metadata asks of its clip.
class LumoClipDisplayMetadataOwner : public virtual LumoReadWriteLocking {
public:
    ~LumoClipDisplayMetadataOwner() override = default;
    // The clip's user metadata ("MXFMetadata" of its package).
    virtual std::optional<Foundation::Dictionary> metadata() const = 0;
    virtual std::uint32_t codec() const = 0;
    virtual std::string standardExtension() const = 0;
    virtual std::optional<std::string> physicalPath() const = 0;
    virtual std::optional<std::string> path() const = 0;
    virtual std::optional<std::string> displayType() const = 0;
    virtual MXFFileSource* source() const = 0;
    virtual std::optional<std::string> umidString() const = 0;
    virtual void clipMetadataWasChangedForKeyPath(std::string const& keyPath) = 0;
    // What a clip list answers for its clips; nothing for other clips.
    virtual std::optional<Foundation::Value> valueForClipsKeyPath(std::string const& keyPath) const = 0;
};

class LumoClipDisplayMetadata : public LumoDisplayMetadata {
public:
    LumoClipDisplayMetadata() = default;

    // Not retained: the clip owns its display metadata.
    LumoClipDisplayMetadataOwner* clip() const { return clip_; }
    void setClip(LumoClipDisplayMetadataOwner* clip) { clip_ = clip; }
    void setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable,
                            LumoClipDisplayMetadataOwner* clip, bool merge);

    std::vector<std::string> const& searchableMetadataKeys() const override;
    bool validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error) override;
    std::string bindingKeyFromStorageKey(std::string const& key) const override;

    // The clip's document with every edit of a searchable column that has
    // a key there (nothing and empty texts remove the value); the given
    // document stays as it was.
    std::shared_ptr<PaldMXFNRTMetadata> applyChangesToNRT(PaldMXFNRTMetadata const& nrt) const;

    // Frame rate, then capture rate; against nothing, descending.
    int compareFrameAndCaptureRate(LumoClipDisplayMetadata const* other) const;
    // "29.97i" 29971, "25p" 25002: (rate + 0.005) x 100, whole, x 10, plus
    // 1 for "i" and 2 for "p"; 0 for nothing.
    static std::int64_t numberFromSortString(std::optional<std::string> const& text);
    std::int64_t frameRateSortNumber() const;
    std::int64_t captureRateSortNumber() const;

protected:
    Getter const* getter(std::string const& key) const override;
    Setter const* setter(std::string const& key) const override;
    OptionalValue objectForVirtualKey(std::string const& key) const override;
    std::optional<std::string> mapMetadataKeyToSearchableKey(std::string const& key) const override;
    std::optional<std::string> mapSearchableKeyToMetadataKey(std::string const& column) const override;
    std::optional<std::string> mapSearchableKeyToNrtKey(std::string const& column) const override;
    std::optional<std::string> mapVirtualKeyToSearchableKey(std::string const& key) const override;
    bool searchableKeyIsRevertable(std::string const& key) const override;
    void writeChangesToDatabase(Dictionary const& changes, std::int32_t changedMode, bool useTransaction) override;
    void metadataWasChangedForKeyPath(std::string const& key) override;
    std::span<KeyDependency const> keyDependencies() const override;

private:
    bool validateClipFilename(OptionalValue* value, Foundation::Error* error);

    LumoClipDisplayMetadataOwner* clip_ = nullptr;
};
