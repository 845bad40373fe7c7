// The window frontend's arithmetic and key translation, without a display: where the picture
// goes for each scaling setting, and which set-1 bytes host key events become.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "pc/frontends/window_keys.h"
#include "pc/frontends/window_layout.h"
#include "pc/pc.h"

namespace {

using namespace pc::window;

TEST(WindowLayout, OpensAtTheLargestWholeMultipleThatFitsMostOfTheDesktop) {
    struct Case {
        int desktop_w, desktop_h;
        Aspect aspect;
        int want_w, want_h;
    };
    const Case cases[] = {
        {1024, 768, Aspect::four_by_three, 640, 480},
        {1920, 1080, Aspect::four_by_three, 1280, 960},
        {1920, 1080, Aspect::none, 1280, 800},
        {2560, 1440, Aspect::four_by_three, 1600, 1200},
        {1280, 960, Aspect::four_by_three, 960, 720},  // 1280x960 itself would cover it all
        {300, 200, Aspect::four_by_three, 320, 240},   // a tiny desktop still gets one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop_w << "x" << c.desktop_h);
        int w = 0, h = 0;
        InitialWindowSize(c.desktop_w, c.desktop_h, c.aspect, &w, &h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
}

TEST(WindowLayout, SharpScalingFillsTheLargestRectangleOfTheMonitorsShape) {
    struct Case {
        int width, height;
        Aspect aspect;
        int out_w, out_h;
        Rect want;
    };
    const Case cases[] = {
        {320, 200, Aspect::four_by_three, 640, 480, {0, 0, 640, 480}},
        {320, 200, Aspect::four_by_three, 1000, 700, {33, 0, 933, 700}},  // pillarboxed
        {320, 200, Aspect::four_by_three, 640, 600, {0, 60, 640, 480}},   // letterboxed
        {320, 200, Aspect::none, 640, 480, {0, 40, 640, 400}},            // square pixels
        {640, 400, Aspect::four_by_three, 640, 480, {0, 0, 640, 480}},
        {640, 480, Aspect::four_by_three, 640, 400, {53, 0, 533, 400}},
        {640, 480, Aspect::none, 640, 400, {53, 0, 533, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " in " << c.out_w << "x" << c.out_h);
        Rect r = PictureRect(c.width, c.height, Scaling::sharp, c.aspect, c.out_w, c.out_h);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(WindowLayout, IntegerScalingUsesWholeFactorsNearestTheMonitorsShape) {
    struct Case {
        int width, height;
        Aspect aspect;
        int out_w, out_h;
        bool fits;
        Factors want;
    };
    const Case cases[] = {
        {320, 200, Aspect::four_by_three, 960, 800, true, {3, 4}},
        {320, 200, Aspect::four_by_three, 1600, 1200, true, {5, 6}},  // exactly 1.2
        {320, 200, Aspect::four_by_three, 640, 480, true, {2, 2}},    // no room for 2x3
        {320, 200, Aspect::four_by_three, 1280, 1000, true, {4, 5}},  // the largest that fits
        {320, 200, Aspect::none, 960, 800, true, {3, 3}},
        {640, 480, Aspect::four_by_three, 1920, 1080, true, {2, 2}},  // square pixels already
        {320, 200, Aspect::four_by_three, 319, 400, false, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " in " << c.out_w << "x" << c.out_h);
        Factors f;
        ASSERT_EQ(IntegerFactors(c.width, c.height, c.aspect, c.out_w, c.out_h, &f), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(f.x, c.want.x);
        EXPECT_EQ(f.y, c.want.y);
        Rect r = PictureRect(c.width, c.height, Scaling::integer, c.aspect, c.out_w, c.out_h);
        EXPECT_EQ(r.w, c.width * f.x);
        EXPECT_EQ(r.h, c.height * f.y);
        EXPECT_EQ(r.x, (c.out_w - r.w) / 2);
        EXPECT_EQ(r.y, (c.out_h - r.h) / 2);
    }
    // A window smaller than the picture still shows all of it, shrunk.
    Rect r = PictureRect(320, 200, Scaling::integer, Aspect::four_by_three, 200, 150);
    EXPECT_EQ(r.w, 200);
    EXPECT_EQ(r.h, 150);
}

TEST(WindowLayout, PrescaleCoversTheTargetWithinTheLargestTexture) {
    struct Case {
        Rect target;
        int max_texture;
        Factors want;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, 0, {2, 3}},
        {{0, 0, 640, 400}, 8192, {2, 2}},  // whole multiples need no smoothing at all
        {{33, 0, 933, 700}, 8192, {3, 4}},
        {{0, 0, 3840, 2160}, 2048, {6, 10}},
        {{0, 0, 160, 100}, 8192, {1, 1}},  // shrinking starts from the picture itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.target.w << "x" << c.target.h << " max " << c.max_texture);
        Factors f = PrescaleFactors(320, 200, c.target, c.max_texture);
        EXPECT_EQ(f.x, c.want.x);
        EXPECT_EQ(f.y, c.want.y);
    }
}

// The processor's sharp scaling (used where GL runs on the processor): whole factors that give
// the output size are plain pixel copies; otherwise each output pixel is its card pixel or, at
// an edge between two card pixels, a blend of just those two, and every card pixel still shows
// unblended somewhere.
TEST(WindowLayout, ProcessorSharpScalingBlendsOnlyAtCardPixelEdges) {
    struct Case {
        int width, height, out_w, out_h;
        Factors prescale;
    };
    const Case cases[] = {
        {320, 200, 960, 600, {3, 3}},  // whole factors: exact
        {320, 200, 960, 720, {3, 4}},  // 4:3 at three times: rows blend
        {320, 200, 933, 700, {3, 4}},  // a resized window: both axes blend
        {640, 480, 1000, 750, {2, 2}}, {320, 200, 200, 150, {1, 1}},  // smaller than the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " to " << c.out_w << "x" << c.out_h);
        // Every card pixel a colour of its own.
        auto colour = [](int x, int y) {
            return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 |
                   uint32_t(x >> 8 | (y >> 8) << 4);
        };
        std::vector<uint32_t> picture(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) picture[size_t(y) * c.width + x] = colour(x, y);
        const int stride = c.out_w + 3;
        std::vector<uint32_t> out(size_t(stride) * c.out_h, 0x12345678u);
        ScaleSharp(picture.data(), c.width, c.height, c.prescale, out.data(), stride, c.out_w,
                   c.out_h);
        bool whole = c.width * c.prescale.x == c.out_w && c.height * c.prescale.y == c.out_h;
        std::set<uint32_t> unblended;
        int bad = 0;
        int64_t blended = 0;
        for (int y = 0; y < c.out_h; ++y) {
            int cy = int((y + 0.5) * c.height / c.out_h);  // the card pixel under the centre
            for (int x = 0; x < c.out_w; ++x) {
                int cx = int((x + 0.5) * c.width / c.out_w);
                uint32_t p = out[size_t(y) * stride + x];
                if (p == colour(cx, cy)) {
                    unblended.insert(p);
                    continue;
                }
                ++blended;
                // A blend lies, in every channel, within the card pixels around the centre.
                bool inside = !whole && (p >> 24) == 0xFF;
                for (int shift = 0; shift < 24 && inside; shift += 8) {
                    int lo = 255, hi = 0;
                    for (int ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, c.height - 1); ++ny)
                        for (int nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, c.width - 1);
                             ++nx) {
                            int v = int(colour(nx, ny) >> shift & 0xFF);
                            lo = std::min(lo, v), hi = std::max(hi, v);
                        }
                    int v = int(p >> shift & 0xFF);
                    inside = v >= lo && v <= hi;
                }
                bad += !inside;
            }
            EXPECT_EQ(out[size_t(y) * stride + c.out_w], 0x12345678u);  // the stride's slack
        }
        EXPECT_EQ(bad, 0);
        // Sharp, not smooth: at most one output row or column of blends at each card edge.
        EXPECT_LE(blended, int64_t(c.out_w) * c.height + int64_t(c.out_h) * c.width);
        if (c.out_w >= c.width && c.out_h >= c.height) {
            EXPECT_EQ(unblended.size(), size_t(c.width) * c.height);
        }
    }
}

// A blend is (a * (256 - w) + b * w + 128) / 256 in each byte, whatever the bytes mean; a row
// blended at once (four pixels at a time where the processor can) gives the same pixels.
TEST(WindowLayout, BlendsAreTheLinearFilterInEveryByte) {
    uint32_t seed = 99;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed ^ (seed >> 15) * 2654435761u;
    };
    std::vector<uint32_t> a(23), b(23), row(23);
    for (uint32_t weight : {0u, 1u, 77u, 128u, 200u, 255u}) {
        SCOPED_TRACE(weight);
        for (size_t i = 0; i < a.size(); ++i) a[i] = random(), b[i] = random();
        b[5] = a[5];
        BlendRow(a.data(), b.data(), weight, row.data(), int(row.size()));
        for (size_t i = 0; i < a.size(); ++i) {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t x = a[i] >> shift & 0xFF, y = b[i] >> shift & 0xFF;
                want |= ((x * (256 - weight) + y * weight + 128) >> 8) << shift;
            }
            EXPECT_EQ(BlendPixel(a[i], b[i], weight), want) << i;
            EXPECT_EQ(row[i], want) << i;
        }
    }
}

// Kept from picture to picture, the scaler writes again just the output rows that changed
// picture rows reach: written over the last picture's output, those rows alone give the new
// picture's whole scaling, and every output row outside them is unchanged by the change.
TEST(WindowLayout, ScalingOnlyTheChangedRowsGivesTheWholeScaling) {
    struct Case {
        int width, height, out_w, out_h;
        Factors prescale;
        std::vector<int> changed;  // picture rows
    };
    const Case cases[] = {
        {320, 200, 960, 720, {3, 4}, {0, 57, 58, 59, 140, 199}},  // rows blend at 4:3
        {320, 200, 933, 700, {3, 4}, {1, 100}},                   // both axes blend
        {320, 200, 960, 600, {3, 3}, {199}},                      // whole factors
        {640, 480, 1000, 750, {2, 2}, {0, 1, 2, 3, 479}},
        {320, 200, 200, 150, {1, 1}, {10, 11}},  // smaller than the picture
    };
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return 0xFF000000u | (seed >> 8);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " to " << c.out_w << "x" << c.out_h);
        std::vector<uint32_t> before(size_t(c.width) * c.height);
        for (uint32_t& p : before) p = random();
        std::vector<uint32_t> after = before;
        for (int row : c.changed) {
            for (int x = 0; x < c.width; ++x) after[size_t(row) * c.width + x] = random();
        }
        const size_t size = size_t(c.out_w) * c.out_h;
        std::vector<uint32_t> want_before(size), want_after(size), kept(size, 0);
        ScaleSharp(before.data(), c.width, c.height, c.prescale, want_before.data(), c.out_w,
                   c.out_w, c.out_h);
        ScaleSharp(after.data(), c.width, c.height, c.prescale, want_after.data(), c.out_w, c.out_w,
                   c.out_h);

        SharpScaler scaler;
        scaler.Configure(c.width, c.height, c.prescale, c.out_w, c.out_h);
        const std::vector<RowBand> all = scaler.Update(before.data());
        ASSERT_EQ(all.size(), 1u);  // a new scaler writes every row
        EXPECT_EQ(all[0].first, 0);
        EXPECT_EQ(all[0].end, c.out_h);
        for (int y = 0; y < c.out_h; ++y) scaler.WriteRow(y, kept.data() + size_t(y) * c.out_w);
        EXPECT_EQ(kept, want_before);
        EXPECT_TRUE(scaler.Update(before.data()).empty());  // nothing changed: nothing to write

        for (int row : c.changed) scaler.RowChanged(row);
        std::vector<bool> in_band(size_t(c.out_h), false);
        for (const RowBand& band : scaler.Update(after.data())) {
            for (int y = band.first; y < band.end; ++y) {
                in_band[size_t(y)] = true;
                scaler.WriteRow(y, kept.data() + size_t(y) * c.out_w);
            }
        }
        EXPECT_EQ(kept, want_after);
        int outside_changed = 0, rows_written = 0;
        for (int y = 0; y < c.out_h; ++y) {
            rows_written += in_band[size_t(y)];
            if (in_band[size_t(y)]) continue;
            outside_changed += !std::equal(want_before.begin() + ptrdiff_t(y) * c.out_w,
                                           want_before.begin() + ptrdiff_t(y + 1) * c.out_w,
                                           want_after.begin() + ptrdiff_t(y) * c.out_w);
        }
        EXPECT_EQ(outside_changed, 0);
        // Only the rows the changed ones reach: at most two picture rows' worth each.
        const int per_row = (c.out_h + c.height - 1) / c.height + 1;
        EXPECT_LE(rows_written, int(c.changed.size()) * per_row);
    }
}

