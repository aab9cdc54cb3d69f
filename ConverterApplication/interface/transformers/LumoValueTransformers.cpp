/*
 * Turns model values into the variants that bound fields show, with one small class for each
 * conversion. Most classes first narrow the value by its type, then leave the wording to a shared
 * function and wrap its answer, where no text becomes an invalid variant. A constant table pairs
 * names with maker functions, and the first use of the registry makes one instance from each
 * entry. From then on lookups and registrations share one map under a mutex. The transformers have
 * no fields, so one instance can serve several callers.
 */
#include "ConverterApplication/interface/transformers/LumoValueTransformer.h"

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/PathStrings.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

using Foundation::Value;
using OptionalValue = std::optional<Value>;

namespace {

// Booleans count as numbers, so a flag may come as true, 1 or 1.0. Text such as "YES", a null
// value and no value at all do not pass.
bool isNumberValue(OptionalValue const& value)
{
    return value && (value->is<bool>() || value->is<std::int64_t>() || value->is<double>());
}

// Takes text only and converts nothing: the number 3 gives none, not "3".
std::optional<std::string> stringOfValue(OptionalValue const& value)
{
    return value && value->is<std::string>() ? std::optional<std::string>(value->as<std::string>()) : std::nullopt;
}

// None becomes the invalid variant that stands for nil. An empty text stays a valid variant, so
// the two remain distinct.
QVariant variantOf(std::optional<std::string> const& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// A path's icon, from the desktop's icon theme.
class IconForFilePath : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        std::optional<std::string> const path = stringOfValue(value);
        if (!path)
            return {};
        QFileIconProvider const provider;
        return QVariant::fromValue(provider.icon(QFileInfo(QString::fromStdString(*path))));
    }
};

// "name" on the first line; "path" without its extension, the home folder
// as "~", small and grey on the second.
class AttributedStringForFilePath : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        if (!value || !value->is<Foundation::Dictionary>())
            return {};
        Foundation::Dictionary const& object = value->as<Foundation::Dictionary>();
        // A missing key and an entry that is not text both come out as none.
        auto const entry = [&object](char const* key) {
            auto const found = object.find(key);
            return found != object.end() ? stringOfValue(found->second) : std::nullopt;
        };
        std::optional<std::string> const name = entry("name");
        std::optional<std::string> const path = entry("path");
        // Both parts are required; with only one of them the field shows nothing rather than half
        // a text.
        if (!name || !path)
            return {};
        LumoAttributedText text;
        text.truncation = Qt::ElideRight;
        text.lineSpacing = 5.0;
        // The line break belongs to the first run, because runs are joined without anything
        // between them. For "clip.mxf" in the home folder's Movies the runs are "clip.mxf" with
        // the break, then "~/Movies/clip".
        text.runs.push_back({QString::fromStdString(*name + "\n"), std::nullopt, std::nullopt});
        text.runs.push_back({QString::fromStdString(LumoDefaults::abbreviatingWithTilde(PathStrings::deletingPathExtension(*path))),
                             LumoRendererStyles::regularFont(LumoRendererStyles::SmallSystemFontSize),
                             LumoRendererStyles::grey()});
        return QVariant::fromValue(text);
    }
};

// Works both ways, so a field bound through it can be edited: the tilde shown is expanded again on
// the way back to the model.
class TildeInPath : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        std::optional<std::string> const path = stringOfValue(value);
        return path ? variantOf(LumoDefaults::abbreviatingWithTilde(*path)) : QVariant();
    }
    bool allowsReverseTransformation() const override { return true; }
    OptionalValue reverseTransformedValue(QVariant const& value) const override
    {
        // Only a string variant is expanded; an invalid one or another type gives none.
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return Value(LumoDefaults::expandingTilde(value.toString().toStdString()));
    }
};

// One way only: "Take:1.MXF" is shown as "Take/1.MXF", and the inherited reverse gives none.
class ColonInFilename : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        std::optional<std::string> const name = stringOfValue(value);
        return name ? variantOf(LumoExtensions::replaceColonsWithForwardSlashes(*name)) : QVariant();
    }
};

class FrameRateDisplay : public LumoValueTransformer {
public:
    // A value is never a clip's display metadata.
    QVariant transformedValue(OptionalValue const&) const override { return {}; }
    // The frame rate comes from the object at the end of the binding. A null object is passed on
    // as it is, and the class function answers it.
    QVariant transformedObject(LumoDisplayMetadata const* object) const override
    {
        return variantOf(LumoFrameRateDisplayTransformer::classTransformedValue(object));
    }
};

// The status words of the class's own operations, so that the list view's
// variant shows nothing for no status.
template <class Operations>
class ClipStatus : public LumoValueTransformer {
public:
    // Anything but text is passed on as none, so a number is treated like a missing status. What
    // that shows is up to Operations: "No Status" in the general variant, nothing in the list
    // view's.
    QVariant transformedValue(OptionalValue const& value) const override
    {
        return variantOf(Operations::classTransformedValue(stringOfValue(value)));
    }
    // Maps a shown text back to its code, such as "good (ok)" to "OK", and gives none for a text
    // that Operations does not know. allowsReverseTransformation is not overridden and stays
    // false, so a caller that asks first is told no.
    OptionalValue reverseTransformedValue(QVariant const& value) const override
    {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        std::optional<std::string> const code =
            Operations::reverseTransformedValue(value.toString().toStdString());
        return code ? OptionalValue(Value(*code)) : std::nullopt;
    }
};

