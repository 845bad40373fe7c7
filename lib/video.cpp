// Video modes, VESA banking and presenting the virtual screen.
#include <string.h>

#include "zentar.h"

static void CallVideoBios(uint32_t eax, uint32_t ebx = 0, uint32_t edx = 0) {
    MachineRegisters regs;
    regs.EAX = eax;
    regs.EBX = ebx;
    regs.EDX = edx;
    CallInterrupt(0x10, &regs);
}

static void UseWindow() {
    LibraryState.DisplayMemory = LinearPointer(0xA0000);
    LibraryState.LinearFrameBuffer = 0;
}

void SetVGAMode() {
    CallVideoBios(0x0013);
    UseWindow();
    LibraryState.DisplayKind = DisplayVGA;
}

void SetTextMode() {
    CallVideoBios(0x0003);
    UseWindow();
}

static uint8_t* MapLinearFrameBuffer(uint32_t mode, uint32_t lines);

uint8_t SetVESAMode(uint32_t mode) {
    if (mode == 0x100) {
        LibraryState.DisplayKind = DisplayVESA400;
    } else if (mode == 0x101) {
        LibraryState.DisplayKind = DisplayVESA480;
    } else {
        return 1;
    }
    if (QueryVESAMode(mode) == 1) return 1;
    LibraryState.CurrentBank = 0;
    LibraryState.BankLineStart = 0;
    uint8_t* frame = MapLinearFrameBuffer(mode, mode == 0x100 ? 400 : 480);
    if (frame != nullptr) {
        // Bit 14: the linear frame buffer; bit 15 clear: the BIOS clears display memory.
        MachineRegisters regs;
        regs.EAX = 0x4F02;
        regs.EBX = (mode & 0x1FF) | 0x4000;
        CallInterrupt(0x10, &regs);
        if ((regs.EAX & 0xFFFF) == 0x004F) {
            LibraryState.DisplayMemory = frame;
            LibraryState.LinearFrameBuffer = 1;
            return 0;
        }
    }
    // Bits 14 and 15 clear: windowed (banked) access, and the BIOS clears display memory.
    UseWindow();
    CallVideoBios(0x4F02, mode & 0x3FFF);
    SetBank(0);
    return 0;
}

uint8_t SetSVGAMode() { return SetVESAMode(0x101); }

// Layout of the DPMI real-mode call structure (50 bytes).
enum : uint32_t {
    RmEDI = 0x00,
    RmESI = 0x04,
    RmEBP = 0x08,
    RmEBX = 0x10,
    RmEDX = 0x14,
    RmECX = 0x18,
    RmEAX = 0x1C,
    RmFlags = 0x20,
    RmES = 0x22,
    RmDS = 0x24,
    RmSP = 0x2E,
    RmSS = 0x30,
    RmCallSize = 0x32,
};

static void Put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static void Put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void FreeDosBlock(uint16_t selector) {
    MachineRegisters regs;
    regs.EAX = 0x0101;
    regs.EDX = selector;
    CallInterrupt(0x31, &regs);
}

// The mode information block (256 bytes) and the real-mode call structure share one 512-byte
// DOS block: the BIOS writes the first half, the structure sits at offset 256.
static const uint32_t CallStructureOffset = 256;

uint8_t QueryVESAMode(uint32_t mode) {
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = 0x0020;  // 20h paragraphs
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return 1;
    const uint16_t segment = (uint16_t)regs.EAX;
    const uint16_t selector = (uint16_t)regs.EDX;
    uint8_t* block = LinearPointer((uint32_t)segment * 16);

    uint8_t* call = block + CallStructureOffset;
    memset(call, 0, RmCallSize);  // SS:SP 0: the host supplies the real-mode stack
    Put32(call + RmEAX, 0x4F01);
    Put32(call + RmECX, mode);
    Put16(call + RmES, segment);
    Put32(call + RmEDI, 0);

    regs = MachineRegisters{};
    regs.EAX = 0x0300;
    regs.EBX = 0x0010;  // BL = INT 10h, BH = 0
    regs.ECX = 0;       // no words from the protected-mode stack
    regs.ES = selector;
    regs.EDI = CallStructureOffset;
    CallInterrupt(0x31, &regs);
    // Every path out gives the block back: a failed query must not cost conventional memory.
    if (regs.Flags & CarryFlag) {
        FreeDosBlock(selector);
        return 1;
    }

    const uint16_t granularity = (uint16_t)(block[4] | (block[5] << 8));
    LibraryState.WindowGranularity = granularity;
    FreeDosBlock(selector);
    return granularity == 0 ? 1 : 0;
}

