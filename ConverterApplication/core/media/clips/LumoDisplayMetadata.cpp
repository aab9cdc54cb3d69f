/*
 * Answers and records metadata by key over two stores, the medium's values and the user's. A read
 * tries the class's getter, then the virtual key, the user's column and last the embedded values,
 * which may still sit in an unread archive. An edit goes through the setter or setObject, which
 * reads that archive in, stores the value and marks a listed key as pending. saveChangesToDatabase
 * hands the pending values to writeChangesToDatabase and clears the marks after the commit.
 * Subclasses must supply searchableMetadataKeys before any edit through setObject.
 */
#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"

#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "Foundation/Bundle.h"

#include <algorithm>

using Foundation::Dictionary;
using Foundation::Value;

namespace LumoBindings {

Value const& multipleValues()
{
    static Value const marker(Dictionary{{"LumoBindingsMultipleValuesMarker", Value(true)}});
    return marker;
}

bool isMultipleValues(std::optional<Value> const& value)
{
    return value && *value == multipleValues();
}

} // namespace LumoBindings

namespace {

// "a.b.c" gives a, b and c. At least one part comes back even for an empty key, which the calls to
// parts.back() in setObject rely on.
std::vector<std::string> splitAtDots(std::string const& key)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = key.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(key.substr(start, dot - start));
    parts.push_back(key.substr(start));
    return parts;
}

bool isNothingShown(std::optional<Value> const& value)
{
    return !value || value->isNull() || (value->is<std::string>() && value->as<std::string>() == "---");
}

} // namespace

// --- key-value access ---------------------------------------------------------------

LumoDisplayMetadata::Getter const* LumoDisplayMetadata::getter(std::string const&) const
{
    return nullptr;
}

LumoDisplayMetadata::Setter const* LumoDisplayMetadata::setter(std::string const&) const
{
    return nullptr;
}

LumoDisplayMetadata::OptionalValue LumoDisplayMetadata::valueForKey(std::string const& key) const
{
    if (Getter const* get = getter(key))
        return (*get)(*this);
    return objectForKey(key);
}

void LumoDisplayMetadata::setValue(OptionalValue value, std::string const& key)
{
    if (key.empty())
        return;
    if (Setter const* set = setter(key))
        (*set)(*this, value);
    else
        setValueDirectly(std::move(value), key);
}

std::optional<std::string> LumoDisplayMetadata::columnForKey(std::string const& key) const
{
    if (std::optional<std::string> column = mapMetadataKeyToSearchableKey(key))
        return column;
    return mapVirtualKeyToSearchableKey(key);
}

LumoDisplayMetadata::OptionalValue LumoDisplayMetadata::objectForKey(std::string const& key) const
{
    if (OptionalValue virtualValue = objectForVirtualKey(key))
        return virtualValue;
    if (std::optional<std::string> const column = columnForKey(key)) {
        if (auto const found = searchable_.find(*column); found != searchable_.end()) {
            // A null entry ends the search here, so a value the user cleared does not show the
            // medium's again. Only a column with no entry falls through to the embedded layer.
            if (found->second.isNull())
                return std::nullopt;
            return found->second;
        }
    }
    std::vector<std::string> const parts = splitAtDots(key);
    // While the archive is unread, embedded_ is empty and the answer must come from the archive.
    // The shared pointer held here keeps the bytes alive if another read drops the archive
    // meanwhile.
    if (std::shared_ptr<Foundation::Data const> const archive = embeddedArchiveHeld())
        return LumoCatalogueArchives::clipDisplayPropertyAt(*archive, parts);
    Dictionary const* level = &embedded_;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto const found = level->find(parts[i]);
        if (found == level->end())
            return std::nullopt;
        if (i + 1 == parts.size())
            return found->second;
        if (!found->second.is<Dictionary>())
            return std::nullopt;
        level = &found->second.as<Dictionary>();
    }
    return std::nullopt;
}

