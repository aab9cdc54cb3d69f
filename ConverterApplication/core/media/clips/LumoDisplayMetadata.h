// The metadata a clip or a source shows and the user edits, in two layers:
// what was read from the medium (the embedded layer, whose values may be
// nested dictionaries reached by dotted keys) and, over it, the user's
// values under the catalogue's column names (the searchable layer, where a
// null value is one the user cleared). Key-value access goes through one
// table per class from key to getter and setter, falling back to the two
// layers. Edits are recorded as pending until the catalogue's transaction
// that saves them commits, so a save that rolls back is made again.
// Main thread only, like the views bound to it.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Observable.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace LumoBindings {
// What a binding answers for a selection whose values differ; the
// summaries leave it out.
Foundation::Value const& multipleValues();
bool isMultipleValues(std::optional<Foundation::Value> const& value);
} // namespace LumoBindings

inline constexpr char kLumoMetadataValidationErrorDomain[] = "com.vorn.quel.skiffa.metadatavalidation.errordomain";
inline constexpr char kLumoLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char kLumoLocalizedRecoverySuggestionKey[] = "NSLocalizedRecoverySuggestion";

class LumoDisplayMetadata : public Foundation::Observable {
public:
    using Value = Foundation::Value;
    using Dictionary = Foundation::Dictionary;
    using OptionalValue = std::optional<Value>;

    LumoDisplayMetadata() = default;
    ~LumoDisplayMetadata() override = default;
    LumoDisplayMetadata(LumoDisplayMetadata const&) = delete;
    LumoDisplayMetadata& operator=(LumoDisplayMetadata const&) = delete;

    // A key the class's table names runs its getter; any other is read from
    // the layers. A path is one key: objectForKey walks its dots.
    OptionalValue valueForKey(std::string const& key) const;
    OptionalValue valueForKeyPath(std::string const& path) const { return valueForKey(path); }
    // An empty key is ignored; a key the table names runs its setter.
    void setValue(OptionalValue value, std::string const& key);
    void setValueDirectly(OptionalValue value, std::string const& key) { setObject(std::move(value), key); }

    // A virtual key's value, else the user's value of a key with a column
    // (nothing for a cleared one), else the embedded layer's.
    OptionalValue objectForKey(std::string const& key) const;
    // Raises when not editable. Nothing clears the value.
    void setObject(OptionalValue value, std::string const& key);
    void setObjectIfNotSet(Value value, std::string const& key);
    void setObjectIfChanged(OptionalValue value, std::string const& key);

    Dictionary const& displayMetadata() const;
    Dictionary const& searchable() const { return searchable_; }
    // Fills both layers: with merge the values present win, without it the
    // layer is emptied first. The edit flag becomes the record's CHANGED.
    void setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable, bool merge);
    // The same with merge, the embedded layer given as a catalogue archive
    // that LumoCatalogueArchives::clipDisplayPropertiesReadByKey accepted:
    // while the layer is otherwise empty its display properties are read
    // when wanted, a key alone when one is asked for (a listing shows a few
    // of each clip's), the whole when the layer is walked or edited.
    void setDisplayMetadataFromArchive(std::shared_ptr<Foundation::Data const> archive,
                                       std::optional<Dictionary> searchable);

    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    // The metadata carries edits not yet written back to the medium.
    bool hasMetadataEdits() const { return changed_; }
    void setHasMetadataEdits(bool edits) { changed_ = edits; }
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    bool hasBeenReverted() const { return hasBeenReverted_; }
    std::set<std::string> const& pendingKeys() const { return pendingKeys_; }
    // Raises "<not localized - Clip metadata is not editable>" (localised).
    void checkEditable() const;
    // Every revertable key's user value goes; the file name stays.
    void revertDisplayMetadata();

    // The searchable columns: the user's value, else the current value
    // unless it is nothing, null or "---".
    Dictionary searchableMetadata() const;
    void setSearchableMetadata(Dictionary const& columns);
    // Every column null, the file name kept.
    Dictionary emptySearchableMetadata() const;
    // Writes the pending keys' values; the pending state is cleared when the
    // catalogue's transaction commits (at once outside one).
    void saveChangesToDatabase(bool useTransaction);
    virtual void restoreFromDatabase() {}
    virtual void saveToDatabase(bool useTransaction) { (void)useTransaction; }
    virtual std::vector<std::string> const& searchableMetadataKeys() const;

    // Validation of an edit before it is set: the value may be replaced (a
    // new name); a failure sets the error. A null value pointer fails.
    virtual bool validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error);

    // A limit on the UTF-8 length of a key's text, and the texts of its
    // error.
    struct TextRule {
        char const* key;
        long code;
        std::size_t limit;
        char const* title;
        char const* message;
    };

    // The binding key under which a storage key is observed.
    virtual std::string bindingKeyFromStorageKey(std::string const& key) const;

protected:
    using Getter = std::function<OptionalValue(LumoDisplayMetadata const&)>;
    using Setter = std::function<void(LumoDisplayMetadata&, OptionalValue const&)>;
    // The class's own accessor of a key, else its base's; null for none.
    virtual Getter const* getter(std::string const& key) const;
    virtual Setter const* setter(std::string const& key) const;

    virtual OptionalValue objectForVirtualKey(std::string const& key) const;
    virtual std::optional<std::string> mapMetadataKeyToSearchableKey(std::string const& key) const;
    virtual std::optional<std::string> mapSearchableKeyToMetadataKey(std::string const& column) const;
    virtual std::optional<std::string> mapSearchableKeyToNrtKey(std::string const& column) const;
    virtual std::optional<std::string> mapVirtualKeyToSearchableKey(std::string const& key) const;
    virtual bool searchableKeyIsRevertable(std::string const& key) const;
    virtual void writeChangesToDatabase(Dictionary const& changes, std::int32_t changedMode, bool useTransaction);
    // Records an edit of a searchable key; subclasses then tell their owner.
    virtual void metadataWasChangedForKeyPath(std::string const& key);

    // The column of a metadata or virtual key.
    std::optional<std::string> columnForKey(std::string const& key) const;
    // A validation error of the domain, its texts looked up by key.
    static Foundation::Error validationError(long code, std::string const& title, std::string const& message);
    // Nothing when no rule names the key; else whether the value passes
    // (nothing passes, a null value pointer fails), the error set when not.
    static std::optional<bool> validateText(std::span<TextRule const> rules, OptionalValue const* value,
                                            std::string const& key, Foundation::Error* error);
    // The entry of a class's table of accessors; null for none.
    template <class Table>
    static typename Table::mapped_type const* entryOf(Table const& table, std::string const& key)
    {
        auto const found = table.find(key);
        return found != table.end() ? &found->second : nullptr;
    }

private:
    // The archive's display properties put into the embedded layer.
    void readEmbeddedArchive() const;
    std::shared_ptr<Foundation::Data const> embeddedArchiveHeld() const;

    mutable Dictionary embedded_;
    // An archive whose display properties are the embedded layer, not yet
    // read into it; guarded by its mutex, as a const read may read it in.
    mutable std::shared_ptr<Foundation::Data const> embeddedArchive_;
    mutable std::mutex embeddedArchiveLock_;
    Dictionary searchable_;
    std::set<std::string> pendingKeys_;
    bool editable_ = true;
    bool changed_ = false;
    bool hasUnsavedChanges_ = false;
    bool hasBeenReverted_ = false;
    // Bumped by every edit, so that a commit clears the pending state only
    // when nothing changed since the save began.
    std::uint64_t changeCount_ = 0;
    // What a pending commit hook holds: the metadata may go first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
