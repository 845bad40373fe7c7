// The mouse driver (int 33h): every function, called directly in protected mode and through the
// extender's real-mode call (int 31h 0300h), fed through the input door and by the input script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "support/machine.h"
#include "support/temp_dir.h"

namespace {

enum class Path { direct, real_mode };

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class MouseDriver : public zentar_test::QuietMachineTest,
                    public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        QuietMachineTest::SetUp();
        const zentar_test::DosBlock block = zentar_test::AllocateDosBlock(4);  // the call structure
        ASSERT_TRUE(block.allocated);
        selector_ = block.selector;
        block_ = block.bytes;
    }

    // int 33h with these registers, by the path of the test's parameter.
    Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        MachineRegisters in;
        in.EAX = 0xABCD0000u | ax;  // the high halves must come back as they went
        in.EBX = 0xABCD0000u | bx;
        in.ECX = 0xABCD0000u | cx;
        in.EDX = 0xABCD0000u | dx;
        MachineRegisters out = in;
        if (GetParam() == Path::direct) {
            CallInterrupt(0x33, &out);
        } else {
            std::memset(block_, 0, 50);
            Put32(0x1C, in.EAX);
            Put32(0x10, in.EBX);
            Put32(0x18, in.ECX);
            Put32(0x14, in.EDX);
            MachineRegisters r;
            r.EAX = 0x0300;
            r.EBX = 0x33;
            r.ES = selector_;
            CallInterrupt(0x31, &r);
            EXPECT_EQ(r.Flags & CarryFlag, 0u) << "0300h refused int 33h";
            out.EAX = Get32(0x1C);
            out.EBX = Get32(0x10);
            out.ECX = Get32(0x18);
            out.EDX = Get32(0x14);
        }
        for (uint32_t reg : {out.EAX, out.EBX, out.ECX, out.EDX}) EXPECT_EQ(reg >> 16, 0xABCDu);
        return Regs{uint16_t(out.EAX), uint16_t(out.EBX), uint16_t(out.ECX), uint16_t(out.EDX)};
    }

    static void SetMode(uint16_t mode) {
        MachineRegisters r;
        r.EAX = mode < 0x100 ? mode : 0x4F02;
        r.EBX = mode;
        CallInterrupt(0x10, &r);
        ASSERT_EQ(pc::VideoMode(), mode);
    }

    // 0003h as {buttons, x, y}.
    Regs Where() { return Call(0x0003); }

private:
    void Put32(int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block_[at + i] = uint8_t(v >> (8 * i));
    }
    uint32_t Get32(int at) {
        return uint32_t(block_[at]) | uint32_t(block_[at + 1]) << 8 |
               uint32_t(block_[at + 2]) << 16 | uint32_t(block_[at + 3]) << 24;
    }
    uint16_t selector_ = 0;
    uint8_t* block_ = nullptr;
};

TEST_P(MouseDriver, ResetAnswersAndCentresOnTheModesScreen) {
    struct Case {
        uint16_t mode;
        uint16_t max_x, max_y;
    } cases[] = {{0x03, 639, 199}, {0x13, 639, 199}, {0x100, 639, 399}, {0x101, 639, 479}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetMode(c.mode);
        Regs reset = Call(0x0000);
        EXPECT_EQ(reset.ax, 0xFFFF);
        EXPECT_EQ(reset.bx, 3);
        Regs at = Where();
        EXPECT_EQ(at.cx, (c.max_x + 1) / 2);
        EXPECT_EQ(at.dx, (c.max_y + 1) / 2);
        // The range is the whole screen: a long way off stops at its edges.
        pc::MoveMouse(5000, 5000);
        at = Where();
        EXPECT_EQ(at.cx, c.max_x);
        EXPECT_EQ(at.dx, c.max_y);
        pc::MoveMouse(-20000, -20000);
        at = Where();
        EXPECT_EQ(at.cx, 0);
        EXPECT_EQ(at.dx, 0);
    }
}

