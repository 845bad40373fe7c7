#include "support/machine.h"

namespace zentar_test {
namespace {

// LibraryState is constant-initialised, so it holds its load values before any dynamic
// initialiser runs, this one included.
const LibraryStateRecord AtLoad = LibraryState;

}  // namespace

const LibraryStateRecord& LibraryStateAtLoad() { return AtLoad; }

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
    LibraryState = AtLoad;
}

}  // namespace zentar_test
