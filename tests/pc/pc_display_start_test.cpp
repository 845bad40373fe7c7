// Where the picture starts in display memory, and what the card says about the registers it
// holds but does not draw from: the start address and pel panning of mode 13h, the VESA display
// start and logical line, the window function a program far-calls, the DAC width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

class DisplayStart : public zentar_test::QuietMachineTest {};

MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.ECX = ecx;
    r.EDX = edx;
    CallInterrupt(0x10, &r);
    return r;
}

void Crtc(uint8_t index, uint8_t value) {
    PortOut(0x3D4, index);
    PortOut(0x3D5, value);
}

void Attribute(uint8_t index, uint8_t value) {
    PortIn(0x3DA);  // the flip-flop to index
    PortOut(0x3C0, uint8_t(index | 0x20));
    PortOut(0x3C0, value);
}

// The palette index of every pixel of the picture the card hands over now.
std::vector<uint8_t> Indices(int* width = nullptr) {
    pc::Picture p = pc::CurrentPicture();
    if (width) *width = p.width;
    const uint8_t* dac = pc::Dac();
    std::vector<uint8_t> out;
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        // The test palette below gives every index its own red.
        int red = (p.rgb[i] * 63 + 127) / 255;
        int index = 0;
        while (index < 255 && dac[index * 3] != red) ++index;
        out.push_back(uint8_t(index));
    }
    return out;
}

// Entries 0-63 get red = the index: a pixel's index is read back from the picture's red.
void RampPalette() {
    PortOut(0x3C8, 0);
    for (int i = 0; i < 64; ++i) {
        PortOut(0x3C9, uint8_t(i));
        PortOut(0x3C9, 0);
        PortOut(0x3C9, 0);
    }
}

