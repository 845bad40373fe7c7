// The picture tests' fixture: a library start that each test repeats, and the file builders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"
#include "support/picture_bytes.h"

namespace pictures {

// Each test starts from a powered-on machine, a fresh 320 x 200 virtual screen filled with a
// marker colour, the whole-screen clip rectangle and empty slots.
class PicturesTest : public zentar_test::MachineTest {
protected:
    static constexpr uint8_t Marker = 0xEE;

    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(InitLibrary(320, 200), 0);
        memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    }

    static Bytes SlotBytes(int32_t slot) {
        const uint8_t* data = LibraryState.SpriteData[slot];
        return Bytes(data, data + LibraryState.SpriteBlockSize[slot]);
    }

    static uint8_t Screen(int32_t x, int32_t y) {
        return LibraryState.VirtualScreen[y * LibraryState.ScreenWidth + x];
    }
};

}  // namespace pictures