// One VBE call through the DPMI host's real-mode interrupt (0300h) with a 512-byte buffer in
// a DOS block: ES:DI points at it, `signature` (4 bytes or nullptr) is put in its first bytes,
// and `out` gets its first `bytes` after the call. 1 when the host or the BIOS refuses (AX
// other than 004Fh).
static uint8_t CallVbeWithBuffer(uint32_t function, uint32_t ecx, const char* signature,
                                 uint8_t* out, uint32_t bytes) {
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = 0x0030;  // 30h paragraphs: the buffer, then the call structure at 512
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return 1;
    const uint16_t segment = (uint16_t)regs.EAX;
    const uint16_t selector = (uint16_t)regs.EDX;
    uint8_t* block = LinearPointer((uint32_t)segment * 16);
    memset(block, 0, 512);
    if (signature != nullptr) memcpy(block, signature, 4);
    uint8_t* call = block + 512;
    memset(call, 0, RmCallSize);
    Put32(call + RmEAX, function);
    Put32(call + RmECX, ecx);
    Put16(call + RmES, segment);

    regs = MachineRegisters{};
    regs.EAX = 0x0300;
    regs.EBX = 0x0010;
    regs.ES = selector;
    regs.EDI = 512;
    CallInterrupt(0x31, &regs);
    const uint16_t status = (uint16_t)(call[RmEAX] | (call[RmEAX + 1] << 8));
    const uint8_t failed = (regs.Flags & CarryFlag) || status != 0x004F;
    if (!failed) memcpy(out, block, bytes);
    FreeDosBlock(selector);
    return failed;
}

// The card's linear frame buffer for `mode` mapped into the program's address space, or
// nullptr where the card has none: a VBE 2.0 BIOS (4F00h), the mode's attribute bit 7 and
// PhysBasePtr (4F01h), and the DPMI host's mapping of the mode's lines (0800h).
static uint8_t* MapLinearFrameBuffer(uint32_t mode, uint32_t lines) {
    uint8_t info[256];
    if (CallVbeWithBuffer(0x4F00, 0, "VBE2", info, 6) != 0) return nullptr;
    if (memcmp(info, "VESA", 4) != 0 || (info[4] | (info[5] << 8)) < 0x0200) return nullptr;
    if (CallVbeWithBuffer(0x4F01, mode, nullptr, info, 256) != 0) return nullptr;
    const uint32_t physical = (uint32_t)info[0x28] | ((uint32_t)info[0x29] << 8) |
                              ((uint32_t)info[0x2A] << 16) | ((uint32_t)info[0x2B] << 24);
    if ((info[0] & 0x80) == 0 || physical == 0) return nullptr;
    const uint32_t bytes = lines * 640;
    MachineRegisters regs;
    regs.EAX = 0x0800;
    regs.EBX = physical >> 16;
    regs.ECX = physical & 0xFFFF;
    regs.ESI = bytes >> 16;
    regs.EDI = bytes & 0xFFFF;
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return nullptr;
    return LinearPointer(((regs.EBX & 0xFFFF) << 16) | (regs.ECX & 0xFFFF));
}

// Where the first line that begins in each 64 KB bank starts inside the window (640-byte lines).
static const int32_t BankFirstLineOffset[5] = {0, 384, 128, 512, 256};

void SetBank(int32_t bank) {
    // In granularity units, so that bank k always starts at byte k x 65536 of the frame.
    const int32_t position = (bank * 64) / LibraryState.WindowGranularity;
    if (bank >= 0 && bank <= 4) LibraryState.BankLineStart = BankFirstLineOffset[bank];
    LibraryState.CurrentBank = bank;
    CallVideoBios(0x4F05, 0x0000, (uint32_t)(uint16_t)position);
}

static inline void SelectBank(int32_t bank) {
    if (bank != LibraryState.CurrentBank) SetBank(bank);
}

