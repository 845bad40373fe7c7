// The machine's sound written as a WAV file while it plays (16-bit stereo PCM at
// pc::AudioRate): frame n of the file is frame n of the machine's output, from machine time 0,
// so the frames before the first sound are written as silence. The header's lengths are brought
// up to date after every block, so a run cut short still leaves a file that plays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend.h"

namespace pc {

class WavCapture {
public:
    explicit WavCapture(std::string path) : path_(std::move(path)) {}
    ~WavCapture() { Close(); }
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;

    // False with "PATH: reason" when the file cannot be written.
    bool Add(const AudioBlock& block, std::string* error);
    void Close();

private:
    bool WriteHeader();

    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t frames_written_ = 0;
};

}  // namespace pc
