// The DOS build's C library, run on the host: its sources compiled into a namespace of their
// own, over a DOS-call layer that keeps files in memory and refuses what DOS refuses (renaming
// onto an existing file, creating a new file that exists, unknown names), with a disk that can
// fill up either honestly (a short write) or late (writes reported as done, lost at close).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

// Runs the library in the namespace zlibc beside the host's own, so one test can call both and
// compare them. A call goes from a test into zlibc, from there to the Dos functions defined here,
// and these change the global maps and strings that the test then reads. The namespace macro has
// to be defined before the sources are included. All of this state is global and outlives a test,
// so the fixture clears the fake DOS and then sets up the library's heap and its streams before
// each test.
#define ZENTAR_LIBC_NAMESPACE zlibc
#include "../dos/libc/src/malloc.cpp"
#include "../dos/libc/src/printf.cpp"
#include "../dos/libc/src/stdio.cpp"
#include "../dos/libc/src/stdlib.cpp"
#include "../dos/libc/src/string.cpp"

// ---------------------------------------------------------------------------------------------
// The fake DOS.
namespace {

// The keys are upper-case names. A test that puts a file in directly must spell its key that way,
// or the Dos functions, which look names up through Upper, will not find it.
std::map<std::string, std::vector<uint8_t>> files;
// A handle holds its file by name, not by pointer: each read, write and close looks the contents
// up again, so two handles on one file see the same bytes.
struct OpenFile {
    std::string name;
    uint32_t position = 0;
    uint8_t mode = 0;
    // The default means that nothing is lost. DosWrite lowers it when the disk is full and the
    // loss is to come late; DosClose then cuts the file to it.
    size_t keeps = std::numeric_limits<size_t>::max();  // bytes the file keeps at close
};
// Free bytes on the disk, and whether a write beyond them is reported as done and lost at close.
size_t disk_room = std::numeric_limits<size_t>::max();
bool lost_at_close = false;
std::set<std::string> rename_refused;  // files DOS will not rename (a file held by another)
std::map<uint16_t, OpenFile> handles;
std::string console;  // what went to handles 1 and 2
// DOS gives a program the handles 0 to 4 already open, so files begin at 5. DosClose does not hand
// a number back for reuse, so a call on a closed handle finds no entry.
uint16_t next_handle = 5;
int writes = 0;  // DOS write calls, to see the buffering

// DOS names ignore case: "data.bin" and "DATA.BIN" are one file. The cast matters because toupper
// is undefined for a negative char.
std::string Upper(const char* name) {
    std::string s(name);
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

struct ExitCalled {
    int status;
};

// This clears only the fake DOS. Streams the library still has open would keep handles that no
// longer exist, so close them before a reset in the middle of a test.
void ResetDos() {
    files.clear();
    handles.clear();
    console.clear();
    next_handle = 5;
    writes = 0;
    disk_room = std::numeric_limits<size_t>::max();
    lost_at_close = false;
    rename_refused.clear();
}

}  // namespace

DosProgramInfo DosProgram;

// The mode is only stored here; DosRead and DosWrite refuse by it later. On failure the caller's
// handle is left as it was.
uint16_t DosOpen(const char* name, uint8_t mode, uint16_t* handle) {
    if (!files.count(Upper(name))) return DosFileNotFound;
    *handle = next_handle++;
    handles[*handle] = OpenFile{Upper(name), 0, mode};
    return 0;
}

// The test for an existing file comes before the clearing, so a refused creation leaves the old
// contents whole. Otherwise an existing file is emptied at once, not at the first write.
uint16_t DosCreate(const char* name, bool must_be_new, uint16_t* handle) {
    if (must_be_new && files.count(Upper(name))) return DosFileExists;
    files[Upper(name)].clear();
    *handle = next_handle++;
    handles[*handle] = OpenFile{Upper(name), 0, DosOpenReadWrite};
    return 0;
}

// The late loss happens here, and the call still returns 0. Neither the write nor the close
// reports it, so only a look at the file's size afterwards shows it.
uint16_t DosClose(uint16_t handle) {
    auto it = handles.find(handle);
    if (it == handles.end()) return DosBadHandle;
    std::vector<uint8_t>& data = files[it->second.name];
    if (data.size() > it->second.keeps) data.resize(it->second.keeps);
    handles.erase(it);
    return 0;
}

// DosWrite changes the contents directly, so there is nothing to flush. A pending late loss stays
// hidden here too: the call checks only that the handle is open.
uint16_t DosCommit(uint16_t handle) { return handles.count(handle) ? 0 : DosBadHandle; }

// The end of the file is no error: the call returns 0 with a count of 0, as DOS does. With 10000
// bytes and the position at 9997, a request for 10 gives 3. A position beyond the end, which
// DosSeek allows, gives 0.
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    auto it = handles.find(handle);
    if (it == handles.end() || it->second.mode == DosOpenWrite) return DosAccessDenied;
    std::vector<uint8_t>& data = files[it->second.name];
    uint32_t at = it->second.position;
    uint32_t n = at >= data.size() ? 0 : std::min<uint32_t>(count, uint32_t(data.size() - at));
    std::memcpy(buffer, data.data() + at, n);
    it->second.position += n;
    *done = n;
    return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count, uint32_t* done) {
    writes++;
    *done = 0;
    // Console output needs no entry in handles and takes no disk room, but it does count in
    // writes.
    if (handle == 1 || handle == 2) {
        console.append(static_cast<const char*>(buffer), count);
        *done = count;
        return 0;
    }
    auto it = handles.find(handle);
    if (it == handles.end() || it->second.mode == DosOpenRead) return DosAccessDenied;
    std::vector<uint8_t>& data = files[it->second.name];
    uint32_t at = it->second.position;
    // Only growth takes disk room; overwriting is free. For 3000 bytes at the start of an empty
    // file with 1000 bytes of room, fits is 1000 and disk_room falls to 0. An honest disk then
    // cuts count to 1000 and returns 0 with the short count, which is how DOS tells of a full
    // disk.
    if (at + count > data.size()) {
        size_t fits = data.size() + std::min<size_t>(disk_room, at + count - data.size());
        disk_room -= fits - data.size();
        if (fits < at + count) {
            // Here count stays whole, so the file grows past the room and the caller is told that
            // all went well. The smaller value is kept because a later write starts from the grown
            // size: its fits may be 3000 while only the first 1000 bytes had room.
            if (lost_at_close) it->second.keeps = std::min(it->second.keeps, fits);
            else count = uint32_t(fits > at ? fits - at : 0);
        }
        data.resize(std::max<size_t>(data.size(), at + count));
    }
    std::memcpy(data.data() + at, buffer, count);
    it->second.position += count;
    *done = count;
    return 0;
}

