// The master interrupt controller: IRQ0 the timer, IRQ1 the keyboard; vectors start at 08h.
// Lower lines have priority: one in service holds back itself and every line above it.
#include "interrupt_controller.h"

#include "bus.h"
#include "interrupt_lines.h"

namespace pc {
namespace {

struct InterruptControllerState {
    uint8_t irr = 0;  // requests latched, not yet acknowledged
    uint8_t isr = 0;  // in service: acknowledged, waiting for an EOI
    uint8_t imr =
        0xF8;  // as the BIOS leaves it: the timer, keyboard and cascade lines open  // masked lines
    bool read_isr = false;
    int init_words_left = 0;  // ICW2..ICW4 after an ICW1
    uint8_t vector_base = 0x08;
};
InterruptControllerState pic;

// 20h  W  ICW1 (bit 4 set), OCW2 (20h non-specific EOI, 60h+n specific EOI), OCW3 (0Ah read
//         IRR, 0Bh read ISR)
//      R  IRR or ISR, as OCW3 chose
uint8_t ReadPort20(uint16_t) { return pic.read_isr ? pic.isr : pic.irr; }
void WritePort20(uint16_t, uint8_t value) {
    if (value & 0x10) {  // ICW1: start again
        pic.irr = pic.isr = pic.imr = 0;
        pic.read_isr = false;
        pic.init_words_left = (value & 0x01) ? 3 : 2;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) pic.read_isr = value & 0x01;
        return;
    }
    uint8_t command = value & 0xE0;
    if (command == 0x20) {  // non-specific EOI: the highest priority in service
        for (int n = 0; n < 8; ++n) {
            if (pic.isr & (1 << n)) {
                pic.isr = uint8_t(pic.isr & ~(1 << n));
                break;
            }
        }
    } else if (command == 0x60) {
        pic.isr = uint8_t(pic.isr & ~(1 << (value & 7)));
    }
}

// 21h  W  IMR, or ICW2 (vector base)..ICW4 during initialisation
//      R  IMR
uint8_t ReadPort21(uint16_t) { return pic.imr; }
void WritePort21(uint16_t, uint8_t value) {
    if (pic.init_words_left > 0) {
        if (pic.init_words_left == 3) pic.vector_base = value & 0xF8;
        --pic.init_words_left;
    } else {
        pic.imr = value;
    }
}

// The lines: a rising line latches its request, a falling one withdraws it.
void LineRaised(int irq) { pic.irr = uint8_t(pic.irr | (1 << irq)); }
void LineLowered(int irq) { pic.irr = uint8_t(pic.irr & ~(1 << irq)); }

// INTA: the highest-priority request not masked, unless one of higher or equal priority is
// still in service.
int Acknowledge() {
    uint8_t pending = pic.irr & uint8_t(~pic.imr);
    if (pending == 0) return -1;
    for (int n = 0; n < 8; ++n) {
        if (pic.isr & (1 << n)) return -1;  // this and every lower priority must wait
        if (pending & (1 << n)) {
            pic.irr = uint8_t(pic.irr & ~(1 << n));
            pic.isr = uint8_t(pic.isr | (1 << n));
            return pic.vector_base + n;
        }
    }
    return -1;
}

}  // namespace

void PowerOnInterruptController() {
    pic = InterruptControllerState{};
    RegisterPort(0x20, ReadPort20, WritePort20);
    RegisterPort(0x21, ReadPort21, WritePort21);
    InterruptControllerPins pins;
    pins.line_raised = LineRaised;
    pins.line_lowered = LineLowered;
    pins.acknowledge = Acknowledge;
    ConnectInterruptController(pins);
}

bool InterruptControllerMasked(int irq) { return pic.imr & (1 << irq); }

}  // namespace pc
