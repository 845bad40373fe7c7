// pcxconv's palette maker: one palette of 256 colours for a set of pictures. Entry 0 stays the
// transparent colour and the reserved entries stay as given, for the game to change as it
// likes; the rest hold the pictures' colours. When they fit, every colour is kept exactly. Otherwise the colours that two or more
// pictures share are kept exactly (up to half the free entries, the commonest first), and the
// others are gathered into clusters in Oklab, a colour space in which equal distances look
// about equally different: median cut for a start, then rounds of k-means, each colour weighed
// by its number of pixels.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "pcxconv.h"

namespace pcxconv {
namespace {

struct Lab {
    double l = 0, a = 0, b = 0;
};

double Linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint8_t Encoded(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
}

Lab ToLab(Rgb c) {
    const double r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb ToRgb(Lab c) {
    const double l = std::pow(c.l + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
    const double m = std::pow(c.l - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
    const double s = std::pow(c.l - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
    return {Encoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            Encoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            Encoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

double Distance(const Lab& x, const Lab& y) {
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

uint32_t Key(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
Rgb FromKey(uint32_t k) { return {uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}; }

// A colour to be clustered: where it lies and how many pixels it stands for.
struct Sample {
    Lab at;
    double weight = 0;
};

// Median cut: the box of the largest weighted spread is split at the weighted median of its
// widest axis, until there are `count` boxes; their weighted means start the clusters.
std::vector<Lab> MedianCut(std::vector<Sample> samples, int count) {
    struct Box {
        size_t begin, end;
    };
    auto axis = [](const Lab& c, int k) { return k == 0 ? c.l : k == 1 ? c.a : c.b; };
    auto spread = [&](const Box& box, int* widest) {
        double best = -1;
        for (int k = 0; k < 3; ++k) {
            double sum = 0, sumSq = 0, weight = 0;
            for (size_t i = box.begin; i < box.end; ++i) {
                const double v = axis(samples[i].at, k);
                sum += v * samples[i].weight;
                sumSq += v * v * samples[i].weight;
                weight += samples[i].weight;
            }
            const double variance = sumSq - sum * sum / weight;
            if (variance > best) {
                best = variance;
                *widest = k;
            }
        }
        return box.end - box.begin < 2 ? -1.0 : best;
    };
    std::vector<Box> boxes{{0, samples.size()}};
    while (int(boxes.size()) < count) {
        int chosen = -1, chosenAxis = 0;
        double largest = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int k = 0;
            const double s = spread(boxes[i], &k);
            if (s > largest) {
                largest = s;
                chosen = int(i);
                chosenAxis = k;
            }
        }
        if (chosen < 0) break;  // every box is a single colour
        Box box = boxes[size_t(chosen)];
        std::sort(samples.begin() + long(box.begin), samples.begin() + long(box.end),
                  [&](const Sample& x, const Sample& y) {
                      return axis(x.at, chosenAxis) < axis(y.at, chosenAxis);
                  });
        double total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += samples[i].weight;
        double running = 0;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            running += samples[i].weight;
            cut = i + 1;
            if (running >= total / 2) break;
        }
        boxes[size_t(chosen)] = {box.begin, cut};
        boxes.push_back({cut, box.end});
    }
    std::vector<Lab> centres;
    for (const Box& box : boxes) {
        Lab mean;
        double weight = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            mean.l += samples[i].at.l * samples[i].weight;
            mean.a += samples[i].at.a * samples[i].weight;
            mean.b += samples[i].at.b * samples[i].weight;
            weight += samples[i].weight;
        }
        centres.push_back({mean.l / weight, mean.a / weight, mean.b / weight});
    }
    return centres;
}

// Rounds of k-means: each sample goes to the nearest centre, fixed ones included, and every
// centre that is not fixed moves to the weighted mean of its samples.
void Refine(const std::vector<Sample>& samples, const std::vector<Lab>& fixed,
            std::vector<Lab>* centres, int rounds) {
    const size_t k = centres->size();
    for (int round = 0; round < rounds; ++round) {
        std::vector<Lab> sum(k);
        std::vector<double> weight(k, 0.0);
        for (const Sample& s : samples) {
            double best = INFINITY;
            size_t nearest = 0;
            bool toFixed = false;
            for (const Lab& f : fixed) {
                const double d = Distance(s.at, f);
                if (d < best) {
                    best = d;
                    toFixed = true;
                }
            }
            for (size_t c = 0; c < k; ++c) {
                const double d = Distance(s.at, (*centres)[c]);
                if (d < best) {
                    best = d;
                    nearest = c;
                    toFixed = false;
                }
            }
            if (toFixed) continue;
            sum[nearest].l += s.at.l * s.weight;
            sum[nearest].a += s.at.a * s.weight;
            sum[nearest].b += s.at.b * s.weight;
            weight[nearest] += s.weight;
        }
        bool moved = false;
        for (size_t c = 0; c < k; ++c) {
            if (weight[c] <= 0) continue;  // a centre no colour chose stays where it is
            const Lab next{sum[c].l / weight[c], sum[c].a / weight[c], sum[c].b / weight[c]};
            if (Distance(next, (*centres)[c]) > 1e-12) moved = true;
            (*centres)[c] = next;
        }
        if (!moved) break;
    }
}

}  // namespace

void ApplyAlphaThreshold(Image* image, int threshold) {
    for (size_t i = 3; i < image->rgba.size(); i += 4)
        image->rgba[i] = image->rgba[i] >= threshold ? 255 : 0;
}

MadePalette MakePalette(const std::vector<const Image*>& pictures, const Palette& reserved,
                        int reservedCount) {
    MadePalette made;
    Palette& out = made.palette;
    out.count = 256;
    for (int i = 0; i <= reservedCount && i < reserved.count; ++i)
        out.colours[i] = reserved.colours[i];

    // Every opaque colour: its pixels in all the pictures, and in how many pictures it stands.
    struct Use {
        double pixels = 0;
        int pictures = 0;
        int lastPicture = -1;
    };
    std::unordered_map<uint32_t, Use> uses;
    for (size_t p = 0; p < pictures.size(); ++p) {
        const std::vector<uint8_t>& rgba = pictures[p]->rgba;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            if (rgba[i + 3] == 0) continue;
            Use& u = uses[Key({rgba[i], rgba[i + 1], rgba[i + 2]})];
            u.pixels += 1;
            if (u.lastPicture != int(p)) {
                u.lastPicture = int(p);
                ++u.pictures;
            }
        }
    }
    made.distinct = int(uses.size());

    const int first = reservedCount + 1;
    const int free = 256 - first;
    // In a map, so that the order (and with it the result) does not depend on hashing.
    std::map<uint32_t, Use> ordered(uses.begin(), uses.end());
    std::vector<Rgb> exact;
    std::vector<Sample> rest;
    made.exact = int(ordered.size()) <= free;
    if (made.exact) {
        for (const auto& [key, use] : ordered) exact.push_back(FromKey(key));
    } else {
        std::vector<std::pair<double, uint32_t>> shared;
        for (const auto& [key, use] : ordered)
            if (use.pictures >= 2) shared.push_back({use.pixels, key});
        std::stable_sort(shared.begin(), shared.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        if (int(shared.size()) > free / 2) shared.resize(size_t(free / 2));
        std::map<uint32_t, bool> kept;
        for (const auto& s : shared) {
            exact.push_back(FromKey(s.second));
            kept[s.second] = true;
        }
        // Colours beyond 2^15 are first gathered into 6-bit-a-channel cells, one sample each
        // at the cell's weighted mean, which keeps the clustering quick for photographs.
        if (ordered.size() > 32768) {
            struct Cell {
                Lab sum;
                double weight = 0;
            };
            std::map<uint32_t, Cell> cells;
            for (const auto& [key, use] : ordered) {
                if (kept.count(key) != 0) continue;
                const Lab at = ToLab(FromKey(key));
                Cell& cell = cells[(key >> 2) & 0x3F3F3F];
                cell.sum.l += at.l * use.pixels;
                cell.sum.a += at.a * use.pixels;
                cell.sum.b += at.b * use.pixels;
                cell.weight += use.pixels;
            }
            for (const auto& [key, cell] : cells)
                rest.push_back(
                    {{cell.sum.l / cell.weight, cell.sum.a / cell.weight, cell.sum.b / cell.weight},
                     cell.weight});
        } else {
            for (const auto& [key, use] : ordered)
                if (kept.count(key) == 0) rest.push_back({ToLab(FromKey(key)), use.pixels});
        }
    }
    std::vector<Rgb> clustered;
    const int clusters = free - int(exact.size());
    if (!rest.empty() && clusters > 0) {
        std::vector<Lab> fixed;
        for (const Rgb& c : exact) fixed.push_back(ToLab(c));
        std::vector<Lab> centres = MedianCut(rest, clusters);
        Refine(rest, fixed, &centres, 16);
        for (const Lab& c : centres) clustered.push_back(ToRgb(c));
    }
    // The pictures' entries from dark to light, each colour once.
    std::vector<Rgb> all = exact;
    for (const Rgb& c : clustered)
        if (std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
    std::stable_sort(all.begin(), all.end(), [](Rgb x, Rgb y) { return ToLab(x).l < ToLab(y).l; });
    for (size_t i = 0; i < all.size() && first + int(i) < 256; ++i)
        out.colours[first + int(i)] = all[i];
    made.used = first + int(all.size());
    return made;
}

std::string GimpPaletteText(const Palette& palette, const std::string& name) {
    std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < palette.count ? palette.colours[i] : Rgb{};
        char line[48];
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", c.r, c.g, c.b, i);
        text += line;
    }
    return text;
}

}  // namespace pcxconv
