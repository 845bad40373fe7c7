// Host keys to the PC keyboard's set-1 scan codes, by physical position. Host keys are named by
// their USB HID usage (keyboard page 07h), which is also what SDL's scancodes are, so the table
// (key_table.h, shared with the browser page) needs no SDL. The state tracker turns key presses,
// host auto-repeat, releases and loss of focus into the bytes the keyboard would have sent.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "key_table.h"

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
inline constexpr int F10 = 67;
inline constexpr int PrintScreen = 70;
inline constexpr int Pause = 72;
inline constexpr int KeypadEnter = 88;
inline constexpr int Count = 256;
}  // namespace hid

inline Set1Key Set1For(int usage) {
    const keys::Key* key = keys::ByUsage(usage);
    return key ? Set1Key{key->prefix, key->make} : Set1Key{};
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
