// VESA controller information (int 10h AX=4F00h) as a VESA program asks for it first: from
// protected mode with a selector, and from real mode through DPMI 0300h with a segment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// Asks the video BIOS for the VESA information block and reads the answer straight out of
// ConventionalMemory. A typical test allocates DOS memory through DPMI, fills it with a known byte
// or a request signature, makes the call, then checks AX, the fields and the bytes around the
// buffer. The selector names the memory in the call, while the segment times 16 gives its index
// for reading. A power-on reset comes before each test.
class Vbe : public ::testing::Test {
protected:
    void SetUp() override { pc::PowerOnReset(); }
};

uint16_t Word(uint32_t linear) {
    return uint16_t(ConventionalMemory[linear] | ConventionalMemory[linear + 1] << 8);
}

// A real-mode far pointer at `linear`, as a linear address.
uint32_t FarPointerAt(uint32_t linear) { return uint32_t(Word(linear + 2)) * 16 + Word(linear); }

std::string StringAt(uint32_t linear) {
    return std::string(reinterpret_cast<const char*>(ConventionalMemory + linear));
}

// The closing FFFFh is kept in the result, so comparing lists also proves the terminator. Reading
// stops after 64 words, and a list without an end then fails to match.
std::vector<uint16_t> ModeList(uint32_t linear) {
    std::vector<uint16_t> modes;
    for (int i = 0; i < 64; ++i, linear += 2) {
        modes.push_back(Word(linear));
        if (modes.back() == 0xFFFF) break;
    }
    return modes;
}

struct Block {
    uint16_t segment = 0;
    uint16_t selector = 0;
};

// DPMI 0100h counts in 16-byte paragraphs: 64 gives 1024 bytes. AX returns the real-mode segment
// and DX a selector for the same memory.
Block AllocateDos(uint16_t paragraphs) {
    MachineRegisters r;
    r.EAX = 0x0100;
    r.EBX = paragraphs;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    return Block{uint16_t(r.EAX), uint16_t(r.EDX)};
}

// The caller reads AX from the result: 004Fh is success, 014Fh a failed call. A buffer that begins
// with VBE2 asks for the 512-byte form, otherwise 256 bytes are written.
MachineRegisters ControllerInfo(uint16_t es, uint32_t edi) {
    MachineRegisters r;
    r.EAX = 0x4F00;
    r.ES = es;
    r.EDI = edi;
    CallInterrupt(0x10, &r);
    return r;
}

// What every form of the block says.
void ExpectCommonFields(uint32_t block) {
    EXPECT_EQ(std::memcmp(ConventionalMemory + block, "VESA", 4), 0);
    EXPECT_EQ(Word(block + 0x04), 0x0200);
    EXPECT_EQ(Word(block + 0x0A) | Word(block + 0x0C), 0);  // a 6-bit DAC, nothing more
    EXPECT_EQ(Word(block + 0x12), 16);                      // 1 MB in 64 KB blocks
    EXPECT_EQ(ModeList(FarPointerAt(block + 0x0E)), (std::vector<uint16_t>{0x100, 0x101, 0xFFFF}));
    EXPECT_FALSE(StringAt(FarPointerAt(block + 0x06)).empty());
}

TEST_F(Vbe, InformationBlockFromProtectedMode) {
    Block b = AllocateDos(64);
    uint32_t linear = uint32_t(b.segment) * 16;
    std::memset(ConventionalMemory + linear, 0xAA, 1024);
    MachineRegisters r = ControllerInfo(b.selector, 0x10);
    EXPECT_EQ(uint16_t(r.EAX), 0x004F);
    ExpectCommonFields(linear + 0x10);
    EXPECT_EQ(ConventionalMemory[linear + 0x0F], 0xAA);         // nothing before the buffer
    EXPECT_EQ(ConventionalMemory[linear + 0x10 + 0xFF], 0x00);  // 256 bytes written
    EXPECT_EQ(ConventionalMemory[linear + 0x10 + 0x100], 0xAA);
    uint32_t modes = FarPointerAt(linear + 0x10 + 0x0E);
    EXPECT_TRUE(modes < linear || modes >= linear + 0x110);  // in the BIOS, not in the buffer

    // The same through the flat selector, with a linear offset.
    r = ControllerInfo(pc::FlatDataSelector, linear + 0x200);
    EXPECT_EQ(uint16_t(r.EAX), 0x004F);
    ExpectCommonFields(linear + 0x200);
}