// The sum is made in 64 bits so that a target before the start shows as negative instead of
// wrapping to a large position. A refused seek leaves the position alone. From the end of 10000
// bytes, an offset of -3 gives 9997.
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
    auto it = handles.find(handle);
    if (it == handles.end()) return DosBadHandle;
    int64_t base = origin == DosFromStart     ? 0
                   : origin == DosFromCurrent ? it->second.position
                                              : int64_t(files[it->second.name].size());
    if (base + offset < 0) return 0x19;  // seek error
    it->second.position = uint32_t(base + offset);
    *position = it->second.position;
    return 0;
}

uint16_t DosDelete(const char* name) { return files.erase(Upper(name)) ? 0 : DosFileNotFound; }

uint16_t DosRename(const char* from, const char* to) {
    if (!files.count(Upper(from))) return DosFileNotFound;
    if (files.count(Upper(to))) return DosAccessDenied;  // DOS does not replace
    if (rename_refused.count(Upper(from))) return DosAccessDenied;
    // Adding a key to a std::map leaves references to its other elements valid, so the source can
    // be read in the same statement that creates the target.
    files[Upper(to)] = files[Upper(from)];
    files.erase(Upper(from));
    return 0;
}

uint16_t DosGetAttributes(const char* name, uint16_t* attributes) {
    if (!files.count(Upper(name))) return DosFileNotFound;
    *attributes = 0x20;
    return 0;
}

