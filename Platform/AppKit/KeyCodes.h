// The one key table of the interface: Qt's keys to the virtual key codes the
// system's key handlers compare (those of a U.S. keyboard), and Qt's
// modifiers to the system's flags.
//
// The policy: the system's Command is Ctrl, its Option is Alt, its Control
// is Meta (the Super key); menus show Ctrl. A key is matched by the letter
// it produces, not by its position, so "I" is 34 on any layout. Keys of the
// numeric keypad have codes of their own (keypad Enter 76 beside Return 36,
// keypad plus 69 beside "+" 24) and carry NumericPadKeyMask.
#pragma once

#include "Platform/AppKit/KeyEvent.h"

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <span>

class QKeyEvent;

namespace AppKit {

enum KeyCode : std::uint16_t {
    KeyCodeA = 0, KeyCodeS = 1, KeyCodeD = 2, KeyCodeF = 3, KeyCodeH = 4, KeyCodeG = 5, KeyCodeZ = 6,
    KeyCodeX = 7, KeyCodeC = 8, KeyCodeV = 9, KeyCodeB = 11, KeyCodeQ = 12, KeyCodeW = 13, KeyCodeE = 14,
    KeyCodeR = 15, KeyCodeY = 16, KeyCodeT = 17, KeyCode1 = 18, KeyCode2 = 19, KeyCode3 = 20, KeyCode4 = 21,
    KeyCode6 = 22, KeyCode5 = 23, KeyCodeEqual = 24, KeyCode9 = 25, KeyCode7 = 26, KeyCodeMinus = 27,
    KeyCode8 = 28, KeyCode0 = 29, KeyCodeRightBracket = 30, KeyCodeO = 31, KeyCodeU = 32,
    KeyCodeLeftBracket = 33, KeyCodeI = 34, KeyCodeP = 35, KeyCodeReturn = 36, KeyCodeL = 37, KeyCodeJ = 38,
    KeyCodeQuote = 39, KeyCodeK = 40, KeyCodeSemicolon = 41, KeyCodeBackslash = 42, KeyCodeComma = 43,
    KeyCodeSlash = 44, KeyCodeN = 45, KeyCodeM = 46, KeyCodePeriod = 47, KeyCodeTab = 48, KeyCodeSpace = 49,
    KeyCodeGrave = 50, KeyCodeDelete = 51, KeyCodeEscape = 53,
    KeyCodeKeypadDecimal = 65, KeyCodeKeypadMultiply = 67, KeyCodeKeypadPlus = 69, KeyCodeKeypadClear = 71,
    KeyCodeKeypadDivide = 75, KeyCodeKeypadEnter = 76, KeyCodeKeypadMinus = 78, KeyCodeKeypadEquals = 81,
    KeyCodeKeypad0 = 82, KeyCodeKeypad1 = 83, KeyCodeKeypad2 = 84, KeyCodeKeypad3 = 85, KeyCodeKeypad4 = 86,
    KeyCodeKeypad5 = 87, KeyCodeKeypad6 = 88, KeyCodeKeypad7 = 89, KeyCodeKeypad8 = 91, KeyCodeKeypad9 = 92,
    KeyCodeF5 = 96, KeyCodeF6 = 97, KeyCodeF7 = 98, KeyCodeF3 = 99, KeyCodeF8 = 100, KeyCodeF9 = 101,
    KeyCodeF11 = 103, KeyCodeF10 = 109, KeyCodeF12 = 111, KeyCodeHelp = 114, KeyCodeHome = 115,
    KeyCodePageUp = 116, KeyCodeForwardDelete = 117, KeyCodeF4 = 118, KeyCodeEnd = 119, KeyCodeF2 = 120,
    KeyCodePageDown = 121, KeyCodeF1 = 122, KeyCodeLeftArrow = 123, KeyCodeRightArrow = 124,
    KeyCodeDownArrow = 125, KeyCodeUpArrow = 126,
};

struct KeyRow {
    int qtKey;
    // The row of the key on the numeric keypad (Qt::KeypadModifier).
    bool keypad;
    std::uint16_t code;
};

// Letters and digits, the punctuation of a U.S. keyboard in both its
// unshifted and shifted characters, the editing, function and arrow keys,
// and the keypad.
inline constexpr KeyRow keyTable[] = {
    {Qt::Key_A, false, KeyCodeA}, {Qt::Key_B, false, KeyCodeB}, {Qt::Key_C, false, KeyCodeC},
    {Qt::Key_D, false, KeyCodeD}, {Qt::Key_E, false, KeyCodeE}, {Qt::Key_F, false, KeyCodeF},
    {Qt::Key_G, false, KeyCodeG}, {Qt::Key_H, false, KeyCodeH}, {Qt::Key_I, false, KeyCodeI},
    {Qt::Key_J, false, KeyCodeJ}, {Qt::Key_K, false, KeyCodeK}, {Qt::Key_L, false, KeyCodeL},
    {Qt::Key_M, false, KeyCodeM}, {Qt::Key_N, false, KeyCodeN}, {Qt::Key_O, false, KeyCodeO},
    {Qt::Key_P, false, KeyCodeP}, {Qt::Key_Q, false, KeyCodeQ}, {Qt::Key_R, false, KeyCodeR},
    {Qt::Key_S, false, KeyCodeS}, {Qt::Key_T, false, KeyCodeT}, {Qt::Key_U, false, KeyCodeU},
    {Qt::Key_V, false, KeyCodeV}, {Qt::Key_W, false, KeyCodeW}, {Qt::Key_X, false, KeyCodeX},
    {Qt::Key_Y, false, KeyCodeY}, {Qt::Key_Z, false, KeyCodeZ},
    {Qt::Key_0, false, KeyCode0}, {Qt::Key_1, false, KeyCode1}, {Qt::Key_2, false, KeyCode2},
    {Qt::Key_3, false, KeyCode3}, {Qt::Key_4, false, KeyCode4}, {Qt::Key_5, false, KeyCode5},
    {Qt::Key_6, false, KeyCode6}, {Qt::Key_7, false, KeyCode7}, {Qt::Key_8, false, KeyCode8},
    {Qt::Key_9, false, KeyCode9},
    {Qt::Key_ParenRight, false, KeyCode0}, {Qt::Key_Exclam, false, KeyCode1}, {Qt::Key_At, false, KeyCode2},
    {Qt::Key_NumberSign, false, KeyCode3}, {Qt::Key_Dollar, false, KeyCode4}, {Qt::Key_Percent, false, KeyCode5},
    {Qt::Key_AsciiCircum, false, KeyCode6}, {Qt::Key_Ampersand, false, KeyCode7},
    {Qt::Key_Asterisk, false, KeyCode8}, {Qt::Key_ParenLeft, false, KeyCode9},
    {Qt::Key_Equal, false, KeyCodeEqual}, {Qt::Key_Plus, false, KeyCodeEqual},
    {Qt::Key_Minus, false, KeyCodeMinus}, {Qt::Key_Underscore, false, KeyCodeMinus},
    {Qt::Key_BracketLeft, false, KeyCodeLeftBracket}, {Qt::Key_BraceLeft, false, KeyCodeLeftBracket},
    {Qt::Key_BracketRight, false, KeyCodeRightBracket}, {Qt::Key_BraceRight, false, KeyCodeRightBracket},
    {Qt::Key_Apostrophe, false, KeyCodeQuote}, {Qt::Key_QuoteDbl, false, KeyCodeQuote},
    {Qt::Key_Semicolon, false, KeyCodeSemicolon}, {Qt::Key_Colon, false, KeyCodeSemicolon},
    {Qt::Key_Backslash, false, KeyCodeBackslash}, {Qt::Key_Bar, false, KeyCodeBackslash},
    {Qt::Key_Comma, false, KeyCodeComma}, {Qt::Key_Less, false, KeyCodeComma},
    {Qt::Key_Period, false, KeyCodePeriod}, {Qt::Key_Greater, false, KeyCodePeriod},
    {Qt::Key_Slash, false, KeyCodeSlash}, {Qt::Key_Question, false, KeyCodeSlash},
    {Qt::Key_QuoteLeft, false, KeyCodeGrave}, {Qt::Key_AsciiTilde, false, KeyCodeGrave},
    {Qt::Key_Return, false, KeyCodeReturn}, {Qt::Key_Tab, false, KeyCodeTab}, {Qt::Key_Backtab, false, KeyCodeTab},
    {Qt::Key_Space, false, KeyCodeSpace}, {Qt::Key_Backspace, false, KeyCodeDelete},
    {Qt::Key_Escape, false, KeyCodeEscape}, {Qt::Key_Delete, false, KeyCodeForwardDelete},
    {Qt::Key_Help, false, KeyCodeHelp}, {Qt::Key_Home, false, KeyCodeHome}, {Qt::Key_End, false, KeyCodeEnd},
    {Qt::Key_PageUp, false, KeyCodePageUp}, {Qt::Key_PageDown, false, KeyCodePageDown},
    {Qt::Key_Left, false, KeyCodeLeftArrow}, {Qt::Key_Right, false, KeyCodeRightArrow},
    {Qt::Key_Down, false, KeyCodeDownArrow}, {Qt::Key_Up, false, KeyCodeUpArrow},
    {Qt::Key_F1, false, KeyCodeF1}, {Qt::Key_F2, false, KeyCodeF2}, {Qt::Key_F3, false, KeyCodeF3},
    {Qt::Key_F4, false, KeyCodeF4}, {Qt::Key_F5, false, KeyCodeF5}, {Qt::Key_F6, false, KeyCodeF6},
    {Qt::Key_F7, false, KeyCodeF7}, {Qt::Key_F8, false, KeyCodeF8}, {Qt::Key_F9, false, KeyCodeF9},
    {Qt::Key_F10, false, KeyCodeF10}, {Qt::Key_F11, false, KeyCodeF11}, {Qt::Key_F12, false, KeyCodeF12},
    {Qt::Key_Enter, true, KeyCodeKeypadEnter}, {Qt::Key_Enter, false, KeyCodeKeypadEnter},
    {Qt::Key_Plus, true, KeyCodeKeypadPlus}, {Qt::Key_Minus, true, KeyCodeKeypadMinus},
    {Qt::Key_Asterisk, true, KeyCodeKeypadMultiply}, {Qt::Key_Slash, true, KeyCodeKeypadDivide},
    {Qt::Key_Period, true, KeyCodeKeypadDecimal}, {Qt::Key_Comma, true, KeyCodeKeypadDecimal},
    {Qt::Key_Equal, true, KeyCodeKeypadEquals}, {Qt::Key_Clear, true, KeyCodeKeypadClear},
    {Qt::Key_0, true, KeyCodeKeypad0}, {Qt::Key_1, true, KeyCodeKeypad1}, {Qt::Key_2, true, KeyCodeKeypad2},
    {Qt::Key_3, true, KeyCodeKeypad3}, {Qt::Key_4, true, KeyCodeKeypad4}, {Qt::Key_5, true, KeyCodeKeypad5},
    {Qt::Key_6, true, KeyCodeKeypad6}, {Qt::Key_7, true, KeyCodeKeypad7}, {Qt::Key_8, true, KeyCodeKeypad8},
    {Qt::Key_9, true, KeyCodeKeypad9},
};

// The code of a Qt key; a keypad key without a row of its own (the keypad's
// arrows and editing keys) has the code of the same key off the keypad.
std::optional<std::uint16_t> keyCodeForQtKey(int qtKey, bool keypad);
// Ctrl to Command, Alt to Option, Meta to Control, Shift, and the keypad.
std::uint32_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers);
// The other way, for menus' key equivalents and scripted key presses.
Qt::KeyboardModifiers qtModifiersForFlags(std::uint32_t flags);
// A key press with its code (0 for a key outside the table), characters,
// flags and time stamp.
KeyEvent keyEventFromQt(QKeyEvent const& event);

} // namespace AppKit
