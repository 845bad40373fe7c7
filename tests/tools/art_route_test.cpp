// The art route of docs/art.md, as a newcomer follows it: three PNGs from a paint program, the
// commands of the page's route block run as they stand, then the page's loads and draws; the
// game screen shows the three pictures in their own colours.
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Pixels are packed RGBA, four bytes each, top row first with no padding between rows, so rgba
// must hold width * height * 4 bytes. At() does no range check; callers keep x and y inside the
// picture.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool WriteRgbaPng(const fs::path& path, const Picture& p) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<uint8_t*>(p.rgba.data() + size_t(y) * p.width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // stdio may hold the last bytes until the close, so a full disk can show up only here; the
    // result of fclose is therefore part of the answer.
    return fclose(file) == 0;
}

// A sky of 150 blues over green ground; a ship of three colours with a soft edge (alpha 60)
// on a transparent background; a gold coin with a darker rim.
Picture Field() {
    Picture p{320, 200, std::vector<uint8_t>(320 * 200 * 4)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * 320 + x) * 4];
            // Bands 0 to 149 are the sky, one per row; 150 to 153 are ground stripes 40 pixels
            // wide. At x = 130, 130 / 40 = 3 gives band 153 and green 120 + 3 * 20 = 180. With the
            // ship's three opaque colours and the coin's two, the scene has 159, few enough for
            // one 256-entry palette to hold them unchanged.
            const int band = y < 150 ? y : 150 + (x / 40) % 4;
            px[0] = uint8_t(y < 150 ? 20 + band / 3 : 40);
            px[1] = uint8_t(y < 150 ? 40 + band : 120 + (band - 150) * 20);
            px[2] = uint8_t(y < 150 ? 100 + band : 30);
            px[3] = 255;
        }
    return p;
}

Picture Ship() {
    Picture p{24, 20, std::vector<uint8_t>(24 * 20 * 4, 0)};
    for (int y = 0; y < 20; ++y) {
        // The hull widens by one pixel a side every two rows: row 0 covers columns 11 and 12, row
        // 19 has half = 10 and covers 2 to 21. That leaves columns 1 and 22 for the soft edge,
        // still inside the 24.
        const int half = y / 2 + 1;
        for (int x = 12 - half; x < 12 + half; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * 24 + x) * 4];
            const bool edge = x == 12 - half || x == 11 + half;
            const bool cockpit = y > 8 && y < 13 && (x == 11 || x == 12);
            const uint8_t c[4] = {uint8_t(cockpit ? 255
                                          : edge  ? 200
                                                  : 250),
                                  uint8_t(cockpit ? 255
                                          : edge  ? 30
                                                  : 230),
                                  uint8_t(cockpit ? 255
                                          : edge  ? 30
                                                  : 20),
                                  255};
            std::copy(c, c + 4, px);
        }
        // The paint program's soft edge: a faint dark pixel either side.
        for (int x : {12 - half - 1, 12 + half})
            if (x >= 0 && x < 24) {
                const uint8_t c[4] = {30, 10, 10, 60};
                std::copy(c, c + 4, &p.rgba[(size_t(y) * 24 + x) * 4]);
            }
    }
    return p;
}

Picture Coin() {
    Picture p{12, 12, std::vector<uint8_t>(12 * 12 * 4, 0)};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Distance is measured in doubled coordinates because the centre lies between pixels 5
            // and 6. On row 5, x = 0 gives 121 + 1 = 122 and stays transparent, x = 1 gives 82 and
            // is rim, x = 2 gives 50 and is gold.
            const int d = (2 * x - 11) * (2 * x - 11) + (2 * y - 11) * (2 * y - 11);
            if (d > 121) continue;
            const uint8_t c[4] = {uint8_t(d > 80 ? 180 : 255), uint8_t(d > 80 ? 130 : 210), 0, 255};
            std::copy(c, c + 4, &p.rgba[(size_t(y) * 12 + x) * 4]);
        }
    return p;
}

// The sh block that follows the art-route marker in docs/art.md.
std::string RouteCommands() {
    std::ifstream in(fs::path(ZENTAR_SOURCE_DIR) / "docs" / "art.md");
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    const size_t marker = text.find("<!-- art-route:");
    if (marker == std::string::npos) return "";
    const size_t start = text.find("```sh\n", marker);
    // The 6 is the length of the opening fence with its newline. If that fence was not found, the
    // sum wraps round to a small offset, which is harmless because start is tested before either
    // position is used.
    const size_t end = text.find("```\n", start + 6);
    if (start == std::string::npos || end == std::string::npos) return "";
    return text.substr(start + 6, end - start - 6);
}