void LumoDisplayMetadata::setObject(OptionalValue value, std::string const& key)
{
    checkEditable();
    // Must come before the store: a later reading would replace embedded_ as a whole and lose the
    // edit.
    readEmbeddedArchive();
    if (std::optional<std::string> const column = columnForKey(key)) {
        // Nothing is stored as null instead of being erased, so the clearing itself is kept and
        // hides the embedded value.
        searchable_[*column] = value.value_or(Value());
    } else {
        Dictionary* level = &embedded_;
        std::vector<std::string> const parts = splitAtDots(key);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            auto found = level->find(parts[i]);
            if (found == level->end())
                found = level->emplace(parts[i], Value(Dictionary{})).first;
            if (!found->second.is<Dictionary>())
                return; // a level that is no dictionary takes nothing
            level = &found->second.as<Dictionary>();
        }
        if (value)
            (*level)[parts.back()] = std::move(*value);
        else
            level->erase(parts.back());
    }
    metadataWasChangedForKeyPath(key);
}

// Fills a gap without marking anything pending. A user's null counts as set, so a cleared column
// stays cleared.
void LumoDisplayMetadata::setObjectIfNotSet(Value value, std::string const& key)
{
    checkEditable();
    readEmbeddedArchive();
    if (std::optional<std::string> const column = columnForKey(key))
        searchable_.try_emplace(*column, std::move(value));
    else
        embedded_.try_emplace(key, std::move(value));
}

void LumoDisplayMetadata::setObjectIfChanged(OptionalValue value, std::string const& key)
{
    checkEditable();
    readEmbeddedArchive();
    Dictionary& layer = columnForKey(key) ? searchable_ : embedded_;
    std::string const stored = columnForKey(key).value_or(key);
    // Unlike in setObject, nothing removes the entry instead of leaving a null, so for a column
    // the embedded value shows again. No key becomes pending either.
    if (!value)
        layer.erase(stored);
    else if (auto const found = layer.find(stored); found == layer.end() || !(found->second == *value))
        layer[stored] = std::move(*value);
}

Foundation::Dictionary const& LumoDisplayMetadata::displayMetadata() const
{
    readEmbeddedArchive();
    return embedded_;
}

std::shared_ptr<Foundation::Data const> LumoDisplayMetadata::embeddedArchiveHeld() const
{
    std::lock_guard lock(embeddedArchiveLock_);
    return embeddedArchive_;
}

void LumoDisplayMetadata::readEmbeddedArchive() const
{
    // The lock is held for the whole reading, so a second reader waits and then finds the archive
    // gone. The mutex is not recursive, so callers must not hold it.
    std::lock_guard lock(embeddedArchiveLock_);
    if (!embeddedArchive_)
        return;
    // Accepted when it was set, so the whole read gives a dictionary.
    embedded_ = LumoCatalogueArchives::unarchiveClipDisplayProperties(*embeddedArchive_).value_or(Dictionary{});
    embeddedArchive_.reset();
}

void LumoDisplayMetadata::setDisplayMetadataFromArchive(std::shared_ptr<Foundation::Data const> archive,
                                                        std::optional<Dictionary> searchable)
{
    checkEditable();
    // displayMetadata reads in any archive set earlier, so this test sees its values too.
    if (displayMetadata().empty()) {
        // Called before the new archive is put in place, because its merge would read that archive
        // at once and end the deferral.
        setDisplayMetadata({}, std::move(searchable), true);
        std::lock_guard lock(embeddedArchiveLock_);
        embeddedArchive_ = std::move(archive);
        return;
    }
    // A layer holding values already takes the archive's under them.
    setDisplayMetadata(LumoCatalogueArchives::unarchiveClipDisplayProperties(*archive).value_or(Dictionary{}),
                       std::move(searchable), true);
}

void LumoDisplayMetadata::setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable, bool merge)
{
    checkEditable();
    if (merge) {
        readEmbeddedArchive();
    } else {
        // An unread archive left here would later overwrite the new layer when read in.
        std::lock_guard lock(embeddedArchiveLock_);
        embeddedArchive_.reset();
    }
    auto const fill = [merge](Dictionary& layer, Dictionary given) {
        if (!merge)
            layer.clear();
        // A layer that is empty (a clip's first) takes the given whole.
        if (layer.empty()) {
            layer = std::move(given);
            return;
        }
        // Merging goes by top-level key: {a: 1} given {a: 2, b: 3} becomes {a: 1, b: 3}. A nested
        // dictionary already present is kept whole, without gaining the given one's keys.
        for (auto& [key, value] : given)
            layer.try_emplace(key, std::move(value)); // present values win
    };
    fill(embedded_, std::move(display));
    // Without merging both layers start afresh, the user's edits too, also
    // when no catalogue record comes with the display dictionary: a clip
    // reset for a refresh keeps no edit that the catalogue no longer has.
    changed_ = searchable ? LumoClipMetadataAccessors::clipChanged(*searchable) : false;
    // The record is moved from only now, after clipChanged has read it. With merge and no record
    // the user's layer stays as it was.
    if (searchable)
        fill(searchable_, std::move(*searchable));
    else if (!merge)
        searchable_.clear();
}