class InOutDisplayColour : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        // The type is tested before boolValue is asked. False and 0 also give nil, which leaves
        // the field its default colour.
        if (!isNumberValue(value) || !value->boolValue())
            return {};
        return QVariant::fromValue(LumoRendererStyles::darkGrey());
    }
};

class SourceLockedState : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        return variantOf(LumoSourceLockedStateTransformer::transformedValue(value));
    }
};

// The type is tested here because the formatter answers "---" for what is not a number, as the
// clips table wants it, while a field bound by this name is to show nothing.
class BooleanText : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        return isNumberValue(value) ? variantOf(LumoBooleanFormatter::stringForObjectValue(value)) : QVariant();
    }
};

// Has no test of its own, unlike BooleanText, so a missing value reaches the formatter and shows
// as "---".
class FileSize : public LumoValueTransformer {
public:
    QVariant transformedValue(OptionalValue const& value) const override
    {
        return variantOf(LumoFileSizeFormatter::stringForObjectValue(value));
    }
};

// Just a literal and a plain function pointer, so the table is ready before any dynamic
// initialisation runs, and no transformer exists until make is called.
struct Standard {
    char const* name;
    std::shared_ptr<LumoValueTransformer> (*make)();
};

// Gives each class a maker of the same signature, so that they fit in one table. The class needs a
// default constructor.
template <class Transformer>
std::shared_ptr<LumoValueTransformer> makeTransformer()
{
    return std::make_shared<Transformer>();
}

// The eleven the application registers at start-up, then the sources
// list's locked state.
Standard const Standards[] = {
    {"LumoIconForFilePathTransformer", makeTransformer<IconForFilePath>},
    {"LumoAttributedStringForFilePathTransformer", makeTransformer<AttributedStringForFilePath>},
    {"LumoTildeInPathTransformer", makeTransformer<TildeInPath>},
    {"LumoColonInFilenameTransformer", makeTransformer<ColonInFilename>},
    {"LumoFrameRateDisplayTransformer", makeTransformer<FrameRateDisplay>},
    {"LumoSampleRateDisplayTransformer", makeTransformer<LumoSampleRateDisplayTransformer>},
    {"LumoClipStatusTransformer", makeTransformer<ClipStatus<LumoClipStatusTransformer>>},
    {"LumoClipStatusTransformerForListView", makeTransformer<ClipStatus<LumoClipStatusTransformerForListView>>},
    {"LumoInOutDisplayColourTransformer", makeTransformer<InOutDisplayColour>},
    {"LumoFileSizeTransformer", makeTransformer<FileSize>},
    {"LumoBooleanTransformer", makeTransformer<BooleanText>},
    {"LumoSourceLockedStateTransformer", makeTransformer<SourceLockedState>},
};

// The mutex guards byName, which is read and changed from any thread once it is built.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<LumoValueTransformer>> byName;
};

// The local static is initialised once even if threads race for it, so the filling needs no lock.
// It is never deleted, so a lookup from another static's destructor still works. A standard
// transformer's constructor must not call the registry, since that would re-enter this
// initialisation.
Registry& registry()
{
    static Registry* const made = [] {
        auto* const registry = new Registry;
        for (Standard const& standard : Standards)
            registry->byName[standard.name] = standard.make();
        return registry;
    }();
    return *made;
}

} // namespace

// Joins the runs with nothing between them; line breaks have to be in the runs.
QString LumoAttributedText::string() const
{
    QString text;
    for (Run const& run : runs)
        text += run.text;
    return text;
}

// A standard name can be replaced or removed too. The old instance may be destroyed while the lock
// is held, so a transformer's destructor must not call the registry: the mutex is not recursive.
void LumoValueTransformers::registerTransformer(std::string const& name,
                                                std::shared_ptr<LumoValueTransformer> transformer)
{
    Registry& made = registry();
    std::lock_guard lock(made.mutex);
    if (transformer)
        made.byName[name] = std::move(transformer);
    else
        made.byName.erase(name);
}

std::shared_ptr<LumoValueTransformer> LumoValueTransformers::transformerNamed(std::string const& name)
{
    Registry& made = registry();
    std::lock_guard lock(made.mutex);
    auto const found = made.byName.find(name);
    // The shared pointer is copied under the lock, so the caller's transformer stays alive even if
    // the name is replaced right afterwards.
    return found != made.byName.end() ? found->second : nullptr;
}

// Reads the constant table and not the map, so it needs no lock, keeps the table's order and still
// lists a standard name that has been removed.
std::vector<std::string> LumoValueTransformers::standardNames()
{
    std::vector<std::string> names;
    for (Standard const& standard : Standards)
        names.emplace_back(standard.name);
    return names;
}

std::optional<std::string> LumoSampleRateDisplayTransformer::classTransformedValue(OptionalValue const& value)
{
    if (!isNumberValue(value))
        return std::nullopt;
    char text[64];
    // 48000 gives 48.0 and "48 kHz"; 44100 gives 44.1, which rounds to "44 kHz".
    double const kilohertz = value->realValue() / 1000.0;
    // to_chars takes no notice of the locale and writes no terminating zero, so the text is built
    // from its start and the end returned.
    auto const end = std::to_chars(text, text + sizeof text, kilohertz, std::chars_format::fixed, 0).ptr;
    return std::string(text, end) + " kHz";
}

QVariant LumoSampleRateDisplayTransformer::transformedValue(OptionalValue const& value) const
{
    return variantOf(classTransformedValue(value));
}