TEST_F(DisplayStart, Mode13StartAddressAndPelPanningAreTakenAtTheRetrace) {
    Int10(0x13);
    RampPalette();
    uint8_t* screen = ConventionalMemory + 0xA0000;
    for (uint32_t i = 0; i < 0x10000; ++i) screen[i] = uint8_t((i / 7) % 64);
    struct Case {
        const char* what;
        uint16_t address;
        uint8_t panning;
        uint32_t first_byte;  // of the window, shown at the top left
    };
    const Case cases[] = {
        {"at 0", 0, 0, 0},
        {"one line down: 80 addresses", 80, 0, 320},
        {"a second page at 8000h bytes", 0x2000, 0, 0x8000},
        {"three pixels of pel panning (6)", 80, 6, 323},
        {"odd panning values shift by half", 0, 3, 1},
        {"wrapping at 64 KB", 0x3F00, 0, 0xFC00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crtc(0x0C, uint8_t(c.address >> 8));
        Crtc(0x0D, uint8_t(c.address));
        Attribute(0x13, c.panning);
        pc::IdleToNextRetrace();
        std::vector<uint8_t> shown = Indices();
        ASSERT_EQ(shown.size(), 64000u);
        for (uint32_t at : {0u, 1u, 319u, 320u, 199u * 320 + 319}) {
            SCOPED_TRACE(at);
            EXPECT_EQ(shown[at], screen[(c.first_byte + at) & 0xFFFF]);
        }
    }
    // Written during the display, the start waits for the next retrace.
    pc::IdleToNextRetrace();
    Crtc(0x0C, 0x00);
    Crtc(0x0D, 0x50);
    Attribute(0x13, 0);
    EXPECT_EQ(Indices()[0], screen[0xFC00]) << "not before the retrace";
    pc::IdleToNextRetrace();
    EXPECT_EQ(Indices()[0], screen[320]);
    // A mode set puts the start back at 0.
    Int10(0x93);  // 13h, memory kept
    RampPalette();
    pc::IdleToNextRetrace();
    EXPECT_EQ(Indices()[5], screen[5]);
}

TEST_F(DisplayStart, VesaDisplayStartAndLogicalLine) {
    ASSERT_EQ(Int10(0x4F02, 0x100).EAX, 0x004Fu);
    RampPalette();
    // 4F06h: the line in pixels (BL 0) or bytes (BL 2), rounded up to 8; never under the width.
    MachineRegisters r = Int10(0x4F06, 0x00, 1000);
    EXPECT_EQ(r.EAX, 0x004Fu);
    EXPECT_EQ(r.EBX & 0xFFFF, 1000u);
    EXPECT_EQ(r.ECX & 0xFFFF, 1000u);
    EXPECT_EQ(r.EDX & 0xFFFF, 1048u);  // lines of 1000 bytes in 1 MB
    EXPECT_EQ(Int10(0x4F06, 0x02, 1001).EBX & 0xFFFF, 1008u);
    EXPECT_EQ(Int10(0x4F06, 0x00, 320).EBX & 0xFFFF, 640u);
    EXPECT_EQ(Int10(0x4F06, 0x03).EBX & 0xFFFF, 2616u);  // 400 lines of it fit in 1 MB
    EXPECT_EQ(Int10(0x4F06, 0x00, 4000).EAX, 0x024Fu);
    ASSERT_EQ(Int10(0x4F06, 0x00, 800).EAX, 0x004Fu);
    EXPECT_EQ(Int10(0x4F06, 0x01).ECX & 0xFFFF, 800u);

    // Fill frame memory through the window: byte n holds (n / 5) % 64.
    for (uint32_t bank = 0; bank < 16; ++bank) {
        ASSERT_EQ(Int10(0x4F05, 0, 0, bank).EAX, 0x004Fu);
        for (uint32_t i = 0; i < 0x10000; ++i) {
            ConventionalMemory[0xA0000 + i] = uint8_t(((bank << 16 | i) / 5) % 64);
        }
    }
    auto byte = [](uint64_t n) { return uint8_t((n % (1u << 20)) / 5 % 64); };
    struct Case {
        const char* what;
        uint8_t bl;
        uint16_t x, y;
    };
    const Case cases[] = {
        {"the second page, below the first", 0x00, 0, 400},
        {"scrolled right by 3 pixels", 0x00, 3, 10},
        {"during the retrace (80h)", 0x80, 100, 900},
        {"last lines wrap to the start of memory", 0x00, 0, 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = pc::RetraceCount();
        ASSERT_EQ(Int10(0x4F07, c.bl, c.x, c.y).EAX, 0x004Fu);
        EXPECT_EQ(pc::RetraceCount(), before + (c.bl == 0x80 ? 1 : 0));
        MachineRegisters got = Int10(0x4F07, 0x01);
        EXPECT_EQ(got.ECX & 0xFFFF, c.x);
        EXPECT_EQ(got.EDX & 0xFFFF, c.y);
        pc::IdleToNextRetrace();
        int width = 0;
        std::vector<uint8_t> shown = Indices(&width);
        ASSERT_EQ(width, 640);
        const uint64_t start = uint64_t(c.y) * 800 + c.x;
        for (uint32_t row : {0u, 1u, 399u}) {
            for (uint32_t x : {0u, 639u}) {
                SCOPED_TRACE(testing::Message() << row << "," << x);
                EXPECT_EQ(shown[row * 640 + x], byte(start + row * 800 + x));
            }
        }
    }
    EXPECT_EQ(Int10(0x4F07, 0x00, 0, 1400).EAX, 0x014Fu);  // 1400 lines of 800 pass 1 MB
    EXPECT_EQ(Int10(0x4F07, 0x02).EAX, 0x014Fu);
    Int10(0x13);
    EXPECT_EQ(Int10(0x4F07, 0x00, 0, 1).EAX, 0x034Fu);  // no VESA mode
    EXPECT_EQ(Int10(0x4F06, 0x01).EAX, 0x034Fu);
}

// In a VESA mode the CRTC start address and the pel panning are the display start that 4F07h
// sets: written through the ports they move the picture at the next retrace, 4F07h reports
// where they put it, and 4F07h writes them (with the address bits past 256 KB in the card's
// own extension, which the CRTC's 16 bits leave as they are).
TEST_F(DisplayStart, VesaStartAddressIsTheCrtcStartAddress) {
    ASSERT_EQ(Int10(0x4F02, 0x100).EAX, 0x004Fu);
    RampPalette();
    for (uint32_t bank = 0; bank < 16; ++bank) {
        ASSERT_EQ(Int10(0x4F05, 0, 0, bank).EAX, 0x004Fu);
        for (uint32_t i = 0; i < 0x10000; ++i) {
            ConventionalMemory[0xA0000 + i] = uint8_t(((bank << 16 | i) / 5) % 64);
        }
    }
    auto byte = [](uint64_t n) { return uint8_t((n % (1u << 20)) / 5 % 64); };
    auto expect_shown_from = [&](uint64_t start) {
        std::vector<uint8_t> shown = Indices();
        for (uint32_t at : {0u, 1u, 639u, 640u, 399u * 640 + 639}) {
            SCOPED_TRACE(at);
            EXPECT_EQ(shown[at], byte(start + at));
        }
    };
    using XY = std::pair<uint32_t, uint32_t>;
    auto reported = [] {
        MachineRegisters got = Int10(0x4F07, 0x01);
        return XY(got.ECX & 0xFFFF, got.EDX & 0xFFFF);
    };
    auto crtc = [](uint8_t index) {
        PortOut(0x3D4, index);
        return PortIn(0x3D5);
    };

    // Through the ports: line 400 (64000 addresses of four bytes), then a pixel of panning.
    pc::IdleToNextRetrace();
    Crtc(0x0C, 0xFA);
    Crtc(0x0D, 0x00);
    expect_shown_from(0);  // not before the retrace
    pc::IdleToNextRetrace();
    expect_shown_from(400 * 640);
    EXPECT_EQ(reported(), XY(0, 400));
    Attribute(0x13, 0x02);
    pc::IdleToNextRetrace();
    expect_shown_from(400 * 640 + 1);
    EXPECT_EQ(reported(), XY(1, 400));

    // 4F07h writes the registers: 700 lines and 5 pixels are 112001 addresses and a pixel.
    ASSERT_EQ(Int10(0x4F07, 0x00, 5, 700).EAX, 0x004Fu);
    EXPECT_EQ(crtc(0x0C), 0xB5);
    EXPECT_EQ(crtc(0x0D), 0x81);
    PortIn(0x3DA);
    PortOut(0x3C0, 0x33);
    EXPECT_EQ(PortIn(0x3C1), 0x02);
    pc::IdleToNextRetrace();
    expect_shown_from(700 * 640 + 5);
    EXPECT_EQ(reported(), XY(5, 700));
    // The CRTC's 16 bits move the picture within the 256 KB the extension selects.
    Crtc(0x0C, 0x00);
    Crtc(0x0D, 0x00);
    Attribute(0x13, 0x00);
    pc::IdleToNextRetrace();
    expect_shown_from(0x40000);
    EXPECT_EQ(reported(), XY(0x40000 % 640, 0x40000 / 640));
    // A mode set starts at 0 again.
    ASSERT_EQ(Int10(0x4F02, 0x8100).EAX, 0x004Fu);
    RampPalette();
    pc::IdleToNextRetrace();
    expect_shown_from(0);
}

// The window function of 4F01h, far-called through DPMI 0301h as a program calls it to switch
// banks without int 10h.
TEST_F(DisplayStart, WindowFunctionSwitchesBanksLike4F05) {
    ASSERT_EQ(Int10(0x4F02, 0x101).EAX, 0x004Fu);
    MachineRegisters r;
    r.EAX = 0x0100;
    r.EBX = 32;
    CallInterrupt(0x31, &r);
    ASSERT_EQ(r.Flags & CarryFlag, 0u);
    const uint16_t segment = uint16_t(r.EAX), selector = uint16_t(r.EDX);
    uint8_t* block = ConventionalMemory + segment * 16;
    r = MachineRegisters{};
    r.EAX = 0x4F01;
    r.ECX = 0x101;
    r.ES = selector;
    CallInterrupt(0x10, &r);
    ASSERT_EQ(r.EAX, 0x004Fu);
    const uint16_t offset = uint16_t(block[0x0C] | block[0x0D] << 8);
    const uint16_t code_segment = uint16_t(block[0x0E] | block[0x0F] << 8);
    ASSERT_NE(uint32_t(code_segment) * 16 + offset, 0u) << "a routine, not 0000:0000";

    auto far_call = [&](uint16_t bx, uint16_t dx, uint16_t cs) {
        uint8_t* s = block + 256;
        std::memset(s, 0, 50);
        s[0x10] = uint8_t(bx), s[0x11] = uint8_t(bx >> 8);
        s[0x14] = uint8_t(dx), s[0x15] = uint8_t(dx >> 8);
        s[0x2A] = uint8_t(offset), s[0x2B] = uint8_t(offset >> 8);
        s[0x2C] = uint8_t(cs), s[0x2D] = uint8_t(cs >> 8);
        MachineRegisters call;
        call.EAX = 0x0301;
        call.ES = selector;
        call.EDI = 256;
        CallInterrupt(0x31, &call);
        return call;
    };
    MachineRegisters call = far_call(0x0000, 3, code_segment);
    EXPECT_EQ(call.Flags & CarryFlag, 0u);
    EXPECT_EQ(pc::WindowPosition(), 3u);
    ConventionalMemory[0xA0000 + 10] = 0x5A;
    EXPECT_EQ(pc::FrameMemory()[3 * 0x10000 + 10], 0x5A);
    call = far_call(0x0100, 0, code_segment);  // BH 1: where the window is
    EXPECT_EQ(block[256 + 0x14], 3);
    // A far call to where no routine lives fails instead of jumping there.
    call = far_call(0x0000, 1, uint16_t(code_segment + 1));
    EXPECT_NE(call.Flags & CarryFlag, 0u);
    EXPECT_EQ(pc::WindowPosition(), 3u);
}

TEST_F(DisplayStart, DacWidthIsSixBitsWhateverIsAskedFor) {
    struct Case {
        uint32_t ebx, eax, bh;
    };
    const Case cases[] = {{0x0800, 0x004F, 6},
                          {0x0600, 0x004F, 6},
                          {0x0001, 0x004F, 6},
                          {0x0002, 0x014F, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ebx);
        MachineRegisters r = Int10(0x4F08, c.ebx);
        EXPECT_EQ(r.EAX, c.eax);
        if (c.bh) {
            EXPECT_EQ((r.EBX >> 8) & 0xFF, c.bh);
        }
    }
}

// Registers the card holds but does not draw from: one line the first time a program sets one
// to what would change the picture on a PC; nothing for the values the BIOS sets, nor for the
// registers the picture is drawn from.
TEST_F(DisplayStart, UnshownRegistersAreNamedOnceWhenTheyWouldChangeThePicture) {
    Int10(0x13);
    struct Case {
        const char* what;
        uint16_t port;  // index port, or 3C0h for the attribute controller
        uint8_t index, value;
        const char* said;  // nullptr: nothing
    };
    const Case cases[] = {
        {"BIOS value of the offset", 0x3D4, 0x13, 0x28, nullptr},
        {"the start address is drawn", 0x3D4, 0x0C, 0x12, nullptr},
        {"the pel panning is drawn", 0x3C0, 0x13, 0x02, nullptr},
        {"the DAC mask is drawn", 0x3C6, 0, 0x0F, nullptr},
        {"CRTC unlock: the protect bit changes no picture", 0x3D4, 0x11, 0x0E, nullptr},
        {"unchained memory", 0x3C4, 0x04, 0x06, "sequencer 04h (memory mode) set to 06h"},
        {"said once per register", 0x3C4, 0x04, 0x02, nullptr},
        {"map mask", 0x3C4, 0x02, 0x01, "sequencer 02h (map mask) set to 01h"},
        {"byte mode", 0x3D4, 0x17, 0xE3, "CRTC 17h (mode control) set to E3h"},
        {"line compare still below the picture (511)", 0x3D4, 0x09, 0x01, nullptr},
        {"split screen at scan line 255", 0x3D4, 0x07, 0x0F,
         "CRTC 18h (line compare) set to scan line 255"},
        {"double scan off", 0x3D4, 0x09, 0x00, "CRTC 09h (maximum scan line) set to 00h"},
        {"write mode", 0x3CE, 0x05, 0x41, "graphics 05h (mode) set to 41h"},
        {"border colour", 0x3C0, 0x11, 0x04, "attribute 11h (overscan) set to 04h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        if (c.port == 0x3C0) {
            Attribute(c.index, c.value);
        } else if (c.port == 0x3C6) {
            PortOut(0x3C6, c.value);
        } else {
            PortOut(c.port, c.index);
            PortOut(uint16_t(c.port + 1), c.value);
        }
        std::string said = testing::internal::GetCapturedStderr();
        if (c.said == nullptr) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(said.find("on a PC"), said.rfind("on a PC")) << "one line";
        }
    }
    testing::internal::CaptureStderr();
    Crtc(0x18, 0x80);
    Crtc(0x09, 0x03);
    PortOut(0x3C4, 0x04);
    PortOut(0x3C5, 0x06);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "each said once";
    // Mode sets write the registers themselves, and say nothing.
    testing::internal::CaptureStderr();
    Int10(0x03);
    Int10(0x13);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The same notes in text mode and the VESA modes, for the registers the card holds but does not
// draw from there, against the values the BIOS set for the mode (the cursor it moved, the line
// 4F06h set): each case starts from a fresh power-on unless it says it carries on.
TEST_F(DisplayStart, UnshownRegistersOfTextAndVesaModesAreNamedToo) {
    struct Write {
        uint16_t port;  // index port, 3C0h for the attribute controller, 3C6h the DAC mask
        uint8_t index, value;
    };
    struct Case {
        const char* what;
        uint16_t mode;
        std::vector<uint32_t> bios;  // an int 10h call first: AX, BX, CX, DX
        std::vector<Write> writes;
        const char* said;       // nullptr: nothing
        bool carry_on = false;  // no power-on first: what was said before stays said
    };
    const Case cases[] = {
        {"text: the cursor hidden",
         0x03,
         {},
         {{0x3D4, 0x0A, 0x20}},
         "CRTC 0Ah (cursor start) set to 20h"},
        {"text: the BIOS's cursor shape",
         0x03,
         {},
         {{0x3D4, 0x0A, 0x0D}, {0x3D4, 0x0B, 0x0E}},
         nullptr},
        {"text: another page shown",
         0x03,
         {},
         {{0x3D4, 0x0C, 0x08}},
         "CRTC 0Ch (start address high) set to 08h"},
        {"text: the cursor where the BIOS put it (row 1, column 5)",
         0x03,
         {0x0200, 0, 0, 0x0105},
         {{0x3D4, 0x0E, 0x00}, {0x3D4, 0x0F, 0x55}},
         nullptr},
        {"text: the cursor elsewhere",
         0x03,
         {0x0200, 0, 0, 0x0105},
         {{0x3D4, 0x0E, 0x00}, {0x3D4, 0x0F, 0x56}},
         "CRTC 0Fh (cursor location low) set to 56h"},
        {"text: bright backgrounds instead of blinking",
         0x03,
         {},
         {{0x3C0, 0x10, 0x04}},
         "attribute 10h (mode control) set to 04h"},
        {"text: the BIOS's palette and panning",
         0x03,
         {},
         {{0x3C0, 0x06, 0x14}, {0x3C0, 0x13, 0x08}},
         nullptr},
        {"text: a palette register",
         0x03,
         {},
         {{0x3C0, 0x01, 0x39}},
         "attribute 01h (palette) set to 39h"},
        {"text: another font",
         0x03,
         {},
         {{0x3C4, 0x03, 0x05}},
         "sequencer 03h (character map select) set to 05h"},
        {"text: cells of 8 scan lines",
         0x03,
         {},
         {{0x3D4, 0x09, 0x47}},
         "CRTC 09h (maximum scan line) set to 47h"},
        {"text: the DAC mask is drawn", 0x03, {}, {{0x3C6, 0, 0x0F}}, nullptr},
        {"VESA: the start address and the pel panning are drawn",
         0x100,
         {},
         {{0x3D4, 0x0C, 0x12}, {0x3C0, 0x13, 0x02}},
         nullptr},
        {"VESA: unchained memory",
         0x100,
         {},
         {{0x3C4, 0x04, 0x06}},
         "sequencer 04h (memory mode) set to 06h"},
        {"then text mode: said once per register and run",
         0x03,
         {},
         {{0x3C4, 0x04, 0x06}},
         nullptr,
         true},
        {"VESA: the BIOS's offset and timing",
         0x101,
         {},
         {{0x3D4, 0x13, 0x50}, {0x3D4, 0x11, 0x0C}, {0x3D4, 0x06, 0x0B}, {0x3D4, 0x12, 0xDF}},
         nullptr},
        {"VESA: 480-line timing in the 400-line mode",
         0x100,
         {},
         {{0x3D4, 0x11, 0x0E}, {0x3D4, 0x06, 0x0B}},
         "CRTC 06h (vertical total) set to 0Bh"},
        {"VESA: the offset 4F06h set",
         0x100,
         {0x4F06, 0x00, 800, 0},
         {{0x3D4, 0x13, 0x64}},
         nullptr},
        {"VESA: another offset than 4F06h's",
         0x100,
         {0x4F06, 0x00, 800, 0},
         {{0x3D4, 0x13, 0x50}},
         "CRTC 13h (offset) set to 50h"},
        {"VESA: scan line 450 is below the 400-line picture",
         0x100,
         {},
         {{0x3D4, 0x09, 0x00}, {0x3D4, 0x18, 0xC2}},
         nullptr},
        {"VESA: scan line 450 splits the 480-line picture",
         0x101,
         {},
         {{0x3D4, 0x09, 0x00}, {0x3D4, 0x18, 0xC2}},
         "CRTC 18h (line compare) set to scan line 450"},
        {"VESA: the DAC mask is drawn", 0x101, {}, {{0x3C6, 0, 0x0F}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.carry_on) pc::PowerOnReset();
        if (c.mode == 0x03) {
            Int10(0x03);
        } else {
            ASSERT_EQ(Int10(0x4F02, c.mode).EAX, 0x004Fu);
        }
        if (!c.bios.empty()) Int10(c.bios[0], c.bios[1], c.bios[2], c.bios[3]);
        testing::internal::CaptureStderr();
        for (const Write& w : c.writes) {
            if (w.port == 0x3C0) {
                Attribute(w.index, w.value);
            } else if (w.port == 0x3C6) {
                PortOut(0x3C6, w.value);
            } else {
                PortOut(w.port, w.index);
                PortOut(uint16_t(w.port + 1), w.value);
            }
        }
        std::string said = testing::internal::GetCapturedStderr();
        if (c.said == nullptr) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(said.find("on a PC"), said.rfind("on a PC")) << "one line";
        }
    }
}

}  // namespace
