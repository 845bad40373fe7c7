// The joystick routines on the stand-in PC's game port: buttons, counts and their limits, the
// calibrated positions, interrupts around a count, and the calibration prompts and waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"

namespace {

constexpr uint16_t Port = 0x201;

// A resistance whose one-shot lasts between n and n + 1 reads: the count is exactly n (24 at
// the least, the series resistor's share).
void SetCount(int stick, int axis, int n) {
    double ohms = (n + 0.5 - 24.2) / 0.011;
    pc::SetJoystickResistance(stick, axis, uint32_t(std::lround(ohms)));
}

// Every access to the game port and to the keyboard data port, in order, with the interrupt
// flag as it stood, and the DOS key calls.
struct Access {
    enum class What { write, read, keyboard_read } what = What::read;
    bool interrupts = false;
};
struct Recorder {
    std::vector<Access> accesses;
    long key_tests = 0;                        // int 21h 0Bh
    long key_reads = 0;                        // int 21h 08h
    std::vector<long> key_tests_before_write;  // key tests counted at each 201h write
    bool keep_accesses = true;
};

class Joystick : public zentar_test::QuietMachineTest {
protected:
    void Record(bool keep_accesses = true) {
        rec_ = Recorder{};
        rec_.keep_accesses = keep_accesses;
        pc::SetTap([this](const pc::TapEvent& e) {
            if (e.kind == pc::TapEvent::Kind::interrupt) {
                if (e.number != 0x21) return;
                uint8_t ah = uint8_t(e.before.EAX >> 8);
                if (ah == 0x0B) ++rec_.key_tests;
                if (ah == 0x08) ++rec_.key_reads;
                return;
            }
            Access a;
            if (e.port == Port) {
                a.what = e.kind == pc::TapEvent::Kind::port_out ? Access::What::write
                                                                : Access::What::read;
                if (a.what == Access::What::write)
                    rec_.key_tests_before_write.push_back(rec_.key_tests);
            } else if (e.port == 0x60 && e.kind == pc::TapEvent::Kind::port_in) {
                a.what = Access::What::keyboard_read;
            } else {
                return;
            }
            a.interrupts = pc::InterruptsEnabled();
            if (rec_.keep_accesses) rec_.accesses.push_back(a);
        });
    }
    int Reads() const {
        int n = 0;
        for (const Access& a : rec_.accesses) n += a.what == Access::What::read;
        return n;
    }

    void LoadScript(const std::string& text) {
        std::string error;
        ASSERT_TRUE(zentar_test::LoadScriptText(text, &error)) << error;
    }

    // Calibrates with stdout captured; returns what was printed.
    std::string Calibrate(int32_t joystick) {
        fflush(stdout);
        testing::internal::CaptureStdout();
        CalibrateJoystick(joystick);
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    Recorder rec_;
};

const char* const Prompts =
    "Push joystick to upper left and press button 1\n\n"
    "Push joystick to lower right and press button 2\n\n"
    "Center joystick and press button 1\n\n";

// ---- buttons ------------------------------------------------------------------------------

TEST_F(Joystick, ButtonsOfEachStickAndEveryCombination) {
    pc::SetJoystickAttached(true);
    for (int held = 0; held < 16; ++held) {  // bit i: stick i / 2, button i % 2
        for (int i = 0; i < 4; ++i) pc::SetJoystickButton(i / 2, i % 2, (held >> i) & 1);
        SCOPED_TRACE(held);
        EXPECT_EQ(JoystickButton(1), held & 3);
        EXPECT_EQ(JoystickButton(2), held >> 2);
        for (int32_t other : {0, 3, -1, INT32_MIN}) EXPECT_EQ(JoystickButton(other), 0) << other;
    }
    pc::SetJoystickAttached(false);
    EXPECT_EQ(JoystickButton(1), 0);  // no stick: released
    EXPECT_EQ(JoystickButton(2), 0);
}

// ---- counts -------------------------------------------------------------------------------

TEST_F(Joystick, AxisCountsEachStickAndAxisUpTo1999) {
    pc::SetJoystickAttached(true);
    struct Case {
        int32_t joystick, axis;
        int count;
    };
    const Case cases[] = {{1, 0, 24}, {1, 1, 574}, {2, 0, 1124}, {2, 1, 1999}, {1, 0, 1999}};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) SetCount(i / 2, i % 2, 100);  // the others end early
        SetCount(c.joystick - 1, c.axis, c.count);
        EXPECT_EQ(ReadJoystickAxis(c.joystick, c.axis), c.count) << c.joystick << "/" << c.axis;
    }
}

