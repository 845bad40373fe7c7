// Compares the sound a program made in DOSBox (DOSBox's recording, 16-bit stereo at its mixer's
// rate) with the stand-in PC's capture of the same run (sound.wav, 44100 Hz): both are cut to
// where the sound starts, lined up by the offset that fits best, and judged frame by frame.
//
//   wavcompare STAND-IN.wav DOSBOX.wav same-rate|resampled|overall|tone HERTZ
//
// Each recording is cut into its sounds (runs separated by 100 ms of silence); the two must
// have as many, and each pair is lined up on its own, since the two machines may start a sound
// one of the card's blocks (23 ms) apart.
// same-rate: DOSBox's mixer runs at the card's rate (22050 Hz), so each of its frames is one of
//   the card's samples, which the stand-in shows in two frames of its own. DOSBox still mixes
//   with a small fraction of a sample's phase (it weighs each sample with its neighbour by
//   under 1 %), so a frame passes when it lies within the span of the stand-in's sample and its
//   two neighbours, 2 either side; all must pass, and the RMS difference must be under 1 % of
//   the sound's RMS.
// resampled: the card's rate (an SB Pro's or 2.0's time constant) is not the mixer's and DOSBox
//   resamples: each sound's loudness, in windows of 10 ms, must follow the stand-in's with a
//   correlation of at least 0.98, and its length must agree within 2 %.
// overall: the sounds, first to last, as long within 5 % and as loud within 1 dB (for a
//   program whose sounds overlap and change every frame).
// tone HERTZ: the first sound of each is a tone (the PC speaker's square wave, which DOSBox
//   filters): its pitch, from the rising crossings of its middle level (with a hysteresis of a
//   fifth of its swing) over its middle eight tenths, must be HERTZ within 0.5 % in both.
// Exit status 0 when they agree, 1 when not, 2 for an unreadable file; a line of figures.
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

// The sounds of a recording: runs of frames separated by 100 ms or more of silence (every value
// within 2 of 0), as [first, end) frame ranges.
struct Span {
    size_t first, end;
};
std::vector<Span> Segments(const Sound& s) {
    std::vector<Span> spans;
    const size_t gap = s.rate / 10;
    size_t quiet = 0;
    bool in = false;
    for (size_t i = 0; i < s.left.size(); ++i) {
        const bool silent = std::fabs(s.left[i]) <= 2 && std::fabs(s.right[i]) <= 2;
        if (!silent) {
            if (!in) spans.push_back({i, i + 1});
            in = true;
            quiet = 0;
            spans.back().end = i + 1;
        } else if (in && ++quiet >= gap) {
            in = false;
        }
    }
    return spans;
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

// The offset of b against a (b[i + offset] ~ a[i]) near the starts a0 and b0 that leaves the
// least squared difference over `span` frames.
long BestOffset(const Sound& a, const Sound& b, size_t a0, size_t b0, size_t span) {
    long best = 0;
    double least = -1;
    for (long shift = -40; shift <= 40; ++shift) {
        double e = 0;
        for (size_t i = 0; i < span; ++i) {
            const long j = long(b0) + shift + long(i);
            if (a0 + i >= a.left.size() || j < 0 || size_t(j) >= b.left.size()) break;
            const double dl = a.left[a0 + i] - b.left[size_t(j)];
            const double dr = a.right[a0 + i] - b.right[size_t(j)];
            e += dl * dl + dr * dr;
        }
        if (least < 0 || e < least) {
            least = e;
            best = long(b0) + shift - long(a0);
        }
    }
    return best;
}

bool SameCount(const std::vector<Span>& a, const std::vector<Span>& b) {
    if (a.size() == b.size() && !a.empty()) return true;
    std::printf("wavcompare: %zu sounds in the stand-in's recording, %zu in DOSBox's\n", a.size(),
                b.size());
    return false;
}

// Each sound lined up on its own (the two machines may start it a block of the card's apart).
int SameRate(const Sound& host, const Sound& dosbox) {
    for (size_t phase = 0; phase < 2; ++phase) {
        const Sound card = Halve(host, phase);
        if (card.rate != dosbox.rate) {
            std::printf("wavcompare: DOSBox runs at %u Hz, the card at %u Hz: not the same rate\n",
                        dosbox.rate, card.rate);
            return 1;
        }
        const std::vector<Span> a = Segments(card), b = Segments(dosbox);
        if (!SameCount(a, b)) return 1;
        size_t compared = 0, outside = 0;
        double diff2 = 0, signal2 = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            const long offset = BestOffset(card, dosbox, a[k].first, b[k].first, 2000);
            for (size_t i = a[k].first + 1; i + 1 < a[k].end; ++i) {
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
        }
        const double rms = signal2 > 0 ? std::sqrt(diff2 / signal2) : 1;
        std::printf(
            "wavcompare: same rate %u Hz, %zu sounds, phase %zu: %zu frames compared, %zu "
            "samples outside their neighbours' span, RMS difference %.3f %% of the sound\n",
            card.rate, a.size(), phase, compared, outside, 100 * rms);
        if (outside == 0 && rms < 0.01) return 0;
    }
    return 1;
}

// Loudness in 10 ms windows over [first, end).
std::vector<double> Envelope(const Sound& s, size_t first, size_t end) {
    const size_t window = s.rate / 100;
    std::vector<double> e;
    for (size_t w = first; w + window <= end; w += window) {
        double sum = 0;
        for (size_t i = w; i < w + window; ++i)
            sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
        e.push_back(std::sqrt(sum / double(window)));
    }
    return e;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, long shift) {
    double ma = 0, mb = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const long j = long(i) + shift;
        if (j < 0 || size_t(j) >= b.size()) continue;
        ma += a[i];
        mb += b[size_t(j)];
        ++n;
    }
    if (n < 5) return 0;
    ma /= double(n);
    mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const long j = long(i) + shift;
        if (j < 0 || size_t(j) >= b.size()) continue;
        sab += (a[i] - ma) * (b[size_t(j)] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[size_t(j)] - mb) * (b[size_t(j)] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// Each sound's loudness against the other's (lined up to the best of 3 windows either way), and
// its length.
int Resampled(const Sound& host, const Sound& dosbox) {
    const std::vector<Span> a = Segments(host), b = Segments(dosbox);
    if (!SameCount(a, b)) return 1;
    double worst = 1, worst_length = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const std::vector<double> ea = Envelope(host, a[k].first, a[k].end);
        const std::vector<double> eb = Envelope(dosbox, b[k].first, b[k].end);
        double best = -1;
        for (long shift = -3; shift <= 3; ++shift)
            best = std::max(best, Correlation(ea, eb, shift));
        const double la = double(a[k].end - a[k].first) / host.rate;
        const double lb = double(b[k].end - b[k].first) / dosbox.rate;
        worst = std::min(worst, best);
        worst_length = std::max(worst_length, std::fabs(la - lb) / la);
    }
    std::printf(
        "wavcompare: resampled (%u Hz against %u Hz), %zu sounds: loudness correlation at "
        "least %.4f, lengths within %.2f %%\n",
        host.rate, dosbox.rate, a.size(), worst, 100 * worst_length);
    return worst >= 0.98 && worst_length <= 0.02 ? 0 : 1;
}

// The whole recording: as long (within 5 %) and as loud (within 1 dB) as the stand-in's.
int Overall(const Sound& host, const Sound& dosbox) {
    const std::vector<Span> a = Segments(host), b = Segments(dosbox);
    if (a.empty() || b.empty()) return 1;
    auto measure = [](const Sound& s, const std::vector<Span>& spans, double* seconds) {
        double sum = 0;
        size_t n = 0;
        for (const Span& span : spans) {
            for (size_t i = span.first; i < span.end; ++i)
                sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
            n += span.end - span.first;
        }
        *seconds = double(spans.back().end - spans.front().first) / s.rate;
        return std::sqrt(sum / double(n ? n : 1));
    };
    double la = 0, lb = 0;
    const double ra = measure(host, a, &la), rb = measure(dosbox, b, &lb);
    const double db = 20 * std::log10(rb / ra);
    std::printf("wavcompare: overall: %.3f s and %.3f s of sound, DOSBox %+.2f dB\n", la, lb, db);
    return std::fabs(la - lb) / la <= 0.05 && std::fabs(db) <= 1 ? 0 : 1;
}

}  // namespace

