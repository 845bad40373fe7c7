// The VGA's indexed register files: sequencer, graphics controller and CRT controller, with the miscellaneous output and feature control registers. This card draws
// its modes from the mode number alone, so what is written here changes nothing on screen;
// but every register holds what a program wrote, and reads it back, as a program saving and
// restoring the card's state expects.
#include <cstdint>
#include <initializer_list>

#include "bus.h"
#include "vga.h"

namespace pc {
namespace {

struct RegisterFile {
    uint8_t index = 0;
    uint8_t data[256] = {};
};

struct VgaRegisters {
    RegisterFile sequencer, graphics, crtc;
    uint8_t misc_output = 0x63;  // colour addressing (3Dxh), as the BIOS's modes leave it
    uint8_t feature_control = 0;
};
VgaRegisters regs;

// 3C2h  W  miscellaneous output; read at 3CCh.   3CAh  R  feature control (written at 3DAh)
void WritePort3C2(uint16_t, uint8_t value) { regs.misc_output = value; }
uint8_t ReadPort3CC(uint16_t) { return regs.misc_output; }
uint8_t ReadPort3CA(uint16_t) { return regs.feature_control; }
void WritePort3DA(uint16_t, uint8_t value) { regs.feature_control = value; }

// 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller, 3D4h/3D5h CRT controller: an index
// port and a data port for the register that index selects. A 16-bit OUT to the index port
// (index in the low byte, data in the high) arrives as these two byte writes.
RegisterFile* FileOf(uint16_t port) {
    switch (port & ~1u) {
        case 0x3C4:
            return &regs.sequencer;
        case 0x3CE:
            return &regs.graphics;
        default:
            return &regs.crtc;
    }
}
uint8_t ReadIndex(uint16_t port) { return FileOf(port)->index; }
void WriteIndex(uint16_t port, uint8_t value) { FileOf(port)->index = value; }
uint8_t ReadData(uint16_t port) {
    RegisterFile* file = FileOf(port);
    return file->data[file->index];
}
void WriteData(uint16_t port, uint8_t value) {
    RegisterFile* file = FileOf(port);
    file->data[file->index] = value;
}

}  // namespace

void PowerOnVgaRegisters() {
    regs = VgaRegisters{};
    RegisterPortWriter(0x3C2, WritePort3C2);
    RegisterPortReader(0x3CC, ReadPort3CC);
    RegisterPortReader(0x3CA, ReadPort3CA);
    RegisterPortWriter(0x3DA, WritePort3DA);
    for (uint16_t index_port : {0x3C4, 0x3CE, 0x3D4}) {
        RegisterPort(index_port, ReadIndex, WriteIndex);
        RegisterPort(uint16_t(index_port + 1), ReadData, WriteData);
    }
}

}  // namespace pc
