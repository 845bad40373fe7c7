// Buffered streams over DOS file handles. A stream keeps one buffer that holds either data read
// ahead or data not yet written, never both; its file position is where the buffer's first byte
// belongs. Text streams (no "b" in the mode, and the three standard ones) write a newline as
// CR LF and drop the CR of CR LF when reading, as DOS programs expect.
//
// A file written through a stream is checked when it is closed: DOS is asked to commit it, and
// its length, both on the open handle and once more after the handle is closed and the file
// reopened by name, must be the length the stream wrote. A disk that fills up can report small
// writes as done and lose them when the file is closed (DOSBox over a full host disk does); the
// length seen after the close is the length the file really has, so fclose fails then.
#include "../include/stdio.h"
#include "../include/stdlib.h"
#include "../include/string.h"
#include "doscall.h"
#include "stream.h"

#include <stdint.h>

// Character, line and block calls pass through ReadByte and WriteByte, which translate newlines
// and switch a stream between reading and writing; below them, Refill and Flush move data between
// the buffer and DOS. Binary fread is the exception and copies from the buffer itself. Streams
// live in a fixed table, where the Open bit tells which slots are in use. ZentarStdioInit has to
// run before the standard streams are used, and ZentarStdioFlushAll before the program ends, or
// buffered output is lost.
ZLIBC_SOURCE_BEGIN

namespace {

const uint32_t BufferBytes = 4096;

enum : uint16_t {
    CanRead = 1,
    CanWrite = 2,
    Text = 4,
    AtEnd = 8,
    Failed = 16,
    Device = 32,
    Appending = 64,
    Open = 128,
    OwnBuffer = 256,
    Unbuffered = 512,
    Wrote = 1024,  // data went to DOS: the length is checked at close
};

const uint32_t NameBytes = 128;  // a DOS path is at most 80 characters

// For stdin and stdout; stderr gets a single byte in ZentarStdioInit.
uint8_t standard_buffers[2][BufferBytes];

}  // namespace

struct ZentarStream {
    uint16_t handle;
    uint16_t flags;
    uint8_t* buffer;
    uint32_t size;         // buffer bytes
    uint32_t index;        // next byte of the buffer to read or write
    uint32_t fill;         // bytes read into the buffer
    bool writing;          // the buffer holds data to write
    int32_t pushed;        // a byte given back by ungetc, or -1
    uint32_t position;     // file position of buffer[0]
    uint32_t length;       // the file's length as the stream knows it: at open, then what it wrote
    char name[NameBytes];  // to reopen a written file at close; empty: not a file by name
};