// Where a count's reads go and what the interrupt flag was meanwhile.
TEST_F(Joystick, CountsAndLimitsReadThePortAsTheyShould) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<int32_t()> call;
        int32_t result;
        int count_reads;    // with interrupts disabled, right after the write
        int wait_reads;     // after the count, for all four timers
        bool wait_enabled;  // interrupts during that wait
    };
    auto stick1_only = [](int x) {
        return [x] {
            pc::SetJoystickAttached(0, true);
            SetCount(0, 0, x);
        };
    };
    auto both = [](int x) {
        return [x] {
            pc::SetJoystickAttached(true);
            for (int i = 1; i < 4; ++i) SetCount(i / 2, i % 2, 30);
            SetCount(0, 0, x);
        };
    };
    const Case cases[] = {
        {"no stick: 2000 reads give 0, no wait", [] {}, [] { return ReadJoystickAxis(1, 0); }, 0,
         2000, 0, false},
        {"count of 2000 gives 0", stick1_only(2000), [] { return ReadJoystickAxis(1, 0); }, 0, 2000,
         0, false},
        {"count of 1999, stick 2 absent: the wait runs out", stick1_only(1999),
         [] { return ReadJoystickAxis(1, 0); }, 1999, 2000, 2000, false},
        {"both sticks: the wait ends once all are down", both(300),
         [] { return ReadJoystickAxis(1, 0); }, 300, 301, 1, false},
        {"JoystickX at its limit gives 0, no wait", stick1_only(574),
         [] { return JoystickX(1, 100); }, 0, 100, 0, false},
        {"JoystickX below its limit waits at most limit reads", stick1_only(574),
         [] { return JoystickX(1, 600); }, 10, 575, 600, true},
        {"JoystickY of stick 2 with stick 1 at rest", both(30), [] { return JoystickY(2, 2000); },
         10, 31, 1, true},
        {"JoystickY with nothing there", [] {}, [] { return JoystickY(1, 2000); }, 0, 2000, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::PowerOnReset();
        c.setup();
        Record();
        EXPECT_EQ(c.call(), c.result);
        pc::SetTap({});
        EXPECT_TRUE(pc::InterruptsEnabled());
        ASSERT_FALSE(rec_.accesses.empty());
        EXPECT_EQ(rec_.accesses[0].what, Access::What::write);
        EXPECT_FALSE(rec_.accesses[0].interrupts);
        ASSERT_EQ(int(rec_.accesses.size()), 1 + c.count_reads + c.wait_reads);
        for (int i = 1; i <= c.count_reads; ++i) ASSERT_FALSE(rec_.accesses[i].interrupts) << i;
        for (size_t i = 1 + c.count_reads; i < rec_.accesses.size(); ++i) {
            ASSERT_EQ(rec_.accesses[i].interrupts, c.wait_enabled) << i;
        }
    }
}

TEST_F(Joystick, AKeyPressedDuringACountWaitsForInterruptsToComeBack) {
    InstallKeyboard();
    pc::SetJoystickAttached(true);
    SetCount(0, 0, 500);
    for (bool position : {false, true}) {
        SCOPED_TRACE(position ? "JoystickX" : "ReadJoystickAxis");
        memset(LibraryState.KeyTable, 0, sizeof LibraryState.KeyTable);
        // A goes down so that its byte, a millisecond on the keyboard's line, lands just as
        // the reading starts.
        pc::InjectScanCodes({0x1E});
        const uint64_t lands = pc::MachineTimeUs() + 1000;
        while (pc::MachineTimeUs() + 2 < lands) PortIn(0x80);
        Record();
        if (position) {
            JoystickX(1, 2000);
        } else {
            ReadJoystickAxis(1, 0);
        }
        pc::SetTap({});
        EXPECT_EQ(LibraryState.KeyTable[0x1E], 1);
        // The byte is taken after the 501 reads of the count: at the end for ReadJoystickAxis,
        // between the count and the wait for the timers for JoystickX.
        size_t at = 0;
        while (at < rec_.accesses.size() && rec_.accesses[at].what != Access::What::keyboard_read)
            ++at;
        ASSERT_LT(at, rec_.accesses.size());
        EXPECT_EQ(at, position ? 502u : rec_.accesses.size() - 1);
    }
}

// ---- positions ----------------------------------------------------------------------------

