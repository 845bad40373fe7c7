// SPR files into sprite slots: the block layout, its recorded length, and the slot's states.
#include "support/picture_files.h"

namespace {

using pictures::Bytes;
using pictures::WriteFile;

// The cases write small files, load them into slots and read the slot's fields back from
// LibraryState; LoadSPR returns 0 when it has loaded a file and 1 when it refuses.
class SprTest : public pictures::PicturesTest {};

// 3 x 2, rows (0, 5, 5) and (7, 0, 0).
const Bytes WorkedExample{0x03, 0x02, 0x00, 0x01, 0x01, 0x02, 0x05, 0x05,
                          0x02, 0x01, 0x01, 0x07, 0x00, 0x02, 0x02};

TEST_F(SprTest, RunDataIsKeptWithATrailing255) {
    ASSERT_EQ(WorkedExample.size(), 15u);
    std::string path = WriteFile("example.spr", WorkedExample);
    ASSERT_EQ(LoadSPR(path.c_str(), 40), 0);
    EXPECT_EQ(LibraryState.SpriteLoaded[40], 1);
    EXPECT_EQ(LibraryState.SpriteRunCoded[40], 1);
    EXPECT_EQ(LibraryState.SpriteSize[40].Width, 3);
    EXPECT_EQ(LibraryState.SpriteSize[40].Height, 2);
    // The block drops the two size bytes and gains the end mark: 15 - 2 + 1 = 14 bytes.
    Bytes expected(WorkedExample.begin() + 2, WorkedExample.end());
    expected.push_back(255);
    EXPECT_EQ(LibraryState.SpriteBlockSize[40], 14);
    EXPECT_EQ(SlotBytes(40), expected);
}

TEST_F(SprTest, SizesComeFromTheFirstTwoBytesUnchecked) {
    // Width and height bytes are taken as unsigned; the run data is not parsed.
    std::string path = WriteFile("sizes.spr", {0xFF, 0x80, 7, 7, 7});
    ASSERT_EQ(LoadSPR(path.c_str(), 41), 0);
    // Read as signed bytes these two would come out as -1 and -128.
    EXPECT_EQ(LibraryState.SpriteSize[41].Width, 255);
    EXPECT_EQ(LibraryState.SpriteSize[41].Height, 128);
    EXPECT_EQ(SlotBytes(41), (Bytes{7, 7, 7, 255}));
}

TEST_F(SprTest, TwoByteFileHoldsOnlyThe255) {
    std::string path = WriteFile("empty.spr", {4, 4});
    ASSERT_EQ(LoadSPR(path.c_str(), 42), 0);
    // Nothing follows the size bytes, so the end mark is the whole block, and the slot still
    // counts as run coded.
    EXPECT_EQ(SlotBytes(42), (Bytes{255}));
    EXPECT_EQ(LibraryState.SpriteRunCoded[42], 1);
}

TEST_F(SprTest, FilesShorterThanTwoBytesEmptyTheSlot) {
    for (const Bytes& contents : {Bytes{5}, Bytes{}}) {
        SCOPED_TRACE(contents.size());
        // The slot is filled first, so that the failed load has something to empty: a file that
        // opens but is too short costs the slot its old sprite.
        ASSERT_EQ(LoadSPR(WriteFile("keep.spr", WorkedExample).c_str(), 43), 0);
        EXPECT_EQ(LoadSPR(WriteFile("short.spr", contents).c_str(), 43), 1);
        EXPECT_EQ(LibraryState.SpriteLoaded[43], 0);
        EXPECT_EQ(LibraryState.SpriteData[43], nullptr);
        EXPECT_EQ(LibraryState.SpriteBlockSize[43], 0);
    }
}

TEST_F(SprTest, RefusalsBeforeTheReleaseLeaveTheSlotAlone) {
    std::string path = WriteFile("keep.spr", WorkedExample);
    EXPECT_EQ(LoadSPR(path.c_str(), 300), 1);
    EXPECT_EQ(LoadSPR(path.c_str(), -1), 1);
    // 0 and 299 are the ends of the valid range, just inside the refused -1 and 300.
    ASSERT_EQ(LoadSPR(path.c_str(), 299), 0);
    ASSERT_EQ(LoadSPR(path.c_str(), 0), 0);
    // The same address afterwards shows that the old block stayed in place and was not released
    // and loaded again.
    uint8_t* block = LibraryState.SpriteData[0];
    EXPECT_EQ(LoadSPR(pictures::TempPath("missing.spr").c_str(), 0), 1);
    EXPECT_EQ(LibraryState.SpriteLoaded[0], 1);
    EXPECT_EQ(LibraryState.SpriteData[0], block);
    EXPECT_EQ(LibraryState.SpriteBlockSize[0], 14);
    EXPECT_EQ(LibraryState.SpriteSize[0].Width, 3);
}

TEST_F(SprTest, SlotSwitchesBetweenPictureAndRunData) {
    std::string pcx = WriteFile("plain.pcx", pictures::PcxFile(1, 0, 2, {9, 8}));
    std::string spr = WriteFile("runs.spr", WorkedExample);
    ASSERT_EQ(LoadPCX(pcx.c_str(), 44), 0);
    ASSERT_EQ(LoadSPR(spr.c_str(), 44), 0);
    EXPECT_EQ(LibraryState.SpriteRunCoded[44], 1);
    EXPECT_EQ(LibraryState.SpriteBlockSize[44], 14);
    // Each kind of file replaces the other, so the run-coded flag must follow the last load in
    // both directions. The picture's block is its two pixels alone, without a closing 255.
    ASSERT_EQ(LoadPCX(pcx.c_str(), 44), 0);
    EXPECT_EQ(LibraryState.SpriteRunCoded[44], 0);
    EXPECT_EQ(SlotBytes(44), (Bytes{9, 8}));
}

}  // namespace
