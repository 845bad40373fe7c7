// The input script reader (ZENTAR_INPUT, and the browser page's input=) on a fuzzed file: loaded
// whole, its events applied to the running machine, and the same bytes parsed as one line.
//
// Input: the script file itself.
//
// Beyond what the sanitizers see, the target checks that a refused script names its file and
// line and echoes no more than the start of the line and of the message (a line is at most 4096
// characters), that every event of a loaded one is applied, and that a single line gives at
// most the two events of a tap.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pc/pc.h"
#include "pc/script.h"
#include "zentar.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartLibrary(320, 200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    std::string error;
    if (pc::LoadInputScript(path, &error)) {
        // Every event at once: keys into the controller or the BIOS buffer, sticks, text.
        pc::ScriptFrameBegan(UINT64_MAX);
        FUZZ_CHECK(pc::ScriptExhausted());
        pc::ClearInputScript();
    } else {
        const std::string named = std::string(path) + ":";
        FUZZ_CHECK(error.compare(0, named.size(), named) == 0);
        // The line number, the message and the line's start, each cut short.
        FUZZ_CHECK(error.size() <= named.size() + 20 + 103 + 2 + 63);
    }

    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<pc::ScriptEvent> events;
    std::string message;
    if (pc::ParseScriptLine(line, &events, &message)) FUZZ_CHECK(events.size() <= 2);
    else FUZZ_CHECK(!message.empty() && events.empty());
    return 0;
}