TEST_F(Joystick, PositionsScaleTheCountByTheCalibration) {
    struct Case {
        int32_t min, centre, max;
        int count;
        int32_t position;
    };
    const Case cases[] = {
        {100, 500, 900, 700, 5},  {100, 500, 900, 1000, 10},  // r = 12 bounded
        {100, 500, 900, 500, 0},  {100, 500, 900, 300, -5},  {100, 500, 900, 40, -10},  // r = 11
        {100, 500, 900, 499, 0},  // 10 / 400 truncates to 0
        {100, 500, 900, 501, 0},  {100, 500, 900, 900, 10},  {100, 500, 900, 100, -10},
        {0, 0, 0, 24, 10},        {0, 0, 0, 1999, 10},        // before any calibration
        {500, 500, 500, 501, 10}, {500, 500, 500, 499, -10},  // zero spans count as 1
        {900, 500, 100, 700, -5}, {900, 500, 100, 300, 5},    // reversed: the same formulas
        {900, 500, 100, 510, 0},                              // -0.25 truncates to 0
    };
    JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    pc::SetJoystickAttached(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << "/" << c.centre << "/" << c.max << " count " << c.count);
        // X of stick 1 and Y of stick 2 carry the case; every other entry is a decoy that
        // would give another answer if read instead.
        for (int32_t* table :
             {t.JoyXMin, t.JoyYMin, t.JoyXMax, t.JoyYMax, t.JoyXCentre, t.JoyYCentre}) {
            table[0] = table[1] = 3000;
        }
        t.JoyXMin[0] = t.JoyYMin[1] = c.min;
        t.JoyXCentre[0] = t.JoyYCentre[1] = c.centre;
        t.JoyXMax[0] = t.JoyYMax[1] = c.max;
        for (int i = 0; i < 4; ++i) SetCount(i / 2, i % 2, 50);
        SetCount(0, 0, c.count);
        SetCount(1, 1, c.count);
        EXPECT_EQ(JoystickX(1, 2000), c.position);
        EXPECT_EQ(JoystickY(2, 2000), c.position);
        EXPECT_EQ(JoystickX(5, 2000), c.position);  // any number but 2 is stick 1
    }
}

