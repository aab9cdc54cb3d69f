// The value transformers by the names the interface binds through, and the
// clips table's formatters behind two of them.
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/interface/transformers/LumoValueTransformer.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Bundle.h"

#include <QIcon>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// An unknown name looks the same as a nil result here, so the cases that expect nil rely on their
// names being registered, which the first test checks.
QVariant transformed(char const* name, std::optional<Value> const& value)
{
    std::shared_ptr<LumoValueTransformer> const transformer = LumoValueTransformers::transformerNamed(name);
    return transformer ? transformer->transformedValue(value) : QVariant();
}

// Keeps nil apart from an empty text: toString gives an empty string for an invalid variant as
// well.
std::optional<std::string> text(QVariant const& variant)
{
    if (!variant.isValid())
        return std::nullopt;
    return variant.toString().toStdString();
}

// The expected paths are built from the same variable on any machine. The null test is needed
// because a std::string must not be made from a null pointer.
std::string home()
{
    char const* variable = std::getenv("HOME");
    return variable != nullptr ? variable : "";
}

} // namespace

// Looks up the standard names one by one, then registers and removes a name of its own.
TEST(ValueTransformers, EveryStandardNameAnswersItsTransformer)
{
    // Written out here and not taken from standardNames, so a name that is dropped or changed in
    // the table is noticed. The comparison of sizes below catches one that is added.
    char const* const names[] = {"LumoIconForFilePathTransformer", "LumoAttributedStringForFilePathTransformer",
                                 "LumoTildeInPathTransformer", "LumoColonInFilenameTransformer",
                                 "LumoFrameRateDisplayTransformer", "LumoSampleRateDisplayTransformer",
                                 "LumoClipStatusTransformer", "LumoClipStatusTransformerForListView",
                                 "LumoInOutDisplayColourTransformer", "LumoFileSizeTransformer",
                                 "LumoBooleanTransformer", "LumoSourceLockedStateTransformer"};
    for (char const* name : names)
        EXPECT_NE(LumoValueTransformers::transformerNamed(name), nullptr) << name;
    EXPECT_EQ(LumoValueTransformers::standardNames().size(), std::size(names));
    EXPECT_EQ(LumoValueTransformers::transformerNamed("LumoNoSuchTransformer"), nullptr);

    // A name registered again answers the new instance; null removes it.
    auto const mine = std::make_shared<LumoSampleRateDisplayTransformer>();
    // Uses a name outside the standard ones and removes it again, because the registry lives as
    // long as the process and other tests look names up in it.
    LumoValueTransformers::registerTransformer("LumoTestTransformer", mine);
    EXPECT_EQ(LumoValueTransformers::transformerNamed("LumoTestTransformer"), mine);
    LumoValueTransformers::registerTransformer("LumoTestTransformer", nullptr);
    EXPECT_EQ(LumoValueTransformers::transformerNamed("LumoTestTransformer"), nullptr);
}

