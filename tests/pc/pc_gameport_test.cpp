// The game port: nothing attached, then the simple stick model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

class GamePort : public zentar_test::MachineTest {};

// Counts reads until the axis bit falls, capped as a careful program caps it.
int CountAxis(uint8_t bit, int cap = 5000) {
    DisableInterrupts();
    PortOut(0x201, 0);
    int count = 0;
    while ((PortIn(0x201) & bit) && count < cap) ++count;
    EnableInterrupts();
    return count;
}

TEST_F(GamePort, WithoutAJoystickEveryReadIsFF) {
    EXPECT_EQ(PortIn(0x201), 0xFF);
    PortOut(0x201, 0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(PortIn(0x201), 0xFF) << i;
    EXPECT_EQ(CountAxis(0x01), 5000);  // the axis never falls: only the cap ends the count
}

TEST_F(GamePort, AttachedStickTimesItsAxesAndShowsButtons) {
    pc::SetJoystickAttached(true);
    struct Case {
        int position;
        int reads;  // about 24.2 us + 1.1 us per position step, one read a microsecond
    };
    for (Case c : {Case{0, 24}, Case{500, 574}, Case{1000, 1124}}) {
        pc::SetJoystickAxis(0, 0, c.position);
        pc::SetJoystickAxis(0, 1, 1000 - c.position);
        EXPECT_NEAR(CountAxis(0x01), c.reads, 2) << c.position;
        EXPECT_NEAR(CountAxis(0x02), 1124 + 24 - c.reads, 2) << c.position;
    }
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0xF0);
    pc::SetJoystickButton(1, 1, true);
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0x70);  // stick B, button 2 is bit 7
}

// ---- timing, sockets, the hiding setting and script lines ------------------------------

// Reads of 201h after one write until bits `mask` are all 0 (or the cap), and the last byte.
struct Sweep {
    int reads = 0;
    uint8_t last = 0;
};
Sweep ReadUntilClear(uint8_t mask, int cap) {
    Sweep s;
    PortOut(0x201, 0);
    while (s.reads < cap) {
        s.last = PortIn(0x201);
        if ((s.last & mask) == 0) break;
        ++s.reads;
    }
    return s;
}

TEST_F(GamePort, PulseLengthFollowsTheResistanceInBusTimeInBothClocks) {
    // t = 24.2 us + 0.011 us/ohm: one read a microsecond sees the bit at 1 floor(t) times
    // (t not whole). 179600 ohm gives 1999.8 us, just short of a 2000-read limit.
    struct Case {
        uint32_t ohms;
        int reads;
    };
    const Case cases[] = {{0, 24}, {50000, 574}, {100000, 1124}, {179600, 1999}, {179700, 2000}};
    for (pc::ClockMode clock : {pc::ClockMode::fast, pc::ClockMode::realtime}) {
        pc::SetClock(clock);
        pc::SetJoystickAttached(true);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.ohms << " ohm, clock " << int(clock));
            // Each axis alone, the other three held at the far end so they cannot end first.
            for (int bit = 0; bit < 4; ++bit) {
                for (int other = 0; other < 4; ++other) {
                    pc::SetJoystickResistance(other / 2, other % 2, 500000);
                }
                pc::SetJoystickResistance(bit / 2, bit % 2, c.ohms);
                EXPECT_EQ(ReadUntilClear(uint8_t(1 << bit), 10000).reads, c.reads) << "bit " << bit;
                EXPECT_EQ(ReadUntilClear(0x0F, 10000).reads, 5524) << "bit " << bit;  // 500 k
            }
        }
    }
    pc::SetClock(pc::ClockMode::fast);
}

TEST_F(GamePort, PositionsSweepTheFullPotentiometer) {
    pc::SetJoystickAttached(true);
    struct Case {
        int position;  // clamped to 0..1000
        int reads;
    };
    const Case cases[] = {{-5, 24}, {0, 24}, {1, 25}, {500, 574}, {1000, 1124}, {4000, 1124}};
    for (Case c : cases) {
        pc::SetJoystickAxis(1, 1, c.position);
        EXPECT_EQ(ReadUntilClear(0x08, 5000).reads, c.reads) << c.position;
    }
}

TEST_F(GamePort, ButtonsReadZeroWhilePressed) {
    pc::SetJoystickAttached(true);
    struct Case {
        int stick, button;
        uint8_t bit;
    };
    for (Case c : {Case{0, 0, 0x10}, Case{0, 1, 0x20}, Case{1, 0, 0x40}, Case{1, 1, 0x80}}) {
        pc::SetJoystickButton(c.stick, c.button, true);
        EXPECT_EQ(PortIn(0x201) & 0xF0, 0xF0 & ~c.bit) << c.stick << "/" << c.button;
        pc::SetJoystickButton(c.stick, c.button, false);
        EXPECT_EQ(PortIn(0x201) & 0xF0, 0xF0);
    }
    pc::SetJoystickButton(0, 0, true);
    pc::SetJoystickButton(0, 1, true);
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0xC0);  // both of stick A
}

