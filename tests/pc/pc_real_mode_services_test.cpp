// The machine's real-mode services reached from protected mode through DPMI 0300h, as a
// program does for the BIOS and DOS functions its extender does not carry across itself.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

constexpr uint32_t ZeroFlag = 0x0040;

class RealModeServices : public zentar_test::QuietMachineTest {
protected:
    void SetUp() override {
        QuietMachineTest::SetUp();
        const zentar_test::DosBlock block = zentar_test::AllocateDosBlock(4);  // the call structure
        ASSERT_TRUE(block.allocated);
        selector_ = block.selector;
        s_ = block.bytes;
    }

    struct Result {
        bool dpmi_carry = false;
        MachineRegisters real;  // as the structure holds them afterwards
    };

    // Issues int `number` in real mode with these registers through 0300h.
    Result Call(uint8_t number, uint32_t eax, uint32_t ecx = 0, uint32_t edx = 0,
                uint16_t flags = 0) {
        std::memset(s_, 0, 50);
        Put32(0x1C, eax);
        Put32(0x18, ecx);
        Put32(0x14, edx);
        s_[0x20] = uint8_t(flags), s_[0x21] = uint8_t(flags >> 8);
        MachineRegisters r;
        r.EAX = 0x0300;
        r.EBX = number;
        r.ES = selector_;
        CallInterrupt(0x31, &r);
        Result result;
        result.dpmi_carry = r.Flags & CarryFlag;
        result.real.EAX = Get32(0x1C);
        result.real.ECX = Get32(0x18);
        result.real.EDX = Get32(0x14);
        result.real.Flags = uint32_t(s_[0x20] | s_[0x21] << 8);
        return result;
    }

private:
    void Put32(int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s_[at + i] = uint8_t(v >> (8 * i));
    }
    uint32_t Get32(int at) {
        return uint32_t(s_[at]) | uint32_t(s_[at + 1]) << 8 | uint32_t(s_[at + 2]) << 16 |
               uint32_t(s_[at + 3]) << 24;
    }
    uint16_t selector_ = 0;
    uint8_t* s_ = nullptr;
};

void Keys(const std::vector<uint8_t>& bytes) {
    pc::InjectScanCodes(bytes);
    zentar_test::LetKeyboardSend(int(bytes.size()));
}

TEST_F(RealModeServices, BiosKeyboard) {
    Result r = Call(0x16, 0x0100, 0, 0, ZeroFlag);
    EXPECT_FALSE(r.dpmi_carry);
    EXPECT_TRUE(r.real.Flags & ZeroFlag);  // no key
    Keys({0xE0, 0x48, 0xE0, 0xC8});        // grey up
    r = Call(0x16, 0x1100);
    EXPECT_FALSE(r.real.Flags & ZeroFlag);
    EXPECT_EQ(uint16_t(r.real.EAX), 0x48E0);
    EXPECT_EQ(uint16_t(Call(0x16, 0x0000).real.EAX), 0x4800);
    Keys({0x2A});
    EXPECT_EQ(Call(0x16, 0x0200).real.EAX & 0xFF, 0x02u);
}

TEST_F(RealModeServices, DosKeyboardInput) {
    EXPECT_EQ(Call(0x21, 0x0B00).real.EAX & 0xFF, 0x00u);
    Keys({0x3B, 0xBB, 0x1E, 0x9E});  // F1, a
    EXPECT_EQ(Call(0x21, 0x0B00).real.EAX & 0xFF, 0xFFu);
    EXPECT_EQ(Call(0x21, 0x0800).real.EAX & 0xFF, 0x00u);  // an extended key: 00h, then scan
    EXPECT_EQ(Call(0x21, 0x0800).real.EAX & 0xFF, 0x3Bu);
    EXPECT_EQ(Call(0x21, 0x0800).real.EAX & 0xFF, uint32_t('a'));
}

TEST_F(RealModeServices, DosFunctionsWithoutARealModeSideAreRefused) {
    FarPointer before = pc::ProtectedModeVector(0x09);
    Result r = Call(0x21, 0x2509, 0, 0x1234);  // DS:DX would be a real-mode handler
    EXPECT_FALSE(r.dpmi_carry);                // the interrupt ran ...
    EXPECT_TRUE(r.real.Flags & CarryFlag);     // ... and DOS refused
    EXPECT_EQ(pc::ProtectedModeVector(0x09).Offset, before.Offset);
    EXPECT_EQ(pc::ProtectedModeVector(0x09).Selector, before.Selector);
    EXPECT_TRUE(Call(0x21, 0x4C00).real.Flags & CarryFlag);
}

TEST_F(RealModeServices, TimeOfDay) {
    Result r = Call(0x1A, 0x0100, 0x0012, 0x3456);
    EXPECT_FALSE(r.real.Flags & CarryFlag);
    r = Call(0x1A, 0x0000);
    EXPECT_EQ(uint16_t(r.real.ECX), 0x0012);
    EXPECT_EQ(uint16_t(r.real.EDX), 0x3456);
    EXPECT_EQ(r.real.EAX & 0xFF, 0x00u);
    EXPECT_FALSE(Call(0x1A, 0x0200).real.Flags & CarryFlag);  // the real-time clock read
    EXPECT_TRUE(Call(0x1A, 0x0300).real.Flags & CarryFlag);   // and never set
}

}  // namespace
