// Frame dump and scripted keys of the DOS build (see record.h).
//
// Dump file: "ZFD1", then records. 'F': frame number (u32), width, height (u16), PEL mask (u8),
// the DAC (768 bytes, 6-bit values), then one entry per line: 0 and the line's bytes, 1 and a
// u16 line number of the previous recorded picture, 2 and a u16 line number of this picture
// (an earlier, equal line). 'T': memory ran out, later frames are missing. 'E': the end.
#include "record.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

bool RecorderActive = false;

namespace {

// ---------------------------------------------------------------------------------------------
// Display state, as the program set it through the BIOS.
int display_width = 0;  // 0: text mode or a mode not recorded
int display_height = 0;
bool display_banked = false;
uint32_t granularity_kb = 64;
uint32_t window_position = 0;  // in granularity units, as last set through 4F05h

uint32_t frame = 0;
bool last_retrace = false;

// ---------------------------------------------------------------------------------------------
// The dump in memory: a chain of blocks.
bool capturing = false;
const char* capture_dir = nullptr;
struct Block {
    Block* next;
    uint32_t used;
    uint8_t data[256 * 1024 - 8];
};
Block* first_block = nullptr;
Block* last_block = nullptr;
bool truncated = false;

uint8_t* previous = nullptr;  // the last recorded picture
uint8_t* current = nullptr;
uint8_t previous_dac[768];
uint8_t previous_mask = 0;
int previous_width = 0, previous_height = 0;
bool have_previous = false;

bool Append(const void* bytes, uint32_t n) {
    if (truncated) return false;
    const uint8_t* p = (const uint8_t*)bytes;
    while (n > 0) {
        if (last_block == nullptr || last_block->used == sizeof last_block->data) {
            Block* b = (Block*)malloc(sizeof(Block));
            if (b == nullptr) {
                truncated = true;
                return false;
            }
            b->next = nullptr;
            b->used = 0;
            if (last_block != nullptr) last_block->next = b;
            else first_block = b;
            last_block = b;
        }
        uint32_t room = sizeof last_block->data - last_block->used;
        uint32_t k = n < room ? n : room;
        memcpy(last_block->data + last_block->used, p, k);
        last_block->used += k;
        p += k;
        n -= k;
    }
    return true;
}

void BiosVideo(uint32_t eax, uint32_t ebx, uint32_t edx) {
    MachineRegisters regs;
    regs.EAX = eax;
    regs.EBX = ebx;
    regs.EDX = edx;
    CallInterrupt(0x10, &regs);
}

// Window A granularity of a VESA mode, through the BIOS's mode information.
uint32_t QueryGranularity(uint32_t mode) {
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = 0x20;
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return 64;
    const uint16_t segment = (uint16_t)regs.EAX, selector = (uint16_t)regs.EDX;
    uint8_t* block = LinearPointer((uint32_t)segment * 16);
    uint8_t* call = block + 256;
    memset(call, 0, 50);
    call[0x1C] = 0x01, call[0x1D] = 0x4F;  // EAX = 4F01h
    call[0x18] = (uint8_t)mode, call[0x19] = (uint8_t)(mode >> 8);
    call[0x22] = (uint8_t)segment, call[0x23] = (uint8_t)(segment >> 8);
    uint16_t ds;
    __asm__("mov %%ds, %0" : "=r"(ds));
    regs = MachineRegisters{};
    regs.EAX = 0x0300;
    regs.EBX = 0x10;
    regs.ES = ds;
    regs.EDI = (uint32_t)(uintptr_t)call;
    CallInterrupt(0x31, &regs);
    uint32_t g = block[4] | (block[5] << 8);
    regs = MachineRegisters{};
    regs.EAX = 0x0101;
    regs.EDX = selector;
    CallInterrupt(0x31, &regs);
    return g == 0 ? 64 : g;
}

uint32_t RowHash(const uint8_t* row, int width) {
    uint32_t h = 2166136261u;
    const uint32_t* w = (const uint32_t*)row;
    for (int i = 0; i < width / 4; i++) h = (h ^ w[i]) * 16777619u;
    return h;
}

// Lines already seen, by hash: the previous picture's and this one's.
const int TableSize = 4096;
struct LineRef {
    uint32_t hash;
    int16_t line;  // -1: empty
    uint8_t source;
};
LineRef table[TableSize];

void TableInsert(uint32_t hash, int line, uint8_t source) {
    for (int i = 0; i < TableSize; i++) {
        LineRef& r = table[(hash + i) & (TableSize - 1)];
        if (r.line < 0) {
            r.hash = hash, r.line = (int16_t)line, r.source = source;
            return;
        }
        if (r.hash == hash) return;  // an equal line is already there (or a rare collision)
    }
}

const LineRef* TableFind(uint32_t hash) {
    for (int i = 0; i < TableSize; i++) {
        const LineRef& r = table[(hash + i) & (TableSize - 1)];
        if (r.line < 0) return nullptr;
        if (r.hash == hash) return &r;
    }
    return nullptr;
}

uint8_t PortByte(uint16_t port) {
    uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
void PortByteOut(uint16_t port, uint8_t v) {
    __asm__ volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

// A CRTC register, the index put back as the program left it.
uint8_t CrtcRegister(uint8_t index) {
    const uint8_t saved = PortByte(0x3D4);
    PortByteOut(0x3D4, index);
    const uint8_t value = PortByte(0x3D5);
    PortByteOut(0x3D4, saved);
    return value;
}

// Attribute 13h, the pel panning; the flip-flop is left at index, as a 3DAh read leaves it.
uint8_t PelPanning() {
    PortByte(0x3DA);
    const uint8_t saved = PortByte(0x3C0);
    PortByteOut(0x3C0, 0x33);
    const uint8_t value = PortByte(0x3C1);
    PortByte(0x3DA);
    PortByteOut(0x3C0, saved);
    PortByte(0x3DA);
    return value;
}

// What the card shows, from where its display starts: in mode 13h the CRTC start address (four
// bytes an address, wrapping at 64 KB) moved on by the pel panning (half its value in pixels);
// in the VESA modes the display start and logical line the BIOS reports (4F07h, 4F06h).
void ReadDisplay(uint8_t* out, int width, int height) {
    const uint8_t* window = LinearPointer(0xA0000);
    if (!display_banked) {
        const uint32_t address = (uint32_t)CrtcRegister(0x0C) << 8 | CrtcRegister(0x0D);
        const uint32_t start = address * 4 + ((PelPanning() & 7) >> 1);
        for (uint32_t i = 0; i < (uint32_t)width * (uint32_t)height; i++) {
            out[i] = window[(start + i) & 0xFFFF];
        }
        return;
    }
    MachineRegisters regs;
    regs.EAX = 0x4F07;
    regs.EBX = 0x01;
    CallInterrupt(0x10, &regs);
    const uint32_t x = regs.ECX & 0xFFFF, y = regs.EDX & 0xFFFF;
    regs = MachineRegisters{};
    regs.EAX = 0x4F06;
    regs.EBX = 0x01;
    CallInterrupt(0x10, &regs);
    uint32_t stride = regs.EBX & 0xFFFF;
    if ((regs.EAX & 0xFFFF) != 0x004F || stride < (uint32_t)width) stride = (uint32_t)width;
    const uint32_t program_position = window_position;
    uint32_t bank = 0xFFFFFFFFu;
    for (int row = 0; row < height; row++) {
        uint32_t from = (y + (uint32_t)row) * stride + x;
        uint8_t* to = out + (uint32_t)row * (uint32_t)width;
        for (uint32_t left = (uint32_t)width; left > 0;) {
            if (from >> 16 != bank) {
                bank = from >> 16;
                BiosVideo(0x4F05, 0, bank * 64 / granularity_kb);
            }
            uint32_t n = 65536 - (from & 0xFFFF);
            if (n > left) n = left;
            memcpy(to, window + (from & 0xFFFF), n);
            to += n, from += n, left -= n;
        }
    }
    BiosVideo(0x4F05, 0, program_position);
    window_position = program_position;
}

bool EncodeFrame(const uint8_t* dac, uint8_t mask, int width, int height);

void RecordFrame() {
    const int width = display_width, height = display_height;
    if (width == 0 || truncated) return;
    const uint32_t bytes = (uint32_t)width * (uint32_t)height;
    if (current == nullptr) {
        current = (uint8_t*)malloc(640 * 480);
        previous = (uint8_t*)malloc(640 * 480);
        if (current == nullptr || previous == nullptr) {
            truncated = true;
            return;
        }
    }
    uint8_t dac[768];
    __asm__ volatile("outb %0, %1" : : "a"((uint8_t)0), "Nd"((uint16_t)0x3C7));
    for (int i = 0; i < 768; i++) {
        uint8_t v;
        __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"((uint16_t)0x3C9));
        dac[i] = v & 0x3F;
    }
    uint8_t mask;
    __asm__ volatile("inb %1, %0" : "=a"(mask) : "Nd"((uint16_t)0x3C6));
    ReadDisplay(current, width, height);

    if (have_previous && width == previous_width && height == previous_height &&
        mask == previous_mask && memcmp(dac, previous_dac, 768) == 0 &&
        memcmp(current, previous, bytes) == 0) {
        return;  // the same picture as the last one recorded
    }
    // A record that does not fit is taken back whole: the dump keeps only complete pictures.
    Block* const mark_block = last_block;
    const uint32_t mark_used = last_block != nullptr ? last_block->used : 0;
    if (!EncodeFrame(dac, mask, width, height)) {
        Block* extra = mark_block != nullptr ? mark_block->next : first_block;
        while (extra != nullptr) {
            Block* next = extra->next;
            free(extra);
            extra = next;
        }
        if (mark_block != nullptr) {
            mark_block->next = nullptr;
            mark_block->used = mark_used;
        } else {
            first_block = nullptr;
        }
        last_block = mark_block;
        return;
    }
    uint8_t* t = previous;
    previous = current;
    current = t;
    memcpy(previous_dac, dac, 768);
    previous_mask = mask;
    previous_width = width;
    previous_height = height;
    have_previous = true;
}

bool EncodeFrame(const uint8_t* dac, uint8_t mask, int width, int height) {
    uint8_t head[12];
    head[0] = 'F';
    memcpy(head + 1, &frame, 4);
    head[5] = (uint8_t)width, head[6] = (uint8_t)(width >> 8);
    head[7] = (uint8_t)height, head[8] = (uint8_t)(height >> 8);
    head[9] = mask;
    if (!Append(head, 10) || !Append(dac, 768)) return false;

    for (LineRef& r : table) r.line = -1;
    const bool same_shape = have_previous && width == previous_width && height == previous_height;
    if (same_shape) {
        for (int y = 0; y < height; y++) TableInsert(RowHash(previous + y * width, width), y, 1);
    }
    for (int y = 0; y < height; y++) {
        const uint8_t* row = current + y * width;
        const uint32_t h = RowHash(row, width);
        const LineRef* r = TableFind(h);
        const uint8_t* match =
            r == nullptr ? nullptr : (r->source == 1 ? previous : current) + r->line * width;
        if (match != nullptr && memcmp(match, row, (size_t)width) == 0) {
            uint8_t ref[3] = {r->source == 1 ? (uint8_t)1 : (uint8_t)2, (uint8_t)r->line,
                              (uint8_t)(r->line >> 8)};
            if (!Append(ref, 3)) return false;
        } else {
            uint8_t tag = 0;
            if (!Append(&tag, 1) || !Append(row, (uint32_t)width)) return false;
            TableInsert(h, y, 2);
        }
    }
    return true;
}

// Written at exit. A dump that cannot be written whole ends the program as the stand-in's
// capture does: the message on standard error, exit status 4, no half-written file left.
const int CaptureFailedStatus = 4;
// The VESA mode sets that succeeded, BX as given (bit 14: through the linear frame buffer),
// written to DIR\MODES.TXT beside the dump, one "4F02h BX=xxxxh" line each.
const int ModeSetCount = 16;
uint16_t mode_sets[ModeSetCount];
int mode_set_count = 0;

void WriteModeSets() {
    if (mode_set_count == 0) return;  // a program that set no VESA mode leaves no file
    char name[160];
    snprintf(name, sizeof name, "%s\\MODES.TXT", capture_dir);
    FILE* file = fopen(name, "w");
    if (file == nullptr) return;
    for (int i = 0; i < mode_set_count; i++) fprintf(file, "4F02h BX=%04Xh\n", mode_sets[i]);
    fclose(file);
}

void WriteDump() {
    if (!capturing) return;
    capturing = false;
    WriteModeSets();
    char name[160];
    snprintf(name, sizeof name, "%s%sFRAMES.DMP", capture_dir,
             capture_dir[strlen(capture_dir) - 1] == '\\' ? "" : "\\");
    FILE* file = fopen(name, "wb");
    if (file == nullptr) {
        fprintf(stderr, "zentar: capture failed: %s: cannot create the file\n", name);
        exit(CaptureFailedStatus);
    }
    bool ok = fwrite("ZFD1", 1, 4, file) == 4;
    for (Block* b = first_block; ok && b != nullptr; b = b->next)
        ok = fwrite(b->data, 1, b->used, file) == b->used;
    if (ok && truncated) ok = fputc('T', file) != EOF;
    if (ok) ok = fputc('E', file) != EOF;
    if (fclose(file) != 0) ok = false;
    if (!ok) {
        remove(name);
        fprintf(stderr, "zentar: capture failed: %s: the disk did not take it all (full?)\n", name);
        exit(CaptureFailedStatus);
    }
}

// ---------------------------------------------------------------------------------------------
// Scripted keys.
struct KeyEvent {
    uint32_t frame;
    uint8_t bytes[2];
    uint8_t count;
    uint8_t ascii;  // for the BIOS buffer while the BIOS owns the keyboard; 0: none
};
KeyEvent* events = nullptr;
int event_count = 0;
int event_next = 0;
FarPointer bios_keyboard;
bool bios_ctrl_held = false;  // a Ctrl key down among the keys given to the BIOS
bool injecting = false;
uint8_t injected = 0;

struct KeyName {
    const char* name;
    uint16_t code;
};
const KeyName key_names[] = {
    {"esc", 0x01},       {"enter", 0x1C},    {"space", 0x39},    {"tab", 0x0F},
    {"backspace", 0x0E}, {"left", 0xE04B},   {"right", 0xE04D},  {"up", 0xE048},
    {"down", 0xE050},    {"home", 0xE047},   {"end", 0xE04F},    {"pgup", 0xE049},
    {"pgdn", 0xE051},    {"insert", 0xE052}, {"delete", 0xE053}, {"lshift", 0x2A},
    {"rshift", 0x36},    {"lctrl", 0x1D},    {"rctrl", 0xE01D},  {"lalt", 0x38},
    {"ralt", 0xE038},    {"f1", 0x3B},       {"f2", 0x3C},       {"f3", 0x3D},
    {"f4", 0x3E},        {"f5", 0x3F},       {"f6", 0x40},       {"f7", 0x41},
    {"f8", 0x42},        {"f9", 0x43},       {"f10", 0x44},      {"f11", 0x57},
    {"f12", 0x58},       {"kp0", 0x52},      {"kp1", 0x4F},      {"kp2", 0x50},
    {"kp3", 0x51},       {"kp4", 0x4B},      {"kp5", 0x4C},      {"kp6", 0x4D},
    {"kp7", 0x47},       {"kp8", 0x48},      {"kp9", 0x49},      {"kpdot", 0x53},
    {"kpplus", 0x4E},    {"kpminus", 0x4A},  {"kpstar", 0x37},   {"kpslash", 0xE035},
    {"kpenter", 0xE01C},
};
const char letter_codes[] =
    "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19"
    "\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
const char digit_codes[] = "\x0B\x02\x03\x04\x05\x06\x07\x08\x09\x0A";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key name or hex scan code -> code (E0xx for extended keys); false when it is neither.
bool KeyCode(const char* name, uint16_t* code, uint8_t* ascii) {
    *ascii = 0;
    for (const KeyName& k : key_names) {
        if (strcmp(k.name, name) == 0) {
            *code = k.code;
            if (k.code == 0x01) *ascii = 27;
            if (k.code == 0x1C) *ascii = 13;
            if (k.code == 0x39) *ascii = ' ';
            return true;
        }
    }
    if (name[0] >= 'a' && name[0] <= 'z' && name[1] == '\0') {
        *code = (uint8_t)letter_codes[name[0] - 'a'];
        *ascii = (uint8_t)name[0];
        return true;
    }
    if (name[0] >= '0' && name[0] <= '9' && name[1] == '\0') {
        *code = (uint8_t)digit_codes[name[0] - '0'];
        *ascii = (uint8_t)name[0];
        return true;
    }
    const char* h = name;
    size_t n = strlen(name);
    if (n >= 3 && h[0] == '0' && h[1] == 'x') h += 2, n -= 2;
    else if (n != 2 && n != 4) return false;
    if (n == 4 && !(h[0] == 'e' && h[1] == '0')) return false;
    if (n < 1 || n > 4 || n == 3) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        int d = HexDigit(h[i]);
        if (d < 0) return false;
        v = v * 16 + (uint32_t)d;
    }
    *code = (uint16_t)v;
    return true;
}

bool AddEvent(uint32_t at, uint16_t code, bool down, uint8_t ascii) {
    KeyEvent* grown = (KeyEvent*)realloc(events, sizeof(KeyEvent) * (size_t)(event_count + 1));
    if (grown == nullptr) return false;
    events = grown;
    KeyEvent& e = events[event_count++];
    e.frame = at;
    e.count = 0;
    if (code > 0xFF) e.bytes[e.count++] = 0xE0;
    e.bytes[e.count++] = (uint8_t)((code & 0x7F) | (down ? 0 : 0x80));
    e.ascii = down ? ascii : 0;
    return true;
}

[[noreturn]] void ScriptError(const char* file, int line, const char* what) {
    fprintf(stderr, "zentar: ZENTAR_INPUT %s line %d: %s\n", file, line, what);
    exit(2);
}

void LoadScript(const char* name) {
    FILE* file = fopen(name, "r");
    if (file == nullptr) {
        fprintf(stderr, "zentar: ZENTAR_INPUT: cannot open %s\n", name);
        exit(2);
    }
    char line[256];
    int number = 0;
    while (fgets(line, sizeof line, file) != nullptr) {
        number++;
        char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '#' || *p == '\n' || *p == '\0') continue;
        char* end;
        unsigned long at = strtoul(p, &end, 10);
        if (end == p) ScriptError(name, number, "no frame number");
        p = end;
        while (*p == ' ' || *p == '\t') p++;
        char word[16];
        int n = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && n < 15) word[n++] = *p++;
        word[n] = '\0';
        while (*p == ' ' || *p == '\t') p++;
        if (strcmp(word, "type") == 0) {
            // Printable characters; \n Enter, \e Esc, \t Tab, \\ a backslash.
            for (; *p != '\0' && *p != '\n'; p++) {
                char c = *p;
                if (c == '\\' && p[1] != '\0') {
                    p++;
                    c = *p == 'n' ? '\r' : *p == 'e' ? 27 : *p == 't' ? '\t' : *p;
                }
                char key[2] = {(char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c), 0};
                uint16_t code;
                uint8_t ascii;
                if (c == '\r') code = 0x1C, ascii = 13;
                else if (c == 27) code = 0x01, ascii = 27;
                else if (c == '\t') code = 0x0F, ascii = 9;
                else if (c == ' ') code = 0x39, ascii = ' ';
                else if (!KeyCode(key, &code, &ascii))
                    ScriptError(name, number, "character without a key");
                ascii = (uint8_t)c;
                bool shift = c >= 'A' && c <= 'Z';
                if (shift) AddEvent((uint32_t)at, 0x2A, true, 0);
                AddEvent((uint32_t)at, code, true, ascii);
                AddEvent((uint32_t)at, code, false, 0);
                if (shift) AddEvent((uint32_t)at, 0x2A, false, 0);
            }
            continue;
        }
        char key[16];
        n = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '#' && n < 15)
            key[n++] = *p++;
        key[n] = '\0';
        uint16_t code;
        uint8_t ascii;
        if (strcmp(word, "joy") == 0)
            ScriptError(name, number, "joystick events are not supported in the DOS build");
        if (!KeyCode(key, &code, &ascii)) ScriptError(name, number, "unknown key");
        if (strcmp(word, "down") == 0) {
            AddEvent((uint32_t)at, code, true, ascii);
        } else if (strcmp(word, "up") == 0) {
            AddEvent((uint32_t)at, code, false, 0);
        } else if (strcmp(word, "tap") == 0) {
            AddEvent((uint32_t)at, code, true, ascii);
            AddEvent((uint32_t)at + 1, code, false, 0);
        } else {
            ScriptError(name, number, "unknown event");
        }
    }
    fclose(file);
    // In frame order, keeping the order of the lines within a frame.
    for (int i = 1; i < event_count; i++) {
        KeyEvent e = events[i];
        int j = i;
        while (j > 0 && events[j - 1].frame > e.frame) events[j] = events[j - 1], j--;
        events[j] = e;
    }
}

