#include "ConverterApplication/interface/metadata/LumoMetadataTextField.h"

#include "ConverterApplication/interface/metadata/LumoControlCharacters.h"

#include <QValidator>

namespace {

// Cleans the text the line edit is about to take; the edit then takes the
// cleaned text, so its value changes once and never holds the characters.
class LumoControlCharacterValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override
    {
        QString const before = input.left(position);
        if (LumoMetadataTextField::removeControlCharacter(input)) {
            QString cleanedBefore = before;
            LumoMetadataTextField::removeControlCharacter(cleanedBefore);
            position = static_cast<int>(cleanedBefore.size());
        }
        return Acceptable;
    }
};

} // namespace

LumoMetadataTextField::LumoMetadataTextField(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new LumoControlCharacterValidator(this));
}

bool LumoMetadataTextField::hasControlCharacter(QString const& text)
{
    return LumoControlCharacters::hasControlCharacter(text.toStdString());
}

bool LumoMetadataTextField::removeControlCharacter(QString& text)
{
    std::string utf8 = text.toStdString();
    if (!LumoControlCharacters::removeControlCharacters(utf8))
        return false;
    text = QString::fromStdString(utf8);
    return true;
}