TEST(WindowLayout, SettingsTakeOnlyTheirNamedValues) {
    Scaling scaling = Scaling::integer;
    EXPECT_TRUE(ParseScaling("", &scaling));
    EXPECT_EQ(scaling, Scaling::sharp);
    EXPECT_TRUE(ParseScaling("integer", &scaling));
    EXPECT_EQ(scaling, Scaling::integer);
    EXPECT_FALSE(ParseScaling("Sharp", &scaling));
    EXPECT_FALSE(ParseScaling("smooth", &scaling));
    Aspect aspect = Aspect::none;
    EXPECT_TRUE(ParseAspect("", &aspect));
    EXPECT_EQ(aspect, Aspect::four_by_three);
    EXPECT_TRUE(ParseAspect("none", &aspect));
    EXPECT_EQ(aspect, Aspect::none);
    EXPECT_FALSE(ParseAspect("16:10", &aspect));
}

// USB HID usages of the keys below.
constexpr int UsageA = 4, UsageF11 = 68, UsageRight = 79, UsageKeypad6 = 94, UsageRightCtrl = 228,
              UsageLeftShift = 225;

TEST(WindowKeys, PressAndReleaseSendTheKeyboardsBytes) {
    struct Case {
        const char* key;
        int usage;
        Bytes make, brk;
    };
    const Case cases[] = {
        {"a", UsageA, {0x1E}, {0x9E}},
        {"F11", UsageF11, {0x57}, {0xD7}},
        {"grey right arrow", UsageRight, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {"keypad 6", UsageKeypad6, {0x4D}, {0xCD}},
        {"right Ctrl", UsageRightCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {"Print Screen", hid::PrintScreen, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {"Pause", hid::Pause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {"no PC key", 200, {}, {}},
        {"out of range", 4000, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        KeyState keys;
        EXPECT_EQ(keys.Press(c.usage, false), c.make);
        EXPECT_EQ(keys.Release(c.usage), c.brk);
        EXPECT_EQ(keys.Release(c.usage), Bytes{});  // only one release per press
    }
}

TEST(WindowKeys, HostRepeatSendsNothingTheKeyboardRepeatsItself) {
    KeyState keys;
    Bytes sent;
    for (bool repeat : {false, true, true}) {
        Bytes b = keys.Press(UsageRight, repeat);
        sent.insert(sent.end(), b.begin(), b.end());
    }
    EXPECT_EQ(sent, (Bytes{0xE0, 0x4D}));
    EXPECT_EQ(keys.Release(UsageRight), (Bytes{0xE0, 0xCD}));
    // Pause never repeats.
    EXPECT_EQ(keys.Press(hid::Pause, false).size(), 6u);
    EXPECT_EQ(keys.Press(hid::Pause, true), Bytes{});
}

TEST(WindowKeys, AReleaseWithoutAPressSendsNothing) {
    KeyState keys;
    EXPECT_EQ(keys.Release(UsageA), Bytes{});
}

TEST(WindowKeys, ASwallowedHotkeyNeverReachesThePC) {
    KeyState keys;
    keys.Swallow(hid::F5);
    EXPECT_EQ(keys.Press(hid::F5, true), Bytes{});
    EXPECT_EQ(keys.Release(hid::F5), Bytes{});
    EXPECT_FALSE(keys.Down(hid::F5));
    // Pressed again on its own, it is an ordinary key.
    EXPECT_EQ(keys.Press(hid::F5, false), Bytes{0x3F});
    EXPECT_EQ(keys.Release(hid::F5), Bytes{0xBF});
}

TEST(WindowKeys, LosingFocusReleasesEveryHeldKey) {
    KeyState keys;
    keys.Press(UsageRightCtrl, false);
    keys.Press(UsageA, false);
    keys.Press(UsageRight, false);
    keys.Press(UsageLeftShift, false);
    keys.Release(UsageLeftShift);
    keys.Swallow(hid::Enter);
    EXPECT_EQ(keys.ReleaseAll(), (Bytes{0x9E, 0xE0, 0xCD, 0xE0, 0x9D}));
    EXPECT_EQ(keys.ReleaseAll(), Bytes{});
    EXPECT_EQ(keys.Release(UsageA), Bytes{});  // the release that comes later is not sent twice
    EXPECT_EQ(keys.Press(hid::Enter, false), Bytes{0x1C});  // a swallow ends with the focus
}

// Two host keys in the same place of the PC keyboard are only the ones that really share it:
// the ISO key beside Enter is the US backslash, and NumLock shares its code with Pause's.
TEST(WindowKeys, EveryPCKeyComesFromOneHostKey) {
    std::map<std::pair<uint8_t, uint8_t>, std::set<int>> owners;
    for (int usage = 0; usage < hid::Count; ++usage) {
        Set1Key key = Set1For(usage);
        if (key.code == 0) continue;
        EXPECT_LT(key.code, 0x80) << "usage " << usage;
        EXPECT_TRUE(key.prefix == 0 || key.prefix == 0xE0) << "usage " << usage;
        owners[{key.prefix, key.code}].insert(usage);
    }
    for (const auto& [code, usages] : owners) {
        if (usages.size() == 1) continue;
        std::set<int> backslash = {49, 50}, numlock = {hid::Pause, 83};
        EXPECT_TRUE(usages == backslash || usages == numlock)
            << "code " << int(code.first) << ":" << int(code.second) << " has " << usages.size()
            << " keys";
    }
    EXPECT_GE(owners.size(), 104u);  // the 104 keys of a full PC keyboard, and a few more
}

// The window hands keys to the keyboard controller while a program may be sitting in DOS's key
// read, with no port accesses to move the controller along: time passing must do it.
TEST(WindowInput, KeysSentWhileDosWaitsReachIt) {
    // A key that never arrives would leave DOS waiting for ever: end the run instead.
    setenv("ZENTAR_FRAME_LIMIT", "600", 1);
    pc::ApplySettingsFromEnvironment();
    pc::PowerOnReset();
    pc::SetConsoleInput(-1);
    pc::InjectScanCodes({0x02, 0x82, 0x2A, 0x1E, 0x9E, 0xAA});  // 1, then Shift+A
    MachineRegisters regs;
    regs.EAX = 0x0800;
    CallInterrupt(0x21, &regs);
    EXPECT_EQ(LowByte(regs.EAX), '1');
    regs.EAX = 0x0800;
    CallInterrupt(0x21, &regs);
    EXPECT_EQ(LowByte(regs.EAX), 'A');
    unsetenv("ZENTAR_FRAME_LIMIT");
    pc::ApplySettingsFromEnvironment();
    pc::SetConsoleInput(0);
    pc::PowerOnReset();
}

}  // namespace
