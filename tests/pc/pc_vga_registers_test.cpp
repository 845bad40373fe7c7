// The VGA's ports as programs that go beyond the library use them: the DAC's shared address
// counter, input status 1 and the attribute flip-flop, and the indexed register files.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

class VgaRegisters : public ::testing::Test {
protected:
    void SetUp() override { pc::PowerOnReset(); }
};

TEST_F(VgaRegisters, ReadAddressMovesTheWriteAddressToTheNextEntry) {
    PortOut(0x3C7, 20);
    EXPECT_EQ(PortIn(0x3C8), 21);
    for (uint8_t v : {1, 2, 3}) PortOut(0x3C9, v);  // land at 21, not at the old write address
    const uint8_t* dac = pc::Dac();
    EXPECT_EQ(dac[21 * 3 + 0], 1);
    EXPECT_EQ(dac[21 * 3 + 2], 3);
    EXPECT_EQ(PortIn(0x3C8), 22);

    PortOut(0x3C7, 0xFF);  // wraps
    EXPECT_EQ(PortIn(0x3C8), 0x00);

    // Reading an entry back, then writing the next one: the common read-modify-write order.
    PortOut(0x3C8, 40);
    for (uint8_t v : {10, 11, 12}) PortOut(0x3C9, v);
    PortOut(0x3C7, 40);
    EXPECT_EQ(PortIn(0x3C9), 10);
    EXPECT_EQ(PortIn(0x3C9), 11);
    EXPECT_EQ(PortIn(0x3C9), 12);
    EXPECT_EQ(PortIn(0x3C8), 41);
}

TEST_F(VgaRegisters, StatusBit2IsSetAndItsReadResetsTheAttributeFlipFlop) {
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(PortIn(0x3DA) & 0x04, 0x04);

    PortIn(0x3DA);
    PortOut(0x3C0, 0x05);  // index 5
    PortOut(0x3C0, 0x2A);  // its data
    PortOut(0x3C0, 0x06);  // index again
    EXPECT_EQ(PortIn(0x3C0), 0x06);
    PortIn(0x3DA);         // a program unsure of the flip-flop's state resets it ...
    PortOut(0x3C0, 0x05);  // ... so this is an index, not data for register 6
    EXPECT_EQ(PortIn(0x3C1), 0x2A);
    PortOut(0x3C0, 0x33);  // data for register 5
    PortOut(0x3C0, 0x25);  // index 5 with the palette address source bit
    EXPECT_EQ(PortIn(0x3C0), 0x25);
    EXPECT_EQ(PortIn(0x3C1), 0x33);
}

TEST_F(VgaRegisters, IndexedRegistersHoldWhatIsWritten) {
    struct Pair {
        uint16_t index_port;
        uint8_t index;
        uint8_t value;
    };
    const Pair pairs[] = {
        {0x3C4, 0x02, 0x0F},  // sequencer map mask
        {0x3C4, 0x04, 0x06},  // memory mode (chain 4 off: mode X's first step)
        {0x3CE, 0x05, 0x40},  // graphics mode
        {0x3CE, 0x08, 0xFF},  // bit mask
        {0x3D4, 0x0C, 0x12},  // CRTC start address high
        {0x3D4, 0x0D, 0x34},  // and low
        {0x3D4, 0x13, 0x50},  // offset
    };
    for (const Pair& p : pairs) {
        PortOut(p.index_port, p.index);
        PortOut(uint16_t(p.index_port + 1), p.value);
    }
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << p.index_port << " " << int(p.index));
        PortOut(p.index_port, p.index);
        EXPECT_EQ(PortIn(p.index_port), p.index);
        EXPECT_EQ(PortIn(uint16_t(p.index_port + 1)), p.value);
    }
    PortOut(0x3C2, 0xE3);
    EXPECT_EQ(PortIn(0x3CC), 0xE3);
    EXPECT_EQ(pc::VideoMode(), 0x03);  // none of it changed the mode
}

}  // namespace