TEST_P(MouseDriver, MotionByTheMickeyRatioWithTheRemainderKept) {
    SetMode(0x13);
    Call(0x0000);
    pc::MoveMouse(10, 10);  // 8 mickeys per 8 units across, 16 down
    Regs at = Where();
    EXPECT_EQ(at.cx, 330);
    EXPECT_EQ(at.dx, 105);
    pc::MoveMouse(0, 1);  // half a unit down: nothing yet
    EXPECT_EQ(Where().dx, 105);
    pc::MoveMouse(0, 1);
    EXPECT_EQ(Where().dx, 106);
    pc::MoveMouse(-3, -3);
    at = Where();
    EXPECT_EQ(at.cx, 327);
    EXPECT_EQ(at.dx, 105);  // -1.5: one unit now, the half kept

    Call(0x000F, 0, 16, 4);  // 16 mickeys per 8 units across, 4 down
    pc::MoveMouse(16, 4);
    at = Where();
    EXPECT_EQ(at.cx, 335);
    EXPECT_EQ(at.dx, 113);  // a new ratio starts without the half unit of the old one
    Call(0x000F, 0, 0, 0);  // a ratio of 0 is refused: the old one stays
    pc::MoveMouse(16, 0);
    EXPECT_EQ(Where().cx, 343);
    Call(0x0000);  // reset: back to 8 and 16
    pc::MoveMouse(8, 16);
    at = Where();
    EXPECT_EQ(at.cx, 328);
    EXPECT_EQ(at.dx, 108);
}

