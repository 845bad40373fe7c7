// The BIOS as a whole: the data area as power-on leaves it, and the power-on of each of the
// BIOS's parts (bios.h lists their files).
#include "bios.h"

#include "little_endian.h"
#include "processor.h"

namespace pc {

bool CallerAddress(uint16_t es, uint32_t offset, bool real_mode, uint32_t size, uint32_t* linear) {
    if (real_mode) {
        uint32_t a = uint32_t(es) * 16 + (offset & 0xFFFF);
        if (a + size > ConventionalMemorySize) return false;
        *linear = a;
        return true;
    }
    return SelectorToLinear(es, offset, size, linear);
}

void PowerOnBios() {
    ConventionalMemory[BdaVideoMode] = 0x03;
    Store16(ConventionalMemory + BdaColumns, 80);
    PowerOnBiosKeyboard();
    PowerOnVideoBios();
    PowerOnBiosKeyboardService();
    PowerOnSystemService();
    PowerOnBiosTimer();
}

}  // namespace pc
