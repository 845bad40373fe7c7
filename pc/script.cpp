// Scripted input: events stamped with frame numbers, applied at the start of each retrace. The
// events go in through the input door like any other input (InjectScriptedScanCodes, whose
// bytes were sent ahead over the keyboard's line, TypeCharacter, SetJoystick...).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bios.h"
#include "clock.h"
#include "input.h"
#include "script.h"
#include "settings.h"

namespace pc {
namespace {

// Loading fills the event list and rewinds `next`; each retrace then moves `next` forward over the
// events that are due. Everything below `next` has been handed to the input door already, and the
// walk relies on the list being sorted by frame.
struct ScriptState {
    std::vector<ScriptEvent> events;
    size_t next = 0;
    // True while events are being handed out, so that a nested ScriptFrameBegan returns without
    // touching `next`.
    bool applying = false;
    // The board is up: the keyboard and the clock listen. A script loaded from the settings,
    // before the first power-on, has its frame-0 events applied by the power-on instead.
    bool board_on = false;
};

// A local static is built at its first use, so a script loaded from the settings before main finds
// its state constructed, whatever the order in which other files' globals are set up.
ScriptState& Script() {
    static ScriptState script;
    return script;
}

// One key by name. The names are lower case because ParseKey lowers the word before it compares.
struct KeyName {
    const char* name;
    uint8_t prefix;  // 0 or E0h
    uint8_t make;
};

// Keypad keys and the cursor block share make codes and differ only in the prefix: "kp4" is 4Bh,
// "left" is E0h 4Bh. F11 and F12 stand here because their codes do not follow on from F10's.
const KeyName KeyNames[] = {
    {"esc", 0, 0x01},        {"enter", 0, 0x1C},     {"space", 0, 0x39},
    {"tab", 0, 0x0F},        {"backspace", 0, 0x0E}, {"left", 0xE0, 0x4B},
    {"right", 0xE0, 0x4D},   {"up", 0xE0, 0x48},     {"down", 0xE0, 0x50},
    {"home", 0xE0, 0x47},    {"end", 0xE0, 0x4F},    {"pgup", 0xE0, 0x49},
    {"pgdn", 0xE0, 0x51},    {"insert", 0xE0, 0x52}, {"delete", 0xE0, 0x53},
    {"lshift", 0, 0x2A},     {"rshift", 0, 0x36},    {"lctrl", 0, 0x1D},
    {"rctrl", 0xE0, 0x1D},   {"lalt", 0, 0x38},      {"ralt", 0xE0, 0x38},
    {"kp0", 0, 0x52},        {"kp1", 0, 0x4F},       {"kp2", 0, 0x50},
    {"kp3", 0, 0x51},        {"kp4", 0, 0x4B},       {"kp5", 0, 0x4C},
    {"kp6", 0, 0x4D},        {"kp7", 0, 0x47},       {"kp8", 0, 0x48},
    {"kp9", 0, 0x49},        {"kpdot", 0, 0x53},     {"kpminus", 0, 0x4A},
    {"kpplus", 0, 0x4E},     {"kpstar", 0, 0x37},    {"kpenter", 0xE0, 0x1C},
    {"kpslash", 0xE0, 0x35}, {"f11", 0, 0x57},       {"f12", 0, 0x58},
};

// Splits at white space. No word is ever empty, which lets the callers read a word's first
// character without a check. The casts keep bytes above 7Fh from reaching isspace as negative
// values.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(uint8_t(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !std::isspace(uint8_t(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// One to four hex digits of either case, without a prefix, so the result is at most FFFFh. `value`
// is left alone on failure.
bool ParseHex(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 4) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (!std::isxdigit(uint8_t(c))) return false;
        v = v * 16 +
            uint32_t(std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(uint8_t(c)) - 'a' + 10);
    }
    *value = v;
    return true;
}

