// The video BIOS functions beyond mode sets: display combination, cursor and teletype, and
// the DAC functions of AH=10h from protected and real mode.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

class BiosVideo : public ::testing::Test {
protected:
    void SetUp() override { pc::PowerOnReset(); }
};

MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0,
                       uint16_t es = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.ECX = ecx;
    r.EDX = edx;
    r.ES = es;
    CallInterrupt(0x10, &r);
    return r;
}

TEST_F(BiosVideo, DisplayCombinationSaysVga) {
    MachineRegisters r = Int10(0x1A00);
    EXPECT_EQ(r.EAX & 0xFF, 0x1Au);
    EXPECT_EQ(r.EBX & 0xFFFF, 0x0008u);
}

TEST_F(BiosVideo, TeletypeWritesAtTheCursorAndScrolls) {
    testing::internal::CaptureStdout();
    for (char c : std::string("Hi\r\nX")) Int10(0x0E00u | uint8_t(c));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hi\r\nX");
    const uint8_t* text = ConventionalMemory + 0xB8000;
    EXPECT_EQ(text[0], 'H');
    EXPECT_EQ(text[2], 'i');
    EXPECT_EQ(text[160], 'X');  // row 1
    MachineRegisters r = Int10(0x0300);
    EXPECT_EQ(r.EDX & 0xFFFF, 0x0101u);  // row 1, column 1

    Int10(0x0200, 0, 0, 0x1800);  // row 24, column 0
    testing::internal::CaptureStdout();
    Int10(0x0E00u | 'Z');
    Int10(0x0E0A);  // a line feed on the last row scrolls the screen up
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text[23 * 160], 'Z');
    EXPECT_EQ(text[24 * 160], ' ');
    EXPECT_EQ(text[0], 'X');  // row 1 moved up to row 0
}

TEST_F(BiosVideo, DacFunctionsSetAndReadTheCardsDac) {
    Int10(0x1010, 7, 0x2A15, 0x3F00);  // register 7: red 3Fh, green 2Ah, blue 15h
    const uint8_t* dac = pc::Dac();
    EXPECT_EQ(dac[7 * 3 + 0], 0x3F);
    EXPECT_EQ(dac[7 * 3 + 1], 0x2A);
    EXPECT_EQ(dac[7 * 3 + 2], 0x15);
    MachineRegisters r = Int10(0x1015, 7);
    EXPECT_EQ((r.EDX >> 8) & 0xFF, 0x3Fu);
    EXPECT_EQ(r.ECX & 0xFFFF, 0x2A15u);

    // A block through a table in the program's memory (flat selector, 32-bit offset).
    uint8_t* table = ConventionalMemory + 0x30000;
    for (int i = 0; i < 12; ++i) table[i] = uint8_t(i + 1);
    Int10(0x1012, 250, 4, 0x30000, pc::FlatDataSelector);
    EXPECT_EQ(dac[250 * 3], 1);
    EXPECT_EQ(dac[253 * 3 + 2], 12);
    std::memset(table, 0, 12);
    Int10(0x1017, 250, 4, 0x30000, pc::FlatDataSelector);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[11], 12);

    // Blocks past register FFh or out of the caller's memory are refused whole.
    Int10(0x1012, 254, 4, 0x30000, pc::FlatDataSelector);
    EXPECT_EQ(dac[254 * 3], 0);  // the BIOS palette's black, unchanged
    Int10(0x1012, 0, 4, 0xFFFFFFF0u, pc::FlatDataSelector);
    Int10(0x1012, 0, 4, 0, 0x0123);  // no such selector
    EXPECT_EQ(dac[0], 0);
}

TEST_F(BiosVideo, DacBlockFromRealModeTakesASegment) {
    const zentar_test::DosBlock dos = zentar_test::AllocateDosBlock(8);  // structure, then a table
    ASSERT_TRUE(dos.allocated);
    uint16_t segment = dos.segment, selector = dos.selector;
    uint8_t* s = dos.bytes;
    std::memset(s, 0, 128);
    for (int i = 0; i < 6; ++i) s[64 + i] = uint8_t(0x30 + i);
    s[0x1C] = 0x12, s[0x1D] = 0x10;                               // AX = 1012h
    s[0x10] = 100;                                                // BX = 100
    s[0x18] = 2;                                                  // CX = 2
    s[0x14] = 64;                                                 // DX = 64
    s[0x22] = uint8_t(segment), s[0x23] = uint8_t(segment >> 8);  // ES
    MachineRegisters r;
    r.EAX = 0x0300;
    r.EBX = 0x10;
    r.ES = selector;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    EXPECT_EQ(pc::Dac()[100 * 3], 0x30);
    EXPECT_EQ(pc::Dac()[101 * 3 + 2], 0x35);
}

}  // namespace
