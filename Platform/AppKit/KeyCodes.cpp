/*
 * Translates Qt key presses into the interface's own key events. keyEventFromQt() combines the
 * table lookup for the code, the modifier mapping for the flags, and the helpers that choose the
 * characters. The two modifier functions are inverses over the same five pairs, so a change to one
 * needs the same change in the other.
 */
#include "Platform/AppKit/KeyCodes.h"

#include <QKeyEvent>
#include <QString>

namespace AppKit {

std::optional<std::uint16_t> keyCodeForQtKey(int qtKey, bool keypad)
{
    // Remembers the ordinary row while the search goes on for a keypad one. Keypad plus first
    // meets code 24, then returns 69; keypad Left finds only the ordinary row and ends with 123.
    std::optional<std::uint16_t> offKeypad;
    for (KeyRow const& row : keyTable) {
        if (row.qtKey != qtKey)
            continue;
        if (row.keypad == keypad)
            return row.code;
        if (!row.keypad)
            offKeypad = row.code;
    }
    // An ordinary key never borrows a keypad code: Key_Clear off the keypad has no code.
    return keypad ? offKeypad : std::nullopt;
}

std::uint32_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= AlternateKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    if (modifiers & Qt::KeypadModifier)
        flags |= NumericPadKeyMask;
    return flags;
}

Qt::KeyboardModifiers qtModifiersForFlags(std::uint32_t flags)
{
    // Flag bits outside the five tested here are dropped.
    Qt::KeyboardModifiers modifiers;
    if (flags & ShiftKeyMask)
        modifiers |= Qt::ShiftModifier;
    if (flags & CommandKeyMask)
        modifiers |= Qt::ControlModifier;
    if (flags & AlternateKeyMask)
        modifiers |= Qt::AltModifier;
    if (flags & ControlKeyMask)
        modifiers |= Qt::MetaModifier;
    if (flags & NumericPadKeyMask)
        modifiers |= Qt::KeypadModifier;
    return modifiers;
}

namespace {

// The characters of keys that type none of their own: the platform's
// function-key characters in its private use area, and the control
// characters of Return, Enter, Tab, Escape and Delete.
char32_t functionCharacter(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up: return 0xF700;
    case Qt::Key_Down: return 0xF701;
    case Qt::Key_Left: return 0xF702;
    case Qt::Key_Right: return 0xF703;
    case Qt::Key_Delete: return 0xF728;
    case Qt::Key_Home: return 0xF729;
    case Qt::Key_End: return 0xF72B;
    case Qt::Key_PageUp: return 0xF72C;
    case Qt::Key_PageDown: return 0xF72D;
    case Qt::Key_Return: return U'\r';
    case Qt::Key_Enter: return 0x03;
    // Qt reports Shift+Tab as Key_Backtab; both give a tab, and the shift flag tells them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return U'\t';
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Backspace: return 0x7F;
    default: break;
    }
    // F1 to F12 are consecutive in both numberings: F5 is 0xF704 + 4 = 0xF708.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<char32_t>(0xF704 + (qtKey - Qt::Key_F1));
    return 0;
}

std::string utf8(char32_t character)
{
    return character ? QString::fromUcs4(&character, 1).toStdString() : std::string();
}

bool printable(QString const& text)
{
    // One control character disqualifies the whole text, and so does having no text.
    for (QChar const c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return !text.isEmpty();
}

} // namespace

KeyEvent keyEventFromQt(QKeyEvent const& event)
{
    KeyEvent made;
    int const key = event.key();
    Qt::KeyboardModifiers const modifiers = event.modifiers();
    made.keyCode = keyCodeForQtKey(key, modifiers & Qt::KeypadModifier).value_or(0);
    made.modifierFlags = modifierFlagsForQt(modifiers);
    // Qt counts milliseconds; the event carries seconds.
    made.timestamp = static_cast<double>(event.timestamp()) / 1000.0;

    bool const shift = modifiers & Qt::ShiftModifier;
    // Special keys come first, since Return or Tab would type control characters. Letters are
    // built from the key, so Ctrl+Shift+A gives "A" and Ctrl+A gives "a". Typed text is used only
    // without Ctrl, Meta or Alt; otherwise an ASCII key code serves as its own character, as 0x31
    // for "1".
    std::string ignoring;
    if (char32_t const function = functionCharacter(key))
        ignoring = utf8(function);
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        ignoring = std::string(1, static_cast<char>((shift ? 'A' : 'a') + (key - Qt::Key_A)));
    else if (printable(event.text()) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        ignoring = event.text().toStdString();
    else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        ignoring = std::string(1, static_cast<char>(key));
    made.charactersIgnoringModifiers = ignoring;
    // Ctrl (Command) makes Qt type a control code; the system's handlers
    // see the key's own character then.
    made.characters = printable(event.text()) ? event.text().toStdString() : ignoring;
    return made;
}

} // namespace AppKit