TEST_F(Vbe, Vbe2RequestGetsTheLongFormWithEverythingInTheBuffer) {
    Block b = AllocateDos(64);
    // This is the buffer itself, 20h into the block, to match the EDI passed below. The 600 filled
    // bytes reach past the 512-byte form, so byte 512 would show an overrun.
    uint32_t linear = uint32_t(b.segment) * 16 + 0x20;
    std::memset(ConventionalMemory + linear, 0xAA, 600);
    std::memcpy(ConventionalMemory + linear, "VBE2", 4);
    MachineRegisters r = ControllerInfo(b.selector, 0x20);
    EXPECT_EQ(uint16_t(r.EAX), 0x004F);
    ExpectCommonFields(linear);
    EXPECT_EQ(ConventionalMemory[linear + 511], 0x00);
    EXPECT_EQ(ConventionalMemory[linear + 512], 0xAA);
    // The pointers to the OEM string, mode list, vendor, product and revision.
    for (uint32_t field : {0x06u, 0x0Eu, 0x16u, 0x1Au, 0x1Eu}) {
        SCOPED_TRACE(field);
        uint32_t target = FarPointerAt(linear + field);
        EXPECT_GE(target, linear);
        EXPECT_LT(target, linear + 512);
    }
    EXPECT_FALSE(StringAt(FarPointerAt(linear + 0x16)).empty());  // vendor
    EXPECT_FALSE(StringAt(FarPointerAt(linear + 0x1A)).empty());  // product
}

TEST_F(Vbe, EveryListedModeHasModeInformation) {
    Block b = AllocateDos(64);
    ASSERT_EQ(uint16_t(ControllerInfo(b.selector, 0).EAX), 0x004F);
    // The list is copied before the loop starts, so the mode information written at 200h cannot
    // disturb it.
    for (uint16_t mode : ModeList(FarPointerAt(uint32_t(b.segment) * 16 + 0x0E))) {
        if (mode == 0xFFFF) break;
        MachineRegisters r;
        r.EAX = 0x4F01;
        r.ECX = mode;
        r.ES = b.selector;
        r.EDI = 0x200;
        CallInterrupt(0x10, &r);
        EXPECT_EQ(uint16_t(r.EAX), 0x004F) << std::hex << mode;
    }
}

TEST_F(Vbe, InformationBlockFromRealModeThroughDpmi) {
    Block b = AllocateDos(64);
    uint32_t base = uint32_t(b.segment) * 16;
    uint8_t* s = ConventionalMemory + base;  // call structure at 0, buffer at 100h
    // 300h bytes cover the structure's 100h and the 512-byte buffer. A zero SS:SP makes the DPMI
    // host supply the real-mode stack.
    std::memset(s, 0, 0x300);
    std::memcpy(s + 0x100, "VBE2", 4);
    s[0x1C] = 0x00, s[0x1D] = 0x4F;                                   // EAX = 4F00h
    s[0x00] = 0x00, s[0x01] = 0x01;                                   // EDI = 0100h
    s[0x22] = uint8_t(b.segment), s[0x23] = uint8_t(b.segment >> 8);  // ES = the segment
    MachineRegisters r;
    r.EAX = 0x0300;
    r.EBX = 0x10;
    r.ES = b.selector;
    CallInterrupt(0x31, &r);
    // Carry tells only whether DPMI made the call; the BIOS's own AX comes back in the structure
    // at 1Ch.
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    EXPECT_EQ(Word(base + 0x1C), 0x004F);
    ExpectCommonFields(base + 0x100);
    EXPECT_EQ(FarPointerAt(base + 0x100 + 0x0E), base + 0x100 + 0x22);  // the list in the buffer
}

TEST_F(Vbe, BufferThatDoesNotFitIsRefusedUntouched) {
    Block small = AllocateDos(16);  // 256 bytes
    uint32_t linear = uint32_t(small.segment) * 16;
    struct Case {
        const char* what;
        uint16_t es;
        uint32_t edi;
        bool vbe2;
    };
    // Offset 1 misses by a single byte. FFFFFFF0h plus 256 wraps to F0h in 32 bits, so a sum kept
    // that narrow would seem to fit.
    const Case cases[] = {
        {"256 bytes past the block's start", small.selector, 1, false},
        {"VBE2 form in a 256-byte block", small.selector, 0, true},
        {"unknown selector", 0x0123, 0, false},
        {"far beyond the flat segment", pc::FlatDataSelector, 0xFFFFFFF0u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(ConventionalMemory + linear, 0xAA, 256);
        if (c.vbe2) std::memcpy(ConventionalMemory + linear, "VBE2", 4);
        EXPECT_EQ(uint16_t(ControllerInfo(c.es, c.edi).EAX), 0x014F);
        // Bytes 0 to 3 may hold the request signature. Byte 5 falls in the version word whether
        // the block starts at 0 or 1, so writing it would change this byte.
        EXPECT_EQ(ConventionalMemory[linear + 5], 0xAA);
    }
    EXPECT_EQ(uint16_t(ControllerInfo(small.selector, 0).EAX), 0x004F);  // 256 bytes fit
}

}  // namespace