namespace {

ZentarStream streams[FOPEN_MAX];

bool Flush(ZentarStream* s) {
    if (!s->writing) return true;
    s->writing = false;
    uint32_t count = s->index;
    s->index = 0;
    if (count == 0) return true;
    if (s->flags & Appending) {
        uint32_t end;
        if (DosSeek(s->handle, 0, DosFromEnd, &end) != 0) {
            s->flags |= Failed;
            return false;
        }
        s->position = end;
    }
    uint32_t done = 0;
    uint16_t error = DosWrite(s->handle, s->buffer, count, &done);
    s->position += done;
    if (done > 0) s->flags |= Wrote;
    if (s->position > s->length) s->length = s->position;
    if (error != 0 || done != count) {
        s->flags |= Failed;
        return false;
    }
    return true;
}

// Leaves read-ahead behind: the file is moved back to the stream's own position.
bool DropReadAhead(ZentarStream* s) {
    if (s->writing || (s->fill == 0 && s->pushed < 0)) return true;
    // With position 4096, index 10 and a byte pushed back, the caller stands at 4096 + 10 - 1 =
    // 4105, while DOS is already past the read-ahead. Without the seek, a write would land there.
    uint32_t at = s->position + s->index - (s->pushed >= 0 ? 1 : 0);
    s->fill = s->index = 0;
    s->pushed = -1;
    uint32_t now;
    if (DosSeek(s->handle, (int32_t)at, DosFromStart, &now) != 0) {
        s->flags |= Failed;
        return false;
    }
    s->position = now;
    return true;
}

// Needs a used-up buffer (index equal to fill), since the old block is overwritten. Adding fill
// first makes position name the start of the next block; at end of file the buffer stays empty.
bool Refill(ZentarStream* s) {
    s->position += s->fill;
    s->index = s->fill = 0;
    uint32_t done = 0;
    if (DosRead(s->handle, s->buffer, s->size, &done) != 0) {
        s->flags |= Failed;
        return false;
    }
    if (done == 0) {
        s->flags |= AtEnd;
        return false;
    }
    s->fill = done;
    return true;
}

int ReadRawByte(ZentarStream* s) {
    if (s->index == s->fill && !Refill(s)) return EOF;
    return s->buffer[s->index++];
}

int ReadByte(ZentarStream* s) {
    if (!(s->flags & CanRead) || !(s->flags & Open)) {
        s->flags |= Failed;
        return EOF;
    }
    // Pending output goes out first, because the read reuses the same buffer.
    if (s->writing && !Flush(s)) return EOF;
    if (s->pushed >= 0) {
        int c = s->pushed;
        s->pushed = -1;
        return c;
    }
    int c = ReadRawByte(s);
    if ((s->flags & Text) && c == '\r') {
        // The LF may lie in the next block; the refill is harmless because the CR is already held
        // in c.
        int next = ReadRawByte(s);
        if (next == '\n') return '\n';
        // Stays in range even after a refill, as a successful read leaves index at 1 or more.
        if (next != EOF) s->index--;  // a lone CR stays a CR
    }
    return c;
}

bool WriteRawByte(ZentarStream* s, uint8_t c) {
    // Flush clears writing, so the flag has to be set after it.
    if (s->index == s->size && !Flush(s)) return false;
    s->writing = true;
    s->buffer[s->index++] = c;
    return true;
}

bool WriteByte(ZentarStream* s, uint8_t c) {
    if (!(s->flags & CanWrite) || !(s->flags & Open)) {
        s->flags |= Failed;
        return false;
    }
    if (!s->writing && !DropReadAhead(s)) return false;
    // On stderr, with its one-byte buffer, the LF finds the buffer full, sends the CR, and is then
    // flushed itself below.
    if ((s->flags & Text) && c == '\n' && !WriteRawByte(s, '\r')) return false;
    if (!WriteRawByte(s, c)) return false;
    // The console shows each line as it ends; an unbuffered stream every byte.
    if ((s->flags & Unbuffered) || ((s->flags & Device) && c == '\n')) return Flush(s);
    return true;
}

ZentarStream* FreeStream() {
    // Slots 0 to 2 stay reserved for the standard streams, even after one of them is closed.
    for (int i = 3; i < FOPEN_MAX; i++) {
        if (!(streams[i].flags & Open)) return &streams[i];
    }
    return nullptr;
}

void Setup(ZentarStream* s, uint16_t handle, uint16_t flags, uint8_t* buffer, uint32_t size) {
    s->handle = handle;
    s->flags = flags | Open;
    if (DosIsDevice(handle)) s->flags |= Device;
    s->buffer = buffer;
    s->size = size;
    s->index = s->fill = 0;
    s->writing = false;
    s->pushed = -1;
    s->position = 0;
    s->length = 0;
    s->name[0] = '\0';
}

// The length DOS gives a written file, on its handle and after a reopen by name, against the
// length the stream wrote. The handle is closed either way; false when anything disagrees.
bool CloseAndCheck(ZentarStream* s) {
    bool ok = true;
    uint32_t end = 0;
    if (DosCommit(s->handle) != 0) ok = false;
    if (DosSeek(s->handle, 0, DosFromEnd, &end) != 0 || end != s->length) ok = false;
    if (DosClose(s->handle) != 0) ok = false;
    if (ok && s->name[0] != '\0') {
        uint16_t again;
        if (DosOpen(s->name, DosOpenRead, &again) != 0) return false;
        if (DosSeek(again, 0, DosFromEnd, &end) != 0 || end != s->length) ok = false;
        if (DosClose(again) != 0) ok = false;
    }
    return ok;
}

}  // namespace

