/*
 * Checks the translation of Qt key events into the system's key codes, modifier flags and
 * characters, and of the flags back into Qt's modifiers. One table of keys serves two tests: the
 * first builds events directly and crosses every key with every modifier combination, the other
 * sends clicks through Qt to a widget that records them. The characters have a table of their own,
 * because they depend on the text Qt supplies as well as on the key.
 */
#include "Platform/AppKit/KeyCodes.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace AppKit;

namespace {

// The keys the system's handlers compare, with the codes they compare.
struct Key {
    char const* name;
    Qt::Key qtKey;
    bool keypad;
    std::uint16_t code;
};
Key const keys[] = {
    {"I", Qt::Key_I, false, 34},           {"O", Qt::Key_O, false, 31},
    {"X", Qt::Key_X, false, 7},            {"J", Qt::Key_J, false, 38},
    {"K", Qt::Key_K, false, 40},           {"L", Qt::Key_L, false, 37},
    {"M", Qt::Key_M, false, 46},           {"N", Qt::Key_N, false, 45},
    {"P", Qt::Key_P, false, 35},           {"E", Qt::Key_E, false, 14},
    {"G", Qt::Key_G, false, 5},            {"left", Qt::Key_Left, false, 123},
    {"right", Qt::Key_Right, false, 124},  {"down", Qt::Key_Down, false, 125},
    {"up", Qt::Key_Up, false, 126},        {"space", Qt::Key_Space, false, 49},
    {"tab", Qt::Key_Tab, false, 48},       {"return", Qt::Key_Return, false, 36},
    {"keypad enter", Qt::Key_Enter, true, 76}, {"keypad plus", Qt::Key_Plus, true, 69},
    {"plus", Qt::Key_Plus, false, 24},     {"escape", Qt::Key_Escape, false, 53},
    {"period", Qt::Key_Period, false, 47}, {"delete", Qt::Key_Backspace, false, 51},
    {"forward delete", Qt::Key_Delete, false, 117},
    // The keypad's arrows are the arrows.
    {"keypad left", Qt::Key_Left, true, 123},
};

// Shift, Ctrl, Alt and Meta in every combination, with the system's flags.
struct Modifiers {
    Qt::KeyboardModifiers qt;
    std::uint32_t flags;
};
std::vector<Modifiers> everyCombination()
{
    std::vector<Modifiers> all;
    // Each of the four low bits stands for one modifier, so 0 to 15 covers them all. Qt's Control
    // goes with the Command flag and Qt's Meta with the Control flag: bits = 10 gives
    // ControlModifier and MetaModifier in Qt, CommandKeyMask and ControlKeyMask in the flags.
    for (unsigned bits = 0; bits < 16; ++bits) {
        Modifiers m{Qt::NoModifier, 0};
        if (bits & 1) m.qt |= Qt::ShiftModifier, m.flags |= ShiftKeyMask;
        if (bits & 2) m.qt |= Qt::ControlModifier, m.flags |= CommandKeyMask;
        if (bits & 4) m.qt |= Qt::AltModifier, m.flags |= AlternateKeyMask;
        if (bits & 8) m.qt |= Qt::MetaModifier, m.flags |= ControlKeyMask;
        all.push_back(m);
    }
    return all;
}

// Keeps the key events it receives, as the system reads them.
struct Recorder : QWidget {
    // Before focus handling takes Tab.
    bool event(QEvent* event) override
    {
        // Everything but a press, the releases included, keeps QWidget's own handling.
        if (event->type() != QEvent::KeyPress)
            return QWidget::event(event);
        // QTest sends presses of the modifier keys around a click made with modifiers. Recording
        // them would add entries with no counterpart in the expected codes.
        auto const& key = static_cast<QKeyEvent&>(*event);
        // The presses of the modifier keys themselves are not keys here.
        if (key.key() != Qt::Key_Shift && key.key() != Qt::Key_Control && key.key() != Qt::Key_Alt &&
            key.key() != Qt::Key_Meta)
            events.push_back(keyEventFromQt(key));
        // Answering true marks the press as handled, so QWidget never sees it and Tab does not
        // move the focus.
        return true;
    }
    std::vector<KeyEvent> events;
};

} // namespace