FarPointer KeyboardVector() {
    MachineRegisters regs;
    regs.EAX = 0x3509;
    CallInterrupt(0x21, &regs);
    return FarPointer{regs.EBX, (uint16_t)regs.ES};
}

// One byte to the program's interrupt 9 handler, as the keyboard controller would raise it.
void DeliverByte(FarPointer handler, uint8_t byte) {
    injecting = true;
    injected = byte;
    struct {
        uint32_t offset;
        uint16_t selector;
    } __attribute__((packed)) target = {handler.Offset, handler.Selector};
    // The far pointer by register: the stack moves under the PUSHFL.
    __asm__ volatile("pushfl\n\tcli\n\tlcall *(%0)" : : "r"(&target) : "memory");
    injecting = false;
}

void DeliverEvents() {
    FarPointer handler{};
    bool looked = false;
    while (event_next < event_count && events[event_next].frame <= frame) {
        const KeyEvent& e = events[event_next++];
        if (!looked) {
            handler = KeyboardVector();
            looked = true;
        }
        if (handler.Offset == bios_keyboard.Offset && handler.Selector == bios_keyboard.Selector) {
            // The BIOS owns the keyboard: the key as a character in its buffer, a letter with
            // Ctrl held as its control character (Ctrl+C is 03h), as the BIOS makes it.
            const uint8_t code = e.bytes[e.count - 1];
            if ((code & 0x7F) == 0x1D) bios_ctrl_held = (code & 0x80) == 0;
            uint8_t ascii = e.ascii;
            if (bios_ctrl_held && ascii >= 'a' && ascii <= 'z') ascii = (uint8_t)(ascii - 'a' + 1);
            if (ascii != 0) {
                MachineRegisters regs;
                regs.EAX = 0x0500;
                regs.ECX = (uint32_t)(code << 8) | ascii;
                CallInterrupt(0x16, &regs);
            }
            continue;
        }
        for (int i = 0; i < e.count; i++) DeliverByte(handler, e.bytes[i]);
    }
}

