// Keyboard controller, interrupt controller and interrupt delivery, as a keyboard handler sees
// them; and the tap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

std::vector<uint8_t> seen;        // bytes the handler read
std::vector<bool> if_in_handler;  // the interrupt flag inside it
bool send_eoi = true;

void KeyHandler() {
    seen.push_back(PortIn(0x60));
    if_in_handler.push_back(pc::InterruptsEnabled());
    if (send_eoi) PortOut(0x20, 0x20);
}

class Interrupts : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::SetClock(pc::ClockMode::fast);
        seen.clear();
        if_in_handler.clear();
        send_eoi = true;
        FarPointer handler = HandlerAddress(KeyHandler);
        MachineRegisters r;
        r.EAX = 0x2509;
        r.DS = handler.Selector;
        r.EDX = handler.Offset;
        CallInterrupt(0x21, &r);
    }
    static void Poll(int n) {
        for (int i = 0; i < n; ++i) PortIn(0x3DA);
    }
};

TEST_F(Interrupts, DeliveredOnlyWhileInterruptsAreEnabled) {
    DisableInterrupts();
    pc::InjectScanCodes({0x1E, 0x9E});
    Poll(1100);  // the first byte's time on the keyboard's line
    EXPECT_TRUE(seen.empty());
    EnableInterrupts();  // the pending IRQ1 is taken at once
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0], 0x1E);
    Poll(1100);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(if_in_handler, (std::vector<bool>{false, false}));
    EXPECT_TRUE(pc::InterruptsEnabled());  // restored by the return
}

TEST_F(Interrupts, NextInterruptWaitsForTheEndOfInterrupt) {
    send_eoi = false;
    pc::InjectScanCodes({0x01, 0x81});
    Poll(3000);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x01}));
    PortOut(0x20, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(PortIn(0x20) & 0x02, 0x02);
    PortOut(0x20, 0x20);  // the EOI the handler forgot
    Poll(2);  // the second byte came in meanwhile: its IRQ1 was held by the one in service
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x01, 0x81}));
}

TEST_F(Interrupts, MaskedLineIsHeldUntilUnmasked) {
    PortOut(0x21, 0x02);
    pc::InjectScanCodes({0x39});
    Poll(1100);
    EXPECT_TRUE(seen.empty());
    PortOut(0x21, 0x00);
    Poll(1);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x39}));
}

TEST_F(Interrupts, ControllerHoldsOneByteUntilItIsRead) {
    DisableInterrupts();
    pc::InjectScanCodes({0xE0, 0x4D, 0xE0, 0xCD});
    EXPECT_EQ(PortIn(0x64) & 0x01, 0x00);  // the first byte is still on the line
    Poll(1100);
    EXPECT_EQ(PortIn(0x64) & 0x01, 0x01);  // output buffer full
    Poll(3000);
    EXPECT_EQ(PortIn(0x60), 0xE0);  // still the first byte, however long it waited
    // Every byte after it, the one after the prefix too, takes its millisecond on the line
    // once the buffer is read.
    for (uint8_t next : {0x4D, 0xE0, 0xCD}) {
        const uint64_t read_at = pc::MachineTimeUs();
        while (!(PortIn(0x64) & 0x01)) {}
        const uint64_t waited = pc::MachineTimeUs() - read_at;
        EXPECT_GE(waited, 999u);
        EXPECT_LE(waited, 1002u);
        EXPECT_EQ(PortIn(0x60), next);
    }
    EXPECT_EQ(PortIn(0x64) & 0x01, 0x00);
    EXPECT_EQ(PortIn(0x60), 0xCD);  // empty: the last byte again
    EnableInterrupts();
    Poll(10);
    EXPECT_TRUE(seen.empty());  // the bytes read by polling raise no interrupt afterwards
}