TEST_F(Joystick, OddArgumentsReadNothingOutsideTheTablesOrThePort) {
    JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    t.JoyXCentre[0] = t.JoyYCentre[0] = t.JoyXCentre[1] = t.JoyYCentre[1] = 500;  // count 0 -> -10
    pc::SetJoystickAttached(true);
    Record();
    for (int32_t limit : {0, -1, INT32_MIN}) {
        EXPECT_EQ(JoystickX(1, limit), 0) << limit;
        EXPECT_EQ(JoystickY(2, limit), 0) << limit;
    }
    EXPECT_TRUE(rec_.accesses.empty());  // a reading of no reads does not start the timers
    EXPECT_TRUE(pc::InterruptsEnabled());
    // Axis numbers past the port's four timers test no bit: the count ends at once.
    for (int32_t axis : {8, 40, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(ReadJoystickAxis(1, axis), 0) << axis;
    for (int32_t axis : {6, 40, -3, INT32_MIN, INT32_MAX})
        EXPECT_EQ(ReadJoystickAxis(2, axis), 0) << axis;
}

// ---- calibration --------------------------------------------------------------------------

TEST_F(Joystick, CalibratingStick2WaitsOnStick1sButtonsAndExactValues) {
    // Counts at 24.2 + 1.1 per position step: 100 -> 134, 200 -> 244, 400 -> 464, 600 -> 684,
    // 700 -> 794, 800 -> 904, 900 -> 1014.
    LoadScript(
        "0  joy 2 x 100\n0 joy 2 y 200\n0 joy 1 plug\n"
        "4  joy 2 button 1 down\n4 joy 2 button 2 down\n"  // stick 2's own buttons end nothing
        "8  joy 1 button 1 down\n"                         // step 1 ends
        "9  joy 2 x 700\n9 joy 2 y 700\n"
        "12 joy 1 button 2 down\n"  // 1 and 2 together: step 2 goes on
        "16 joy 2 x 900\n16 joy 2 y 800\n16 joy 1 button 1 up\n"  // 2 alone: step 2 ends
        "17 joy 1 button 2 up\n17 joy 2 x 400\n17 joy 2 y 600\n"
        "20 joy 1 button 1 down\n");  // step 3 ends
    Record(false);
    std::string out = Calibrate(2);
    EXPECT_EQ(out, std::string("\nJoystick 2 Calibration\n\n") + Prompts);
    const JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    EXPECT_EQ(t.JoyXMin[1], 134);
    EXPECT_EQ(t.JoyYMin[1], 244);
    EXPECT_EQ(t.JoyXMax[1], 1014);
    EXPECT_EQ(t.JoyYMax[1], 904);
    EXPECT_EQ(t.JoyXCentre[1], 464);
    EXPECT_EQ(t.JoyYCentre[1], 684);
    for (const int32_t* table :
         {t.JoyXMin, t.JoyYMin, t.JoyXMax, t.JoyYMax, t.JoyXCentre, t.JoyYCentre}) {
        EXPECT_EQ(table[0], 0);  // stick 1's entries untouched
    }
    EXPECT_EQ(pc::RetraceCount(), 20u);  // it ended at the last press, no later
    // Three steps, each reading Y then X: six readings.
    EXPECT_EQ(rec_.key_tests_before_write.size(), 6u);
}

TEST_F(Joystick, EscEndsOneWaitAndTheCounterEndsTheOthers) {
    LoadScript(
        "0   type x\\e\n"  // typed before the calibration: dropped, ends nothing
        "3   type \\e\n"   // ends the first wait only
        "900 type q\n");   // during the third wait: not Esc, changes nothing
    Record(false);
    std::string out = Calibrate(1);
    EXPECT_EQ(out, std::string("\nJoystick 1 Calibration\n\n") + Prompts);
    ASSERT_EQ(rec_.key_tests_before_write.size(), 6u);
    const std::vector<long>& at = rec_.key_tests_before_write;
    long first = at[0];           // the flush (3 tests) and the first wait
    long second = at[2] - at[1];  // polls of the second wait
    long third = at[4] - at[3];
    EXPECT_GT(first, 3);
    EXPECT_LT(first, 100000);  // Esc came at frame 3, long before the counter ran out
    EXPECT_EQ(second, 800000);
    EXPECT_EQ(third, 800000);
    EXPECT_EQ(at[1], at[0]);           // nothing polls between the two readings of a step
    EXPECT_EQ(rec_.key_tests, at[5]);  // nor after the last
    EXPECT_EQ(rec_.key_reads, 4);      // x and Esc flushed, the Esc of frame 3, q
    // No stick: every reading ran to its limit and stored 0.
    const JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    EXPECT_EQ(t.JoyXMin[0] | t.JoyYMin[0] | t.JoyXMax[0] | t.JoyYMax[0] | t.JoyXCentre[0] |
                  t.JoyYCentre[0],
              0);
}

TEST_F(Joystick, AnyOtherNumberCalibratesStick1) {
    JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    for (int32_t* table :
         {t.JoyXMin, t.JoyYMin, t.JoyXMax, t.JoyYMax, t.JoyXCentre, t.JoyYCentre}) {
        table[1] = -7;  // stick 2's entries must survive
    }
    LoadScript(
        "0 joy 1 x 0\n0 joy 1 y 100\n0 joy 1 button 1 down\n"
        "2 joy 1 x 1000\n2 joy 1 y 900\n2 joy 1 button 1 up\n2 joy 1 button 2 down\n"
        "4 joy 1 x 500\n4 joy 1 y 400\n4 joy 1 button 2 up\n4 joy 1 button 1 down\n"
        "0 joy 2 plug\n");
    std::string out = Calibrate(7);
    EXPECT_EQ(out, std::string("\nJoystick 1 Calibration\n\n") + Prompts);
    EXPECT_EQ(t.JoyXMin[0], 24);
    EXPECT_EQ(t.JoyYMin[0], 134);
    EXPECT_EQ(t.JoyXMax[0], 1124);
    EXPECT_EQ(t.JoyYMax[0], 1014);
    EXPECT_EQ(t.JoyXCentre[0], 574);
    EXPECT_EQ(t.JoyYCentre[0], 464);
    for (const int32_t* table :
         {t.JoyXMin, t.JoyYMin, t.JoyXMax, t.JoyYMax, t.JoyXCentre, t.JoyYCentre}) {
        EXPECT_EQ(table[1], -7);
    }
    // And the calibration serves the readings: centre 0, the corners full scale.
    EXPECT_EQ(JoystickX(1, 2000), 0);
    EXPECT_EQ(JoystickY(1, 2000), 0);
    SetCount(0, 0, 1124);
    SetCount(0, 1, 134);
    EXPECT_EQ(JoystickX(1, 2000), 10);
    EXPECT_EQ(JoystickY(1, 2000), -10);
}

}  // namespace
