// The DOS calls under the C library. On DOS they go to DOS through the DPMI real-mode call
// (dos/machine/doscall.cpp); a host test supplies its own, over files kept in memory. Every
// call returns 0 or the DOS error code (2 file not found, 3 path not found, 4 no handles,
// 5 access denied, 6 bad handle, 8 no memory, 0Fh bad drive, 50h file exists).
#pragma once

#include <stdint.h>

enum : uint16_t {
    DosNoError = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosAccessDenied = 5,
    DosBadHandle = 6,
    DosFileExists = 0x50,
};

// Open modes (AL of function 3Dh) and seek origins (AL of 42h).
enum : uint8_t { DosOpenRead = 0, DosOpenWrite = 1, DosOpenReadWrite = 2 };
enum : uint8_t { DosFromStart = 0, DosFromCurrent = 1, DosFromEnd = 2 };

uint16_t DosOpen(const char* name, uint8_t mode, uint16_t* handle);
// A new empty file (truncating an existing one), or only a file that is not there yet.
uint16_t DosCreate(const char* name, bool must_be_new, uint16_t* handle);
uint16_t DosClose(uint16_t handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t* done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count, uint32_t* done);
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);
uint16_t DosDelete(const char* name);
// Writes what DOS holds of the file to the disk (function 68h; a DOS before 3.3, which does not
// have it, counts as done).
uint16_t DosCommit(uint16_t handle);
uint16_t DosRename(const char* from, const char* to);
// The attributes of a file or directory (bit 4: directory).
uint16_t DosGetAttributes(const char* name, uint16_t* attributes);
// Whether the handle is a character device (the console, a printer) rather than a file.
bool DosIsDevice(uint16_t handle);
[[noreturn]] void DosExit(uint8_t status);

// The program's memory and surroundings, from the start-up code.
struct DosProgramInfo {
    uint8_t* heap_start;
    uint8_t* heap_end;
    const char* environment;   // NAME=VALUE strings, each ended by 0, then an empty one
    const char* command_tail;  // the command line after the program's name, 0-terminated
    const char* program_path;
};
extern DosProgramInfo DosProgram;