void ZentarStdioInit() {
    static uint8_t error_byte;
    Setup(&streams[0], 0, CanRead | Text, standard_buffers[0], BufferBytes);
    Setup(&streams[1], 1, CanWrite | Text, standard_buffers[1], BufferBytes);
    Setup(&streams[2], 2, CanWrite | Text | Unbuffered, &error_byte, 1);
}

void ZentarStdioFlushAll() {
    for (int i = 0; i < FOPEN_MAX; i++) {
        // Flush does nothing for a stream without pending output, so input streams keep their
        // read-ahead.
        if (streams[i].flags & Open) Flush(&streams[i]);
    }
}

FILE* stdin = &streams[0];
FILE* stdout = &streams[1];
FILE* stderr = &streams[2];

FILE* fopen(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    const char kind = mode[0];
    bool plus = false, binary = false, exclusive = false;
    for (const char* m = mode + 1; *m != '\0'; m++) {
        if (*m == '+') plus = true;
        else if (*m == 'b') binary = true;
        else if (*m == 'x') exclusive = true;
        else if (*m != 't') return nullptr;
    }
    if (kind != 'r' && kind != 'w' && kind != 'a') return nullptr;
    if (exclusive && kind != 'w') return nullptr;
    ZentarStream* s = FreeStream();
    if (s == nullptr) return nullptr;
    uint8_t* buffer = (uint8_t*)malloc(BufferBytes);
    if (buffer == nullptr) return nullptr;

    uint16_t handle = 0, error = 0;
    uint16_t flags = binary ? 0 : Text;
    if (kind == 'r') {
        error = DosOpen(name, plus ? DosOpenReadWrite : DosOpenRead, &handle);
        flags |= CanRead | (plus ? CanWrite : 0);
    } else if (kind == 'w') {
        error = DosCreate(name, exclusive, &handle);
        flags |= CanWrite | (plus ? CanRead : 0);
    } else {
        error = DosOpen(name, plus ? DosOpenReadWrite : DosOpenWrite, &handle);
        if (error == DosFileNotFound) error = DosCreate(name, false, &handle);
        flags |= CanWrite | Appending | (plus ? CanRead : 0);
    }
    if (error != 0) {
        free(buffer);
        return nullptr;
    }
    Setup(s, handle, flags | OwnBuffer, buffer, BufferBytes);
    if (!(s->flags & Device) && (s->flags & CanWrite)) {
        // What is there already counts towards the length that close expects.
        uint32_t end = 0;
        if (kind != 'w' && DosSeek(handle, 0, DosFromEnd, &end) == 0) {
            s->length = end;
            if (kind == 'a') s->position = end;
            else DosSeek(handle, 0, DosFromStart, &end);
        }
        if (strlen(name) < NameBytes) strcpy(s->name, name);
    }
    return s;
}

int fflush(FILE* stream) {
    if (stream == nullptr) {
        ZentarStdioFlushAll();
        return 0;
    }
    if (!(stream->flags & Open)) return EOF;
    if (stream->writing) {
        if (!Flush(stream)) return EOF;
        if (!(stream->flags & Device) && DosCommit(stream->handle) != 0) return EOF;
        return 0;
    }
    return DropReadAhead(stream) ? 0 : EOF;
}

