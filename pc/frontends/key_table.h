// The one table of host keys for every frontend: each key by physical position, named by its
// USB HID usage (keyboard page 07h, which SDL's scancodes are) and by the name a browser gives
// it in KeyboardEvent.code, with the PC keyboard's set-1 make code and its E0h prefix. The
// window looks keys up by usage, the browser page by code name; both then go through the same
// state tracker (window_keys.h). Pause and Print Screen send sequences of their own there.
#pragma once

#include <cstdint>
#include <cstring>

namespace pc::keys {

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): fields in the order the table reads
struct Key {
    int usage = 0;               // USB HID usage
    const char* code = nullptr;  // KeyboardEvent.code; nullptr where browsers have no name
    uint8_t prefix = 0;          // 0 or E0h
    uint8_t make = 0;            // set-1 make code
};

// clang-format off
inline constexpr Key Table[] = {
    {4, "KeyA", 0, 0x1E}, {5, "KeyB", 0, 0x30}, {6, "KeyC", 0, 0x2E}, {7, "KeyD", 0, 0x20},
    {8, "KeyE", 0, 0x12}, {9, "KeyF", 0, 0x21}, {10, "KeyG", 0, 0x22}, {11, "KeyH", 0, 0x23},
    {12, "KeyI", 0, 0x17}, {13, "KeyJ", 0, 0x24}, {14, "KeyK", 0, 0x25}, {15, "KeyL", 0, 0x26},
    {16, "KeyM", 0, 0x32}, {17, "KeyN", 0, 0x31}, {18, "KeyO", 0, 0x18}, {19, "KeyP", 0, 0x19},
    {20, "KeyQ", 0, 0x10}, {21, "KeyR", 0, 0x13}, {22, "KeyS", 0, 0x1F}, {23, "KeyT", 0, 0x14},
    {24, "KeyU", 0, 0x16}, {25, "KeyV", 0, 0x2F}, {26, "KeyW", 0, 0x11}, {27, "KeyX", 0, 0x2D},
    {28, "KeyY", 0, 0x15}, {29, "KeyZ", 0, 0x2C},
    {30, "Digit1", 0, 0x02}, {31, "Digit2", 0, 0x03}, {32, "Digit3", 0, 0x04},
    {33, "Digit4", 0, 0x05}, {34, "Digit5", 0, 0x06}, {35, "Digit6", 0, 0x07},
    {36, "Digit7", 0, 0x08}, {37, "Digit8", 0, 0x09}, {38, "Digit9", 0, 0x0A},
    {39, "Digit0", 0, 0x0B},
    {40, "Enter", 0, 0x1C}, {41, "Escape", 0, 0x01}, {42, "Backspace", 0, 0x0E},
    {43, "Tab", 0, 0x0F}, {44, "Space", 0, 0x39},
    {45, "Minus", 0, 0x0C}, {46, "Equal", 0, 0x0D}, {47, "BracketLeft", 0, 0x1A},
    {48, "BracketRight", 0, 0x1B}, {49, "Backslash", 0, 0x2B},
    {50, nullptr, 0, 0x2B},  // the ISO key beside Enter: the US backslash's place
    {51, "Semicolon", 0, 0x27}, {52, "Quote", 0, 0x28}, {53, "Backquote", 0, 0x29},
    {54, "Comma", 0, 0x33}, {55, "Period", 0, 0x34}, {56, "Slash", 0, 0x35},
    {57, "CapsLock", 0, 0x3A},
    {58, "F1", 0, 0x3B}, {59, "F2", 0, 0x3C}, {60, "F3", 0, 0x3D}, {61, "F4", 0, 0x3E},
    {62, "F5", 0, 0x3F}, {63, "F6", 0, 0x40}, {64, "F7", 0, 0x41}, {65, "F8", 0, 0x42},
    {66, "F9", 0, 0x43}, {67, "F10", 0, 0x44}, {68, "F11", 0, 0x57}, {69, "F12", 0, 0x58},
    {70, "PrintScreen", 0xE0, 0x37}, {71, "ScrollLock", 0, 0x46}, {72, "Pause", 0, 0x45},
    {73, "Insert", 0xE0, 0x52}, {74, "Home", 0xE0, 0x47}, {75, "PageUp", 0xE0, 0x49},
    {76, "Delete", 0xE0, 0x53}, {77, "End", 0xE0, 0x4F}, {78, "PageDown", 0xE0, 0x51},
    {79, "ArrowRight", 0xE0, 0x4D}, {80, "ArrowLeft", 0xE0, 0x4B},
    {81, "ArrowDown", 0xE0, 0x50}, {82, "ArrowUp", 0xE0, 0x48},
    {83, "NumLock", 0, 0x45}, {84, "NumpadDivide", 0xE0, 0x35},
    {85, "NumpadMultiply", 0, 0x37}, {86, "NumpadSubtract", 0, 0x4A},
    {87, "NumpadAdd", 0, 0x4E}, {88, "NumpadEnter", 0xE0, 0x1C},
    {89, "Numpad1", 0, 0x4F}, {90, "Numpad2", 0, 0x50}, {91, "Numpad3", 0, 0x51},
    {92, "Numpad4", 0, 0x4B}, {93, "Numpad5", 0, 0x4C}, {94, "Numpad6", 0, 0x4D},
    {95, "Numpad7", 0, 0x47}, {96, "Numpad8", 0, 0x48}, {97, "Numpad9", 0, 0x49},
    {98, "Numpad0", 0, 0x52}, {99, "NumpadDecimal", 0, 0x53},
    {100, "IntlBackslash", 0, 0x56}, {101, "ContextMenu", 0xE0, 0x5D},
    {135, "IntlRo", 0, 0x73}, {136, "KanaMode", 0, 0x70}, {137, "IntlYen", 0, 0x7D},
    {138, "Convert", 0, 0x79}, {139, "NonConvert", 0, 0x7B},
    {224, "ControlLeft", 0, 0x1D}, {225, "ShiftLeft", 0, 0x2A}, {226, "AltLeft", 0, 0x38},
    {227, "MetaLeft", 0xE0, 0x5B}, {228, "ControlRight", 0xE0, 0x1D},
    {229, "ShiftRight", 0, 0x36}, {230, "AltRight", 0xE0, 0x38},
    {231, "MetaRight", 0xE0, 0x5C},
};
// clang-format on

// The key at a USB HID usage, or nullptr when it is no key of a PC keyboard.
inline const Key* ByUsage(int usage) {
    for (const Key& key : Table) {
        if (key.usage == usage) return &key;
    }
    return nullptr;
}

// The key a browser names with KeyboardEvent.code, or nullptr.
inline const Key* ByCode(const char* code) {
    if (!code) return nullptr;
    for (const Key& key : Table) {
        if (key.code && std::strcmp(key.code, code) == 0) return &key;
    }
    return nullptr;
}

}  // namespace pc::keys