TEST(KeyCodes, EveryKeyHasItsCodeWithEveryModifierCombinationAndTheFlagsAtTheirBits)
{
    for (Key const& key : keys)
        for (Modifiers const& modifiers : everyCombination()) {
            // The keypad bit is added on both sides, here and in the expected flags, so the way
            // back through qtModifiersForFlags has to restore it too.
            Qt::KeyboardModifiers const qt = modifiers.qt | (key.keypad ? Qt::KeypadModifier : Qt::NoModifier);
            QKeyEvent const event(QEvent::KeyPress, key.qtKey, qt);
            KeyEvent const made = keyEventFromQt(event);
            std::uint32_t const flags = modifiers.flags | (key.keypad ? std::uint32_t(NumericPadKeyMask) : 0u);
            EXPECT_EQ(made.keyCode, key.code) << key.name << " " << modifiers.flags;
            EXPECT_EQ(made.modifierFlags, flags) << key.name;
            // The device-independent flags are all the flags.
            EXPECT_EQ(made.modifierFlags & DeviceIndependentModifierFlagsMask, made.modifierFlags) << key.name;
            EXPECT_EQ(qtModifiersForFlags(made.modifierFlags), qt) << key.name;
        }
    // A key without a code answers no value, which keeps it distinct from any real code.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Launch0, false), std::nullopt);
}

TEST(KeyCodes, CharactersAreTheKeysOwnWithCommandHeld)
{
    struct Case {
        char const* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::string characters;
        std::string ignoring;
    };
    // Shift still counts in the characters "ignoring modifiers": shift i expects "I" in both. With
    // option held, or for the arrow, Qt's text is empty and the characters have to come from the
    // key. Return and keypad Enter carry the same text, "\r", yet only the keypad one becomes
    // "\x03".
    Case const cases[] = {
        {"i", Qt::Key_I, Qt::NoModifier, "i", "i", "i"},
        {"shift i", Qt::Key_I, Qt::ShiftModifier, "I", "I", "I"},
        // Qt types a control code with Ctrl; the system sees the letter.
        {"command q", Qt::Key_Q, Qt::ControlModifier, QString(QChar(0x11)), "q", "q"},
        {"option i", Qt::Key_I, Qt::AltModifier, QString(), "i", "i"},
        {"up", Qt::Key_Up, Qt::NoModifier, QString(), "\xEF\x9C\x80", "\xEF\x9C\x80"},
        {"return", Qt::Key_Return, Qt::NoModifier, "\r", "\r", "\r"},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\x03", "\x03"},
        {"period", Qt::Key_Period, Qt::ControlModifier, QString(), ".", "."},
    };
    for (Case const& c : cases) {
        KeyEvent const made = keyEventFromQt(QKeyEvent(QEvent::KeyPress, c.key, c.modifiers, c.text));
        EXPECT_EQ(made.characters, c.characters) << c.what;
        EXPECT_EQ(made.charactersIgnoringModifiers, c.ignoring) << c.what;
    }
}

TEST(KeyCodes, KeysTypedThroughQtsEventsArriveWithTheirCodes)
{
    Recorder recorder;
    recorder.show();
    // Filled in the same order as the clicks, three for each key, so that position i in both lists
    // means the same press.
    std::vector<std::uint16_t> expected;
    for (Key const& key : keys)
        for (Qt::KeyboardModifiers const modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                      Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                                                      Qt::KeyboardModifiers(Qt::AltModifier | Qt::MetaModifier)}) {
            QTest::keyClick(&recorder, key.qtKey, modifiers | (key.keypad ? Qt::KeypadModifier : Qt::NoModifier));
            expected.push_back(key.code);
        }
    // An assertion that stops the test, since the loop below indexes the recorded events by the
    // expected count and would run past the end if some were lost.
    ASSERT_EQ(recorder.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(recorder.events[i].keyCode, expected[i]) << i;
    // Keypad Enter and plus stay apart from Return and "+".
    EXPECT_NE(keyCodeForQtKey(Qt::Key_Enter, true), keyCodeForQtKey(Qt::Key_Return, false));
    EXPECT_NE(keyCodeForQtKey(Qt::Key_Plus, true), keyCodeForQtKey(Qt::Key_Plus, false));
}
