// pcxconv's files as a whole: reading one into memory, and replacing one with new contents.
#include <cerrno>
#include <cstring>

#include "../host/replace_file.h"
#include "pcxconv.h"

namespace pcxconv {

// Reads a file whole into a byte vector, and writes one whole through host::FileReplacement, where
// Commit comes last, after Open and an fwrite of the full length. Both ways report failure by
// returning false with a message in *error that ends in the text of errno. So nothing that may
// change errno can come between the failing call and Why.
std::string Why() { return std::strerror(errno); }

std::string TooLarge(const std::string& name, int64_t width, int64_t height, int64_t limit) {
    return name + ": " + std::to_string(width) + " x " + std::to_string(height) + " pixels, " +
           "more than the limit of " + std::to_string(limit) + " (--max-pixels raises it)";
}

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        *error = name + ": cannot open: " + Why();
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    const bool failed = std::ferror(file) != 0;
    // fclose may change errno, so the error of the read is saved here and put back for Why.
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        errno = saved;
        *error = name + ": cannot read: " + Why();
        return false;
    }
    return true;
}

bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes, std::string* error) {
    host::FileReplacement output(name, Program);
    if (!output.Open() ||
        std::fwrite(bytes.data(), 1, bytes.size(), output.File()) != bytes.size() ||
        !output.Commit()) {
        *error = name + ": cannot write: " + Why();
        return false;
    }
    return true;
}

}  // namespace pcxconv
