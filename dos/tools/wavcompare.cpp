// Compares the sound a program made in DOSBox (DOSBox's recording, 16-bit stereo at its mixer's
// rate) with the stand-in PC's capture of the same run (sound.wav, 44100 Hz): both are cut to
// where the sound starts, lined up by the offset that fits best, and judged frame by frame.
//
//   wavcompare STAND-IN.wav DOSBOX.wav same-rate|resampled [SECONDS]
//
// same-rate: DOSBox's mixer runs at the card's rate (22050 Hz), so each of its frames is one of
//   the card's samples, which the stand-in shows in two frames of its own. DOSBox still mixes
//   with a small fraction of a sample's phase (it weighs each sample with its neighbour by
//   under 1 %), so a frame passes when it lies within the span of the stand-in's sample and its
//   two neighbours, 2 either side; all must pass, and the RMS difference must be under 1 % of
//   the sound's RMS.
// resampled: the card's rate (an SB Pro's or 2.0's time constant) is not the mixer's and DOSBox
//   resamples: the sound's loudness, in windows of 10 ms, must follow the stand-in's with a
//   correlation of at least 0.98, and its length must agree within 2 %.
// Only the first SECONDS of the sound are compared (default 1). Exit status 0 when they agree,
// 1 when not, 2 for an unreadable file; one line of figures either way.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Sound {
    uint32_t rate = 0;
    std::vector<double> left, right;
};

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// A 16-bit stereo PCM WAV file, its chunks walked.
bool Load(const char* path, Sound* s) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    size_t at = 12;
    bool format = false;
    while (at + 8 <= b.size()) {
        const uint32_t length = U32(b, at + 4);
        const size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && body + 16 <= b.size()) {
            if (U16(b, body) != 1 || U16(b, body + 2) != 2 || U16(b, body + 14) != 16) return false;
            s->rate = U32(b, body + 4);
            format = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && format) {
            const size_t end = std::min(b.size(), body + length);
            for (size_t p = body; p + 3 < end; p += 4) {
                s->left.push_back(int16_t(U16(b, p)));
                s->right.push_back(int16_t(U16(b, p + 2)));
            }
            return true;
        }
        at = body + length + (length & 1);
    }
    return false;
}

size_t FirstSound(const Sound& s) {
    for (size_t i = 0; i < s.left.size(); ++i) {
        if (std::fabs(s.left[i]) > 64 || std::fabs(s.right[i]) > 64) return i;
    }
    return s.left.size();
}

size_t LastSound(const Sound& s) {
    for (size_t i = s.left.size(); i > 0; --i) {
        if (std::fabs(s.left[i - 1]) > 64 || std::fabs(s.right[i - 1]) > 64) return i;
    }
    return 0;
}

// Every other frame of the stand-in's 44100 Hz capture: the card's samples at 22050 Hz.
Sound Halve(const Sound& s, size_t phase) {
    Sound h;
    h.rate = s.rate / 2;
    for (size_t i = phase; i < s.left.size(); i += 2) {
        h.left.push_back(s.left[i]);
        h.right.push_back(s.right[i]);
    }
    return h;
}

// The offset of b against a (b[i + offset] ~ a[i]) near the starts of their sounds that leaves
// the least squared difference over `span` frames.
long BestOffset(const Sound& a, const Sound& b, size_t a0, size_t b0, size_t span, double* error) {
    long best = 0;
    *error = -1;
    for (long shift = -40; shift <= 40; ++shift) {
        double e = 0;
        for (size_t i = 0; i < span; ++i) {
            const long j = long(b0) + shift + long(i);
            if (a0 + i >= a.left.size() || j < 0 || size_t(j) >= b.left.size()) break;
            const double dl = a.left[a0 + i] - b.left[size_t(j)];
            const double dr = a.right[a0 + i] - b.right[size_t(j)];
            e += dl * dl + dr * dr;
        }
        if (*error < 0 || e < *error) {
            *error = e;
            best = long(b0) + shift - long(a0);
        }
    }
    return best;
}