void LumoDisplayMetadata::checkEditable() const
{
    if (!editable_)
        Foundation::throwString(
            Foundation::Bundle::main().localizedString("<not localized - Clip metadata is not editable>"));
}

// --- the subclasses' rules; the base's defaults ---------------------------------------

LumoDisplayMetadata::OptionalValue LumoDisplayMetadata::objectForVirtualKey(std::string const&) const
{
    return std::nullopt;
}

// With this default and the virtual one no key has a column, so values land in the embedded layer
// and searchableMetadata comes back empty.
std::optional<std::string> LumoDisplayMetadata::mapMetadataKeyToSearchableKey(std::string const&) const
{
    return std::nullopt;
}

std::optional<std::string> LumoDisplayMetadata::mapSearchableKeyToMetadataKey(std::string const&) const
{
    return std::nullopt;
}

std::optional<std::string> LumoDisplayMetadata::mapSearchableKeyToNrtKey(std::string const&) const
{
    return std::nullopt;
}

std::optional<std::string> LumoDisplayMetadata::mapVirtualKeyToSearchableKey(std::string const&) const
{
    return std::nullopt;
}

std::string LumoDisplayMetadata::bindingKeyFromStorageKey(std::string const& key) const
{
    std::string binding = key;
    if (!binding.empty() && binding[0] >= 'A' && binding[0] <= 'Z')
        binding[0] = char(binding[0] - 'A' + 'a');
    return binding;
}

bool LumoDisplayMetadata::searchableKeyIsRevertable(std::string const& key) const
{
    return key != "MXFClipDisplayFilename";
}

void LumoDisplayMetadata::writeChangesToDatabase(Dictionary const&, std::int32_t, bool) {}

std::vector<std::string> const& LumoDisplayMetadata::searchableMetadataKeys() const
{
    Foundation::throwString("-searchableMetadataKeys must be overridden");
}

bool LumoDisplayMetadata::validateValue(OptionalValue* value, std::string const&, Foundation::Error*)
{
    return value != nullptr;
}

// The whole key must be in the list; an edit of another key changes its layer but is not pending.
// Resetting hasBeenReverted_ makes an edit after a revert save as an edit.
void LumoDisplayMetadata::metadataWasChangedForKeyPath(std::string const& key)
{
    std::vector<std::string> const& keys = searchableMetadataKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        return;
    pendingKeys_.insert(key);
    hasUnsavedChanges_ = true;
    hasBeenReverted_ = false;
    ++changeCount_;
}

Foundation::Error LumoDisplayMetadata::validationError(long code, std::string const& title, std::string const& message)
{
    Foundation::Bundle const& bundle = Foundation::Bundle::main();
    return Foundation::Error{kLumoMetadataValidationErrorDomain, code,
                             Dictionary{{kLumoLocalizedDescriptionKey, Value(bundle.localizedString(title))},
                                        {kLumoLocalizedRecoverySuggestionKey, Value(bundle.localizedString(message))}}};
}

std::optional<bool> LumoDisplayMetadata::validateText(std::span<TextRule const> rules, OptionalValue const* value,
                                                      std::string const& key, Foundation::Error* error)
{
    for (TextRule const& rule : rules) {
        if (key != rule.key)
            continue;
        if (value == nullptr)
            return false;
        // Counts bytes, limit included: with a limit of 10, ten bytes pass and eleven fail, and a
        // letter of two UTF-8 bytes counts twice. Values that are not text pass.
        if (!*value || !(*value)->is<std::string>() || (*value)->as<std::string>().size() <= rule.limit)
            return true;
        if (error != nullptr)
            *error = validationError(rule.code, rule.title, rule.message);
        return false;
    }
    return std::nullopt;
}

// --- revert and the catalogue ---------------------------------------------------------

