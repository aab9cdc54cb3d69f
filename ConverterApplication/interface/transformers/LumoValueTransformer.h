// The transformers that turn the models' values into what the bound fields
// of the interface show: texts, icons, colours and styled texts. Interface
// descriptions refer to them by name through the registry, which holds one
// instance of each standard transformer from its first use.
#pragma once

#include "Foundation/Value.h"

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoDisplayMetadata;

// A text of runs, each with its own font and colour (none: the field's),
// under one paragraph style.
struct LumoAttributedText {
    struct Run {
        QString text;
        std::optional<QFont> font;
        std::optional<QColor> colour;
    };
    std::vector<Run> runs;
    // How a line too long for the field is cut.
    Qt::TextElideMode truncation = Qt::ElideNone;
    double lineSpacing = 0;

    QString string() const;
};
Q_DECLARE_METATYPE(LumoAttributedText)

class LumoValueTransformer {
public:
    virtual ~LumoValueTransformer() = default;
    // An invalid variant is nil: the field shows nothing (or its default).
    virtual QVariant transformedValue(std::optional<Foundation::Value> const& value) const = 0;
    // What a binding ending at a model object gives; nil but for the
    // transformers of such objects.
    virtual QVariant transformedObject(LumoDisplayMetadata const* object) const
    {
        (void)object;
        return {};
    }
    virtual bool allowsReverseTransformation() const { return false; }
    virtual std::optional<Foundation::Value> reverseTransformedValue(QVariant const& value) const
    {
        (void)value;
        return std::nullopt;
    }
};

class LumoValueTransformers {
public:
    // Replaces what was registered under the name; null removes it.
    static void registerTransformer(std::string const& name, std::shared_ptr<LumoValueTransformer> transformer);
    // Null for a name nothing is registered under.
    static std::shared_ptr<LumoValueTransformer> transformerNamed(std::string const& name);
    // The names the standard transformers are registered under.
    static std::vector<std::string> standardNames();
};

// A number of hertz as "48 kHz" (rounded, in every locale); nothing for
// anything else.
class LumoSampleRateDisplayTransformer : public LumoValueTransformer {
public:
    static std::optional<std::string> classTransformedValue(std::optional<Foundation::Value> const& value);
    QVariant transformedValue(std::optional<Foundation::Value> const& value) const override;
};