// Runs values through the registry by name, as a binding would, and compares the texts. The
// results that are not texts, a colour and an icon, are checked separately at the end.
TEST(ValueTransformers, ValuesBecomeTheTextsTheFieldsShow)
{
    // Looked up through the bundle, so the expected words follow the language the test runs in.
    std::string const locked = Foundation::Bundle::main().localizedString("Read only");
    std::string const writable = Foundation::Bundle::main().localizedString("Read & Write");
    // A case whose shown is none expects nil, which is not the same as an empty text.
    struct Case {
        char const* name;
        std::optional<Value> value;
        std::optional<std::string> shown;
    };
    // Several cases sit at an edge. No value and a null Value() must both read "No Status". The
    // home folder alone becomes "~", but a path that merely starts with the same letters, home
    // followed by "x", is left as it is. The number 0 counts as a flag for the locked state, while
    // the text "YES" does not.
    Case const cases[] = {
        {"LumoSampleRateDisplayTransformer", Value(48000), "48 kHz"},
        {"LumoSampleRateDisplayTransformer", Value(44100.0), "44 kHz"},
        {"LumoSampleRateDisplayTransformer", Value(32000), "32 kHz"},
        {"LumoSampleRateDisplayTransformer", Value("48000"), std::nullopt},
        {"LumoSampleRateDisplayTransformer", std::nullopt, std::nullopt},
        {"LumoClipStatusTransformer", Value("ok"), "Good (OK)"},
        {"LumoClipStatusTransformer", Value("Ok"), "Good (OK)"},
        {"LumoClipStatusTransformer", Value("OK"), "Good (OK)"},
        {"LumoClipStatusTransformer", std::nullopt, "No Status"},
        {"LumoClipStatusTransformer", Value(), "No Status"},
        {"LumoClipStatusTransformer", Value("MAYBE"), "No Status"},
        {"LumoClipStatusTransformerForListView", Value("keep"), "Keep (KEEP)"},
        {"LumoClipStatusTransformerForListView", std::nullopt, std::nullopt},
        {"LumoClipStatusTransformerForListView", Value("MAYBE"), std::nullopt},
        {"LumoColonInFilenameTransformer", Value("Take:1.MXF"), "Take/1.MXF"},
        {"LumoColonInFilenameTransformer", Value(3), std::nullopt},
        {"LumoTildeInPathTransformer", Value(home() + "/Movies/clip.mxf"), "~/Movies/clip.mxf"},
        {"LumoTildeInPathTransformer", Value(home()), "~"},
        {"LumoTildeInPathTransformer", Value(home() + "x/clip.mxf"), home() + "x/clip.mxf"},
        {"LumoTildeInPathTransformer", Value("/media/clip.mxf"), "/media/clip.mxf"},
        {"LumoSourceLockedStateTransformer", Value(true), locked},
        {"LumoSourceLockedStateTransformer", Value(0), writable},
        {"LumoSourceLockedStateTransformer", Value("YES"), std::nullopt},
        {"LumoFileSizeTransformer", std::nullopt, "---"},
        {"LumoFileSizeTransformer", Value(1500000), LumoExtensions::displaySize(1500000)},
        {"LumoBooleanTransformer", Value(true), "Yes"},
        {"LumoBooleanTransformer", Value(1), "Yes"},
        {"LumoBooleanTransformer", Value(false), std::nullopt},
        {"LumoBooleanTransformer", Value("YES"), std::nullopt},
        {"LumoBooleanTransformer", std::nullopt, std::nullopt},
        {"LumoInOutDisplayColourTransformer", Value(false), std::nullopt},
        {"LumoInOutDisplayColourTransformer", std::nullopt, std::nullopt},
        {"LumoFrameRateDisplayTransformer", Value("25p"), std::nullopt},
    };
    for (Case const& c : cases)
        EXPECT_EQ(text(transformed(c.name, c.value)), c.shown) << c.name << " " << c.shown.value_or("(nil)");

    // The same texts as printf's of the same values, whatever the locale.
    for (double const rate : {48000.0, 44100.0, 32000.0, 22050.0, 88200.0}) {
        char expected[32];
        // "%.0f" prints no decimal point, so the expected text does not depend on the locale
        // either. 22050 gives "22 kHz" and 88200 gives "88 kHz".
        std::snprintf(expected, sizeof expected, "%.0f kHz", rate / 1000);
        EXPECT_EQ(LumoSampleRateDisplayTransformer::classTransformedValue(Value(rate)), expected) << rate;
    }
    // The mixed case "Ok" must find the same status as "OK" does.
    EXPECT_EQ(LumoClipStatusTransformer::displayOrderForStatus("Ok"), 2);

    // A flag colours its text dark grey.
    EXPECT_EQ(transformed("LumoInOutDisplayColourTransformer", Value(true)).value<QColor>(),
              LumoRendererStyles::darkGrey());
    // A path's icon, nothing for nothing.
    EXPECT_EQ(transformed("LumoIconForFilePathTransformer", Value("/tmp")).typeId(), QMetaType::QIcon);
    // With no value the variant is invalid; it does not hold an empty icon.
    EXPECT_FALSE(transformed("LumoIconForFilePathTransformer", std::nullopt).isValid());
}