// A key's make code with its prefix.
bool ParseKey(std::string word, std::vector<uint8_t>* make) {
    // The forms are tried in a fixed order, since some words fit more than one: names first, then
    // a single letter or digit, then f1 to f10, then a raw scan code. So "5" is the key with that
    // digit while "05" is scan code 05h, and "f5" is the function key, not hex F5h.
    for (char& c : word) c = char(std::tolower(uint8_t(c)));
    for (const KeyName& key : KeyNames) {
        if (word == key.name) {
            make->clear();
            if (key.prefix) make->push_back(key.prefix);
            make->push_back(key.make);
            return true;
        }
    }
    if (word.size() == 1 && (std::isalnum(uint8_t(word[0])))) {
        bool shifted = false;
        *make = {AsciiToScanCode(uint8_t(word[0]), &shifted)};
        return true;
    }
    if (word.size() >= 2 && word[0] == 'f' &&
        std::all_of(word.begin() + 1, word.end(), ::isdigit) && word.size() <= 3) {
        uint64_t n = 0;
        // F1 to F10 have consecutive make codes from 3Bh: f10 gives 3Bh + 9 = 44h. "f11" and "f12"
        // were matched in the table, so any other number is refused.
        if (ParseDecimal(word.substr(1), &n) && n >= 1 && n <= 10) {
            *make = {uint8_t(0x3B + n - 1)};
            return true;
        }
        return false;
    }
    std::string digits = word.rfind("0x", 0) == 0 ? word.substr(2) : word;
    // Without "0x" a code must have exactly two or four digits; with it, one to four will do.
    if (word.rfind("0x", 0) != 0 && digits.size() != 2 && digits.size() != 4) return false;
    uint32_t code = 0;
    if (!ParseHex(digits, &code)) return false;
    // Only make codes pass. Bit 7 marks a release, which BreakOf adds itself, so 80h and above are
    // refused.
    if (code >= 0x01 && code <= 0x7F) {
        *make = {uint8_t(code)};
        return true;
    }
    // An extended key is written as one number: "e04b" becomes the bytes E0h and 4Bh, the cast
    // dropping the high byte.
    if ((code & 0xFF00) == 0xE000 && (code & 0xFF) >= 0x01 && (code & 0xFF) <= 0x7F) {
        *make = {0xE0, uint8_t(code)};
        return true;
    }
    return false;
}

// "type" text with \n (Enter), \e (Esc), \t (Tab) and \\ escapes.
bool Unescape(const std::string& text, std::string* out, std::string* error) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The check covers the raw text, so a real tab or control byte is refused and must be
        // written as an escape.
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) {
            *error = "only printable ASCII can be typed (and \\n \\e \\t \\\\)";
            return false;
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // Steps on to the character after the backslash; the loop's own ++i then passes it.
        if (++i == text.size()) {
            *error = "a lone \\ at the end of the text";
            return false;
        }
        switch (text[i]) {
            case 'n':
                // Enter is a carriage return, not a line feed; TypeText looks for this value.
                out->push_back('\r');
                break;
            case 'e':
                out->push_back('\x1b');
                break;
            case 't':
                out->push_back('\t');
                break;
            case '\\':
                out->push_back('\\');
                break;
            default:
                *error = std::string("unknown escape \\") + text[i];
                return false;
        }
    }
    return true;
}

// The release of a key: bit 7 is set in the last byte alone and a prefix stays as it is, so E0h
// 4Bh becomes E0h CBh. `make` must not be empty; ParseKey stores at least one byte whenever it
// succeeds.
std::vector<uint8_t> BreakOf(const std::vector<uint8_t>& make) {
    std::vector<uint8_t> bytes = make;
    bytes.back() |= 0x80;
    return bytes;
}

// Types by one of two ways, chosen once for the whole text. While the BIOS owns the keyboard
// vector, characters go in with their ASCII codes; otherwise they are played as key presses, and a
// character without a scan code is skipped.
void TypeText(const std::string& text) {
    bool bios = BiosOwnsKeyboardVector();
    for (char ch : text) {
        uint8_t ascii = uint8_t(ch);
        bool shifted = false;
        uint8_t scan = AsciiToScanCode(ascii, &shifted);
        // Enter's make code is set here, whatever the lookup gave for a carriage return.
        if (ascii == '\r') scan = 0x1C;
        if (bios) {
            TypeCharacter(ascii, scan);
        } else if (scan != 0) {
            // The left shift is held around the key: a shifted character with make code 1Eh sends
            // 2Ah, 1Eh, 9Eh, AAh.
            if (shifted) InjectScriptedScanCodes({0x2A});
            InjectScriptedScanCodes({scan, uint8_t(scan | 0x80)});
            if (shifted) InjectScriptedScanCodes({0xAA});
        }
    }
}

