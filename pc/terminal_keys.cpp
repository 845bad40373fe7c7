// Keys typed in a terminal, turned into key strokes (see terminal_keys.h).
#include "terminal_keys.h"

#include "bios.h"

namespace pc {
namespace {

// This is the character a terminal sends. The Esc key's make code is 01h, and the three constants
// below are make codes as well.
constexpr uint8_t Esc = 0x1B;
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t LeftCtrl = 0x1D;
constexpr uint8_t LeftAlt = 0x38;

// Packs the prefix and the make code into one number, which SendKey splits into two bytes again.
constexpr uint16_t Extended(uint8_t make) { return uint16_t(0xE000 | make); }

// Appends one key's bytes. A release sets bit 7 of the code and leaves the prefix alone: E04Bh
// goes out as E0h 4Bh when pressed and E0h CBh when released.
void SendKey(uint16_t key, bool release, std::vector<uint8_t>* codes) {
    if ((key & 0xFF00) == 0xE000) codes->push_back(0xE0);
    codes->push_back(uint8_t((key & 0x7F) | (release ? 0x80 : 0x00)));
}

// The xterm modifier parameter of a sequence (ESC [ 1 ; m X): m - 1 has bit 0 Shift, bit 1 Alt,
// bit 2 Ctrl.
void AddModifiers(int parameter, std::vector<uint8_t>* modifiers) {
    // Values 0 (no parameter given) and 1 both mean no modifier. For m = 6 the bits are 5, binary
    // 101, which adds Ctrl and then Shift.
    if (parameter < 2) return;
    int bits = parameter - 1;
    if (bits & 4) modifiers->push_back(LeftCtrl);
    if (bits & 2) modifiers->push_back(LeftAlt);
    if (bits & 1) modifiers->push_back(LeftShift);
}

// A key of the numbered sequences ESC [ n ~.
uint16_t TildeKey(int n) {
    // The numbering skips 16 and 22, so each run of function keys has its own base: 21 gives 40h +
    // 4 = 44h, F10. 0 means unknown, and Feed then sends nothing.
    switch (n) {
        case 1:
        case 7:
            return Extended(0x47);  // Home
        case 2:
            return Extended(0x52);  // Insert
        case 3:
            return Extended(0x53);  // Delete
        case 4:
        case 8:
            return Extended(0x4F);  // End
        case 5:
            return Extended(0x49);  // Page Up
        case 6:
            return Extended(0x51);  // Page Down
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return uint16_t(0x3B + n - 11);  // F1-F5
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return uint16_t(0x40 + n - 17);  // F6-F10
        case 23:
            return 0x57;  // F11
        case 24:
            return 0x58;  // F12
        default:
            return 0;
    }
}

// The key of a sequence's last letter (ESC [ X, ESC O X, or with parameters).
uint16_t LetterKey(uint8_t letter) {
    switch (letter) {
        case 'A':
            return Extended(0x48);
        case 'B':
            return Extended(0x50);
        case 'C':
            return Extended(0x4D);
        case 'D':
            return Extended(0x4B);
        case 'H':
            return Extended(0x47);
        case 'F':
            return Extended(0x4F);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // The four letters are consecutive, as are the codes: 'R' gives 3Bh + 2 = 3Dh.
            return uint16_t(0x3B + letter - 'P');  // F1-F4
        default:
            return 0;
    }
}

// A single character's key: false when no key types it.
bool CharacterKey(uint8_t c, std::vector<uint8_t>* modifiers, uint16_t* key) {
    // These cases come before the Ctrl range because their bytes overlap it: 08h, 09h, 0Ah and 0Dh
    // are also Ctrl+H, I, J and M. A terminal sends the same byte for both, and the plain key
    // wins.
    switch (c) {
        case '\n':
        case '\r':
            *key = 0x1C;
            return true;
        case '\t':
            *key = 0x0F;
            return true;
        case 0x08:
        case 0x7F:
            *key = 0x0E;  // terminals send DEL for Backspace
            return true;
        case Esc:
            *key = 0x01;
            return true;
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1A) {  // Ctrl+A .. Ctrl+Z
        bool shifted = false;
        *key = AsciiToScanCode(uint8_t('a' + c - 1), &shifted);
        modifiers->push_back(LeftCtrl);
        return true;
    }
    if (c < 0x20 || c > 0x7E) return false;
    bool shifted = false;
    uint8_t make = AsciiToScanCode(c, &shifted);
    if (make == 0) return false;
    // Added only once a key is known, so a false return leaves the modifiers as they were.
    if (shifted) modifiers->push_back(LeftShift);
    *key = make;
    return true;
}

}  // namespace

// Needs at < bytes.size(). When final is true it uses at least one byte, so the loop in Feed
// always comes to an end.
size_t TerminalKeys::Parse(const std::vector<uint8_t>& bytes, size_t at, bool final, Stroke* stroke,
                           std::vector<uint8_t>* characters) const {
    const size_t end = bytes.size();
    uint8_t first = bytes[at];
    if (first != Esc) {
        if (!CharacterKey(first, &stroke->modifiers, &stroke->key)) characters->push_back(first);
        return 1;
    }
    // Uses up the Esc alone, and the bytes after it are then parsed afresh. A final "ESC [ 1" thus
    // comes out as the keys Esc, [ and 1.
    auto lone_esc = [&]() -> size_t {
        stroke->key = 0x01;
        return 1;
    };
    if (at + 1 == end) return final ? lone_esc() : 0;
    uint8_t second = bytes[at + 1];
    if (second == 'O') {  // ESC O X: the keypad's application mode, F1-F4
        if (at + 2 == end) return final ? lone_esc() : 0;
        // An unknown letter gives key 0, yet all three bytes are used, so the sequence vanishes
        // instead of being typed as text.
        stroke->key = LetterKey(bytes[at + 2]);
        return 3;
    }
    if (second == '[') {
        size_t i = at + 2;
        if (i < end && bytes[i] == '[') {  // ESC [ [ A..E: F1-F5 of the Linux console
            if (i + 1 == end) return final ? lone_esc() : 0;
            uint8_t letter = bytes[i + 1];
            if (letter >= 'A' && letter <= 'E') stroke->key = uint16_t(0x3B + letter - 'A');
            return i + 2 - at;
        }
        int parameters[2] = {0, 0};
        int index = 0;
        // Bytes 30h to 3Fh are parameter bytes; those other than digits and semicolons are stepped
        // over. For "ESC [ 1 ; 5 C" the parameters are 1 and 5, which makes Ctrl and the right
        // arrow.
        while (i < end && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
            if (bytes[i] == ';') {
                if (index < 1) ++index;
            } else if (bytes[i] >= '0' && bytes[i] <= '9' && parameters[index] < 1000) {
                // A parameter stops growing once it reaches 1000, so a long run of digits stays at
                // 9999 or below and cannot overflow the int.
                parameters[index] = parameters[index] * 10 + (bytes[i] - '0');
            }
            ++i;
        }
        while (i < end && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;  // intermediate bytes
        if (i == end) return final ? lone_esc() : 0;
        uint8_t last = bytes[i];
        // A final byte lies in 40h to 7Eh. With anything else here the Esc counts as a key and the
        // rest is read again as characters.
        if (last < 0x40 || last > 0x7E) return lone_esc();  // not a sequence after all
        if (last == '~') {
            stroke->key = TildeKey(parameters[0]);
        } else if (last == 'Z') {  // Shift+Tab
            stroke->key = 0x0F;
            stroke->modifiers.push_back(LeftShift);
        } else {
            stroke->key = LetterKey(last);
        }
        // Shift+Tab has its Shift already, and adding modifiers again could press it twice.
        if (stroke->key != 0 && last != 'Z') AddModifiers(parameters[1], &stroke->modifiers);
        if (stroke->key == 0) stroke->modifiers.clear();
        return i + 1 - at;
    }
    // Esc and a character: the terminal's Alt (Meta) prefix.
    std::vector<uint8_t> modifiers;
    uint16_t key = 0;
    // A second Esc may begin a sequence of its own, so it is left for the next call. A byte that
    // no key types also leaves the first Esc standing alone.
    if (second == Esc || !CharacterKey(second, &modifiers, &key)) return lone_esc();
    // Alt goes down first, then what the character itself needs: "ESC A" is Alt, Shift and the A
    // key.
    stroke->modifiers.push_back(LeftAlt);
    stroke->modifiers.insert(stroke->modifiers.end(), modifiers.begin(), modifiers.end());
    stroke->key = key;
    return 2;
}

// The same stroke again, key and modifiers alike, sends just the key's make code, as its modifiers
// are still down. 'a' followed by 'A' is a different stroke and releases the first. Either way the
// hold time starts over.
void TerminalKeys::Press(const Stroke& stroke, uint64_t frame, std::vector<uint8_t>* codes) {
    if (down_ && held_ == stroke) {
        SendKey(stroke.key, false, codes);  // auto-repeat: the key is still down
    } else {
        ReleaseAll(codes);
        for (uint8_t modifier : stroke.modifiers) SendKey(modifier, false, codes);
        SendKey(stroke.key, false, codes);
        down_ = true;
        held_ = stroke;
    }
    held_since_ = frame;
}

// The key goes up before its modifiers, so that a program never sees it down without them. Does
// nothing when no key is down.
void TerminalKeys::ReleaseAll(std::vector<uint8_t>* codes) {
    if (!down_) return;
    SendKey(held_.key, true, codes);
    for (auto m = held_.modifiers.rbegin(); m != held_.modifiers.rend(); ++m)
        SendKey(*m, true, codes);
    down_ = false;
    held_ = Stroke{};
}

// Joins the bytes left from the last read to the new ones and presses each key found. "ab" in one
// read sends 1Eh, 9Eh, 30h: a is released by b, and b stays down for Tick to release.
void TerminalKeys::Feed(const uint8_t* bytes, size_t count, uint64_t frame,
                        std::vector<uint8_t>* codes, std::vector<uint8_t>* characters) {
    std::vector<uint8_t> all;
    all.swap(pending_);
    all.insert(all.end(), bytes, bytes + count);
    const bool final = count == 0;  // nothing more came: a cut sequence is what it spells
    size_t at = 0;
    while (at < all.size()) {
        Stroke stroke;
        size_t used = Parse(all, at, final, &stroke, characters);
        if (used == 0) {
            // Keeps only the cut sequence; the keys before it have been sent already. The next
            // read completes it, or an empty one makes it final.
            pending_.assign(all.begin() + long(at), all.end());
            break;
        }
        if (stroke.key != 0) Press(stroke, frame, codes);
        at += used;
    }
}

// A key last sent at frame 100 is released by the first call at frame 108 or later.
void TerminalKeys::Tick(uint64_t frame, std::vector<uint8_t>* codes) {
    if (down_ && frame >= held_since_ + HoldFrames) ReleaseAll(codes);
}

}  // namespace pc
