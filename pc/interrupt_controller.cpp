// The master interrupt controller: IRQ0 the timer, IRQ1 the keyboard; vectors start at 08h.
// Lower lines have priority: one in service holds back itself and every line above it.
#include "devices.h"

namespace pc {
namespace {

struct InterruptControllerState {
    uint8_t irr = 0;     // requests latched, not yet acknowledged
    uint8_t isr = 0;     // in service: acknowledged, waiting for an EOI
    uint8_t imr = 0xF8;  // masked lines: the BIOS leaves the timer, keyboard and cascade open
    bool read_isr = false;
    int init_words_left = 0;  // ICW2..ICW4 after an ICW1
    uint8_t vector_base = 0x08;
};
InterruptControllerState pic;

}  // namespace

void ResetInterruptController() { pic = InterruptControllerState{}; }

// Ports
//   20h  W  ICW1 (bit 4 set), OCW2 (20h non-specific EOI, 60h+n specific EOI), OCW3 (0Ah read
//           IRR, 0Bh read ISR)
//        R  IRR or ISR, as OCW3 chose
//   21h  W  IMR, or ICW2 (vector base)..ICW4 during initialisation
//        R  IMR
uint8_t InterruptControllerPortIn(uint16_t port) {
    if (port == 0x21) return pic.imr;
    return pic.read_isr ? pic.isr : pic.irr;
}

void InterruptControllerPortOut(uint16_t port, uint8_t value) {
    if (port == 0x21) {
        if (pic.init_words_left > 0) {
            if (pic.init_words_left == 3) pic.vector_base = value & 0xF8;
            --pic.init_words_left;
        } else {
            pic.imr = value;
        }
        return;
    }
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

void InterruptControllerRaise(int irq) { pic.irr = uint8_t(pic.irr | (1 << irq)); }

void InterruptControllerLower(int irq) { pic.irr = uint8_t(pic.irr & ~(1 << irq)); }

bool InterruptControllerMasked(int irq) { return pic.imr & (1 << irq); }

int InterruptControllerAcknowledge() {
    uint8_t pending = pic.irr & uint8_t(~pic.imr);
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

}  // namespace pc