int32_t CopyLineToDisplay(const uint8_t* source, int32_t line, int32_t x, int32_t count) {
    if (LibraryState.LinearFrameBuffer) {
        memcpy(LibraryState.DisplayMemory + (intptr_t)line * 640 + x, source, (size_t)count);
        return 0;
    }
    // The bank by four comparisons; the line shared with the next bank, and how many of its
    // bytes stay in this one.
    int32_t bank, local, split;
    if (line <= 102) {
        bank = 0, local = line, split = line == 102 ? 256 : 0;
    } else if (line <= 204) {
        bank = 1, local = line - 103, split = line == 204 ? 512 : 0;
    } else if (line <= 307) {
        bank = 2, local = line - 205, split = line == 307 ? 128 : 0;
    } else if (line <= 409) {
        bank = 3, local = line - 308, split = line == 409 ? 384 : 0;
    } else {
        bank = 4, local = line - 410, split = 0;
    }
    uint8_t* const window = LibraryState.DisplayMemory;

    // Selecting the bank sets where its first line starts: the line's place is read after.
    if (split != 0 && x >= split) {
        SelectBank(bank + 1);
        memcpy(window + (x - split), source, (size_t)count);
    } else if (split == 0 || x + count <= split) {
        SelectBank(bank);
        memcpy(window + LibraryState.BankLineStart + (intptr_t)local * 640 + x, source,
               (size_t)count);
    } else {
        const int32_t first = split - x;
        SelectBank(bank);
        memcpy(window + LibraryState.BankLineStart + (intptr_t)local * 640 + x, source,
               (size_t)first);
        SetBank(bank + 1);
        memcpy(window, source + first, (size_t)(count - first));
    }
    return 0;
}

// A view as wide as the virtual screen is one run of bytes, laid out exactly as the display's
// lines are: it goes over in whole blocks, a bank at a time on VESA, with the same bank changes
// the line-by-line copy makes (a compared change to bank 0, then one move per bank edge).
static void ShowWholeVESAFrame(const uint8_t* source, int32_t lines) {
    const uint32_t bytes = (uint32_t)lines * 640;
    for (int32_t bank = 0; (uint32_t)bank * 65536 < bytes; bank++) {
        if (bank == 0) SelectBank(0);
        else SetBank(bank);
        const uint32_t start = (uint32_t)bank * 65536;
        const uint32_t count = bytes - start < 65536 ? bytes - start : 65536;
        memcpy(LibraryState.DisplayMemory, source + start, count);
    }
}

void ShowScreen(int32_t x, int32_t y) {
    const uint8_t* source = LibraryState.VirtualScreen + (intptr_t)y * LibraryState.ScreenWidth + x;
    if (LibraryState.DisplayKind == DisplayVGA) {
        if (LibraryState.ScreenWidth == 320) {
            memcpy(LibraryState.DisplayMemory, source, 64000);
            return;
        }
        uint8_t* out = LibraryState.DisplayMemory;
        for (int32_t i = 0; i < 200; i++) {
            memcpy(out, source, 320);
            out += 320;
            source += LibraryState.ScreenWidth;
        }
        return;
    }
    const int32_t lines = LibraryState.DisplayKind == DisplayVESA400 ? 400 : 480;
    if (LibraryState.ScreenWidth == 640) {
        if (LibraryState.LinearFrameBuffer) {
            memcpy(LibraryState.DisplayMemory, source, (size_t)lines * 640);
            return;
        }
        ShowWholeVESAFrame(source, lines);
        return;
    }
    for (int32_t i = 0; i < lines; i++) {
        CopyLineToDisplay(source, i, 0, 640);
        source += LibraryState.ScreenWidth;
    }
}

int32_t ShowArea(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width, int32_t lines) {
    const uint8_t* source =
        LibraryState.VirtualScreen + (intptr_t)sy * LibraryState.ScreenWidth + sx;
    if (LibraryState.DisplayKind == DisplayVGA) {
        uint8_t* out = LibraryState.DisplayMemory + (intptr_t)dy * 320 + dx;
        for (int32_t i = 0; i < lines; i++) {
            memcpy(out, source, (size_t)width);
            out += 320;
            source += LibraryState.ScreenWidth;
        }
        return 0;
    }
    for (int32_t n = dy; n < dy + lines; n++) {
        CopyLineToDisplay(source, n, dx, width);
        source += LibraryState.ScreenWidth;
    }
    return 0;
}

// Bit 3 of the input status register is 1 during vertical retrace: wait out the one in
// progress, then catch the start of the next.
void WaitRetrace() {
    while (PortIn(0x3DA) & 0x08) {}
    while (!(PortIn(0x3DA) & 0x08)) {}
}
