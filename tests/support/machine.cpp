/*
 * Puts the in-process machine and the library's record into a known state around a test, and
 * drives the machine through its interrupts, ports and script loader. Reset and release write back
 * the same copy of the record, taken during static initialisation.
 */
#include "support/machine.h"

#include <fstream>

#include "support/temp_dir.h"

namespace zentar_test {
namespace {

// LibraryState is constant-initialised, so it holds its load values before any dynamic
// initialiser runs, this one included.
const LibraryStateRecord AtLoad = LibraryState;

}  // namespace

const LibraryStateRecord& LibraryStateAtLoad() { return AtLoad; }

DosBlock AllocateDosBlock(uint16_t paragraphs) {
    MachineRegisters r;
    r.EAX = 0x0100;
    r.EBX = paragraphs;
    CallInterrupt(0x31, &r);
    DosBlock block;
    block.allocated = (r.Flags & CarryFlag) == 0;
    block.segment = uint16_t(r.EAX);
    block.selector = uint16_t(r.EDX);
    // Segment 0x1234 gives offset 0x12340. After a refusal AX holds an error code, so segment and
    // bytes mean nothing unless allocated is true.
    block.bytes = ConventionalMemory + uint32_t(block.segment) * 16;
    return block;
}

void LetKeyboardSend(int bytes) {
    // Three bytes wait 3100 microseconds of machine time.
    const uint64_t end = pc::MachineTimeUs() + 1000 * uint64_t(bytes) + 100;
    while (pc::MachineTimeUs() < end) PortIn(0x3DA);
}

bool LoadScriptText(const std::string& text, std::string* error) {
    static const TempDir dir("zentar-script");
    static int scripts = 0;
    const std::string path = (dir / ("script-" + std::to_string(++scripts) + ".txt")).string();
    if (dir.path().empty() || !(std::ofstream(path, std::ios::binary) << text)) {
        *error = "cannot write " + path;
        return false;
    }
    return pc::LoadInputScript(path, error);
}

void ResetMachineAndLibrary() {
    pc::PowerOnReset();
    LibraryState = AtLoad;
}

void ReleaseLibrary() {
    pc::SetTap({});
    pc::SetRetraceHook({});
    pc::ClearInputScript();
    if (LibraryState.KeyboardInstalled == 1) RemoveKeyboard();
    FreeAll();
    // Restored last, because the copy overwrites KeyboardInstalled and the block pointers that the
    // steps above still need.
    LibraryState = AtLoad;
}

}  // namespace zentar_test