// The standard handles 0 to 2 count as devices; files start at 5 and do not.
bool DosIsDevice(uint16_t handle) { return handle <= 2; }

// The real call does not return, so this one leaves by an exception, which passes through the
// library's exit up to the test. The parameter type keeps the low 8 bits.
void DosExit(uint8_t status) { throw ExitCalled{status}; }

namespace {

class DosLibc : public ::testing::Test {
protected:
    // googletest makes a new fixture for each test, so the library's heap would otherwise still
    // point into the freed vector of the last one. The fill of 0xAA exposes code that takes fresh
    // memory to be zero.
    void SetUp() override {
        ResetDos();
        heap_.assign(1 << 20, 0xAA);
        zlibc::ZentarHeapInit(heap_.data(), heap_.data() + heap_.size());
        zlibc::ZentarStdioInit();
    }
    // Looking up a missing file adds an empty one: the result is "" and files.size() grows by one.
    // Use files.count to test that a file is gone.
    static std::string File(const char* name) {
        const std::vector<uint8_t>& d = files[Upper(name)];
        return std::string(d.begin(), d.end());
    }
    std::vector<uint8_t> heap_;
};

// ---------------------------------------------------------------------------------------------
// Formatting: the same text as the host's C library for the conversions the subset has.

#define EXPECT_FORMAT(...)                                       \
    do {                                                         \
        char mine[128], host[128];                               \
        int a = zlibc::snprintf(mine, sizeof mine, __VA_ARGS__); \
        int b = std::snprintf(host, sizeof host, __VA_ARGS__);   \
        EXPECT_STREQ(mine, host) << #__VA_ARGS__;                \
        EXPECT_EQ(a, b) << #__VA_ARGS__;                         \
    } while (0)

TEST_F(DosLibc, PrintfMatchesTheHostForIntegersAndText) {
    EXPECT_FORMAT("%d %i %u", 0, -17, 4000000000u);
    EXPECT_FORMAT("[%5d] [%-5d] [%05d] [%+d] [% d]", 42, 42, -42, 7, 7);
    EXPECT_FORMAT("%x %X %#x %#o %o", 0xBEEFu, 0xBEEFu, 255u, 8u, 0u);
    // A precision of 0 with the value 0 prints no digits at all, so the text is "005 |" followed
    // by "00a" padded to 8 places.
    EXPECT_FORMAT("%.3d %.0d|%8.3x", 5, 0, 0xAu);
    // The lowest values are written as a subtraction because their positive counterparts do not
    // fit the type. For the same reason a printf that simply negates a signed number would
    // overflow on them.
    EXPECT_FORMAT("%ld %lu %lld %llu", -2147483647L - 1, 4294967295UL, -9223372036854775807LL - 1,
                  18446744073709551615ULL);
    // Values too wide for h and hh on purpose: the conversion must cut them as the host's does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    EXPECT_FORMAT("%hd %hhu %hx", 70000, 300, 0x12345);
#pragma GCC diagnostic pop
    EXPECT_FORMAT("%s|%10s|%-10s|%.2s", "abc", "right", "left", "cut");
    EXPECT_FORMAT("%*d|%-*d|%.*s", 6, 1, 6, 2, 3, "abcdef");
    EXPECT_FORMAT("%c%c%c 100%%", 'a', 'b', 'c');
    EXPECT_FORMAT("%i Calibration", 2);
}

TEST_F(DosLibc, PrintfMatchesTheHostForPlainDoubles) {
    EXPECT_FORMAT("%f %.2f %.0f %8.3f %-8.1f|", 1.5, 3.14159, 2.5, -0.125, 10.0);
    // %g changes to an exponent when the decimal exponent is below -4 or reaches the precision, 6
    // by default: 100000 has exponent 5 and stays plain, 1e-5 does not.
    EXPECT_FORMAT("%e %.3E %g %g %g", 123.456, 0.000123, 0.5, 100000.0, 1e-5);
}

TEST_F(DosLibc, SnprintfTruncatesAndCountsTheWholeText) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(zlibc::snprintf(out, 5, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(out, "abcd");
    // A size of 5 allows four characters and the terminator, so the byte at index 5 must still
    // hold its fill.
    EXPECT_EQ(out[5], 'x');
    EXPECT_EQ(zlibc::snprintf(nullptr, 0, "%d", 12345), 5);
    // sprmake builds "name~N" in a buffer of its own.
    char name[20];
    EXPECT_EQ(zlibc::snprintf(name, sizeof name, "%s~%d", "OUT.SPR", 3), 9);
    EXPECT_STREQ(name, "OUT.SPR~3");
}

// ---------------------------------------------------------------------------------------------
// Streams.

TEST_F(DosLibc, BinaryStreamsReadSeekAndTellAcrossBuffers) {
    std::vector<uint8_t> data(10000);
    // The pattern runs through all 256 byte values before it repeats, so a position wrong by fewer
    // than 256 bytes shows. It also holds 0x0A and 0x0D, which a binary stream must not translate.
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    zlibc::FILE* f = zlibc::fopen("data.bin", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zlibc::fwrite(data.data(), 1, data.size(), f), data.size());
    EXPECT_EQ(zlibc::ftell(f), 10000);
    EXPECT_EQ(zlibc::fclose(f), 0);
    EXPECT_EQ(File("DATA.BIN"), std::string(data.begin(), data.end()));
    EXPECT_LT(writes, 5) << "writes are buffered";

    f = zlibc::fopen("DATA.BIN", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t two[2];
    ASSERT_EQ(zlibc::fseek(f, 8, SEEK_SET), 0);
    ASSERT_EQ(zlibc::fread(two, 2, 1, f), 1u);
    EXPECT_EQ(two[0], data[8]);
    EXPECT_EQ(two[1], data[9]);
    EXPECT_EQ(zlibc::ftell(f), 10);
    // The move counts from the stream's position, 10, and not from the handle's, which is further
    // on if the stream has read ahead: 10 + 5000 = 5010.
    ASSERT_EQ(zlibc::fseek(f, 5000, SEEK_CUR), 0);
    EXPECT_EQ(zlibc::fgetc(f), data[5010]);
    ASSERT_EQ(zlibc::fseek(f, -3, SEEK_END), 0);
    EXPECT_EQ(zlibc::ftell(f), 9997);
    std::vector<uint8_t> tail(10);
    EXPECT_EQ(zlibc::fread(tail.data(), 1, 10, f), 3u);
    EXPECT_EQ(tail[2], data[9999]);
    EXPECT_EQ(zlibc::fgetc(f), EOF);
    EXPECT_NE(zlibc::feof(f), 0);
    // A seek clears the end; ungetc gives one byte back and the position with it.
    ASSERT_EQ(zlibc::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(zlibc::feof(f), 0);
    int c = zlibc::fgetc(f);
    EXPECT_EQ(zlibc::ungetc(c, f), c);
    EXPECT_EQ(zlibc::ftell(f), 0);
    EXPECT_EQ(zlibc::fgetc(f), data[0]);
    EXPECT_EQ(zlibc::fclose(f), 0);
}

TEST_F(DosLibc, ReadWriteStreamsWriteWhereTheyRead) {
    files["F.BIN"] = std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'};
    zlibc::FILE* f = zlibc::fopen("f.bin", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zlibc::fgetc(f), 'a');
    EXPECT_EQ(zlibc::fgetc(f), 'b');
    // C requires a seek between reading and writing on an update stream, even one that moves
    // nowhere. The X must land at offset 2, over the c, whatever was already buffered.
    ASSERT_EQ(zlibc::fseek(f, 0, SEEK_CUR), 0);
    EXPECT_EQ(zlibc::fputc('X', f), 'X');
    ASSERT_EQ(zlibc::fseek(f, 0, SEEK_CUR), 0);
    EXPECT_EQ(zlibc::fgetc(f), 'd');
    EXPECT_EQ(zlibc::fclose(f), 0);
    EXPECT_EQ(File("F.BIN"), "abXdef");
}

TEST_F(DosLibc, TextStreamsUseCrLfAndAppendGoesToTheEnd) {
    zlibc::FILE* f = zlibc::fopen("t.txt", "w");
    ASSERT_NE(f, nullptr);
    zlibc::fprintf(f, "one\ntwo %d\n", 2);
    zlibc::fclose(f);
    EXPECT_EQ(File("T.TXT"), "one\r\ntwo 2\r\n");
    f = zlibc::fopen("t.txt", "a");
    ASSERT_NE(f, nullptr);
    zlibc::fputs("three\n", f);
    zlibc::fclose(f);
    EXPECT_EQ(File("T.TXT"), "one\r\ntwo 2\r\nthree\r\n");
    f = zlibc::fopen("t.txt", "r");
    ASSERT_NE(f, nullptr);
    char line[32];
    ASSERT_NE(zlibc::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(zlibc::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "two 2\n");
    zlibc::fclose(f);
}

TEST_F(DosLibc, OpenModesAndTheirFailures) {
    EXPECT_EQ(zlibc::fopen("missing.pcx", "rb"), nullptr);
    EXPECT_EQ(zlibc::fopen("x.bin", "q"), nullptr);
    files["OLD.SPR"] = {1, 2, 3};
    EXPECT_EQ(zlibc::fopen("old.spr", "wbx"), nullptr) << "x: only a new file";
    zlibc::FILE* f = zlibc::fopen("new.spr", "wbx");
    ASSERT_NE(f, nullptr);
    zlibc::fclose(f);
    f = zlibc::fopen("old.spr", "wb");
    ASSERT_NE(f, nullptr);
    zlibc::fclose(f);
    EXPECT_EQ(File("OLD.SPR"), "") << "w truncates";
    // Every stream slot taken: the next open fails instead of reusing a live one.
    std::vector<zlibc::FILE*> open;
    for (int i = 0; i < FOPEN_MAX; i++) {
        zlibc::FILE* s = zlibc::fopen("new.spr", "rb");
        if (s == nullptr) break;
        open.push_back(s);
    }
    // The three standard streams hold slots of the same table. The count also relies on the
    // streams opened above having been closed.
    EXPECT_EQ(open.size(), size_t(FOPEN_MAX - 3));
    for (zlibc::FILE* s : open) EXPECT_EQ(zlibc::fclose(s), 0);
}

TEST_F(DosLibc, RenameReplacesAnExistingFileAndRemoveDeletes) {
    files["A.TMP"] = {'n', 'e', 'w'};
    files["B.SPR"] = {'o', 'l', 'd'};
    EXPECT_EQ(zlibc::rename("a.tmp", "b.spr"), 0);
    EXPECT_EQ(File("B.SPR"), "new");
    EXPECT_EQ(files.count("A.TMP"), 0u);
    EXPECT_NE(zlibc::rename("a.tmp", "c.spr"), 0) << "nothing to rename";
    EXPECT_EQ(File("B.SPR"), "new");
    EXPECT_EQ(zlibc::remove("b.spr"), 0);
    EXPECT_NE(zlibc::remove("b.spr"), 0);
}

TEST_F(DosLibc, RenameOntoAFileKeepsAWholeFileUnderTheNameAtEveryStep) {
    // The old file goes aside under a free name (ZREN~0 is taken here), the new one takes the
    // name, the old one is deleted: nothing is left beside them.
    files["A.TMP"] = {'n', 'e', 'w'};
    files["B.SPR"] = {'o', 'l', 'd'};
    files["ZREN~0.$$$"] = {'k'};
    EXPECT_EQ(zlibc::rename("a.tmp", "b.spr"), 0);
    EXPECT_EQ(File("B.SPR"), "new");
    EXPECT_EQ(File("ZREN~0.$$$"), "k");
    EXPECT_EQ(files.size(), 2u);
    // The new file cannot take the name: the old one is put back, the new one stays.
    files["A.TMP"] = {'n', 'e', 'x', 't'};
    rename_refused.insert("A.TMP");
    EXPECT_NE(zlibc::rename("a.tmp", "b.spr"), 0);
    EXPECT_EQ(File("B.SPR"), "new");
    EXPECT_EQ(File("A.TMP"), "next");
    // The three are A.TMP, B.SPR and the untouched ZREN~0.$$$: the name used to set the old file
    // aside is gone again.
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(DosLibc, ClosingAWrittenFileFailsWhenTheDiskDidNotKeepItAll) {
    struct Case {
        const char* what;
        size_t room;
        bool late;
        const char* mode;
        int expected;
    } cases[] = {
        {"room for all", 100000, false, "wb", 0},
        {"short write", 1000, false, "wb", EOF},
        {"reported written, lost at close", 1000, true, "wb", EOF},
        {"appended, room for all", 5000, true, "ab", 0},
        {"appended, lost at close", 1000, true, "ab", EOF},
    };
    // A "wb" file starts from 0 and an "ab" file from its 500 old bytes. Appending 3000 with room
    // for 5000 must end at 3500, so a check against the 3000 bytes written would fail a good file.
    // With room for 1000 the close cuts it to 1500.
    for (const Case& c : cases) {
        ResetDos();
        files["OUT.SPR"] = std::vector<uint8_t>(500, 'o');
        disk_room = c.room;
        lost_at_close = c.late;
        std::vector<uint8_t> data(3000, 'x');
        zlibc::FILE* f = zlibc::fopen("out.spr", c.mode);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(zlibc::fwrite(data.data(), 1, data.size(), f), data.size()) << "buffered";
        EXPECT_EQ(zlibc::fclose(f), c.expected) << c.what;
    }
}

TEST_F(DosLibc, StandardOutputShowsEachLineOnTheConsole) {
    zlibc::printf("Press 1 for VGA");
    EXPECT_EQ(console, "");
    zlibc::fflush(zlibc::stdout);
    EXPECT_EQ(console, "Press 1 for VGA");
    zlibc::printf("\nnext\n");
    EXPECT_EQ(console, "Press 1 for VGA\r\nnext\r\n");
}

TEST_F(DosLibc, ExitRunsTheAtExitRoutinesFlushesAndGivesTheStatus) {
    // A lambda without captures is needed for atexit, and it can reach only variables of static
    // storage. Such a string outlives the test, so it is cleared for a repeated run.
    static std::string order;
    order.clear();
    zlibc::atexit([] { order += "a"; });
    zlibc::atexit([] { order += "b"; });
    zlibc::FILE* f = zlibc::fopen("out.txt", "wb");
    ASSERT_NE(f, nullptr);
    zlibc::fputs("pending", f);
    try {
        zlibc::exit(0x101);
        FAIL() << "exit returned";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, 1) << "DOS takes the low 8 bits";
    }
    EXPECT_EQ(order, "ba");
    EXPECT_EQ(File("OUT.TXT"), "pending");
}

// ---------------------------------------------------------------------------------------------
// Heap, numbers, strings, environment.

TEST_F(DosLibc, HeapReusesFreedMemoryAndMergesNeighbours) {
    std::vector<void*> blocks;
    for (;;) {
        void* b = zlibc::malloc(64000);
        if (b == nullptr) break;
        std::memset(b, 0x5A, 64000);
        blocks.push_back(b);
    }
    ASSERT_GE(blocks.size(), 10u);
    EXPECT_EQ(zlibc::malloc(64000), nullptr);
    // Freed in an order that leaves holes first, then joins them.
    for (size_t i = 0; i < blocks.size(); i += 2) zlibc::free(blocks[i]);
    // Every second block is still in use, so the holes are about 64000 bytes each and cannot join.
    EXPECT_EQ(zlibc::malloc(200000), nullptr) << "no hole is that large yet";
    for (size_t i = 1; i < blocks.size(); i += 2) zlibc::free(blocks[i]);
    void* whole = zlibc::malloc(blocks.size() * 64000);
    EXPECT_NE(whole, nullptr) << "the freed blocks merged into one";
    zlibc::free(whole);
    EXPECT_EQ(zlibc::malloc(0), nullptr);
    EXPECT_EQ(zlibc::malloc(size_t(1) << 30), nullptr);
    // The product is 2 to the 40th: too much for the heap where size_t has 64 bits, and wrapped to
    // 0 where it has 32.
    EXPECT_EQ(zlibc::calloc(size_t(1) << 20, size_t(1) << 20), nullptr) << "overflow";
    uint8_t* z = static_cast<uint8_t*>(zlibc::calloc(100, 10));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(z[i], 0);
    std::memcpy(z, "keep", 5);
    char* bigger = static_cast<char*>(zlibc::realloc(z, 100000));
    ASSERT_NE(bigger, nullptr);
    EXPECT_STREQ(bigger, "keep");
    zlibc::free(bigger);
}

// free and realloc of a pointer that is not a block in use change nothing: the heap hands out as
// much as before once everything really allocated is freed. A pointer inside a block is what a
// program would pass that freed the library's page-aligned virtual screen itself; the bytes
// before it may look like a header in use (pixels are anything).
TEST_F(DosLibc, HeapRefusesPointersThatAreNoBlockInUse) {
    // Finds the largest block by halving the range between a size that fits and one that does not;
    // 2 MB cannot fit a heap of 1 MB. Each block tried is freed at once, so measuring leaves the
    // heap as it was.
    const auto largest = [] {
        size_t low = 0, high = size_t(1) << 21;  // low fits, high does not
        while (high - low > 1) {
            const size_t mid = (low + high) / 2;
            void* p = zlibc::malloc(mid);
            if (p != nullptr) low = mid;
            else high = mid;
            zlibc::free(p);
        }
        return low;
    };
    const size_t before = largest();
    ASSERT_GT(before, 200000u);
    uint8_t* a = static_cast<uint8_t*>(zlibc::malloc(64000 + 4095));
    uint8_t* b = static_cast<uint8_t*>(zlibc::malloc(100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::memset(a, 0, 64000 + 4095);
    const uint32_t looks_in_use[4] = {64016, 0, 1, 0};  // size, previous, in use, check
    // The false header ends exactly where a + 4096 begins, the place where a block's own header
    // would stand.
    std::memcpy(a + 4096 - 16, looks_in_use, sizeof looks_in_use);
    zlibc::free(b);
    uint8_t outside = 0;
    const struct {
        const char* what;
        void* pointer;
    } cases[] = {
        {"inside a block, after bytes that look like a header", a + 4096},
        {"inside a block, after zeros", a + 16},
        {"inside a block, off the 16-byte grid", a + 5},
        {"freed already", b},
        {"outside the heap", &outside},
        {"the heap's start", heap_.data()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zlibc::free(c.pointer);
        // About 980000 bytes are still free, so 200000 would fit: a null result means that the
        // pointer was refused, not that memory ran out.
        EXPECT_EQ(zlibc::realloc(c.pointer, 200000), nullptr);
    }
    zlibc::free(a);
    EXPECT_EQ(largest(), before);
}

TEST_F(DosLibc, NumberConversionMatchesTheHost) {
    const char* cases[] = {"0",
                           "42",
                           "-17",
                           "  +9",
                           "0x1F",
                           "077",
                           "12abc",
                           "",
                           "x",
                           "99999999999999999999",
                           "-99999999999999999999",
                           "2147483648"};
    for (const char* text : cases) {
        for (int base : {0, 10, 16}) {
            char *mine_end, *host_end;
            long mine = zlibc::strtol(text, &mine_end, base);
            long host = std::strtol(text, &host_end, base);
            // Values are compared only where they fit 32 bits or the host's long has 32 bits,
            // since the limits for overflow differ with the size of long. The end pointer is
            // compared in every case: "0x1F" stops after 1 character in base 10 and after 4 in
            // base 16.
            if (sizeof(long) == 4 || (host >= -2147483647L - 1 && host <= 2147483647L)) {
                EXPECT_EQ(mine, host) << text << " base " << base;
            }
            EXPECT_EQ(mine_end - text, host_end - text) << text << " base " << base;
        }
    }
    EXPECT_EQ(zlibc::strtoul("4294967295", nullptr, 10), 4294967295ul);
    EXPECT_EQ(zlibc::atoi("576"), 576);
}

TEST_F(DosLibc, StringRoutinesMatchTheHost) {
    char a[64], b[64];
    EXPECT_EQ(zlibc::strlen("backt.pcx"), 9u);
    EXPECT_STREQ(zlibc::strcpy(a, "sc"), "sc");
    EXPECT_STREQ(zlibc::strcat(a, ".pcx"), "sc.pcx");
    EXPECT_EQ(zlibc::strcmp("abc", "abd") < 0, std::strcmp("abc", "abd") < 0);
    EXPECT_EQ(zlibc::strncmp("abcx", "abcy", 3), 0);
    EXPECT_STREQ(zlibc::strchr("a.b.c", '.'), ".b.c");
    EXPECT_STREQ(zlibc::strrchr("a.b.c", '.'), ".c");
    EXPECT_STREQ(zlibc::strstr("frame-000061.png", "0061"), "0061.png");
    // Overlapping moves both ways, and fills and copies at odd addresses and lengths.
    std::strcpy(a, "0123456789");
    // Moving up needs a copy from the end, or the source is overwritten before it is read: the
    // text becomes "0101234789". The move down below needs the opposite order and gives
    // "1234784789".
    zlibc::memmove(a + 2, a, 5);
    std::strcpy(b, "0123456789");
    std::memmove(b + 2, b, 5);
    EXPECT_STREQ(a, b);
    zlibc::memmove(a, a + 3, 6);
    std::memmove(b, b + 3, 6);
    EXPECT_STREQ(a, b);
    uint8_t big[103], copy[103];
    zlibc::memset(big + 1, 0xC3, 101);
    for (int i = 1; i < 102; i++) ASSERT_EQ(big[i], 0xC3);
    for (int i = 0; i < 103; i++) big[i] = uint8_t(i);
    zlibc::memcpy(copy + 3, big + 1, 97);
    EXPECT_EQ(std::memcmp(copy + 3, big + 1, 97), 0);
    EXPECT_LT(zlibc::memcmp("\x01", "\xFF", 1), 0) << "bytes compare unsigned";
}

TEST_F(DosLibc, GetenvReadsTheDosEnvironment) {
    // Each entry ends with a zero byte, and the written one at the end plus the literal's own make
    // the empty entry that closes a DOS environment. ZENTAR_CAPTURE stands before ZENTAR so that a
    // match on the beginning of a name alone would return the wrong value.
    static const char environment[] = "PATH=Z:\\\0ZENTAR_CAPTURE=C:\\CAP\0ZENTAR=1\0";
    DosProgram.environment = environment;
    EXPECT_STREQ(zlibc::getenv("ZENTAR_CAPTURE"), "C:\\CAP");
    EXPECT_STREQ(zlibc::getenv("ZENTAR"), "1");
    EXPECT_EQ(zlibc::getenv("ZENTAR_INPUT"), nullptr);
    EXPECT_EQ(zlibc::getenv("PAT"), nullptr);
}

}  // namespace