int fclose(FILE* stream) {
    if (stream == nullptr || !(stream->flags & Open)) return EOF;
    bool ok = Flush(stream) && !(stream->flags & Failed);
    if ((stream->flags & Wrote) && !(stream->flags & Device)) {
        if (!CloseAndCheck(stream)) ok = false;
    } else if (DosClose(stream->handle) != 0) {
        ok = false;
    }
    if (stream->flags & OwnBuffer) free(stream->buffer);
    stream->flags = 0;
    stream->buffer = nullptr;
    return ok ? 0 : EOF;
}

int fgetc(FILE* stream) { return ReadByte(stream); }
int getc(FILE* stream) { return ReadByte(stream); }
int getchar(void) { return ReadByte(stdin); }

int ungetc(int c, FILE* stream) {
    // Holds one byte: a second call fails until the first is read or dropped.
    if (c == EOF || stream->pushed >= 0 || !(stream->flags & CanRead)) return EOF;
    if (stream->writing && !Flush(stream)) return EOF;
    // Kept as 0 to 255, so a byte 0xFF differs from the -1 that means none.
    stream->pushed = (uint8_t)c;
    stream->flags &= ~AtEnd;
    return (uint8_t)c;
}

char* fgets(char* buffer, int size, FILE* stream) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = ReadByte(stream);
        if (c == EOF) break;
        buffer[n++] = (char)c;
        if (c == '\n') break;
    }
    // A last line without a newline is still returned; null means no byte was stored.
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    if (size == 0 || count == 0) return 0;
    uint8_t* out = (uint8_t*)buffer;
    const size_t total = size * count;
    size_t got = 0;
    // A stream that cannot be read takes the slow path below, where ReadByte sets Failed.
    if (!(stream->flags & Text) && (stream->flags & CanRead) && (stream->flags & Open)) {
        // Binary: straight out of the buffer, a buffer's worth at a time.
        if (stream->writing && !Flush(stream)) return 0;
        if (stream->pushed >= 0 && got < total) {
            out[got++] = (uint8_t)stream->pushed;
            stream->pushed = -1;
        }
        while (got < total) {
            if (stream->index == stream->fill && !Refill(stream)) break;
            uint32_t n = stream->fill - stream->index;
            // From an empty buffer and a long enough file, 10000 bytes come as 4096, 4096 and
            // 1808; the other 2288 stay for the next read.
            if (n > total - got) n = (uint32_t)(total - got);
            memcpy(out + got, stream->buffer + stream->index, n);
            stream->index += n;
            got += n;
        }
        // Whole elements count: 10 bytes with size 4 give 2, though all 10 are consumed.
        return got / size;
    }
    while (got < total) {
        int c = ReadByte(stream);
        if (c == EOF) break;
        out[got++] = (uint8_t)c;
    }
    return got / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    if (size == 0 || count == 0) return 0;
    const uint8_t* in = (const uint8_t*)buffer;
    const size_t total = size * count;
    size_t put = 0;
    while (put < total && WriteByte(stream, in[put])) put++;
    // Counts source bytes, without the CRs a text stream adds.
    return put / size;
}

int fputc(int c, FILE* stream) { return WriteByte(stream, (uint8_t)c) ? (uint8_t)c : EOF; }
int putc(int c, FILE* stream) { return fputc(c, stream); }
int putchar(int c) { return fputc(c, stdout); }

int fputs(const char* text, FILE* stream) {
    for (; *text != '\0'; text++) {
        if (!WriteByte(stream, (uint8_t)*text)) return EOF;
    }
    return 0;
}

