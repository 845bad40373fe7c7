// The settings' parsers on fuzzed values: the frame list of ZENTAR_CAPTURE_FRAMES, the number
// parser every numeric setting goes through (ZENTAR_FRAME_LIMIT), and the window's ZENTAR_SCALING
// and ZENTAR_ASPECT. (A bad value ends the program with status 2, so the whole of
// ApplySettingsFromEnvironment is left to the tests; these are its readers of outside text.)
//
// Input: one value; the same bytes are given to each parser.
//
// Beyond what the sanitizers see, the target checks that a frame list is read back exactly:
// every range has its start at most its end, both ends are in the set, and the list printed from
// the ranges parses to the same ranges; and that a number is what strtoull reads from the same
// digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "pc/frontends/frontend.h"
#include "pc/frontends/window_layout.h"
#include "pc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    pc::FrameSet set;
    std::string error;
    if (pc::ParseFrameSet(text, &set, &error)) {
        FUZZ_CHECK(!set.ranges.empty());
        std::string printed;
        for (const auto& [a, b] : set.ranges) {
            FUZZ_CHECK(a <= b);
            FUZZ_CHECK(set.Contains(a) && set.Contains(b));
            if (!printed.empty()) printed += ",";
            printed += std::to_string(a) + "-" + std::to_string(b);
        }
        pc::FrameSet again;
        FUZZ_CHECK(pc::ParseFrameSet(printed, &again, &error));
        FUZZ_CHECK(again.ranges == set.ranges);
    } else {
        FUZZ_CHECK(set.ranges.empty() && !error.empty());
    }

    uint64_t number = 0;
    if (pc::ParseDecimal(text, &number)) {
        FUZZ_CHECK(text.size() >= 1 && text.size() <= 18);
        FUZZ_CHECK(text.find_first_not_of("0123456789") == std::string::npos);
        FUZZ_CHECK(number == std::strtoull(text.c_str(), nullptr, 10));
    }

    pc::window::Scaling scaling{};
    if (pc::window::ParseScaling(text, &scaling)) FUZZ_CHECK(text.size() <= 7);
    pc::window::Aspect aspect{};
    if (pc::window::ParseAspect(text, &aspect)) FUZZ_CHECK(text.size() <= 4);
    return 0;
}