void Apply(const ScriptEvent& event) {
    switch (event.kind) {
        case ScriptEvent::Kind::key_down:
            InjectScriptedScanCodes(event.make);
            break;
        case ScriptEvent::Kind::key_up:
            InjectScriptedScanCodes(BreakOf(event.make));
            break;
        case ScriptEvent::Kind::type_text:
            TypeText(event.text);
            break;
        case ScriptEvent::Kind::joystick_axis:
            // Moving an axis or pressing a button attaches the stick first, so a script needs no
            // "plug" before it; it also means that such an event after "unplug" attaches the stick
            // again.
            SetJoystickAttached(event.stick, true);
            SetJoystickAxis(event.stick, event.index, event.value);
            break;
        case ScriptEvent::Kind::joystick_button:
            SetJoystickAttached(event.stick, true);
            SetJoystickButton(event.stick, event.index, event.value != 0);
            break;
        case ScriptEvent::Kind::joystick_plug:
            SetJoystickAttached(event.stick, event.value != 0);
            break;
        case ScriptEvent::Kind::mouse_to:
            PointMouse(event.x, event.y);
            break;
        case ScriptEvent::Kind::mouse_by:
            MoveMouse(event.x, event.y);
            break;
        case ScriptEvent::Kind::mouse_button:
            SetMouseButton(event.index, event.value != 0);
            break;
    }
}

// A whole number of at most 5 digits, with a sign when `sign` allows one.
bool ParseCoordinate(const std::string& word, bool sign, int* value) {
    // True for either sign, "+" included; it only tells whether a character must be cut off. The
    // value's own sign comes from the first character: "-12" gives -12 and "+12" gives 12.
    bool negative = sign && !word.empty() && (word[0] == '-' || word[0] == '+');
    std::string digits = negative ? word.substr(1) : word;
    uint64_t n = 0;
    // The sign is not counted, so the largest size is 99999, which fits an int.
    if (digits.size() > 5 || !ParseDecimal(digits, &n)) return false;
    *value = word[0] == '-' ? -int(n) : int(n);
    return true;
}

// mouse to X Y | mouse by DX DY | mouse left|right|middle down|up|click
bool ParseMouseEvent(const std::vector<std::string>& words, ScriptEvent event,
                     std::vector<ScriptEvent>* events, std::string* error) {
    if (words.size() == 5 && (words[2] == "to" || words[2] == "by")) {
        bool by = words[2] == "by";
        // Only a movement may carry a sign; a point may not.
        if (!ParseCoordinate(words[3], by, &event.x) || !ParseCoordinate(words[4], by, &event.y)) {
            *error = by ? "mouse by needs two whole numbers of mickeys, -99999 to 99999"
                        : "mouse to needs a point: two whole numbers 0 to 99999";
            return false;
        }
        event.kind = by ? ScriptEvent::Kind::mouse_by : ScriptEvent::Kind::mouse_to;
        events->push_back(event);
        return true;
    }
    const char* buttons[] = {"left", "right", "middle"};
    if (words.size() == 4) {
        for (int b = 0; b < 3; ++b) {
            // A word that is no button falls out of the loop to the general message below.
            if (words[2] != buttons[b]) continue;
            const std::string& state = words[3];
            if (state != "down" && state != "up" && state != "click") {
                *error = "mouse button state \"" + state + "\" is not down, up or click";
                return false;
            }
            event.kind = ScriptEvent::Kind::mouse_button;
            event.index = b;
            event.value = state == "up" ? 0 : 1;
            events->push_back(event);
            if (state == "click") {
                // A click is a press and a release one frame later: "10 mouse left click" gives a
                // press at frame 10 and a release at frame 11. The list holds copies, so `event`
                // can be changed and stored again.
                event.value = 0;
                ++event.frame;
                events->push_back(event);
            }
            return true;
        }
    }
    *error = "mouse takes \"to X Y\", \"by DX DY\" or \"left|right|middle down|up|click\"";
    return false;
}

}  // namespace

