// artgen: draws every sprite of the game from code and writes them as PNGs.
//
//   artgen [OUT_DIR] [--preview FILE] [--sheet FILE] [--house-ad FILE]
//
// OUT_DIR defaults to the source tree's assets/sprites. --preview also writes a portrait
// screen mock-up (backdrop, tinted tiles, the bird in the four road colours, spikes, pickups,
// a few UI pieces) at the game's on-screen scale, for eyeballing readability; it is not an
// asset. --sheet writes every character (back, front, tinted) and the small sprites at 1:1,
// and a close-up beside it (FILE.detail.png). --house-ad writes the score server's house-ad
// image (server/ads/house-ad.png).
//
// What each picture is lives under tools/art: the drawing kit (distance fields, the canvas,
// compositing and writing), the house style, and the catalogue of pictures drawn with them.
#include <cstdio>
#include <string>

#include "tools/art/Ads.h"
#include "tools/art/Catalogue.h"
#include "tools/art/Sheets.h"

namespace {

bool save(const art::Canvas& cv, const std::string& path) {
    std::string error;
    if (art::writePng(cv, path, error)) return true;
    std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = std::string(VANTREL_ASSET_DIR) + "/sprites";
    std::string preview, sheet, houseAd;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--house-ad" && i + 1 < argc) {
            houseAd = argv[++i];
        } else if (a == "--preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (a == "--sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: artgen [OUT_DIR] [--preview FILE] [--sheet FILE] [--house-ad FILE]\n");
            return 0;
        } else if (!a.empty() && a[0] != '-') {
            outDir = a;
        } else {
            std::fprintf(stderr, "artgen: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    const art::Catalogue art = art::drawCatalogue();
    bool ok = true;
    for (const auto& [name, cv] : art.sprites) {
        if (save(cv, outDir + "/" + name + ".png")) {
            std::printf("%-22s %4d x %-4d\n", (name + ".png").c_str(), cv.w, cv.h);
        } else {
            ok = false;
        }
    }
    if (!preview.empty()) ok = save(art::drawPreview(art), preview) && ok;
    if (!sheet.empty()) {
        ok = save(art::drawSheet(art), sheet) && ok;
        ok = save(art::drawCloseUp(art), sheet + ".detail.png") && ok;
    }
    if (!houseAd.empty()) ok = save(art::drawHouseAd(art), houseAd) && ok;
    return ok ? 0 : 1;
}
