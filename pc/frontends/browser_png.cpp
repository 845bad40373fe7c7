// PNG files in the browser build, in place of png_file.cpp. The page keeps captured frames and screenshots from its
// canvas (browser.cpp, web/shell/page.js); files written into the program's in-memory file
// system would be seen by nobody, so the headless driver's capture reports that instead.
#include "frontend.h"

namespace pc {

bool WritePng(const std::string& path, int, int, const uint8_t*, std::string* error) {
    *error = path + ": the browser page keeps captured frames itself (display=browser)";
    return false;
}

bool WriteFramePng(const std::string& path, const FrameView&, std::string* error) {
    return WritePng(path, 0, 0, nullptr, error);
}

}  // namespace pc