class ArtRoute : public pictures::PicturesTest {};

TEST_F(ArtRoute, ThreePngsBecomeTheGameScreen) {
    const std::string commands = RouteCommands();
    // RouteCommands returns an empty string when the page, its marker or the block is missing, so
    // this also stops the test from running an empty script and passing that step.
    ASSERT_NE(commands.find("pcxconv palette"), std::string::npos) << commands;
    const zentar_test::TempDir dir("zentar-art-route");
    const Picture field = Field(), ship = Ship(), coin = Coin();
    ASSERT_TRUE(WriteRgbaPng(dir / "field.png", field));
    ASSERT_TRUE(WriteRgbaPng(dir / "ship.png", ship));
    ASSERT_TRUE(WriteRgbaPng(dir / "coin.png", coin));
    // Without set -e the shell would report only the last command's status and an earlier failure
    // would go unnoticed. The temporary stream closes at the end of this statement, so the script
    // is complete on disk before sh reads it.
    std::ofstream(dir / "route.sh") << "set -e\n" << commands;
    // The script runs inside the temporary directory, with the built tools ahead of any installed
    // ones. popen captures standard output only, so 2>&1 brings error messages into the failure
    // text too.
    const std::string run = "cd '" + dir.path().string() + "' && PATH='" +
                            std::string(ZENTAR_BIN_DIR) + "':\"$PATH\" sh route.sh 2>&1";
    FILE* pipe = popen(run.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) said.append(chunk, n);
    // The pipe has been read to its end by now, so the child cannot be stuck writing to it. The
    // value is a wait status, not an exit code, hence the macros below.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("every colour kept exactly"), std::string::npos) << said;

    // The page's loads and draws.
    const std::string fieldPcx = (dir / "field.pcx").string(),
                      shipSpr = (dir / "ship.spr").string(), coinPcx = (dir / "coin.pcx").string();
    ASSERT_EQ(LoadPCXPalette(fieldPcx.c_str(), 0), 0) << LoadError();
    ASSERT_EQ(LoadSPR(shipSpr.c_str(), 1), 0) << LoadError();
    ASSERT_EQ(LoadPCX(coinPcx.c_str(), 2), 0) << LoadError();
    // The field covers all 320 x 200 pixels, so it has to be drawn before the sprites.
    DrawSpriteOpaque(0, 0, 0);
    DrawSPRSprite(1, 148, 150);
    DrawSprite(2, 40, 30);

    // What the screen should show: the field, then every pixel of alpha 128 or more of the
    // sprites over it (the soft edge left out).
    Picture expected = field;
    // Both sprites lie wholly inside the screen (the ship spans 148 to 171 by 150 to 169), so the
    // index into expected needs no clipping.
    for (const auto& [sprite, left, top] : {std::tuple{&ship, 148, 150}, std::tuple{&coin, 40, 30}})
        for (int y = 0; y < sprite->height; ++y)
            for (int x = 0; x < sprite->width; ++x)
                if (sprite->At(x, y)[3] >= 128)
                    std::copy(sprite->At(x, y), sprite->At(x, y) + 4,
                              &expected.rgba[(size_t(top + y) * 320 + left + x) * 4]);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t index = Screen(x, y);
            const uint8_t* shown = LibraryState.StoredPalette[index];
            const uint8_t* want = expected.At(x, y);
            // Index 0 counts as wrong even if its colour happens to match, since every expected
            // pixel is opaque. Colours are compared as full 8-bit values, with no tolerance.
            if (index == 0 || shown[0] != want[0] || shown[1] != want[1] || shown[2] != want[2]) {
                // The count goes up for each bad pixel but only the first five are described, so a
                // wholly wrong screen does not print 64000 failures; the check after the loops
                // reports the total.
                if (wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): index " << int(index) << " shows "
                                  << int(shown[0]) << "," << int(shown[1]) << "," << int(shown[2])
                                  << ", the pictures " << int(want[0]) << "," << int(want[1]) << ","
                                  << int(want[2]);
            }
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
