// Builds a DOS executable: the loader (an MZ program), then the image, then its relocations.
// The image is linked twice, at base 0 and at base `delta`; every 32-bit word that differs by
// exactly delta between the two is an address, and its offset goes into the relocation table.
//
//   mkimage OUT.EXE loader.bin image-at-0.bin image-at-delta.bin delta
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static std::vector<uint8_t> ReadFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkimage: cannot read %s\n", name);
        std::exit(1);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

static uint32_t Word(const std::vector<uint8_t>& b, size_t i) {
    return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
           uint32_t(b[i + 3]) << 24;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: mkimage OUT.EXE loader.bin image0.bin image1.bin delta\n");
        return 1;
    }
    std::vector<uint8_t> loader = ReadFile(argv[2]);
    std::vector<uint8_t> a = ReadFile(argv[3]);
    std::vector<uint8_t> b = ReadFile(argv[4]);
    const uint32_t delta = uint32_t(std::strtoul(argv[5], nullptr, 0));
    if (a.size() != b.size() || a.size() < 32) {
        std::fprintf(stderr, "mkimage: the two links differ in size (%zu, %zu)\n", a.size(),
                     b.size());
        return 1;
    }
    if (Word(a, 0) != 0x474D495Au || Word(a, 4) != a.size()) {
        std::fprintf(stderr, "mkimage: %s has no image header\n", argv[3]);
        return 1;
    }
    std::vector<uint32_t> relocations;
    for (size_t i = 0; i < a.size();) {
        if (a[i] == b[i]) {
            i++;
            continue;
        }
        // The low byte of delta is not 0, so an address differs from its first byte on.
        if (i + 4 > a.size() || Word(b, i) - Word(a, i) != delta) {
            std::fprintf(stderr, "mkimage: a difference at %zx that is no address\n", i);
            return 1;
        }
        relocations.push_back(uint32_t(i));
        i += 4;
    }
    const uint32_t count = uint32_t(relocations.size());
    for (int k = 0; k < 4; k++) a[16 + k] = uint8_t(count >> (8 * k));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(loader.data()), std::streamsize(loader.size()));
    out.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    for (uint32_t r : relocations) {
        uint8_t w[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
        out.write(reinterpret_cast<const char*>(w), 4);
    }
    if (!out) {
        std::fprintf(stderr, "mkimage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
