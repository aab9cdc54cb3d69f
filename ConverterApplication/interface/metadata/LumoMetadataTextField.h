// A metadata field that never holds a control or format character: what is
// typed, pasted or set is cleaned before the field's text changes, so the
// clip's title or description never receives a tab or a return.
#pragma once

#include <QLineEdit>

class LumoMetadataTextField : public QLineEdit {
public:
    explicit LumoMetadataTextField(QWidget* parent = nullptr);

    static bool hasControlCharacter(QString const& text);
    // Answers whether anything was removed.
    static bool removeControlCharacter(QString& text);
};
