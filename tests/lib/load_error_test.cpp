// Why a load failed: every loader's reason for each way it fails, the result codes unchanged,
// and a load that succeeds clearing the reason.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/mod_builder.h"
#include "support/picture_files.h"

namespace {

using pictures::Bytes;
using pictures::PcxFile;
using pictures::WriteFile;

// LoadError() speaks for the latest load, and a later load overwrites or clears it. The tests
// therefore read it straight after the call they judge, and put a load of the opposite outcome
// before it so that a stale text cannot pass for the right one.
class LoadErrorTest : public pictures::PicturesTest {};

// Rows that test a bad slot, font or area get a sound file, so the argument is all there is to
// complain about. Rows that test a bad file get arguments in range.
TEST_F(LoadErrorTest, EveryLoaderSaysWhyItFailed) {
    const std::string good = WriteFile("why-good.pcx", pictures::EncodePcx(4, 3, Bytes(12, 5)));
    const Bytes header = pictures::PcxHeader(3, 2, 4);
    // Sixty bytes of a valid header, 8 fewer than the 68 the reason names. The number in that
    // message is the size needed, not the size found.
    const std::string shortHeader =
        WriteFile("why-short.pcx", Bytes(header.begin(), header.begin() + 60));
    // Width is x-max + 1 kept in 16 bits: 65535 + 1 wraps to 0. Height is 3 + 1 = 4, so the reason
    // reads 0 x 4.
    const std::string noWidth = WriteFile("why-wide.pcx", PcxFile(65535, 3, 4, {1}));
    // One past the largest width: 32767 + 1 = 32768, which reads as -32768 in a signed 16-bit
    // number. The reason shows that wrapped value beside the raw x-max.
    const std::string tooWide = WriteFile("why-32768.pcx", PcxFile(32767, 3, 4, {1}));
    // Only the path is made. Nothing in this test writes the file, so opening it has to fail.
    const std::string missing = pictures::TempPath("why-missing.pcx");
    // An SPR file starts with two bytes of size, so a single byte ends inside them. The empty file
    // below must give the same reason.
    const std::string oneByte = WriteFile("why-one.spr", {3});
    const std::string empty = WriteFile("why-empty.spr", {});
    const std::string spr = WriteFile("why.spr", pictures::EncodeSpr(2, 1, {1, 2}));

    // The loaders take different arguments, so each row wraps its call in a lambda without
    // captures, which converts to the plain function pointer in load. For the area that lies
    // outside, 3 x 2 at 2,1 reaches column 2 + 3 = 5 in a picture 4 wide, while its rows, 1 + 2 =
    // 3, just fit.
    const struct {
        const char* what;
        uint8_t (*load)(const std::string&);
        std::string name;
        std::string reason;  // LoadError() is exactly NAME: reason
    } cases[] = {
        {"LoadPCX slot 300", [](const std::string& n) { return LoadPCX(n.c_str(), 300); }, good,
         "slot 300 is outside 0 to 299"},
        {"LoadPCX slot -1", [](const std::string& n) { return LoadPCX(n.c_str(), -1); }, good,
         "slot -1 is outside 0 to 299"},
        {"LoadPCX missing", [](const std::string& n) { return LoadPCX(n.c_str(), 1); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadPCX short", [](const std::string& n) { return LoadPCX(n.c_str(), 1); }, shortHeader,
         "too short for a PCX header (68 bytes)"},
        {"LoadPCX width 0", [](const std::string& n) { return LoadPCX(n.c_str(), 1); }, noWidth,
         "a picture of 0 x 4 pixels (x-max 65535, y-max 3): outside 1 to 32767"},
        {"LoadPCX width 32768", [](const std::string& n) { return LoadPCX(n.c_str(), 1); }, tooWide,
         "a picture of -32768 x 4 pixels (x-max 32767, y-max 3): outside 1 to 32767"},
        {"LoadPCXPalette slot", [](const std::string& n) { return LoadPCXPalette(n.c_str(), 300); },
         good, "slot 300 is outside 0 to 299"},
        {"LoadPCXPalette missing",
         [](const std::string& n) { return LoadPCXPalette(n.c_str(), 1); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadPCXPalette short", [](const std::string& n) { return LoadPCXPalette(n.c_str(), 1); },
         shortHeader, "too short for a PCX header (68 bytes)"},
        {"LoadPCXPalette size", [](const std::string& n) { return LoadPCXPalette(n.c_str(), 1); },
         noWidth, "a picture of 0 x 4 pixels (x-max 65535, y-max 3): outside 1 to 32767"},
        {"LoadPCXArea slot",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 300, 0, 0, 1, 1); }, good,
         "slot 300 is outside 0 to 299"},
        {"LoadPCXArea missing",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 1, 0, 0, 1, 1); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadPCXArea short",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 1, 0, 0, 1, 1); }, shortHeader,
         "too short for a PCX header (68 bytes)"},
        {"LoadPCXArea size",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 1, 0, 0, 1, 1); }, noWidth,
         "a picture of 0 x 4 pixels (x-max 65535, y-max 3): outside 1 to 32767"},
        {"LoadPCXArea outside",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 1, 2, 1, 3, 2); }, good,
         "the area of 3 x 2 at 2,1 is not inside the 4 x 3 picture"},
        {"LoadPCXArea empty",
         [](const std::string& n) { return LoadPCXArea(n.c_str(), 1, 0, 0, 0, 2); }, good,
         "an area of 0 x 2 pixels: at least 1 x 1 is needed"},
        {"LoadSPR slot", [](const std::string& n) { return LoadSPR(n.c_str(), 300); }, spr,
         "slot 300 is outside 0 to 299"},
        {"LoadSPR missing", [](const std::string& n) { return LoadSPR(n.c_str(), 1); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadSPR one byte", [](const std::string& n) { return LoadSPR(n.c_str(), 1); }, oneByte,
         "too short for an SPR file (2 bytes of size, then rows)"},
        {"LoadSPR empty", [](const std::string& n) { return LoadSPR(n.c_str(), 1); }, empty,
         "too short for an SPR file (2 bytes of size, then rows)"},
        {"LoadFont font 5", [](const std::string& n) { return LoadFont(n.c_str(), 5, 8, 8); }, good,
         "font 5 is outside 0 to 4"},
        {"LoadFont missing", [](const std::string& n) { return LoadFont(n.c_str(), 0, 8, 8); },
         missing, "cannot open the file (no such file, or not readable)"},
        {"LoadFont short", [](const std::string& n) { return LoadFont(n.c_str(), 0, 8, 8); },
         shortHeader, "too short for a PCX header (68 bytes)"},
        {"LoadFont size", [](const std::string& n) { return LoadFont(n.c_str(), 0, 8, 8); },
         noWidth, "a picture of 0 x 4 pixels (x-max 65535, y-max 3): outside 1 to 32767"},
        {"LoadFontASCII font -1",
         [](const std::string& n) { return LoadFontASCII(n.c_str(), -1, 8, 8); }, good,
         "font -1 is outside 0 to 4"},
        {"LoadFontASCII missing",
         [](const std::string& n) { return LoadFontASCII(n.c_str(), 0, 8, 8); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadFontASCII short",
         [](const std::string& n) { return LoadFontASCII(n.c_str(), 0, 8, 8); }, shortHeader,
         "too short for a PCX header (68 bytes)"},
        {"LoadFontASCII size",
         [](const std::string& n) { return LoadFontASCII(n.c_str(), 0, 8, 8); }, tooWide,
         "a picture of -32768 x 4 pixels (x-max 32767, y-max 3): outside 1 to 32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A success first: the reason of a failure is its own, not one left over.
        ASSERT_EQ(LoadPCX(good.c_str(), 2), 0);
        EXPECT_STREQ(LoadError(), "");
        // The result code is 1 for every kind of failure. Only the text tells them apart.
        EXPECT_EQ(c.load(c.name), 1);
        // The whole text is compared, so the name must come back exactly as it was passed in, path
        // included.
        EXPECT_EQ(std::string(LoadError()), c.name + ": " + c.reason);
    }
}

// Each loader clears the reason when it succeeds.
TEST_F(LoadErrorTest, ASuccessfulLoadClearsTheReason) {
    const std::string good = WriteFile("clear.pcx", pictures::EncodePcx(4, 3, Bytes(12, 5)));
    const std::string spr = WriteFile("clear.spr", pictures::EncodeSpr(2, 1, {1, 2}));
    const std::string missing = pictures::TempPath("clear-missing.pcx");
    // One round per loader: 0 to 4 have their own case, and 5 falls to default.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // A failure comes first so that there is a reason to clear. Without it the empty text at
        // the end of the round would prove nothing.
        ASSERT_EQ(LoadPCX(missing.c_str(), 1), 1);
        ASSERT_STRNE(LoadError(), "");
        // Starts as the failure code, so a round passes only if its loader really returned 0.
        uint8_t result = 1;
        switch (k) {
            case 0:
                result = LoadPCX(good.c_str(), 1);
                break;
            case 1:
                result = LoadPCXPalette(good.c_str(), 1);
                break;
            case 2:
                // The 2 x 2 area at 1,1 ends at column 3 and row 3, inside the 4 x 3 picture.
                result = LoadPCXArea(good.c_str(), 1, 1, 1, 2, 2);
                break;
            case 3:
                result = LoadSPR(spr.c_str(), 1);
                break;
            case 4:
                result = LoadFont(good.c_str(), 1, 1, 1);
                break;
            default:
                result = LoadFontASCII(good.c_str(), 1, 1, 1);
                break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(LoadError(), "");
    }
}

// The sound and music loaders say why as the picture loaders do, and clear the reason when
// they succeed.
TEST_F(LoadErrorTest, SoundAndMusicLoadersSayWhyTheyFailed) {
    // An 8-bit mono WAV of four frames at 11025 Hz; the same file cut inside its data chunk.
    Bytes wav = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                 'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                 0x11, 0x2B, 0,   0,   0x11, 0x2B, 0, 0, 1,   0,   8,   0,
                 'd',  'a',  't', 'a', 4,    0,    0, 0, 128, 200, 60,  128};
    // The file is 48 bytes. Its RIFF size of 40 is 4 for WAVE, 24 for the format chunk and 12 for
    // the data chunk, and the rate bytes 11 2B are 2B11h = 11025. Change the number of frames and
    // both sizes must follow.
    const std::string goodWav = WriteFile("why-good.wav", wav);
    Bytes cut = wav;
    // The data chunk still announces 4 bytes but only 2 are left, so the header is good and the
    // contents run out.
    cut.resize(cut.size() - 2);
    const std::string cutWav = WriteFile("why-cut.wav", cut);
    const std::string emptyFile = WriteFile("why-empty.voc", {});
    // Long enough not to count as empty, but without a VOC signature. The row with slot -1 uses it
    // too and expects the slot reason, so the slot has to be reported ahead of bad contents.
    const std::string notVoc = WriteFile("why-not.voc", Bytes(40, 'x'));
    modbuild::Module song;
    song.Cell(0, 0, 0, 1, modbuild::Note(12));
    song.samples.push_back(modbuild::Sample{modbuild::Wave('q', 16, 8), 64, 0, 0, 0, "square"});
    const std::vector<uint8_t> modBytes = song.Bytes();
    const std::string goodMod = WriteFile("why-good.mod", Bytes(modBytes.begin(), modBytes.end()));
    // Here the number in the reason is the size of the file itself, 100 bytes, unlike the 68 in
    // the PCX message. Change the size here and the expected text changes with it.
    const std::string shortMod = WriteFile("why-short.mod", Bytes(100, 0));
    Bytes badMod(modBytes.begin(), modBytes.end());
    badMod.resize(badMod.size() - 10);  // samples cut short
    const std::string cutMod = WriteFile("why-cut.mod", badMod);
    const std::string missing = pictures::TempPath("why-missing.wav");

    // One text covers both damage and a format the loader does not take, so a file cut short gets
    // the same reason as an unsupported one.
    const std::string wavNotTaken =
        "damaged, or not a PCM WAV file of 8 or 16 bits, one or two channels and 1000 to 192000 Hz";
    // Same form as the picture table, but the ranges differ: sounds have slots 0 to 63 and music 0
    // to 3, so 64 and 4 are the first numbers past the end.
    const struct {
        const char* what;
        uint8_t (*load)(const std::string&);
        std::string name;
        std::string reason;  // LoadError() is exactly NAME: reason
    } cases[] = {
        {"LoadWAV slot 64", [](const std::string& n) { return LoadWAV(n.c_str(), 64); }, goodWav,
         "slot 64 is outside 0 to 63"},
        {"LoadWAV missing", [](const std::string& n) { return LoadWAV(n.c_str(), 1); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadWAV cut short", [](const std::string& n) { return LoadWAV(n.c_str(), 1); }, cutWav,
         wavNotTaken},
        {"LoadVOC slot -1", [](const std::string& n) { return LoadVOC(n.c_str(), -1); }, notVoc,
         "slot -1 is outside 0 to 63"},
        {"LoadVOC empty", [](const std::string& n) { return LoadVOC(n.c_str(), 1); }, emptyFile,
         "an empty file"},
        {"LoadVOC not a VOC", [](const std::string& n) { return LoadVOC(n.c_str(), 1); }, notVoc,
         "damaged, or not a VOC file of 8- or 16-bit PCM in one format at 1000 to 192000 Hz"},
        {"LoadVOC a WAV", [](const std::string& n) { return LoadVOC(n.c_str(), 1); }, goodWav,
         "damaged, or not a VOC file of 8- or 16-bit PCM in one format at 1000 to 192000 Hz"},
        {"LoadMOD slot 4", [](const std::string& n) { return LoadMOD(n.c_str(), 4); }, goodMod,
         "slot 4 is outside 0 to 3"},
        {"LoadMOD missing", [](const std::string& n) { return LoadMOD(n.c_str(), 0); }, missing,
         "cannot open the file (no such file, or not readable)"},
        {"LoadMOD short", [](const std::string& n) { return LoadMOD(n.c_str(), 0); }, shortMod,
         "too short for a module (100 bytes)"},
        {"LoadMOD cut short", [](const std::string& n) { return LoadMOD(n.c_str(), 0); }, cutMod,
         "damaged, or not a module of 15 or 31 samples the player reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A success first, by the same kind of loader: the reason of a failure is its own.
        ASSERT_EQ(LoadWAV(goodWav.c_str(), 2), 0);
        EXPECT_STREQ(LoadError(), "");
        EXPECT_EQ(c.load(c.name), 1);
        EXPECT_EQ(std::string(LoadError()), c.name + ": " + c.reason);
        // The failure just checked has left a reason, so this load also shows that LoadMOD clears
        // it, in every round.
        ASSERT_EQ(LoadMOD(goodMod.c_str(), 1), 0);
        EXPECT_STREQ(LoadError(), "");
    }
    // Each round loaded the module into music slot 1, so it is released once, after the last.
    FreeMusic(1);
}

// A picture of 32767 x 32767 pixels wants 1 GB: under a 512 MB limit on the address space the
// allocation fails, and every loader says so. In a child process, so the limit stays there.
TEST_F(LoadErrorTest, NoMemoryIsTold) {
#if defined(__SANITIZE_ADDRESS__)
    // GCC announces the sanitizer with this macro, Clang through __has_feature. That test sits in
    // an #if of its own because a compiler without __has_feature could not parse the call, even
    // behind a defined() check.
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a memory limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a memory limit";
#endif
#endif
    // 32766 + 1 = 32767 is the largest size the loaders accept, so the size check passes and
    // memory is what runs out. The product is 1,073,676,289 pixels, about twice the limit set
    // below. The area loader asks for just 1 x 1 and is still expected to fail over the whole
    // picture.
    const std::string huge = WriteFile("why-huge.pcx", PcxFile(32766, 32766, 32768, {1}));
    const struct {
        const char* what;
        uint8_t (*load)(const char*);
    } loaders[] = {
        {"LoadPCX", [](const char* n) { return LoadPCX(n, 1); }},
        {"LoadPCXPalette", [](const char* n) { return LoadPCXPalette(n, 1); }},
        {"LoadPCXArea", [](const char* n) { return LoadPCXArea(n, 1, 0, 0, 1, 1); }},
        {"LoadFont", [](const char* n) { return LoadFont(n, 1, 8, 8); }},
        {"LoadFontASCII", [](const char* n) { return LoadFontASCII(n, 1, 8, 8); }},
    };
    for (const auto& l : loaders) {
        SCOPED_TRACE(l.what);
        int out[2];
        // The reason is set in the child's own memory, which the parent cannot see, so the child
        // sends it back through this pipe.
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(out[0]);
            // Soft and hard limit alike, 512 << 20 = 536,870,912 bytes. It is set after the fork,
            // so the test program itself keeps its memory.
            const rlimit limit{size_t(512) << 20, size_t(512) << 20};
            setrlimit(RLIMIT_AS, &limit);
            const uint8_t result = l.load(huge.c_str());
            // Result code and reason travel as one string, so a single comparison in the parent
            // checks both.
            const std::string said = std::to_string(result) + " " + LoadError();
            (void)!write(out[1], said.data(), said.size());
            // _exit skips exit handlers and the flushing of stdio buffers. A plain exit or a
            // return would let the child run the test program's cleanup or carry on with the
            // remaining tests.
            _exit(0);
        }
        // The parent must drop its own copy of the write end. While any copy is open, read() waits
        // for more instead of reporting the end, and the loop below would hang.
        close(out[1]);
        std::string said;
        char chunk[256];
        ssize_t n = 0;
        while ((n = read(out[0], chunk, sizeof chunk)) > 0) said.append(chunk, size_t(n));
        close(out[0]);
        int status = 0;
        // Collects the ended child so that no zombie stays behind. The status is not examined: a
        // child that died early shows up as an empty or partial answer in the comparison.
        waitpid(pid, &status, 0);
        EXPECT_EQ(said, "1 " + huge + ": no memory for 32767 x 32767 pixels");
    }
}

// A name longer than the reason's room is cut, never written past it.
TEST_F(LoadErrorTest, ALongNameIsCutToTheRoom) {
    // The name alone has to fill the room, so it must have at least LoadErrorLength - 1
    // characters. If that constant grows past 401, lengthen the name too.
    const std::string name(400, 'n');
    EXPECT_EQ(LoadPCX(name.c_str(), 0), 1);
    const std::string reason = LoadError();
    // One place of the room goes to the closing zero, which leaves LoadErrorLength - 1 characters
    // of text.
    EXPECT_EQ(reason.size(), static_cast<size_t>(LoadErrorLength - 1));
    // The name comes first in the text, so the cut falls inside it and nothing of the colon or the
    // cause is left.
    EXPECT_EQ(reason, name.substr(0, LoadErrorLength - 1));
}

}  // namespace
