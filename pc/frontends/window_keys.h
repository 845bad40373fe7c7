// Host keys to the PC keyboard's set-1 scan codes, by physical position. Host keys are named by
// their USB HID usage (keyboard page 07h), which is also what SDL's scancodes are, so the table
// needs no SDL. The state tracker turns key presses, host auto-repeat, releases and loss of
// focus into the bytes the keyboard would have sent.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

namespace pc::window {

using Bytes = std::vector<uint8_t>;

// The make code of a key, with its E0h prefix where it has one (0 prefix: none). Pause and
// Print Screen send sequences of their own (see KeyState).
struct Set1Key {
    uint8_t prefix = 0;
    uint8_t code = 0;  // 0: no such key on a PC keyboard
};

namespace hid {
inline constexpr int Enter = 40;
inline constexpr int F5 = 62;
inline constexpr int PrintScreen = 70;
inline constexpr int Pause = 72;
inline constexpr int KeypadEnter = 88;
inline constexpr int Count = 256;
}  // namespace hid

inline Set1Key Set1For(int usage) {
    // Letters a..z (usages 4..29), in alphabetical order.
    static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Usages 30..101: digits 1..0, then the rest of the main block, the function keys, the
    // editing and cursor blocks, the keypad and the extra ISO and menu keys.
    // clang-format off
    static constexpr Set1Key block[72] = {
        {0, 0x02}, {0, 0x03}, {0, 0x04}, {0, 0x05}, {0, 0x06},  // 1 2 3 4 5
        {0, 0x07}, {0, 0x08}, {0, 0x09}, {0, 0x0A}, {0, 0x0B},  // 6 7 8 9 0
        {0, 0x1C}, {0, 0x01}, {0, 0x0E}, {0, 0x0F}, {0, 0x39},  // Enter Esc Backspace Tab Space
        {0, 0x0C}, {0, 0x0D}, {0, 0x1A}, {0, 0x1B}, {0, 0x2B},  // - = [ ] backslash
        {0, 0x2B}, {0, 0x27}, {0, 0x28}, {0, 0x29}, {0, 0x33},  // ISO # ; ' ` ,
        {0, 0x34}, {0, 0x35}, {0, 0x3A},                        // . / CapsLock
        {0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}, {0, 0x3F}, {0, 0x40},  // F1..F6
        {0, 0x41}, {0, 0x42}, {0, 0x43}, {0, 0x44}, {0, 0x57}, {0, 0x58},  // F7..F12
        {0xE0, 0x37}, {0, 0x46}, {0, 0x45},                                // PrtScr ScrollLock Pause
        {0xE0, 0x52}, {0xE0, 0x47}, {0xE0, 0x49},                          // Insert Home PgUp
        {0xE0, 0x53}, {0xE0, 0x4F}, {0xE0, 0x51},                          // Delete End PgDn
        {0xE0, 0x4D}, {0xE0, 0x4B}, {0xE0, 0x50}, {0xE0, 0x48},            // Right Left Down Up
        {0, 0x45}, {0xE0, 0x35}, {0, 0x37}, {0, 0x4A}, {0, 0x4E},          // NumLock kp/ kp* kp- kp+
        {0xE0, 0x1C}, {0, 0x4F}, {0, 0x50}, {0, 0x51}, {0, 0x4B},          // kpEnter kp1 kp2 kp3 kp4
        {0, 0x4C}, {0, 0x4D}, {0, 0x47}, {0, 0x48}, {0, 0x49},             // kp5 kp6 kp7 kp8 kp9
        {0, 0x52}, {0, 0x53}, {0, 0x56}, {0xE0, 0x5D},                     // kp0 kp. ISO \ Menu
    };
    // clang-format on
    if (usage >= 4 && usage <= 29) return Set1Key{0, letters[usage - 4]};
    if (usage >= 30 && usage <= 101) return block[usage - 30];
    switch (usage) {
        case 135:
            return {0, 0x73};  // Japanese Ro
        case 136:
            return {0, 0x70};  // Katakana/Hiragana
        case 137:
            return {0, 0x7D};  // Yen
        case 138:
            return {0, 0x79};  // Henkan
        case 139:
            return {0, 0x7B};  // Muhenkan
        case 224:
            return {0, 0x1D};  // left Ctrl
        case 225:
            return {0, 0x2A};  // left Shift
        case 226:
            return {0, 0x38};  // left Alt
        case 227:
            return {0xE0, 0x5B};  // left Windows
        case 228:
            return {0xE0, 0x1D};  // right Ctrl
        case 229:
            return {0, 0x36};  // right Shift
        case 230:
            return {0xE0, 0x38};  // right Alt
        case 231:
            return {0xE0, 0x5C};  // right Windows
        default:
            return {};
    }
}

// Which keys are down as the PC keyboard sees them. A key whose press was taken as a hotkey is
// swallowed: its repeats and its release send nothing either.
class KeyState {
public:
    // A press (repeat false) or a host auto-repeat (repeat true). The PC's keyboard repeats a
    // held key itself, at the rate the program set, so a host repeat of a key the PC already
    // holds sends nothing.
    Bytes Press(int usage, bool repeat) {
        Bytes out;
        if (!Valid(usage) || swallowed_[usize(usage)]) return out;
        if (repeat && down_[usize(usage)]) return out;
        Set1Key key = Set1For(usage);
        if (key.code == 0) return out;
        if (usage == hid::Pause) {
            // Pause sends its whole sequence on the press and nothing on release or repeat.
            if (!repeat && !down_[usize(usage)]) out = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
            down_[usize(usage)] = true;
            return out;
        }
        if (usage == hid::PrintScreen) {
            out = {0xE0, 0x2A, 0xE0, 0x37};
        } else {
            if (key.prefix) out.push_back(key.prefix);
            out.push_back(key.code);
        }
        down_[usize(usage)] = true;
        return out;
    }

    // A release: the break code, only for a key the PC saw go down.
    Bytes Release(int usage) {
        Bytes out;
        if (!Valid(usage)) return out;
        if (swallowed_[usize(usage)]) {
            swallowed_[usize(usage)] = false;
            return out;
        }
        if (!down_[usize(usage)]) return out;
        down_[usize(usage)] = false;
        if (usage == hid::Pause) return out;
        Set1Key key = Set1For(usage);
        if (usage == hid::PrintScreen) return {0xE0, 0xB7, 0xE0, 0xAA};
        if (key.prefix) out.push_back(key.prefix);
        out.push_back(uint8_t(key.code | 0x80));
        return out;
    }

    // The press of a hotkey: the PC never sees this key until it is released and pressed again.
    void Swallow(int usage) {
        if (!Valid(usage)) return;
        swallowed_[usize(usage)] = true;
    }

    // Focus went elsewhere: the releases would go to another window, so every key held here is
    // let go now.
    Bytes ReleaseAll() {
        Bytes out;
        for (int usage = 0; usage < hid::Count; ++usage) {
            if (down_[usize(usage)]) {
                Bytes one = Release(usage);
                out.insert(out.end(), one.begin(), one.end());
            }
        }
        swallowed_.reset();
        return out;
    }

    bool Down(int usage) const { return Valid(usage) && down_[usize(usage)]; }

private:
    static bool Valid(int usage) { return usage >= 0 && usage < hid::Count; }
    static size_t usize(int usage) { return size_t(usage); }

    std::bitset<hid::Count> down_;
    std::bitset<hid::Count> swallowed_;
};

}  // namespace pc::window