void LumoDisplayMetadata::revertDisplayMetadata()
{
    checkEditable();
    for (std::string const& key : searchableMetadataKeys()) {
        if (!searchableKeyIsRevertable(key))
            continue;
        std::string const binding = bindingKeyFromStorageKey(key);
        willChangeValueForKey(binding);
        // Erased, not set to null, so the embedded value shows again.
        if (std::optional<std::string> const column = columnForKey(key))
            searchable_.erase(*column);
        didChangeValueForKey(binding);
        // Listed keys without a user value become pending as well, so the next save writes the
        // current value of each revertable key that has a column.
        metadataWasChangedForKeyPath(key);
    }
    // Set after the loop because metadataWasChangedForKeyPath resets it for each key.
    hasBeenReverted_ = true;
}

Dictionary LumoDisplayMetadata::searchableMetadata() const
{
    Dictionary columns;
    for (std::string const& key : searchableMetadataKeys()) {
        std::optional<std::string> const column = columnForKey(key);
        if (!column)
            continue;
        // A null the user left is copied as null, so the column is reported as cleared. Only
        // without an entry does the current value stand in, which may come from a virtual key or
        // the embedded layer.
        if (auto const found = searchable_.find(*column); found != searchable_.end())
            columns[*column] = found->second;
        else if (OptionalValue current = objectForKey(key); !isNothingShown(current))
            columns[*column] = std::move(*current);
    }
    return columns;
}

void LumoDisplayMetadata::setSearchableMetadata(Dictionary const& columns)
{
    for (auto const& [column, value] : columns) {
        std::optional<std::string> const key = mapSearchableKeyToMetadataKey(column);
        // Going through setValue runs the class's setters, and setObject makes listed keys
        // pending. A null column is passed as nothing, which setObject stores as null again.
        if (key && *key != "MXFClipDisplayFilename")
            setValue(value.isNull() ? std::nullopt : OptionalValue(value), *key);
    }
}

Dictionary LumoDisplayMetadata::emptySearchableMetadata() const
{
    Dictionary columns;
    for (std::string const& key : searchableMetadataKeys())
        if (std::optional<std::string> const column = columnForKey(key))
            columns[*column] = Value();
    if (std::optional<std::string> const column = mapMetadataKeyToSearchableKey("MXFClipDisplayFilename"))
        if (OptionalValue name = objectForKey("MXFClipDisplayFilename"))
            columns[*column] = std::move(*name);
    return columns;
}

void LumoDisplayMetadata::saveChangesToDatabase(bool useTransaction)
{
    std::set<std::string> const saving = pendingKeys_;
    std::int32_t mode = -1;
    if (!saving.empty()) {
        Dictionary changes;
        bool anyRevertable = false;
        for (std::string const& key : saving) {
            std::optional<std::string> const column = columnForKey(key);
            if (!column)
                continue;
            // A key with nothing still gets an entry, so its column is overwritten and not left
            // out of the write.
            changes[*column] = objectForKey(key).value_or(Value(""));
            anyRevertable = anyRevertable || searchableKeyIsRevertable(key);
        }
        if (!changes.empty()) {
            // 0 follows a revert, 2 means no revertable key was edited, such as the file name
            // alone, and 1 stands for other edits. Revert then save gives 0; revert, edit a listed
            // key, then save gives 1, because the edit reset hasBeenReverted_ while the reverted
            // keys are still pending.
            mode = hasBeenReverted_ ? 0 : !anyRevertable ? 2 : hasUnsavedChanges_ ? 1 : 0;
            writeChangesToDatabase(changes, mode, useTransaction);
        }
    }
    // The pending state goes only once the write is kept: a save whose
    // transaction rolls back is made again by the next one.
    std::uint64_t const saved = changeCount_;
    std::weak_ptr<int> const alive = lifetime_;
    auto const clear = [this, saved, alive, mode] {
        // Tested first, since everything after it uses members of an object that may be gone.
        if (alive.expired())
            return;
        // Done before the counts are compared, because this write was kept even if newer edits
        // wait. Modes 2 and -1 (nothing written) leave the edit flag alone.
        if (mode == 0 || mode == 1)
            changed_ = mode == 1;
        // An edit made after the hook was set up raises the count, so the keys stay pending and
        // the next save writes them again.
        if (changeCount_ != saved)
            return;
        pendingKeys_.clear();
        hasUnsavedChanges_ = false;
        hasBeenReverted_ = false;
    };
    // With no pending keys nothing was written, so there is no commit to wait for. Otherwise the
    // second callback is empty: a rollback leaves the keys pending.
    if (saving.empty())
        clear();
    else
        LumoDatabase::sharedDatabase().whenTransactionEnds(clear, {});
}
