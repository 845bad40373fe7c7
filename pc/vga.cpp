// The VGA with its VESA side: the DAC, the input status register, the display modes, frame
// memory and the 64 KB window at A0000h.
#include "vga.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus.h"
#include "clock.h"
#include "processor.h"

namespace pc {
namespace {

constexpr uint32_t WindowBase = 0xA0000;
constexpr uint32_t WindowBytes = 0x10000;
constexpr uint32_t TextBase = 0xB8000;
constexpr uint32_t TextBytes = 0x8000;
constexpr uint32_t FrameMemoryBytes = 1024 * 1024;  // a 1 MB card
// Where the card decodes its frame memory as one linear range (VBE 2.0), above all RAM.
constexpr uint32_t LinearFrameBufferBase = 0xE0000000;

// The 480-line mode (101h): 525 lines, sync at line 490, 59.940 Hz. The others have the clock's
// 400-line raster.
constexpr RasterTiming Raster480 = MakeRasterTiming(525, 490, 480);

enum class DacMode { write, read };

struct VgaState {
    uint8_t dac[256][3] = {};
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    int component = 0;  // 0 red, 1 green, 2 blue: restarts on every address write
    DacMode dac_mode = DacMode::write;
    uint8_t pel_mask = 0xFF;
    bool dac_changed = true;
    uint16_t mode = 0x03;
    uint32_t window_offset = 0;    // bytes of frame memory before the window's first byte
    uint32_t window_position = 0;  // in granularity units, as 4F05h was given it
    uint16_t granularity_kb = 64;  // the unit of the bank register
    uint16_t reported_granularity_kb = 64;
    // The attribute controller: its 32 registers (13h, the pel panning, is drawn from in mode
    // 13h; the others are held) and the flip-flop that makes a 3C0h write an index or data; a
    // 3DAh read resets it to index.
    uint8_t attribute_index = 0;
    uint8_t attribute[32] = {};
    bool attribute_data_next = false;
    // The display start. The card holds it in CRTC 0Ch/0Dh (addresses of four bytes) with the
    // pel panning (attribute 13h) for the last pixels, and in the VESA modes the address's bits
    // 16-17 in an extension register of its own that only 4F07h reaches. 4F07h writes all
    // three; start_x, start_y and start_bytes are what it was last asked for, as 4F07h reports
    // it while the registers still hold that. The card takes the start at every vertical
    // retrace: shown_start_bytes is where the picture begins, shown_pan_pixels how far it is
    // panned left. The VESA modes' logical line (4F06h) is scan_line_bytes.
    uint32_t scan_line_bytes = 640;
    uint32_t start_high = 0;
    uint32_t start_x = 0;
    uint32_t start_y = 0;
    uint32_t start_bytes = 0;
    uint32_t shown_start_bytes = 0;
    uint32_t shown_pan_pixels = 0;
    // VBE 2.0: the card decodes its frame memory at LinearFrameBufferBase; a VESA mode set with
    // it (4F02h bit 14) leaves the window at A0000h undecoded.
    bool offers_linear = true;
    bool linear = false;
};

VgaState vga;
bool card_offers_linear = true;  // the fitted card's kind, kept across power-on
// Page-aligned, as display memory is on a real card: copies between it, the window and a
// program's page-aligned buffers stay clear of 4 KB aliasing (a destination 1-31 bytes past
// the source modulo 4096 slows big copies many times over).
alignas(4096) uint8_t frame_memory[FrameMemoryBytes];
uint8_t picture[640 * 480];  // the picture when it does not start at offset 0 of memory

uint8_t* Window() { return ConventionalMemory + WindowBase; }

uint32_t WindowSpan(uint32_t offset) { return std::min(WindowBytes, FrameMemoryBytes - offset); }

// The window is where the program writes; frame memory catches up whenever it is looked at or
// the window moves.
void FlushWindow() {
    if (vga.linear) return;  // the window is not decoded: frame memory is written directly
    std::memcpy(frame_memory + vga.window_offset, Window(), WindowSpan(vga.window_offset));
}

void MoveWindow(uint32_t offset) {
    FlushWindow();
    vga.window_offset = offset;
    if (vga.linear) return;
    uint32_t span = WindowSpan(offset);
    std::memcpy(Window(), frame_memory + offset, span);
    std::memset(Window() + span, 0, WindowBytes - span);  // past the end of frame memory
}

// The BIOS's colour table: 16 CGA colours, a 16-step grey ramp, 9 blocks of a 24-hue wheel
// (3 intensities x 3 saturations), 8 blacks.
void LoadDefaultPalette() {
    static const uint8_t cga[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00},
                                       {0x00, 0x2A, 0x2A}, {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A},
                                       {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A}, {0x15, 0x15, 0x15},
                                       {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
                                       {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15},
                                       {0x3F, 0x3F, 0x3F}};
    static const uint8_t grey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                     0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    // Per block: the five levels from the low component to the high one.
    static const uint8_t levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
        {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
        {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
        {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    std::memcpy(vga.dac, cga, sizeof cga);
    for (int i = 0; i < 16; ++i)
        vga.dac[16 + i][0] = vga.dac[16 + i][1] = vga.dac[16 + i][2] = grey[i];
    int index = 32;
    for (const auto& v : levels) {
        // Hue wheel from blue: red rises, blue falls, green rises, red falls, blue rises, green
        // falls; each leg is four steps, the last leg three (it returns to the start).
        int r = 0, g = 0, b = 4;
        const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
        vga.dac[index][0] = v[r], vga.dac[index][1] = v[g], vga.dac[index][2] = v[b], ++index;
        for (int leg = 0; leg < 6; ++leg) {
            for (int step = 0; step < (leg == 5 ? 3 : 4); ++step) {
                int* component = legs[leg][0] == 0 ? &r : legs[leg][0] == 1 ? &g : &b;
                *component += legs[leg][1];
                vga.dac[index][0] = v[r], vga.dac[index][1] = v[g], vga.dac[index][2] = v[b],
                ++index;
            }
        }
    }
    for (; index < 256; ++index) vga.dac[index][0] = vga.dac[index][1] = vga.dac[index][2] = 0;
    vga.dac_changed = true;
}

void ClearDisplayMemory() {
    std::memset(frame_memory, 0, sizeof frame_memory);
    std::memset(Window(), 0, WindowBytes);
    for (uint32_t a = TextBase; a < TextBase + TextBytes; a += 2) {
        ConventionalMemory[a] = ' ';
        ConventionalMemory[a + 1] = 0x07;
    }
}

void EnterMode(uint16_t mode, bool clear, bool linear) {
    if (clear) ClearDisplayMemory();
    else FlushWindow();
    vga.linear = linear;
    vga.window_position = 0;
    vga.window_offset = 0;
    if (!linear) std::memcpy(Window(), frame_memory, WindowBytes);
    vga.mode = mode;
    VgaLoadBiosRegisters(mode);
    const uint8_t* attributes = VgaBiosAttributes(mode);
    std::memcpy(vga.attribute, attributes, 21);
    vga.scan_line_bytes = 640;
    vga.start_high = vga.start_x = vga.start_y = vga.start_bytes = 0;
    vga.shown_start_bytes = vga.shown_pan_pixels = 0;
    vga.pel_mask = 0xFF;
    vga.dac_mode = DacMode::write;
    vga.component = 0;
    LoadDefaultPalette();
    SetRasterTiming(mode == 0x101 ? Raster480 : Raster400);
}

// ---- ports ----------------------------------------------------------------------------------

// 3C6h  R/W  PEL mask, ANDed with every pixel on its way to the DAC
uint8_t ReadPort3C6(uint16_t) { return vga.pel_mask; }
void WritePort3C6(uint16_t, uint8_t value) {
    vga.pel_mask = value;
    vga.dac_changed = true;
}

// 3C7h  W  read address n; the next three 3C9h reads give red, green, blue of that entry. The
//          card has one address counter: the write address becomes n+1 (3C8h reads it and
//          3C9h writes land there), as on real cards
//       R  DAC state: 00b after a write address, 11b after a read address
uint8_t ReadPort3C7(uint16_t) { return vga.dac_mode == DacMode::read ? 0x03 : 0x00; }
void WritePort3C7(uint16_t, uint8_t value) {
    vga.read_index = value;
    vga.write_index = uint8_t(value + 1);
    vga.component = 0;
    vga.dac_mode = DacMode::read;
}

// 3C8h  W  write address; the next three 3C9h writes set red, green, blue
//       R  the write address
uint8_t ReadPort3C8(uint16_t) { return vga.write_index; }
void WritePort3C8(uint16_t, uint8_t value) {
    vga.write_index = value;
    vga.component = 0;
    vga.dac_mode = DacMode::write;
}

// 3C9h  R/W  data, 6 bits (bits 6-7 of a write are dropped); after blue the address moves on
//            by one, FFh wrapping to 00h. The component counter restarts on every address write.
uint8_t ReadPort3C9(uint16_t) {
    uint8_t value = vga.dac[vga.read_index][vga.component];
    if (++vga.component == 3) {
        vga.component = 0;
        ++vga.read_index;
    }
    return value;
}
void WritePort3C9(uint16_t, uint8_t value) {
    vga.dac[vga.write_index][vga.component] = value & 0x3F;
    vga.dac_changed = true;
    if (++vga.component == 3) {
        vga.component = 0;
        ++vga.write_index;
    }
}

// 3C0h  W  attribute index (bits 0-4; bit 5 palette address source), then its data, in turn
//       R  the index
// 3C1h  R  the data of the current index
uint8_t ReadPort3C0(uint16_t) { return vga.attribute_index; }
void WritePort3C0(uint16_t, uint8_t value) {
    if (vga.attribute_data_next) {
        uint8_t index = vga.attribute_index & 0x1F;
        vga.attribute[index] = value;
        VgaWatchAttribute(index, value);
    } else {
        vga.attribute_index = value & 0x3F;
    }
    vga.attribute_data_next = !vga.attribute_data_next;
}
uint8_t ReadPort3C1(uint16_t) { return vga.attribute[vga.attribute_index & 0x1F]; }

// 3DAh  R  input status 1: bit 3 vertical sync, bit 0 display disabled (blanking), bit 2 1
//          (no light pen switch closed); the read resets the attribute index/data flip-flop
uint8_t ReadPort3DA(uint16_t) {
    RetraceStatus status = ClockPollRetrace();
    vga.attribute_data_next = false;
    return uint8_t(0x04 | (status.vertical_retrace ? 0x08 : 0) |
                   (status.display_disabled ? 0x01 : 0));
}

// 3C0h-3CFh, 3D4h-3D5h: the card decodes them all. The indexed registers that hold their values
// are in vga_registers.cpp; the rest (3C3h video enable, 3CBh, 3CDh) read 00h and drop writes.
uint8_t ReadUnmodelledRegister(uint16_t) { return 0x00; }
void WriteUnmodelledRegister(uint16_t, uint8_t) {}

// The display start in the registers, in bytes: in mode 13h 64 KB of addresses; in the VESA
// modes with the extension's bits, within the 1 MB of frame memory.
uint32_t StartAddressBytes() {
    uint32_t address = uint32_t(VgaCrtcRegister(0x0C)) << 8 | VgaCrtcRegister(0x0D);
    if (vga.mode == 0x13) return (address * 4) & 0xFFFF;
    return ((vga.start_high << 16 | address) * 4) % FrameMemoryBytes;
}
uint32_t PanPixels() { return (vga.attribute[0x13] & 0x07) >> 1; }

// The vertical retrace: the card takes the display start for the frame it begins. The CRTC
// counts addresses of four bytes (80 to a line of 320 pixels in mode 13h, wrapping at 64 KB);
// the pel panning moves the picture left by half its value (0, 2, 4, 6: 0-3 pixels). Text mode
// shows page 0.
void TakeDisplayStart(uint64_t) {
    if (vga.mode == 0x03) return;
    vga.shown_start_bytes = StartAddressBytes();
    vga.shown_pan_pixels = PanPixels();
}

// The displayed picture, width x height, from `memory` of `size` bytes (a power of two), lines
// `stride` bytes apart from `start` on, wrapping at the end of memory as the card's address
// counter does.
const uint8_t* Compose(const uint8_t* memory, uint32_t size, uint32_t start, uint32_t stride,
                       int width, int height) {
    uint8_t* out = picture;
    for (int y = 0; y < height; ++y, out += width) {
        uint32_t from = uint32_t((start + uint64_t(y) * stride) % size);
        if (from + uint32_t(width) <= size) {
            std::memcpy(out, memory + from, size_t(width));
        } else {
            for (int x = 0; x < width; ++x) out[x] = memory[(from + uint32_t(x)) % size];
        }
    }
    return picture;
}

void RegisterPorts() {
    for (uint16_t port = 0x3C0; port <= 0x3CF; ++port) {
        RegisterPort(port, ReadUnmodelledRegister, WriteUnmodelledRegister);
    }
    RegisterPort(0x3D4, ReadUnmodelledRegister, WriteUnmodelledRegister);
    RegisterPort(0x3D5, ReadUnmodelledRegister, WriteUnmodelledRegister);
    RegisterPort(0x3C6, ReadPort3C6, WritePort3C6);
    RegisterPort(0x3C7, ReadPort3C7, WritePort3C7);
    RegisterPort(0x3C8, ReadPort3C8, WritePort3C8);
    RegisterPort(0x3C9, ReadPort3C9, WritePort3C9);
    RegisterPort(0x3C0, ReadPort3C0, WritePort3C0);
    RegisterPort(0x3C1, ReadPort3C1, nullptr);
    RegisterPort(0x3DA, ReadPort3DA, nullptr);
    PowerOnVgaRegisters();  // the indexed registers, over the unmodelled ports above
}

}  // namespace

void PowerOnVga() {
    vga = VgaState{};
    vga.offers_linear = card_offers_linear;
    EnterMode(0x03, true, false);
    RegisterPorts();
    OnRetraceStarted(TakeDisplayStart);
    if (vga.offers_linear) RegisterMemory(LinearFrameBufferBase, FrameMemoryBytes, frame_memory);
}

void VgaSetBiosMode(uint8_t mode, bool clear) { EnterMode(mode, clear, false); }

bool VgaSetVesaMode(uint16_t mode, bool clear, bool linear) {
    if (mode != 0x100 && mode != 0x101) return false;
    if (linear && !vga.offers_linear) return false;
    EnterMode(mode, clear, linear);
    return true;
}

bool VgaOffersLinearFrameBuffer() { return vga.offers_linear; }
uint32_t VgaLinearFrameBufferAddress() { return vga.offers_linear ? LinearFrameBufferBase : 0; }

void VgaSetCardOffersLinearFrameBuffer(bool offers) { card_offers_linear = offers; }

bool VgaSetWindow(uint32_t position) {
    uint64_t offset = uint64_t(position) * vga.granularity_kb * 1024;
    if (offset >= FrameMemoryBytes) return false;
    vga.window_position = position;
    MoveWindow(uint32_t(offset));
    return true;
}

uint16_t VgaReportedGranularityKB() { return vga.reported_granularity_kb; }

uint32_t VgaMaxScanLineBytes() {
    uint32_t height = vga.mode == 0x100 ? 400 : 480;
    return FrameMemoryBytes / height / 8 * 8;
}

bool VgaSetScanLineBytes(uint32_t bytes) {
    bytes = std::max<uint32_t>(640, (bytes + 7) / 8 * 8);
    if (bytes > VgaMaxScanLineBytes()) return false;
    vga.scan_line_bytes = bytes;
    VgaBiosSetsCrtc(0x13, uint8_t(bytes / 8));  // the offset counts 8 bytes (its low 8 bits)
    return true;
}

uint32_t VgaScanLineBytes() { return vga.scan_line_bytes; }

bool VgaSetDisplayStart(uint32_t x, uint32_t y) {
    uint64_t bytes = uint64_t(y) * vga.scan_line_bytes + x;
    if (bytes >= FrameMemoryBytes) return false;
    vga.start_x = x;
    vga.start_y = y;
    vga.start_bytes = uint32_t(bytes);
    const uint32_t address = uint32_t(bytes / 4);
    VgaBiosSetsCrtc(0x0C, uint8_t(address >> 8));
    VgaBiosSetsCrtc(0x0D, uint8_t(address));
    vga.start_high = address >> 16;
    vga.attribute[0x13] = uint8_t((bytes % 4) * 2);
    return true;
}

void VgaDisplayStart(uint32_t* x, uint32_t* y) {
    const uint32_t bytes = StartAddressBytes() + PanPixels();
    if (bytes == vga.start_bytes) {
        *x = vga.start_x;
        *y = vga.start_y;
    } else {  // a program moved it through the ports
        *x = bytes % vga.scan_line_bytes;
        *y = bytes / vga.scan_line_bytes;
    }
}
uint32_t VgaFrameMemorySize() { return FrameMemoryBytes; }

FrameView VgaDisplayedFrame(bool consume_dac_changed) {
    FrameView frame;
    frame.mode = vga.mode;
    frame.dac = &vga.dac[0][0];
    frame.pel_mask = vga.pel_mask;
    frame.dac_changed = vga.dac_changed;
    if (consume_dac_changed) vga.dac_changed = false;
    if (vga.mode == 0x13) {
        frame.width = 320;
        frame.height = 200;
        uint32_t start = vga.shown_start_bytes + vga.shown_pan_pixels;
        frame.pixels = start == 0 ? Window() : Compose(Window(), WindowBytes, start, 320, 320, 200);
    } else if (vga.mode == 0x100 || vga.mode == 0x101) {
        FlushWindow();
        frame.width = 640;
        frame.height = vga.mode == 0x100 ? 400 : 480;
        const uint32_t start = vga.shown_start_bytes + vga.shown_pan_pixels;
        frame.pixels = start == 0 && vga.scan_line_bytes == 640
                           ? frame_memory
                           : Compose(frame_memory, FrameMemoryBytes, start, vga.scan_line_bytes,
                                     frame.width, frame.height);
    }
    return frame;
}

uint16_t VideoMode() {
    EnsurePoweredOn();
    return vga.mode;
}

const uint8_t* Dac() {
    EnsurePoweredOn();
    return &vga.dac[0][0];
}

std::vector<uint8_t> FrameMemory() {
    EnsurePoweredOn();
    FlushWindow();
    return std::vector<uint8_t>(frame_memory, frame_memory + FrameMemoryBytes);
}

uint32_t WindowPosition() {
    EnsurePoweredOn();
    return vga.window_position;
}

void VgaSetGranularityKB(uint16_t kb) {
    if (kb == 0) {
        // A broken mode: the BIOS reports 0; the bank register keeps working in 64 KB units.
        vga.reported_granularity_kb = 0;
        vga.granularity_kb = 64;
        return;
    }
    if (kb > 64 || (kb & (kb - 1)) != 0) {
        std::fprintf(stderr, "zentar: window granularity %u KB is not a power of two up to 64\n",
                     kb);
        return;
    }
    vga.granularity_kb = vga.reported_granularity_kb = kb;
}

}  // namespace pc
