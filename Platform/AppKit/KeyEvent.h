// A key press as the system's key handlers read it: the keyboard's virtual
// key code (KeyCodes.h maps Qt's keys to them), the characters typed, and
// the modifier flags at their original bits. The flags live in the upper 16
// bits, so that "the device-independent flags" (the lower 16 bits cleared)
// keep every one of them.
#pragma once

#include <cstdint>
#include <string>

namespace AppKit {

enum ModifierFlag : std::uint32_t {
    AlphaShiftKeyMask = 1u << 16,
    ShiftKeyMask = 1u << 17,
    // The system's Control: the Meta (Super) key here.
    ControlKeyMask = 1u << 18,
    // The system's Option: Alt.
    AlternateKeyMask = 1u << 19,
    // The system's Command: Ctrl.
    CommandKeyMask = 1u << 20,
    NumericPadKeyMask = 1u << 21,
    HelpKeyMask = 1u << 22,
    FunctionKeyMask = 1u << 23,
    DeviceIndependentModifierFlagsMask = 0xffff0000u,
};

struct KeyEvent {
    std::uint16_t keyCode = 0;
    // UTF-8; with Command held the character of the key, not a control code.
    std::string characters;
    // The characters with every modifier but Shift ignored.
    std::string charactersIgnoringModifiers;
    std::uint32_t modifierFlags = 0;
    // Seconds, on the event system's clock.
    double timestamp = 0;
};

} // namespace AppKit