TEST_F(GamePort, AnEmptySocketKeepsItsAxesHighAndButtonsReleased) {
    pc::SetJoystickAttached(0, true);
    pc::SetJoystickButton(0, 0, true);
    pc::SetJoystickButton(1, 0, true);  // pressed on a stick that is not there: no effect
    Sweep s = ReadUntilClear(0x0F, 3000);
    EXPECT_EQ(s.reads, 3000);           // stick B's timers never run out
    EXPECT_EQ(s.last, 0xEC);            // A's axes down, B's up; only A's button 1 pressed
    pc::SetJoystickAttached(0, false);  // unplugged again: back to an open socket
    EXPECT_EQ(PortIn(0x201), 0xFF);
    pc::SetJoystickAttached(1, true);
    EXPECT_EQ(PortIn(0x201) & 0xC0, 0x80);  // B's button 1 was held all along
}

TEST_F(GamePort, ZentarJoystickNoneHidesEverySource) {
    pc::SetJoystickAttached(true);
    pc::SetJoystickButton(0, 0, true);
    setenv("ZENTAR_JOYSTICK", "none", 1);
    pc::ApplySettingsFromEnvironment();
    pc::PowerOnReset();  // a setting outlives a reset
    pc::SetJoystickAttached(true);
    pc::SetJoystickButton(0, 0, true);
    EXPECT_EQ(ReadUntilClear(0x0F, 2000).last, 0xFF);
    setenv("ZENTAR_JOYSTICK", "auto", 1);
    pc::ApplySettingsFromEnvironment();
    EXPECT_EQ(PortIn(0x201) & 0x10, 0x00);
    unsetenv("ZENTAR_JOYSTICK");
    pc::ApplySettingsFromEnvironment();
    EXPECT_EQ(PortIn(0x201) & 0x10, 0x00);  // unset means auto
}

TEST_F(GamePort, ABadZentarJoystickEndsTheProgramNamingIt) {
    EXPECT_EXIT(
        {
            setenv("ZENTAR_JOYSTICK", "gamepad", 1);
            pc::ApplySettingsFromEnvironment();
        },
        testing::ExitedWithCode(2), "ZENTAR_JOYSTICK.*gamepad");
}

class GamePortScript : public GamePort {
protected:
    void SetUp() override {
        GamePort::SetUp();
        pc::ClearInputScript();
        pc::SetConsoleInput(-1);
    }
    void Load(const std::string& text) {
        std::string error;
        ASSERT_TRUE(zentar_test::LoadScriptText(text, &error)) << error;
    }
};

TEST_F(GamePortScript, LinesPlugSticksInMoveThemAndUnplugThem) {
    Load(
        "0 joy 2 y 0\n"  // moving a stick plugs it in
        "2 joy 2 button 2 down\n"
        "3 joy 1 plug\n"
        "4 joy 2 unplug\n");
    struct Step {
        uint64_t frame;
        int reads_b_y;  // reads until B-Y falls
        uint8_t buttons;
    };
    const Step steps[] = {{0, 24, 0xF0}, {2, 24, 0x70}, {3, 24, 0x70}, {4, 3000, 0xF0}};
    for (const Step& step : steps) {
        while (pc::RetraceCount() < step.frame) pc::IdleToNextRetrace();
        SCOPED_TRACE(step.frame);
        EXPECT_EQ(ReadUntilClear(0x08, 3000).reads, step.reads_b_y);
        EXPECT_EQ(PortIn(0x201) & 0xF0, step.buttons);
        // Stick A is in from frame 3: its axes (centred) fall within 600 reads.
        EXPECT_EQ(ReadUntilClear(0x03, 600).reads < 600, step.frame >= 3);
    }
}

TEST_F(GamePortScript, PlugLinesParseAndBadOnesAreRefused) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(pc::ParseScriptLine("7 joy 2 unplug # gone", &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, pc::ScriptEvent::Kind::joystick_plug);
    EXPECT_EQ(events[0].frame, 7u);
    EXPECT_EQ(events[0].stick, 1);
    EXPECT_EQ(events[0].value, 0);
    for (const char* bad : {"7 joy 1 plugged", "7 joy 1 plug now", "7 joy 0 plug", "7 joy plug"}) {
        events.clear();
        EXPECT_FALSE(pc::ParseScriptLine(bad, &events, &error)) << bad;
        EXPECT_TRUE(events.empty()) << bad;
    }
}

}  // namespace
