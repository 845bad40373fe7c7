// The machine's side of the frontends: the driver the settings chose, opened; at every retrace
// the card's picture handed to it as a FrameView and its input pumped; the frame limit.
#include "display.h"

#include <cstdio>
#include <cstdlib>

#include "bios.h"
#include "clock.h"
#include "console_output.h"
#include "frontends/frontend.h"
#include "input.h"
#include "processor.h"
#include "text_mode.h"
#include "vga.h"

namespace pc {
namespace {

struct Display {
    std::unique_ptr<Frontend> frontend;
    uint64_t frame_limit = 0;  // 0: none
    bool close_registered = false;
    bool shows_picture = false;    // the frontend shows the monitor: text mode is drawn for it
    TextScreen text_screen;        // drawn again only where the page, cursor or blinking changed
    bool text_handed_out = false;  // the frame last handed out was the text screen as it is
};

Display& TheDisplay() {
    static Display display;
    return display;
}

void CloseFrontend() {
    Display& display = TheDisplay();
    ConnectFrontendInput(nullptr);
    if (display.frontend) {
        display.frontend->Close();
        display.frontend.reset();
    }
}

// What the monitor shows now, as the one view frontends get of it. Consuming (the frame is
// handed to the frontend) clears the card's note that the DAC changed since the last frame
// handed out, and says whether the text screen's pixels are still those of that frame.
FrameView CurrentView(uint64_t frame, bool consume_dac_changed) {
    FrameView view = VgaDisplayedFrame(consume_dac_changed);
    view.frame = frame;
    view.text = view.mode == 0x03;
    Display& display = TheDisplay();
    if (!view.text || !display.shows_picture) {
        if (consume_dac_changed) display.text_handed_out = false;
        return view;
    }
    int column = 0, row = 0;
    BiosCursor(&column, &row);
    if (display.text_screen.Update(ConventionalMemory + TextMemory, column, row, frame))
        display.text_handed_out = false;
    view.width = TextPictureWidth;
    view.height = TextPictureHeight;
    view.pixels = display.text_screen.Pixels();
    if (consume_dac_changed) {
        // Handed out to the frontend: the next frame's pixels are the same unless drawn again.
        view.same_pixels = display.text_handed_out;
        display.text_handed_out = true;
    }
    return view;
}

// The clock's retrace event: the monitor shows a new frame.
void RetraceStarted(uint64_t frame) {
    Display& display = TheDisplay();
    if (display.frontend) {
        display.frontend->FrameBegan(CurrentView(frame, true));
        PumpFrontendInput();
    }
    if (display.frame_limit != 0 && frame >= display.frame_limit) {
        std::fprintf(stderr, "zentar: frame limit reached: %llu frames\n",
                     static_cast<unsigned long long>(frame));
        std::exit(ExitFrameLimit);
    }
}

}  // namespace

void PowerOnDisplay() { OnRetraceStarted(RetraceStarted); }

bool OpenFrontend(const FrontendDriver& driver, const FrontendSettings& settings,
                  std::string* error) {
    Display& display = TheDisplay();
    CloseFrontend();
    display.shows_picture = false;
    std::unique_ptr<Frontend> frontend = driver.create(settings);
    if (!frontend->Open(error)) return false;
    display.frontend = std::move(frontend);
    display.shows_picture = driver.shows_picture;
    if (display.shows_picture) TeeStandardOutputToTextScreen();
    ConnectFrontendInput(display.frontend.get());
    if (!display.close_registered) {
        display.close_registered = true;
        std::atexit(CloseFrontend);
    }
    return true;
}

ClockMode FrontendPreferredClock() {
    Display& display = TheDisplay();
    return display.frontend ? display.frontend->PreferredClock() : ClockMode::fast;
}

void SetFrameLimit(uint64_t frames) { TheDisplay().frame_limit = frames; }

void PlayOnFrontend(const AudioBlock& block) {
    Display& display = TheDisplay();
    if (display.frontend) display.frontend->AudioReady(block);
}

Picture CurrentPicture() {
    EnsurePoweredOn();
    FrameView view = CurrentView(RetraceCount(), false);
    Picture picture;
    if (view.text_mode()) return picture;
    picture.width = view.width;
    picture.height = view.height;
    ExpandFrame(view, &picture.rgb);
    return picture;
}

}  // namespace pc
