/*
 * Lays finished sprites out on three fixed-size canvases so their look can be judged together.
 * Each function paints a background first, then blits sprites over it, so later calls cover
 * earlier ones. Characters are joined from their layers by composeAvatar with a road colour, while
 * other tinted pieces take their colour from blit. Offsets are hand-set pixels that depend on
 * sprite sizes.
 */
#include "tools/art/Sheets.h"

#include <array>

#include "tools/art/Style.h"

namespace art {

Canvas drawPreview(const Catalogue& art) {
    const std::vector<Layers>& avatars = art.avatars;
    const float ppu = 48;
    Canvas screen(1080, 1920);
    const Canvas& bg = art.at("bg_panel");
    const float bgScale = ppu / 50;
    // At 0.96 scale the 500 px period becomes a 480 px step while a 550 px panel is 528 px wide,
    // so neighbours overlap by 48 px of identical art.
    for (int i = -1; i < 3; ++i) blit(screen, bg, {i * 500 * bgScale + 540, 960}, bgScale);

    const auto& road = kRoad;
    // Road sprites are drawn at 100 px per unit, so a 200 px tile shrinks to 96 px, exactly the 2
    // * ppu step between tiles.
    const float s = ppu / 100;
    // Four short roads, one per colour, each with the bird standing on it.
    for (int r = 0; r < 4; ++r) {
        float y = 560 + r * 300;
        for (int t = 0; t < 5; ++t) blit(screen, art.at("tile"), {100 + t * 2 * ppu + 20, y}, s, road[r]);
        blit(screen, art.at("tile"), {100 + 5 * 2 * ppu + 20, y}, s, road[(r + 1) % 4]);
        blit(screen, art.at("tile"), {100 + 6 * 2 * ppu + 20, y}, s, hex(0x202020));
        // 0.6 is half the tile's height in units and 0.5 half the spike's, so the spike's base
        // meets the tile's top.
        blit(screen, art.at("spike"), {100 + 3 * 2 * ppu + 20, y - 0.6f * ppu - 0.5f * ppu}, s);
        Canvas b = composeAvatar(avatars[0], road[r]);
        blit(screen, b, {100 + 1 * 2 * ppu, y - 0.6f * ppu - 0.8f * ppu}, s);
        // Hangs above the sixth tile and shares its colour; in the last row (3 + 1) % 4 wraps to
        // the first road.
        V2 pk{100 + 5 * 2 * ppu + 20, y - 2.4f * ppu};
        blit(screen, art.at("pickup_glow"), pk, s * 1.4f, withAlpha(road[(r + 1) % 4], 0.7f));
        blit(screen, art.at("pickup"), pk, s, road[(r + 1) % 4]);
        // The trail keeps the current road's colour, and its dots shrink from full scale to 0.4 of
        // it.
        for (int k = 0; k < 5; ++k) {
            blit(screen, art.at("particle"), pk + V2{-40.f - k * 14, 10.f + (k % 2) * 12}, s * (1 - k * 0.15f),
                 withAlpha(road[r], 0.8f));
        }
    }
    // The other characters along the bottom, each in a road colour.
    for (size_t i = 1; i < avatars.size(); ++i) {
        Canvas a = composeAvatar(avatars[i], road[(i - 1) % 4]);
        blit(screen, a, {60.f + (i - 1) * 118, 1800}, 0.7f);
    }
    // A bit of UI at the top: title, a tinted button with a play icon, a round button.
    blit(screen, art.at("title"), {540, 170}, 0.9f);
    blit(screen, art.at("button"), {540, 380}, 0.8f, hex(0x0072B2));
    blit(screen, art.at("icon_play"), {540, 380}, 0.6f);
    blit(screen, art.at("button_round"), {880, 380}, 0.6f, hex(0xE69F00));
    blit(screen, art.at("icon_rank"), {880, 376}, 0.55f);
    blit(screen, art.at("button_round"), {200, 380}, 0.6f, hex(0xFFFFFF));
    blit(screen, art.at("avatar_4_back"), {200, 376}, 0.6f, hex(0xD55E00));
    blit(screen, art.at("avatar_4_front"), {200, 376}, 0.6f);
    blit(screen, art.at("lock"), {200, 376}, 0.6f);
    return screen;
}

Canvas drawSheet(const Catalogue& art) {
    const std::vector<Layers>& avatars = art.avatars;
    const auto& road = kRoad;
    Canvas sheet(1100, 1470);
    for (int y = 0; y < sheet.h; ++y) {
        for (int x = 0; x < sheet.w; ++x) {
            bool odd = ((x / 20) + (y / 20)) % 2;
            // Integer division makes 20 px cells: x 25, y 5 gives 1 + 0, which is odd, so the
            // darker grey.
            sheet.px[size_t(y) * sheet.w + x] = odd ? Col{0.55f, 0.57f, 0.62f, 1} : Col{0.6f, 0.62f, 0.67f, 1};
        }
    }
    for (size_t i = 0; i < avatars.size(); ++i) {
        // Two characters per row, each shown as back, front and composed, 165 px apart. Index 3
        // starts at x 630, y 250.
        float x = 90.f + (i % 2) * 540, y = 85.f + (i / 2) * 165;
        blit(sheet, avatars[i].back, {x, y}, 1);
        blit(sheet, avatars[i].front, {x + 165, y}, 1);
        Canvas a = composeAvatar(avatars[i], road[i % 4]);
        blit(sheet, a, {x + 330, y}, 1);
    }
    const char* small[] = {"icon_sound_on", "icon_sound_off", "icon_rank", "icon_profile", "icon_play",
                           "icon_retry", "icon_share", "icon_rate", "icon_back", "lock",
                           "icon_assist_on", "icon_assist_off"};
    // The bound must match the list above. Five go in a row, so index 7 lands at x 430, y 1090.
    for (int i = 0; i < 12; ++i) blit(sheet, art.at(small[i]), {90.f + (i % 5) * 170, 920.f + (i / 5) * 170}, 1);
    blit(sheet, art.at("tile"), {990, 880}, 1, road[0]);
    blit(sheet, art.at("spike"), {990, 1000}, 1);
    blit(sheet, art.at("pickup"), {930, 1120}, 1, road[2]);
    blit(sheet, art.at("pickup_glow"), {1030, 1120}, 0.7f);
    blit(sheet, art.at("particle"), {1030, 1230}, 1);
    blit(sheet, art.at("button_round"), {930, 1230}, 0.5f, road[3]);
    return sheet;
}

Canvas drawCloseUp(const Catalogue& art) {
    const std::vector<Layers>& avatars = art.avatars;
    const auto& road = kRoad;
    Canvas detail(1400, 1300);
    fill(detail, [](V2) { return -1e9f; }, solid(hex(0xE4DDEA)));
    blit(detail, art.at("tile"), {220, 140}, 2, road[1]);
    blit(detail, art.at("spike"), {660, 120}, 2);
    blit(detail, art.at("pickup"), {1000, 120}, 2, road[3]);
    blit(detail, art.at("pickup"), {1220, 120}, 2, road[0]);
    for (size_t i = 0; i < 4; ++i) {
        // The picks reach index 9, so the catalogue must hold at least ten avatars.
        size_t which = std::array<size_t, 4>{0, 9, 7, 5}[i];
        Canvas a = composeAvatar(avatars[which], road[(i + 2) % 4]);
        blit(detail, a, {180.f + i * 340, 420}, 2);
    }
    for (size_t i = 0; i < 4; ++i) {
        size_t which = std::array<size_t, 4>{1, 2, 4, 8}[i];
        Canvas a = composeAvatar(avatars[which], road[i % 4]);
        blit(detail, a, {180.f + i * 340, 780}, 2);
    }
    // Each road colour's tile and pickup carrying that colour's assist mark.
    const char* marks[4] = {"mark_square", "mark_circle", "mark_triangle", "mark_diamond"};
    // Marks pair with road colours by index, so reordering either list changes which mark a colour
    // carries.
    for (int i = 0; i < 4; ++i) {
        const V2 at{180.f + i * 340, 1200};
        blit(detail, art.at("tile"), at, 1.4f, road[i]);
        blit(detail, art.at(marks[i]), at, 1.0f);
        blit(detail, art.at("pickup"), at + V2{0, -170}, 1.4f, road[i]);
        blit(detail, art.at(marks[i]), at + V2{0, -170}, 0.7f);
    }
    return detail;
}

}  // namespace art
