// The fixture of the tests that run the library on the stand-in PC in this process: each test
// starts from a machine just powered on and a library record as the program loaded it, and
// leaves nothing behind (no tap, no script, no keyboard handler, no blocks).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib/zentar.h"
#include "pc/pc.h"

namespace zentar_test {

// The record as it was at load, taken during static initialisation before any test ran.
const LibraryStateRecord& LibraryStateAtLoad();

// Power-on reset of the machine (pc::PowerOnReset: the clock mode, the console and the script
// are kept) and the record back at its load values. Blocks the record still points at are not freed: see ReleaseLibrary.
void ResetMachineAndLibrary();

// What a test leaves: the tap and the script removed, the keyboard handler taken out, every
// block freed (FreeAll), and the record back at its load values.
void ReleaseLibrary();

// Loads `text` as the input script (pc::LoadInputScript), through a file of this process's own
// as a user's script comes; false with the loader's message.
bool LoadScriptText(const std::string& text, std::string* error);

// Lets the keyboard's serial line deliver `bytes` bytes (a millisecond each) to whoever reads
// port 60h: polls 3DAh until that much machine time and a little more has passed.
void LetKeyboardSend(int bytes);

// A block of conventional memory from the DPMI host (0100h), as a program takes one for its
// real-mode calls: allocated is false when the host refused it.
struct DosBlock {
    bool allocated = false;
    uint16_t segment = 0;
    uint16_t selector = 0;
    uint8_t* bytes = nullptr;
};
DosBlock AllocateDosBlock(uint16_t paragraphs);

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachineAndLibrary(); }
    void TearDown() override { ReleaseLibrary(); }
};

// The same machine with no input but what the test gives it: no script, no console (standard
// input is never read), the fast clock.
class QuietMachineTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
        pc::SetConsoleInput(-1);
    }
    void TearDown() override {
        pc::SetConsoleInput(-1);
        MachineTest::TearDown();
    }
};

}  // namespace zentar_test