// The pitch of a recording's first sound, in hertz (0 without one of a few periods).
double TonePitch(const Sound& s, size_t* periods) {
    *periods = 0;
    const std::vector<Span> spans = Segments(s);
    if (spans.empty()) return 0;
    const size_t length = spans[0].end - spans[0].first;
    const size_t first = spans[0].first + length / 10, end = spans[0].end - length / 10;
    if (end <= first + 8) return 0;
    double low = s.left[first], high = low;
    for (size_t i = first; i < end; ++i) {
        low = std::min(low, s.left[i]);
        high = std::max(high, s.left[i]);
    }
    const double middle = (low + high) / 2, band = (high - low) / 10;
    bool below = s.left[first] < middle;
    double rise_first = -1, rise_last = -1;
    for (size_t i = first + 1; i < end; ++i) {
        if (below && s.left[i] > middle + band) {
            below = false;
            // Where it crossed the middle, between this frame and the last below it.
            size_t j = i;
            while (j > first && s.left[j - 1] > middle) --j;
            const double a = s.left[j > first ? j - 1 : j], b = s.left[j];
            const double at = double(j) - (b > a ? (b - middle) / (b - a) : 0);
            if (rise_first < 0) {
                rise_first = at;
            } else {
                ++*periods;
            }
            rise_last = at;
        } else if (!below && s.left[i] < middle - band) {
            below = true;
        }
    }
    if (*periods < 4) return 0;
    return double(*periods) * s.rate / (rise_last - rise_first);
}

int Tone(const Sound& host, const Sound& dosbox, double hertz) {
    size_t host_periods = 0, dosbox_periods = 0;
    const double h = TonePitch(host, &host_periods), d = TonePitch(dosbox, &dosbox_periods);
    const bool ok = std::fabs(h - hertz) <= 0.005 * hertz && std::fabs(d - hertz) <= 0.005 * hertz;
    std::printf(
        "wavcompare: tone of %.2f Hz: the stand-in's %.2f Hz (%zu periods), DOSBox's %.2f "
        "Hz (%zu periods), within 0.5 %%: %s\n",
        hertz, h, host_periods, d, dosbox_periods, ok ? "yes" : "no");
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    const bool tone = argc == 5 && std::strcmp(argv[3], "tone") == 0;
    if (argc != 4 && !tone) {
        std::fprintf(stderr,
                     "usage: wavcompare STAND-IN.wav DOSBOX.wav "
                     "same-rate|resampled|overall|tone HERTZ\n");
        return 2;
    }
    Sound host, dosbox;
    if (!Load(argv[1], &host) || !Load(argv[2], &dosbox)) {
        std::fprintf(stderr, "wavcompare: cannot read %s or %s as 16-bit stereo PCM\n", argv[1],
                     argv[2]);
        return 2;
    }
    if (tone) return Tone(host, dosbox, std::atof(argv[4]));
    if (std::strcmp(argv[3], "same-rate") == 0) return SameRate(host, dosbox);
    if (std::strcmp(argv[3], "resampled") == 0) return Resampled(host, dosbox);
    return Overall(host, dosbox);
}