// Covers the way back from shown text to value, the transformer that reads an object instead of a
// value, and the styled text of two runs.
TEST(ValueTransformers, StatusAndPathsGoBackAndTheRateReadsTheDisplayMetadata)
{
    // value is what the text must turn back into, none if it has no way back. allows is checked on
    // its own, because a transformer may answer a reverse call and still report false.
    struct Case {
        char const* name;
        char const* text;
        std::optional<Value> value;
        bool allows;
    };
    // A status is matched without regard to case but only as a whole: "good (ok)" gives "OK",
    // "Good" gives none. Only a tilde that stands alone as the first folder is expanded, so
    // "~other/clip.mxf" comes back unchanged. The sample rate has no reverse and gives none.
    Case const cases[] = {
        {"LumoClipStatusTransformer", "good (ok)", Value("OK"), false},
        {"LumoClipStatusTransformer", "Good", std::nullopt, false},
        {"LumoTildeInPathTransformer", "~/Movies/clip.mxf", Value(home() + "/Movies/clip.mxf"), true},
        {"LumoTildeInPathTransformer", "~other/clip.mxf", Value("~other/clip.mxf"), true},
        {"LumoSampleRateDisplayTransformer", "48 kHz", std::nullopt, false},
    };
    for (Case const& c : cases) {
        std::shared_ptr<LumoValueTransformer> const transformer = LumoValueTransformers::transformerNamed(c.name);
        // Asserted, not just expected, since the next lines follow the pointer.
        ASSERT_NE(transformer, nullptr) << c.name;
        EXPECT_EQ(transformer->reverseTransformedValue(QString(c.text)), c.value) << c.name << " " << c.text;
        EXPECT_EQ(transformer->allowsReverseTransformation(), c.allows) << c.name;
    }

    // Edit rate, with the capture rate when there is one.
    std::shared_ptr<LumoValueTransformer> const rate =
        LumoValueTransformers::transformerNamed("LumoFrameRateDisplayTransformer");
    // Makes display metadata with either rate left out. None leaves the key out altogether, while
    // an empty text puts in a package whose display is empty, so the two can be told apart in the
    // checks below.
    auto const rates = [](std::optional<std::string> edit, std::optional<std::string> capture) {
        auto metadata = std::make_unique<LumoClipDisplayMetadata>();
        Dictionary display;
        if (edit)
            display["MXFClipDisplayEditRatePackage"] = Value(Dictionary{{"display", Value(*edit)}});
        if (capture)
            display["MXFClipDisplayCaptureRatePackage"] = Value(Dictionary{{"display", Value(*capture)}});
        metadata->setDisplayMetadata(display, std::nullopt, nullptr, false);
        return metadata;
    };
    // An empty capture rate counts as none, so "25p" stands alone.
    EXPECT_EQ(text(rate->transformedObject(rates("25p", "").get())), "25p");
    EXPECT_EQ(text(rate->transformedObject(rates("25p", std::nullopt).get())), "25p");
    // With both rates the capture rate follows in brackets: "25p" and "50p" give "25p (50p)". The
    // metadata is a temporary that lives until the end of the whole expression, so the raw pointer
    // is good for the call.
    EXPECT_EQ(text(rate->transformedObject(rates("25p", "50p").get())), "25p (50p)");
    // The edit rate decides: without it a capture rate alone shows nothing.
    EXPECT_EQ(text(rate->transformedObject(rates(std::nullopt, "50p").get())), std::nullopt);
    EXPECT_EQ(text(rate->transformedObject(nullptr)), std::nullopt);

    // Name over folder: the folder without extension, "~" for home, small
    // and grey, under a tail-truncated paragraph with 5 points between lines.
    QVariant const shown = transformed(
        "LumoAttributedStringForFilePathTransformer",
        Value(Dictionary{{"name", Value("clip.mxf")}, {"path", Value(home() + "/Movies/clip.mxf")}}));
    // Checked first because value() gives a default-made text for a variant of another type, and
    // the failures after that would mislead.
    ASSERT_TRUE(shown.canConvert<LumoAttributedText>());
    LumoAttributedText const attributed = shown.value<LumoAttributedText>();
    // Asserted because both runs are indexed below.
    ASSERT_EQ(attributed.runs.size(), 2u);
    EXPECT_EQ(attributed.runs[0].text, "clip.mxf\n");
    // No font of its own means that the name is drawn in the field's font; only the second run
    // sets one.
    EXPECT_FALSE(attributed.runs[0].font.has_value());
    EXPECT_EQ(attributed.runs[1].text, "~/Movies/clip");
    EXPECT_EQ(attributed.runs[1].colour, LumoRendererStyles::grey());
    EXPECT_EQ(attributed.runs[1].font->pixelSize(), LumoRendererStyles::SmallSystemFontSize);
    EXPECT_EQ(attributed.truncation, Qt::ElideRight);
    EXPECT_EQ(attributed.lineSpacing, 5.0);
    EXPECT_EQ(attributed.string(), "clip.mxf\n~/Movies/clip");
    // A bare text is not a dictionary with a name and a path, so the result is nil.
    EXPECT_FALSE(transformed("LumoAttributedStringForFilePathTransformer", Value("clip.mxf")).isValid());
}

// Calls the formatters directly, without the transformers, to pin down what the clips table gets
// for values of the wrong kind.
TEST(TableFormatters, FlagsAndDurationsAsTheClipsTableShowsThem)
{
    // boolean is optional and duration is not: the first formatter can answer nothing, the second
    // always has a text, "---" if need be.
    struct Case {
        std::optional<Value> value;
        std::optional<std::string> boolean;
        std::string duration;
    };
    // The boolean formatter has three answers: "Yes" for true, none for 0, and "---" for what is
    // not a number, even the text "Yes". The duration formatter wants a dictionary with a
    // "display" text and shows that as it stands; a dictionary holding only "duration" 250 still
    // gives "---", so no timecode is worked out from the number.
    Case const cases[] = {
        {Value(true), "Yes", "---"},
        {Value(0), std::nullopt, "---"},
        {Value(Dictionary{{"display", Value("00:00:10:00")}}), "---", "00:00:10:00"},
        {Value(Dictionary{{"duration", Value(250)}}), "---", "---"},
        {Value("Yes"), "---", "---"},
        {std::nullopt, "---", "---"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(LumoBooleanFormatter::stringForObjectValue(c.value), c.boolean) << c.duration;
        EXPECT_EQ(LumoDurationFormatter::stringForObjectValue(c.value), c.duration) << c.duration;
    }
}