TEST_P(MouseDriver, Mode13hDoublesTheHorizontal) {
    SetMode(0x13);
    Call(0x0000);
    pc::PointMouse(100, 50);  // pixels of the 320 x 200 screen
    Regs at = Where();
    EXPECT_EQ(at.cx, 200);
    EXPECT_EQ(at.dx, 50);
    pc::PointMouse(319, 199);
    EXPECT_EQ(Where().cx, 638);
    int w = 0, h = 0;
    pc::MouseScreenSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    SetMode(0x101);  // a mode set leaves the driver reset for the new screen
    at = Where();
    EXPECT_EQ(at.cx, 320);
    EXPECT_EQ(at.dx, 240);
    pc::PointMouse(100, 50);
    EXPECT_EQ(Where().cx, 100);
    pc::MouseScreenSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_P(MouseDriver, SetPositionAndRanges) {
    SetMode(0x13);
    Call(0x0000);
    Call(0x0004, 0, 123, 45);
    Regs at = Where();
    EXPECT_EQ(at.cx, 123);
    EXPECT_EQ(at.dx, 45);

    Call(0x0007, 0, 200, 100);  // given the wrong way round: swapped
    Call(0x0008, 0, 20, 80);
    at = Where();  // the pointer was moved inside the new ranges
    EXPECT_EQ(at.cx, 123);
    EXPECT_EQ(at.dx, 45);
    Call(0x0004, 0, 0xFFF6, 500);  // -10, 500
    at = Where();
    EXPECT_EQ(at.cx, 100);
    EXPECT_EQ(at.dx, 80);
    pc::MoveMouse(1000, -1000);
    at = Where();
    EXPECT_EQ(at.cx, 200);
    EXPECT_EQ(at.dx, 20);
    pc::PointMouse(0, 0);
    at = Where();
    EXPECT_EQ(at.cx, 100);
    EXPECT_EQ(at.dx, 20);

    Call(0x0007, 0, 300, 300);  // a range of one point
    EXPECT_EQ(Where().cx, 300);
}

TEST_P(MouseDriver, HideCounterNests) {
    Call(0x0000);
    auto counter = [&] { return int16_t(Call(0x002A).ax); };
    EXPECT_EQ(counter(), -1);  // hidden after the reset
    Call(0x0001);
    EXPECT_EQ(counter(), 0);
    Call(0x0001);  // shown stays shown
    EXPECT_EQ(counter(), 0);
    Call(0x0002);
    Call(0x0002);
    EXPECT_EQ(counter(), -2);
    Call(0x0001);
    EXPECT_EQ(counter(), -1);  // still hidden: one show for each hide
    Call(0x0000);
    EXPECT_EQ(counter(), -1);
}

TEST_P(MouseDriver, ButtonsAndTheirCounts) {
    SetMode(0x13);
    Call(0x0000);
    Call(0x0004, 0, 10, 20);
    pc::SetMouseButton(0, true);
    EXPECT_EQ(Where().bx, 1);
    pc::SetMouseButton(0, true);  // already down: no second press
    pc::SetMouseButton(0, false);
    Call(0x0004, 0, 30, 40);
    pc::SetMouseButton(0, true);
    pc::SetMouseButton(1, true);
    pc::SetMouseButton(2, true);
    EXPECT_EQ(Where().bx, 7);
    pc::SetMouseButton(2, false);
    Call(0x0004, 0, 50, 60);
    pc::SetMouseButton(1, false);

    Regs left = Call(0x0005, 0);
    EXPECT_EQ(left.ax, 1);  // buttons now: the left
    EXPECT_EQ(left.bx, 2);
    EXPECT_EQ(left.cx, 30);
    EXPECT_EQ(left.dx, 40);
    EXPECT_EQ(Call(0x0005, 0).bx, 0);  // counted once
    Regs left_up = Call(0x0006, 0);
    EXPECT_EQ(left_up.bx, 1);
    EXPECT_EQ(left_up.cx, 10);
    EXPECT_EQ(left_up.dx, 20);
    Regs right_up = Call(0x0006, 1);
    EXPECT_EQ(right_up.bx, 1);
    EXPECT_EQ(right_up.cx, 50);
    EXPECT_EQ(right_up.dx, 60);
    EXPECT_EQ(Call(0x0005, 2).bx, 1);
    Regs none = Call(0x0005, 7);  // no such button
    EXPECT_EQ(none.ax, 1);
    EXPECT_EQ(none.bx, 0);
    pc::SetMouseButton(9, true);  // ignored
    EXPECT_EQ(Where().bx, 1);

    pc::SetMouseButton(1, true);
    Call(0x0000);  // reset forgets the counts, not the buttons held
    EXPECT_EQ(Call(0x0005, 1).bx, 0);
    EXPECT_EQ(Where().bx, 3);
}

TEST_P(MouseDriver, MickeysSinceTheLastCall) {
    Call(0x0000);
    Call(0x000B);
    pc::MoveMouse(-5, 7);
    pc::MoveMouse(2, 2);
    Regs m = Call(0x000B);
    EXPECT_EQ(int16_t(m.cx), -3);
    EXPECT_EQ(int16_t(m.dx), 9);
    m = Call(0x000B);
    EXPECT_EQ(m.cx, 0);
    EXPECT_EQ(m.dx, 0);
    // Motion stopped at the range's edge still counts: it is what the mouse did.
    for (int i = 0; i < 10; ++i) pc::MoveMouse(10000, -10000);
    m = Call(0x000B);
    EXPECT_EQ(int16_t(m.cx), 32767);  // more than a register holds: the largest
    EXPECT_EQ(int16_t(m.dx), -32768);
    SetMode(0x13);
    Call(0x0000);
    Call(0x000B);
    pc::PointMouse(170, 110);  // 20 units right, 10 down, as a mouse would have moved
    m = Call(0x000B);
    EXPECT_EQ(int16_t(m.cx), 20);
    EXPECT_EQ(int16_t(m.dx), 20);
}

TEST_P(MouseDriver, VersionAndFunctionsItDoesNotHave) {
    Regs v = Call(0x0024);
    EXPECT_EQ(v.bx, 0x0805);
    EXPECT_EQ(v.cx, 0x0400);  // PS/2, its own interrupt
    for (uint16_t f : {0x000C, 0x0010, 0x0021, 0x00FF, 0x1234}) {
        SCOPED_TRACE(f);
        Regs r = Call(f, 0x1111, 0x2222, 0x3333);
        EXPECT_EQ(r.ax, f);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2222);
        EXPECT_EQ(r.dx, 0x3333);
    }
}