int SameRate(const Sound& host, const Sound& dosbox, double seconds) {
    int best_status = 1;
    for (size_t phase = 0; phase < 2 && best_status != 0; ++phase) {
        const Sound card = Halve(host, phase);
        if (card.rate != dosbox.rate) {
            std::printf("wavcompare: DOSBox runs at %u Hz, the card at %u Hz: not the same rate\n",
                        dosbox.rate, card.rate);
            return 1;
        }
        const size_t a0 = FirstSound(card), b0 = FirstSound(dosbox);
        const size_t span = size_t(seconds * card.rate);
        double e = 0;
        const long offset = BestOffset(card, dosbox, a0, b0, 2000, &e);
        size_t compared = 0, outside = 0;
        double diff2 = 0, signal2 = 0;
        for (size_t i = a0 + 1; i + 1 < card.left.size() && i < a0 + span; ++i) {
            const long j = long(i) + offset;
            if (j < 0 || size_t(j) >= dosbox.left.size()) break;
            for (int c = 0; c < 2; ++c) {
                const std::vector<double>& x = c == 0 ? card.left : card.right;
                const double y = (c == 0 ? dosbox.left : dosbox.right)[size_t(j)];
                const double lo = std::min({x[i - 1], x[i], x[i + 1]}) - 2;
                const double hi = std::max({x[i - 1], x[i], x[i + 1]}) + 2;
                if (y < lo || y > hi) ++outside;
                diff2 += (x[i] - y) * (x[i] - y);
                signal2 += x[i] * x[i];
            }
            ++compared;
        }
        const double rms = signal2 > 0 ? std::sqrt(diff2 / signal2) : 1;
        const bool ok = compared > span / 2 && outside == 0 && rms < 0.01;
        std::printf(
            "wavcompare: same rate %u Hz, phase %zu, offset %ld: %zu frames compared, %zu "
            "samples outside their neighbours' span, RMS difference %.3f %% of the sound\n",
            card.rate, phase, offset, compared, outside, 100 * rms);
        if (ok) best_status = 0;
    }
    return best_status;
}

// Loudness in 10 ms windows from the start of the sound.
std::vector<double> Envelope(const Sound& s, size_t start, double seconds) {
    const size_t window = s.rate / 100;
    std::vector<double> e;
    for (size_t w = start; w + window <= s.left.size() && w < start + size_t(seconds * s.rate);
         w += window) {
        double sum = 0;
        for (size_t i = w; i < w + window; ++i)
            sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
        e.push_back(std::sqrt(sum / double(window)));
    }
    return e;
}

int Resampled(const Sound& host, const Sound& dosbox, double seconds) {
    const std::vector<double> a = Envelope(host, FirstSound(host), seconds);
    const std::vector<double> b = Envelope(dosbox, FirstSound(dosbox), seconds);
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n ? n : 1);
    mb /= double(n ? n : 1);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    const double r = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
    const double la = double(LastSound(host) - FirstSound(host)) / host.rate;
    const double lb = double(LastSound(dosbox) - FirstSound(dosbox)) / dosbox.rate;
    const double length = la > 0 ? std::fabs(la - lb) / la : 1;
    std::printf(
        "wavcompare: resampled (%u Hz against %u Hz): loudness correlation %.4f over %zu "
        "windows, lengths %.3f s and %.3f s\n",
        host.rate, dosbox.rate, r, n, la, lb);
    return n >= 10 && r >= 0.98 && length <= 0.02 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: wavcompare STAND-IN.wav DOSBOX.wav same-rate|resampled [SECONDS]\n");
        return 2;
    }
    Sound host, dosbox;
    if (!Load(argv[1], &host) || !Load(argv[2], &dosbox)) {
        std::fprintf(stderr, "wavcompare: cannot read %s or %s as 16-bit stereo PCM\n", argv[1],
                     argv[2]);
        return 2;
    }
    const double seconds = argc == 5 ? std::atof(argv[4]) : 1.0;
    if (FirstSound(host) == host.left.size() || FirstSound(dosbox) == dosbox.left.size()) {
        std::printf("wavcompare: %s is silent\n",
                    FirstSound(host) == host.left.size() ? argv[1] : argv[2]);
        return 1;
    }
    if (std::strcmp(argv[3], "same-rate") == 0) return SameRate(host, dosbox, seconds);
    return Resampled(host, dosbox, seconds);
}