// Appends the events of one line: none for a blank or comment line, which still succeeds, two for
// a tap or a click, otherwise one. On failure `events` is unchanged and `error` is set. The events
// are not in frame order yet; LoadInputScript sorts them.
bool ParseScriptLine(const std::string& raw, std::vector<ScriptEvent>* events, std::string* error) {
    std::vector<std::string> words = Words(raw);
    if (words.empty() || words[0][0] == '#') return true;
    ScriptEvent event;
    if (!ParseDecimal(words[0], &event.frame)) {
        *error = "\"" + words[0] + "\" is not a frame number";
        return false;
    }
    if (words.size() < 2) {
        *error = "an event is missing after the frame number";
        return false;
    }
    // A copy: the comment is cut from `words` below, and the verb may be the comment itself.
    const std::string verb = words[1];
    if (verb == "type") {
        // The text is cut from the raw line, not from `words`, so that runs of spaces and a '#'
        // are typed as written. Only the frame number stands before the verb, so the first match
        // is the verb.
        size_t at = raw.find("type");
        std::string text = raw.substr(at + 4);
        // One separator goes and further spaces belong to the text. The carriage return of a CR LF
        // line goes too, as the file is read in binary; trailing spaces stay.
        if (!text.empty() && std::isspace(uint8_t(text[0]))) text.erase(0, 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        if (text.empty()) {
            *error = "type needs text";
            return false;
        }
        event.kind = ScriptEvent::Kind::type_text;
        if (!Unescape(text, &event.text, error)) return false;
        events->push_back(event);
        return true;
    }
    // Other events may end in a comment.
    auto comment =
        std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == '#'; });
    // Everything from the first word that begins with '#' is dropped, so the counts below see only
    // the event. "5 #note" leaves one word and is refused.
    words.erase(comment, words.end());
    if (words.size() < 2) {
        *error = "an event is missing after the frame number";
        return false;
    }
    if (verb == "down" || verb == "up" || verb == "tap") {
        if (words.size() != 3) {
            *error = verb + " takes one key";
            return false;
        }
        if (!ParseKey(words[2], &event.make)) {
            *error = "unknown key \"" + words[2] + "\"";
            return false;
        }
        event.kind = verb == "up" ? ScriptEvent::Kind::key_up : ScriptEvent::Kind::key_down;
        events->push_back(event);
        // The release lands on the next frame: "10 tap a" is down at 10 and up at 11, so the key
        // is held for a frame.
        if (verb == "tap") {
            event.kind = ScriptEvent::Kind::key_up;
            ++event.frame;
            events->push_back(event);
        }
        return true;
    }
    if (verb == "joy") {
        uint64_t stick = 0, number = 0;
        if (words.size() < 4 || !ParseDecimal(words[2], &stick) || stick < 1 || stick > 2) {
            *error = "joy needs a stick 1 or 2";
            return false;
        }
        // Sticks and buttons count from 1 in the script and from 0 in the events.
        event.stick = int(stick) - 1;
        if ((words[3] == "x" || words[3] == "y") && words.size() == 5) {
            if (!ParseDecimal(words[4], &number) || number > 1000) {
                *error = "joystick position \"" + words[4] + "\" is not 0 to 1000";
                return false;
            }
            event.kind = ScriptEvent::Kind::joystick_axis;
            event.index = words[3] == "x" ? 0 : 1;
            event.value = int(number);
            events->push_back(event);
            return true;
        }
        if (words[3] == "button" && words.size() == 6) {
            if (!ParseDecimal(words[4], &number) || number < 1 || number > 2) {
                *error = "joystick button \"" + words[4] + "\" is not 1 or 2";
                return false;
            }
            if (words[5] != "down" && words[5] != "up") {
                *error = "joystick button state \"" + words[5] + "\" is not down or up";
                return false;
            }
            event.kind = ScriptEvent::Kind::joystick_button;
            event.index = int(number) - 1;
            event.value = words[5] == "down" ? 1 : 0;
            events->push_back(event);
            return true;
        }
        if ((words[3] == "plug" || words[3] == "unplug") && words.size() == 4) {
            event.kind = ScriptEvent::Kind::joystick_plug;
            event.value = words[3] == "plug" ? 1 : 0;
            events->push_back(event);
            return true;
        }
        *error = "joy takes \"x POS\", \"y POS\", \"button N down|up\", \"plug\" or \"unplug\"";
        return false;
    }
    if (verb == "mouse") return ParseMouseEvent(words, event, events, error);
    *error = "unknown event \"" + verb + "\"";
    return false;
}