TEST_P(MouseDriver, NoMouseConfigured) {
    uint32_t vector = 0;
    std::memcpy(&vector, ConventionalMemory + 0xCC, 4);
    EXPECT_NE(vector, 0u);  // a loaded driver's vector
    setenv("ZENTAR_MOUSE", "none", 1);
    pc::ApplySettingsFromEnvironment();
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    SetUp();
    std::memcpy(&vector, ConventionalMemory + 0xCC, 4);
    EXPECT_EQ(vector, 0u);
    Regs r = Call(0x0000, 0x5555);
    EXPECT_EQ(r.ax, 0);  // nobody answered
    EXPECT_EQ(r.bx, 0x5555);
    pc::MoveMouse(10, 10);
    pc::SetMouseButton(0, true);
    r = Call(0x0003, 0x5555, 7, 8);
    EXPECT_EQ(r.bx, 0x5555);
    EXPECT_EQ(r.cx, 7);
    unsetenv("ZENTAR_MOUSE");
    pc::ApplySettingsFromEnvironment();
    pc::PowerOnReset();
    SetUp();
    EXPECT_EQ(Call(0x0000).ax, 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Paths, MouseDriver, ::testing::Values(Path::direct, Path::real_mode),
                         [](const auto& info) {
                             return info.param == Path::direct ? "Direct" : "RealMode";
                         });

// ---- the input script ------------------------------------------------------------------------

class MouseScript : public zentar_test::QuietMachineTest {};

TEST_F(MouseScript, EventsArriveAtTheirFrames) {
    zentar_test::TempDir dir;
    std::string path = (dir.path() / "mouse.txt").string();
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "# the pointer in mode 13h\n"
        "1 mouse to 10 20\n"
        "2 mouse by 8 -4   # mickeys\n"
        "3 mouse left click\n"
        "5 mouse right down\n"
        "6 mouse right up\n",
        f);
    std::fclose(f);
    std::string error;
    ASSERT_TRUE(pc::LoadInputScript(path, &error)) << error;
    MachineRegisters r;
    r.EAX = 0x13;
    CallInterrupt(0x10, &r);
    r = MachineRegisters{};
    CallInterrupt(0x33, &r);
    ASSERT_EQ(uint16_t(r.EAX), 0xFFFF);
    struct Seen {
        uint16_t buttons, x, y;
    } expected[] = {{0, 320, 100}, {0, 20, 20}, {0, 28, 18}, {1, 28, 18},
                    {0, 28, 18},   {2, 28, 18}, {0, 28, 18}, {0, 28, 18}};
    uint64_t start = pc::RetraceCount();
    for (uint64_t frame = 0; frame < std::size(expected); ++frame) {
        while (pc::RetraceCount() < start + frame) pc::IdleToNextRetrace();
        // The events of frame n are applied at the start of retrace n.
        uint64_t n = pc::RetraceCount();
        ASSERT_LT(n, std::size(expected));
        r = MachineRegisters{};
        r.EAX = 3;
        CallInterrupt(0x33, &r);
        SCOPED_TRACE(n);
        EXPECT_EQ(uint16_t(r.EBX), expected[n].buttons);
        EXPECT_EQ(uint16_t(r.ECX), expected[n].x);
        EXPECT_EQ(uint16_t(r.EDX), expected[n].y);
    }
    r = MachineRegisters{};
    r.EAX = 5;
    CallInterrupt(0x33, &r);
    EXPECT_EQ(uint16_t(r.EBX), 1);  // the click's press, counted
}

TEST(MouseScriptLines, Errors) {
    const char* bad[] = {"1 mouse",          "1 mouse to 10",       "1 mouse to -1 5",
                         "1 mouse by 1 x",   "1 mouse by 999999 0", "1 mouse left",
                         "1 mouse left hop", "1 mouse fourth down", "1 mouse to 1 2 3"};
    for (const char* line : bad) {
        std::vector<pc::ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(pc::ParseScriptLine(line, &events, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_TRUE(events.empty()) << line;
    }
    std::vector<pc::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(pc::ParseScriptLine("7 mouse by -3 +4", &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, pc::ScriptEvent::Kind::mouse_by);
    EXPECT_EQ(events[0].x, -3);
    EXPECT_EQ(events[0].y, 4);
    EXPECT_EQ(events[0].frame, 7u);
}

}  // namespace
