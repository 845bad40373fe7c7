// The DMA request lines (see dma_lines.h).
#include "dma_lines.h"

namespace pc {
namespace {

struct DmaLines {
    DmaControllerPins controller;
    DmaCatchUp catch_ups[4] = {};  // one per device that moves data by DMA
    int catch_up_count = 0;
    bool catching_up = false;  // a catch-up that reaches the controller does not recurse
};
constinit DmaLines lines;

}  // namespace

size_t DmaTransfer(int channel, uint8_t* data, size_t units) {
    if (channel < 0 || channel >= DmaChannelCount || !lines.controller.transfer) return 0;
    return lines.controller.transfer(channel, data, units);
}

void OnDmaCatchUp(DmaCatchUp catch_up) {
    if (lines.catch_up_count < int(sizeof lines.catch_ups / sizeof lines.catch_ups[0])) {
        lines.catch_ups[lines.catch_up_count++] = catch_up;
    }
}

void ConnectDmaController(const DmaControllerPins& pins) { lines.controller = pins; }

void DisconnectDmaController() { lines = DmaLines{}; }

void CatchUpDmaDevices() {
    if (lines.catching_up) return;
    lines.catching_up = true;
    for (int i = 0; i < lines.catch_up_count; ++i) lines.catch_ups[i]();
    lines.catching_up = false;
}

}  // namespace pc