__attribute__((constructor)) void StartRecorder() {
    const char* dir = getenv("ZENTAR_CAPTURE");
    if (dir != nullptr && *dir != '\0') {
        capture_dir = dir;
        capturing = true;
        atexit(WriteDump);
    }
    const char* script = getenv("ZENTAR_INPUT");
    if (script != nullptr && *script != '\0') {
        bios_keyboard = KeyboardVector();
        LoadScript(script);
    }
    RecorderActive = capturing || event_count > 0;
    if (event_count > 0) DeliverEvents();  // frame 0: before the first retrace
}

}  // namespace

uint8_t RecorderPortIn(uint16_t port, uint8_t value) {
    if (port == 0x3DA) {
        const bool retrace = (value & 0x08) != 0;
        if (retrace && !last_retrace) {
            frame++;
            if (capturing) RecordFrame();
            if (event_next < event_count) DeliverEvents();
        }
        last_retrace = retrace;
    } else if (port == 0x60 && injecting) {
        return injected;
    }
    return value;
}

bool RecorderPortOut(uint16_t port, uint8_t value) {
    // The handler's end of interrupt for a byte that came from the script, not from the PIC.
    return !(injecting && port == 0x20 && value == 0x20);
}

void RecorderInterruptDone(uint8_t number, const MachineRegisters& before,
                           const MachineRegisters& after) {
    if (number != 0x10) return;
    const uint32_t ax = before.EAX & 0xFFFF;
    if ((ax >> 8) == 0x00) {
        const uint8_t mode = ax & 0x7F;
        display_banked = false;
        display_width = mode == 0x13 ? 320 : 0;
        display_height = mode == 0x13 ? 200 : 0;
    } else if (ax == 0x4F02 && (after.EAX & 0xFFFF) == 0x004F) {
        const uint32_t mode = before.EBX & 0x1FF;
        if (mode_set_count < ModeSetCount) mode_sets[mode_set_count++] = (uint16_t)before.EBX;
        display_banked = true;
        display_width = mode == 0x100 || mode == 0x101 ? 640 : 0;
        display_height = mode == 0x100 ? 400 : mode == 0x101 ? 480 : 0;
        window_position = 0;
        if (display_width != 0 && capturing) granularity_kb = QueryGranularity(mode);
    } else if (ax == 0x4F05 && (before.EBX & 0xFFFF) == 0) {
        window_position = before.EDX & 0xFFFF;
    }
}