int puts(const char* text) {
    if (fputs(text, stdout) == EOF) return EOF;
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

long ftell(FILE* stream) {
    if (!(stream->flags & Open)) return -1;
    // Positions count bytes in the file, so a text stream that has written "a\n" from position 0
    // reports 3.
    if (stream->writing) return (long)(stream->position + stream->index);
    return (long)(stream->position + stream->index) - (stream->pushed >= 0 ? 1 : 0);
}

int fseek(FILE* stream, long offset, int whence) {
    if (!(stream->flags & Open)) return -1;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    long target = offset;
    // ftell includes pending output and a pushed-back byte, so the target is relative to where the
    // caller stands, not to DOS's file pointer.
    if (whence == SEEK_CUR) target += ftell(stream);
    if (whence != SEEK_END && target < 0) return -1;
    if (stream->writing && !Flush(stream)) return -1;
    // Inside the read-ahead: only the index moves.
    if (whence != SEEK_END && !stream->writing && stream->fill > 0 &&
        target >= (long)stream->position && target <= (long)(stream->position + stream->fill)) {
        // With position 4096 and fill 4096, target 5000 gives index 904. Target 8192 gives index
        // equal to fill, and the next read refills.
        stream->index = (uint32_t)(target - (long)stream->position);
        stream->pushed = -1;
        stream->flags &= ~AtEnd;
        return 0;
    }
    uint32_t now;
    uint16_t error = whence == SEEK_END
                         ? DosSeek(stream->handle, (int32_t)offset, DosFromEnd, &now)
                         : DosSeek(stream->handle, (int32_t)target, DosFromStart, &now);
    if (error != 0) return -1;
    // DOS hands back the absolute position, which for SEEK_END is not known beforehand.
    stream->position = now;
    stream->index = stream->fill = 0;
    stream->pushed = -1;
    stream->flags &= ~AtEnd;
    return 0;
}

void rewind(FILE* stream) {
    fseek(stream, 0, SEEK_SET);
    // A successful fseek clears AtEnd but leaves Failed.
    stream->flags &= ~Failed;
}

int feof(FILE* stream) { return (stream->flags & AtEnd) ? 1 : 0; }
int ferror(FILE* stream) { return (stream->flags & Failed) ? 1 : 0; }
void clearerr(FILE* stream) { stream->flags &= ~(AtEnd | Failed); }

int setvbuf(FILE* stream, char* buffer, int mode, size_t size) {
    (void)buffer;
    (void)size;
    // The stream keeps the buffer it has; with the bit set, WriteByte flushes after each byte.
    if (mode == _IONBF) stream->flags |= Unbuffered;
    else stream->flags &= ~Unbuffered;
    return 0;
}

int remove(const char* name) { return DosDelete(name) == 0 ? 0 : -1; }

// DOS refuses to rename onto an existing file, and the C programs here expect the old file to be
// replaced. The replacement goes in three steps, each of which leaves a whole file under the
// name: the old file is renamed aside (a free name "ZREN~N.$$$" in its directory), the new one
// takes the name, and only then is the old one deleted. When the second step fails the old
// file is renamed back.
int rename(const char* from, const char* to) {
    uint16_t error = DosRename(from, to);
    if (error == 0) return 0;
    uint16_t attributes;
    if (error != DosAccessDenied || DosGetAttributes(from, &attributes) != 0 ||
        DosGetAttributes(to, &attributes) != 0 || (attributes & 0x10) != 0) {
        return -1;
    }
    size_t directory = 0;
    for (size_t i = 0; to[i] != '\0'; i++) {
        if (to[i] == '/' || to[i] == '\\' || to[i] == ':') directory = i + 1;
    }
    char aside[NameBytes + 16];
    if (directory >= NameBytes) return -1;
    memcpy(aside, to, directory);
    int n = 0;
    for (;; n++) {
        if (n == 100) return -1;
        snprintf(aside + directory, sizeof aside - directory, "ZREN~%d.$$$", n);
        if (DosGetAttributes(aside, &attributes) != 0) break;  // a free name
    }
    if (DosRename(to, aside) != 0) return -1;
    if (DosRename(from, to) != 0) {
        DosRename(aside, to);
        return -1;
    }
    DosDelete(aside);  // a leftover copy of the old file, were this to fail, loses nothing
    return 0;
}

// For printf and friends.
bool ZentarStreamWrite(FILE* stream, const char* text, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (!WriteByte(stream, (uint8_t)text[i])) return false;
    }
    return true;
}

ZLIBC_SOURCE_END
