// Scripted input (ZENTAR_INPUT): events stamped with frame numbers, applied as the clock
// reaches their frame. Parsing and loading are in pc.h.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: the loaded script starts again from frame 0 (its frame-0 events are applied);
// subscribes to the clock's retrace and skipped-frames events.
void PowerOnScript();
// Applies every event stamped up to `frame` not applied yet.
void ScriptFrameBegan(uint64_t frame);
bool ScriptExhausted();

}  // namespace pc