// When each byte is in the output buffer, for a program that polls 64h and reads 60h at once:
// a line time (1 ms) after the keyboard began sending it, the byte after a prefix too, and
// bytes of keys pressed together one after another; a scripted key's bytes were sent ahead and
// are all there at the retrace its frame names.
TEST_F(Interrupts, EveryByteTakesItsLineTimeUnlessAScriptSentItAhead) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> keys;  // injected one after another, at once
        const char* script;                      // or scripted for frame 2
        std::vector<uint8_t> bytes;
        std::vector<uint64_t> ready_us;  // after the injection or the frame's retrace
    };
    const Case cases[] = {
        {"a key", {{0x1E}}, nullptr, {0x1E}, {1000}},
        {"a prefixed key takes two line times",
         {{0xE0, 0x4D}},
         nullptr,
         {0xE0, 0x4D},
         {1000, 2000}},
        {"keys pressed together queue",
         {{0x1E}, {0xE0, 0x4D}, {0x9E}},
         nullptr,
         {0x1E, 0xE0, 0x4D, 0x9E},
         {1000, 2000, 3000, 4000}},
        {"scripted keys are in the controller at their frame",
         {},
         "2 down right\n2 down a\n",
         {0xE0, 0x4D, 0x1E},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::ClearInputScript();
        pc::PowerOnReset();
        DisableInterrupts();
        if (c.script != nullptr) {
            std::string error;
            ASSERT_TRUE(zentar_test::LoadScriptText(c.script, &error)) << error;
            while (pc::RetraceCount() < 2) pc::IdleToNextRetrace();
        }
        const uint64_t start = pc::MachineTimeUs();
        for (const std::vector<uint8_t>& key : c.keys) pc::InjectScanCodes(key);
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            int polls = 0;
            while (!(PortIn(0x64) & 0x01)) ASSERT_LT(++polls, 10000);
            const uint64_t ready = pc::MachineTimeUs() - start;  // at the poll that saw it
            EXPECT_GE(ready, c.ready_us[i]) << i;
            EXPECT_LE(ready, c.ready_us[i] + 3 * (i + 1)) << i;
            EXPECT_EQ(PortIn(0x60), c.bytes[i]) << i;
        }
        Poll(3000);
        EXPECT_EQ(PortIn(0x64) & 0x01, 0x00);  // nothing more came
    }
    pc::ClearInputScript();
}

TEST_F(Interrupts, BiosHandlerIsTheDefaultAndAcknowledges) {
    EXPECT_EQ(pc::ProtectedModeVector(9).Selector, pc::ProgramCodeSelector);  // SetUp's handler
    pc::PowerOnReset();
    EXPECT_EQ(pc::ProtectedModeVector(9).Selector, pc::HostCodeSelector);
    pc::InjectScanCodes({0x1E, 0x9E, 0x30, 0xB0});
    Poll(4400);
    PortOut(0x20, 0x0B);
    EXPECT_EQ(PortIn(0x20), 0x00);  // nothing left in service
    EXPECT_EQ(PortIn(0x64) & 0x01, 0x00);
    MachineRegisters r;
    r.EAX = 0x0B00;
    CallInterrupt(0x21, &r);
    EXPECT_EQ(r.EAX & 0xFF, 0xFFu);
}

TEST_F(Interrupts, TapSeesPortsAndInterruptsStampedWithMachineTime) {
    std::vector<pc::TapEvent> events;
    pc::SetTap([&](const pc::TapEvent& e) { events.push_back(e); });
    PortOut(0x3C8, 4);
    PortIn(0x3DA);
    MachineRegisters r;
    r.EAX = 0x0013;
    CallInterrupt(0x10, &r);
    pc::SetTap({});
    PortIn(0x3DA);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, pc::TapEvent::Kind::port_out);
    EXPECT_EQ(events[0].port, 0x3C8);
    EXPECT_EQ(events[0].value, 4);
    EXPECT_EQ(events[1].kind, pc::TapEvent::Kind::port_in);
    EXPECT_EQ(events[1].time_us, events[0].time_us + 1);  // 1 us of bus time per access
    EXPECT_EQ(events[2].kind, pc::TapEvent::Kind::interrupt);
    EXPECT_EQ(events[2].number, 0x10);
    EXPECT_EQ(events[2].before.EAX, 0x0013u);
}

}  // namespace
