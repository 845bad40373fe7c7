// The BIOS keyboard's 101-key codes that the 84-key functions do not give, and int 16h AH=03h
// (typematic rate and delay), which the BIOS sends to the keyboard as command F3h.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

constexpr uint32_t ZeroFlag = 0x0040;

using BiosKeyboardExtras = zentar_test::QuietMachineTest;

MachineRegisters Int16(uint16_t ax, uint32_t bx = 0) {
    MachineRegisters r;
    r.EAX = ax;
    r.EBX = bx;
    CallInterrupt(0x16, &r);
    return r;
}

void PollFor(uint64_t us) {
    uint64_t end = pc::MachineTimeUs() + us;
    while (pc::MachineTimeUs() < end) PortIn(0x3DA);
}

TEST_F(BiosKeyboardExtras, EnhancedOnlyCombinationsAreThrownAwayByTheStandardRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // the combination, then 'a'
        uint16_t enhanced;           // AH=10h; the standard AH=00h gives 'a' only
    };
    const Case cases[] = {
        {"ctrl tab", {0x1D, 0x0F, 0x8F, 0x9D}, 0x9400},
        {"alt tab", {0x38, 0x0F, 0x8F, 0xB8}, 0xA500},
        {"alt [", {0x38, 0x1A, 0x9A, 0xB8}, 0x1A00},
        {"alt ]", {0x38, 0x1B, 0x9B, 0xB8}, 0x1B00},
        {"alt esc", {0x38, 0x01, 0x81, 0xB8}, 0x0100},
        {"alt backspace", {0x38, 0x0E, 0x8E, 0xB8}, 0x0E00},
        {"alt enter", {0x38, 0x1C, 0x9C, 0xB8}, 0x1C00},
        {"alt ;", {0x38, 0x27, 0xA7, 0xB8}, 0x2700},
        {"alt '", {0x38, 0x28, 0xA8, 0xB8}, 0x2800},
        {"right alt `", {0xE0, 0x38, 0x29, 0xA9, 0xE0, 0xB8}, 0x2900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool enhanced : {true, false}) {
            pc::PowerOnReset();
            std::vector<uint8_t> bytes = c.bytes;
            bytes.insert(bytes.end(), {0x1E, 0x9E});
            pc::InjectScanCodes(bytes);
            zentar_test::LetKeyboardSend(int(bytes.size()));
            if (enhanced) {
                MachineRegisters peek = Int16(0x1100);
                EXPECT_FALSE(peek.Flags & ZeroFlag);
                EXPECT_EQ(uint16_t(peek.EAX), c.enhanced);
                EXPECT_EQ(uint16_t(Int16(0x1000).EAX), c.enhanced);
            }
            EXPECT_EQ(uint16_t(Int16(enhanced ? 0x1000 : 0x0000).EAX), 0x1E61);
            EXPECT_TRUE(Int16(0x1100).Flags & ZeroFlag);
        }
    }
    // Alt with a letter or with backslash is known to both.
    pc::PowerOnReset();
    pc::InjectScanCodes({0x38, 0x2B, 0xAB, 0x1E, 0x9E, 0xB8});
    zentar_test::LetKeyboardSend(6);
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x2B00);
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x1E00);
}

// What the BIOS's int 9 handler passes to int 15h 4Fh, with its time.
struct Seen {
    uint8_t byte;
    uint64_t time_us;
};

class Typematic : public BiosKeyboardExtras {
protected:
    void SetUp() override {
        BiosKeyboardExtras::SetUp();
        seen_.clear();
        pc::SetKeyboardIntercept([this](MachineRegisters* r) {
            seen_.push_back(Seen{uint8_t(r->EAX), pc::MachineTimeUs()});
        });
    }
    // The repeats of a held 'a': ms of the first after the press, then of each period.
    std::vector<double> HoldA(uint64_t us) {
        seen_.clear();
        pc::InjectScanCodes({0x1E});
        PollFor(us);
        pc::InjectScanCodes({0x9E});
        PollFor(1000);
        std::vector<double> t;
        for (const Seen& s : seen_) {
            if (s.byte == 0x1E) t.push_back(double(s.time_us) / 1000.0);
        }
        for (size_t i = t.size(); i-- > 1;) t[i] -= t[i - 1];
        if (!t.empty()) t.erase(t.begin());
        while (!(Int16(0x1100).Flags & ZeroFlag)) Int16(0x1000);  // the keys typed: taken
        return t;
    }
    std::vector<Seen> seen_;
};

TEST_F(Typematic, SetRateSendsF3hAndTheKeyboardFollows) {
    struct Case {
        uint16_t bx;  // BH delay, BL rate
        double delay_ms, period_ms;
    };
    const Case cases[] = {
        {0x0000, 250, 33.3},    // the fastest: 30 a second
        {0x0314, 1000, 200.0},  // rate 14h: (8 + 4) x 2^2 x 4.17 ms
        {0x010B, 500, 91.7},    // the power-on setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bx);
        seen_.clear();
        Int16(0x0305, c.bx);
        // The keyboard's two acknowledgements reached the BIOS's handler, which kept them out
        // of the buffer.
        ASSERT_EQ(seen_.size(), 2u);
        EXPECT_EQ(seen_[0].byte, 0xFA);
        EXPECT_EQ(seen_[1].byte, 0xFA);
        EXPECT_TRUE(Int16(0x1100).Flags & ZeroFlag);
        EXPECT_EQ(ConventionalMemory[0x497] & 0x80, 0);  // no transmit error
        std::vector<double> t = HoldA(uint64_t(c.delay_ms * 1000 + 3.5 * c.period_ms * 1000));
        ASSERT_EQ(t.size(), 4u);
        EXPECT_NEAR(t[0], c.delay_ms, 1);
        for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i], c.period_ms, 0.5);
    }
}

TEST_F(Typematic, OutOfRangeValuesSendNothing) {
    Int16(0x0305, 0x0000);                                            // 250 ms first
    for (uint32_t ax_bx : {0x03040314u, 0x03050400u, 0x03050020u}) {  // AL=04h, BH=4, BL=20h
        seen_.clear();
        Int16(uint16_t(ax_bx >> 16), ax_bx & 0xFFFF);
        EXPECT_TRUE(seen_.empty()) << std::hex << ax_bx;
    }
    std::vector<double> t = HoldA(400000);
    ASSERT_FALSE(t.empty());
    EXPECT_NEAR(t[0], 250, 1);
}

// A program's own int 9 handler takes the keyboard's answers: the BIOS waits for an
// acknowledgement that never reaches it, reports a transmit error in 0497h bit 7 and does not
// send the rate byte.
std::vector<uint8_t> own_handler_bytes;
void OwnHandler() {
    own_handler_bytes.push_back(PortIn(0x60));
    PortOut(0x20, 0x20);
}

TEST_F(Typematic, WithAProgramsOwnKeyboardHandlerTheBiosGetsNoAcknowledgement) {
    own_handler_bytes.clear();
    FarPointer p = HandlerAddress(OwnHandler);
    MachineRegisters r;
    r.EAX = 0x2509;
    r.DS = p.Selector;
    r.EDX = p.Offset;
    CallInterrupt(0x21, &r);
    uint64_t before = pc::MachineTimeUs();
    Int16(0x0305, 0x0000);
    EXPECT_LT(pc::MachineTimeUs() - before, 50000u);  // a bounded wait
    EXPECT_EQ(own_handler_bytes, std::vector<uint8_t>({0xFA}));
    EXPECT_EQ(ConventionalMemory[0x497] & 0x80, 0x80);
}

}  // namespace
