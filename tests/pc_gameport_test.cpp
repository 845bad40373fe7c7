// The game port: nothing attached, then the simple stick model.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

class GamePort : public ::testing::Test {
protected:
    void SetUp() override { pc::PowerOnReset(); }
};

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

}  // namespace