namespace {

// Text of the script as it is echoed after an error: its first `shown` characters, anything but
// printable ASCII shown as '?', and "..." where it was cut. The line is echoed so, and the
// message too, which may quote a word of it.
std::string Echo(const std::string& text, size_t shown) {
    std::string echo;
    for (size_t i = 0; i < text.size() && i < shown; ++i) {
        const uint8_t c = uint8_t(text[i]);
        echo.push_back(c >= 0x20 && c <= 0x7E ? char(c) : '?');
    }
    // The dots come on top of the bound, so an echo of 100 characters may be 103 long.
    if (text.size() > shown) echo += "...";
    return echo;
}

}  // namespace

// Reads the script into a list of its own and replaces the current one only when every line was
// good; after any failure the script loaded before stays as it was.
bool LoadInputScript(const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<ScriptEvent> events;
    std::string line;
    uint64_t number = 0;
    bool ok = true;
    // Reads `number` and `line` as they stand at the call, so the line must be counted first. The
    // result reads path:line: message: text.
    auto fail = [&](const std::string& message) {
        error->assign(path).append(":").append(std::to_string(number)).append(": ");
        error->append(Echo(message, 100)).append(": ").append(Echo(line, 60));
        ok = false;
    };
    for (;;) {
        int c = std::fgetc(file);
        if (c != EOF && c != '\n') {
            // A file that never ends its line (a device, a damaged file) is refused as soon
            // as the line passes the bound, rather than kept in memory without end.
            if (line.size() == ScriptLineLimit) {
                ++number;
                fail("a line longer than " + std::to_string(ScriptLineLimit) + " characters");
                break;
            }
            line.push_back(char(c));
            continue;
        }
        // A newline at the end of the file does not open another line, while a last line without
        // one is still parsed below.
        if (c == EOF && line.empty()) break;
        ++number;
        std::string message;
        if (!ParseScriptLine(line, &events, &message)) {
            fail(message);
            break;
        }
        // Checked after each line; since a line adds two events at most, the list can pass the
        // limit by no more than two before the load stops.
        if (events.size() > ScriptEventLimit) {
            fail("more than " + std::to_string(ScriptEventLimit) + " events");
            break;
        }
        line.clear();
        if (c == EOF) break;
    }
    // A read error ends the loop just as the end of the file does, so the two are told apart here.
    // `ok` keeps an earlier message about a line from being replaced.
    if (ok && std::ferror(file)) {
        *error = path + ": " + std::strerror(errno);
        ok = false;
    }
    std::fclose(file);
    if (!ok) return false;
    // ScriptFrameBegan stops at the first event that is not due, so an event out of order would
    // hold up those behind it. The sort is stable to keep the file's order within a frame: a tap's
    // release at 11 stays ahead of a later line's event at 11.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    ScriptState& script = Script();
    script.events = std::move(events);
    script.next = 0;
    // With the board running, events whose frames have already passed are applied at once instead
    // of at the next retrace.
    if (script.board_on) ScriptFrameBegan(RetraceCount());
    return true;
}

void ClearInputScript() {
    Script().events.clear();
    Script().next = 0;
}

// Rewinds the script, so each power-on plays it from the start, and applies the events of frame 0
// itself. Skipped frames are listened to as well as retraces, so events that fall among them are
// still picked up.
void PowerOnScript() {
    OnRetraceStarted(ScriptFrameBegan);
    OnFramesSkipped(ScriptFrameBegan);
    Script().next = 0;
    Script().board_on = true;
    ScriptFrameBegan(0);
}

// Applies every event due by `frame`, not just those stamped with it: with events at 10 and 12, a
// call for 15 applies both in order.
void ScriptFrameBegan(uint64_t frame) {
    ScriptState& script = Script();
    // A call made while an event is being applied must not start the next one in the middle of it.
    // Events it would have applied are left to the running loop or to the next call.
    if (script.applying) return;
    script.applying = true;
    while (script.next < script.events.size() && script.events[script.next].frame <= frame) {
        // `next` moves on before the event is applied, so the event counts as used while it runs.
        Apply(script.events[script.next++]);
    }
    script.applying = false;
}

// True for an empty script as well, and already while the last event is being applied.
bool ScriptExhausted() { return Script().next >= Script().events.size(); }

}  // namespace pc
