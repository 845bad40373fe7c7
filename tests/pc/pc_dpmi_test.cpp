// The DPMI host: DOS blocks and real-mode calls as QueryVESAMode uses them, and vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "pc/testing/hooks.h"
#include "support/machine.h"

namespace {

class Dpmi : public zentar_test::MachineTest {};

// The returned copy holds the results as well as the carry flag, which is how the tests tell a
// granted call from a refused one.
MachineRegisters Int31(uint32_t eax, uint32_t ebx = 0, uint32_t edx = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.EDX = edx;
    CallInterrupt(0x31, &r);
    return r;
}

TEST_F(Dpmi, DosBlocksAreDisjointConventionalMemoryWithTheirOwnSelectors) {
    MachineRegisters a = Int31(0x0100, 0x20);
    MachineRegisters b = Int31(0x0100, 0x1000);
    ASSERT_EQ(a.Flags & CarryFlag, 0u);
    ASSERT_EQ(b.Flags & CarryFlag, 0u);
    uint16_t seg_a = uint16_t(a.EAX), seg_b = uint16_t(b.EAX);
    EXPECT_NE(uint16_t(a.EDX), uint16_t(b.EDX));
    // Sizes are in paragraphs of 16 bytes, so 20h is 512 bytes and 1000h is 64 KB. Either block
    // may lie lower; they just must not overlap.
    EXPECT_TRUE(seg_b >= seg_a + 0x20 || seg_a >= seg_b + 0x1000);
    EXPECT_LE(seg_b + 0x1000, 0xA000);  // below display memory
    EXPECT_EQ(pc::DosBlocksInUse(), 2);

    // Freeing goes by the selector in EDX, not by the segment.
    EXPECT_EQ(Int31(0x0101, 0, a.EDX).Flags & CarryFlag, 0u);
    EXPECT_EQ(pc::DosBlocksInUse(), 1);
    EXPECT_EQ(Int31(0x0101, 0, a.EDX).Flags & CarryFlag, CarryFlag);  // already free
    // A selector that is valid but belongs to no DOS block is refused too.
    EXPECT_EQ(Int31(0x0101, 0, pc::FlatDataSelector).Flags & CarryFlag, CarryFlag);
    MachineRegisters c = Int31(0x0100, 0x20);  // the freed room is used again
    EXPECT_EQ(uint16_t(c.EAX), seg_a);
}

TEST_F(Dpmi, RefusedAllocationsReportTheLargestBlock) {
    // FFFFh paragraphs is nearly 1 MB, more than the arena holds. The refusal puts error 8 in AX
    // and the largest free size in BX, here the whole arena because nothing is allocated yet.
    MachineRegisters all = Int31(0x0100, 0xFFFF);
    EXPECT_EQ(all.Flags & CarryFlag, CarryFlag);
    EXPECT_EQ(all.EAX & 0xFFFF, 0x0008u);
    uint16_t largest = uint16_t(all.EBX);
    EXPECT_EQ(largest, pc::DosArenaEndSegment - pc::DosArenaFirstSegment);
    EXPECT_EQ(Int31(0x0100, largest).Flags & CarryFlag, 0u);
    EXPECT_EQ(Int31(0x0100, 1).Flags & CarryFlag, CarryFlag);

    // Empties the arena filled above; otherwise the next refusal would prove nothing about the
    // injected failure.
    pc::PowerOnReset();
    pc::FailNextDosAllocation();
    MachineRegisters refused = Int31(0x0100, 0x20);
    EXPECT_EQ(refused.Flags & CarryFlag, CarryFlag);
    EXPECT_EQ(pc::DosBlocksInUse(), 0);
    EXPECT_EQ(Int31(0x0100, 0x20).Flags & CarryFlag, 0u);  // only the next one fails
}

// The library's query: structure at offset 256 of its block, ES = the block's selector.
struct Query {
    uint16_t segment = 0;
    uint16_t selector = 0;
    // Points straight into conventional memory, so what the host writes back is visible here
    // without copying.
    uint8_t* s = nullptr;
};

// Allocates 512 bytes: the first 256 are the BIOS's buffer, the rest holds the register structure.
// The block is not freed here.
Query PrepareQuery(uint32_t eax, uint32_t ecx) {
    MachineRegisters r = Int31(0x0100, 0x20);
    Query q;
    q.segment = uint16_t(r.EAX);
    q.selector = uint16_t(r.EDX);
    q.s = ConventionalMemory + q.segment * 16 + 256;
    // 50 bytes is the whole real-mode register structure. Zeroing leaves DI at 0, so ES:DI means
    // the start of the block.
    std::memset(q.s, 0, 50);
    for (int i = 0; i < 4; ++i) {
        // Low byte first: 4F01h puts 01h at 1Ch and 4Fh at 1Dh.
        q.s[0x1C + i] = uint8_t(eax >> (8 * i));
        q.s[0x18 + i] = uint8_t(ecx >> (8 * i));
    }
    // The structure's ES takes the real-mode segment, whereas the DPMI call itself takes the
    // protected-mode selector.
    q.s[0x22] = uint8_t(q.segment);
    q.s[0x23] = uint8_t(q.segment >> 8);
    return q;
}

MachineRegisters Simulate(uint16_t es, uint32_t edi, uint8_t interrupt = 0x10) {
    MachineRegisters r;
    r.EAX = 0x0300;
    r.EBX = interrupt;
    r.ES = es;
    r.EDI = edi;
    CallInterrupt(0x31, &r);
    return r;
}

TEST_F(Dpmi, RealModeCallRunsTheBiosWithTheStructuresRegisters) {
    // Set before the query so that the 4 read back from the mode information can be recognised.
    pc::SetWindowGranularityKB(4);
    Query q = PrepareQuery(0x4F01, 0x101);
    MachineRegisters r = Simulate(q.selector, 256);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    EXPECT_EQ(q.s[0x1C] | q.s[0x1D] << 8, 0x004F);              // EAX written back
    const uint8_t* info = ConventionalMemory + q.segment * 16;  // ES:DI = segment:0
    EXPECT_EQ(info[4] | info[5] << 8, 4);
    EXPECT_EQ(info[0x14] | info[0x15] << 8, 480);

    // The same structure through the flat selector.
    Query flat = PrepareQuery(0x4F02, 0);
    flat.s[0x10] = 0x00, flat.s[0x11] = 0x01;  // EBX = 100h
    // Through the flat selector the offset is the linear address, segment * 16 + 256.
    EXPECT_EQ(Simulate(pc::FlatDataSelector, uint32_t(flat.s - ConventionalMemory)).Flags &
                  CarryFlag,
              0u);
    EXPECT_EQ(pc::VideoMode(), 0x100);
}

TEST_F(Dpmi, RealModeCallRefusals) {
    Query q = PrepareQuery(0x4F01, 0x101);
    struct Case {
        const char* what;
        uint16_t es;
        uint32_t edi;
        uint8_t interrupt;
    };
    // The structure needs 50 bytes: at 512 - 49 = 463 it would end at 513, one past the block. At
    // FFFFFFF0h the end wraps to 22h in 32 bits, so a plain end check would let it through.
    const Case cases[] = {
        {"unknown selector", 0x0123, 256, 0x10},
        {"structure past the block's end", q.selector, 512 - 49, 0x10},
        {"offset far beyond", q.selector, 0xFFFFFFF0u, 0x10},
        {"no real-mode service", q.selector, 256, 0x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Simulate(c.es, c.edi, c.interrupt).Flags & CarryFlag, CarryFlag);
    }
    pc::FailNextRealModeCall();
    // Cleared so that a zero granularity afterwards shows nothing was written.
    std::memset(ConventionalMemory + q.segment * 16, 0, 256);
    EXPECT_EQ(Simulate(q.selector, 256).Flags & CarryFlag, CarryFlag);
    EXPECT_EQ(ConventionalMemory[q.segment * 16 + 4], 0);  // the BIOS did not run
    EXPECT_EQ(Simulate(q.selector, 256).Flags & CarryFlag, 0u);
}

// Only its address matters; no test here raises the interrupt.
void Routine() {}

TEST_F(Dpmi, ProtectedModeVectorsThroughDpmiAndDos) {
    FarPointer bios = pc::ProtectedModeVector(9);
    EXPECT_EQ(bios.Selector, pc::HostCodeSelector);

    // DOS 35h returns the vector in ES:EBX, and 25h below takes it in DS:EDX.
    MachineRegisters get;
    get.EAX = 0x3509;
    CallInterrupt(0x21, &get);
    EXPECT_EQ(get.ES, bios.Selector);
    EXPECT_EQ(get.EBX, bios.Offset);

    FarPointer mine = HandlerAddress(Routine);
    EXPECT_EQ(mine.Selector, pc::ProgramCodeSelector);
    EXPECT_EQ(HandlerAddress(Routine).Offset, mine.Offset);  // stable
    MachineRegisters set;
    set.EAX = 0x2509;
    set.DS = mine.Selector;
    set.EDX = mine.Offset;
    CallInterrupt(0x21, &set);
    EXPECT_EQ(set.Flags & CarryFlag, 0u);
    // Set through DOS and read through DPMI, which shows that both work on one vector table.
    MachineRegisters dpmi_get = Int31(0x0204, 9);
    EXPECT_EQ(uint16_t(dpmi_get.ECX), mine.Selector);
    EXPECT_EQ(dpmi_get.EDX, mine.Offset);

    // What the get call returned is accepted back unchanged.
    set = MachineRegisters{};
    set.EAX = 0x2509;
    set.DS = get.ES;
    set.EDX = get.EBX;
    CallInterrupt(0x21, &set);
    EXPECT_EQ(set.Flags & CarryFlag, 0u);
    EXPECT_EQ(pc::ProtectedModeVector(9).Offset, bios.Offset);

    // A pointer to nothing is refused and the vector stays.
    set = MachineRegisters{};
    set.EAX = 0x2509;
    set.DS = pc::ProgramCodeSelector;
    set.EDX = mine.Offset + 1;
    CallInterrupt(0x21, &set);
    EXPECT_EQ(set.Flags & CarryFlag, CarryFlag);
    // Here the offset is a real handler's but the selector is wrong; the pair has to match.
    MachineRegisters bad;
    bad.EAX = 0x0205;
    bad.EBX = 9;
    bad.ECX = pc::FlatDataSelector;
    bad.EDX = mine.Offset;
    CallInterrupt(0x31, &bad);
    EXPECT_EQ(bad.Flags & CarryFlag, CarryFlag);
    EXPECT_EQ(pc::ProtectedModeVector(9).Offset, bios.Offset);
}

}  // namespace
