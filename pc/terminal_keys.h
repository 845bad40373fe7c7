// Keys typed in a terminal, as a keyboard would send them. A terminal delivers characters and
// escape sequences, never a key going down or up, so the input door turns each one into the key
// strokes that would have typed it (set-1 make codes, Shift, Ctrl or Alt held around the key as
// needed) and makes up the key-up itself:
//
//   - a key stays down for HoldFrames retraces after its last character, then its break code and
//     those of its modifiers are sent;
//   - the same character again while it is down (the terminal's auto-repeat of a held key) is a
//     repeated make code, so a held key stays down without breaks in between;
//   - a different key first releases the one that is down: a terminal types one key at a time.
//
// Characters that no key of the US layout types (bytes of 80h and up) are handed back as they
// came; a sequence this table does not know is dropped. A lone Esc is the Esc key; an escape
// sequence cut at the end of what the terminal had sent is completed by the next bytes, or taken
// as the keys it spells if nothing more comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class TerminalKeys {
public:
    // About 114 ms in the 400-line modes: longer than a terminal's auto-repeat interval (30 to
    // 50 ms), so a held key repeats instead of bouncing, and a tap lasts several frames.
    static constexpr uint64_t HoldFrames = 8;

    // Bytes read from the terminal at retrace `frame`; an empty read is a poll that found
    // nothing. Key bytes to send go to `codes` (E0 prefixes included), bytes that are no key
    // to `characters`.
    void Feed(const uint8_t* bytes, size_t count, uint64_t frame, std::vector<uint8_t>* codes,
              std::vector<uint8_t>* characters);
    // At retrace `frame`: the break codes of a key whose hold is over.
    void Tick(uint64_t frame, std::vector<uint8_t>* codes);
    // Releases the key that is down now, if any.
    void ReleaseAll(std::vector<uint8_t>* codes);
    bool KeyDown() const { return down_; }

private:
    struct Stroke {
        std::vector<uint8_t> modifiers;  // make codes, pressed in order, released in reverse
        uint16_t key = 0;                // make code; E0xxh for an extended key
        bool operator==(const Stroke&) const = default;
    };
    void Press(const Stroke& stroke, uint64_t frame, std::vector<uint8_t>* codes);
    // Parses one key from bytes [at, end): the number of bytes used, 0 when the bytes end in
    // the middle of a sequence (and `final` is false). *stroke.key stays 0 for no key.
    size_t Parse(const std::vector<uint8_t>& bytes, size_t at, bool final, Stroke* stroke,
                 std::vector<uint8_t>* characters) const;

    bool down_ = false;
    Stroke held_;
    uint64_t held_since_ = 0;       // the frame of its last make
    std::vector<uint8_t> pending_;  // the start of a sequence still to complete
};

}  // namespace pc
