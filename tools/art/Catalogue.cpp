/*
 * Collects the finished pictures into one table by calling each drawing function in turn and
 * storing the canvas it returns under a sprite name. The characters are drawn once into `avatars`,
 * and both the avatar sprites and the title are then made from that vector, so it has to be filled
 * before either.
 */
#include "tools/art/Catalogue.h"

#include "tools/art/Ads.h"
#include "tools/art/Icons.h"
#include "tools/art/Marks.h"
#include "tools/art/Title.h"
#include "tools/art/World.h"

namespace art {

// emplace leaves an existing entry alone, so a name used twice would keep the first picture and
// drop the second without an error.
Catalogue drawCatalogue() {
    Catalogue art;
    auto& sprites = art.sprites;
    sprites.emplace("tile", drawTile());
    sprites.emplace("spike", drawSpike());
    sprites.emplace("pickup", drawPickup());
    sprites.emplace("pickup_glow", radial(128, 6, 2.2f));
    sprites.emplace("particle", radial(64, 8, 1.4f));
    sprites.emplace("lock", drawLock());
    sprites.emplace("icon_sound_on", iconSoundOn());
    sprites.emplace("icon_sound_off", iconSoundOff());
    sprites.emplace("icon_rank", iconRank());
    sprites.emplace("icon_profile", iconProfile());
    sprites.emplace("icon_play", iconPlay());
    sprites.emplace("icon_retry", iconRetry());
    sprites.emplace("icon_share", iconShare());
    sprites.emplace("icon_rate", iconRate());
    sprites.emplace("icon_back", iconBack());
    sprites.emplace("icon_assist_on", iconAssistOn());
    sprites.emplace("icon_assist_off", iconAssistOff());
    sprites.emplace("mark_square", drawMark(markSquare()));
    sprites.emplace("mark_circle", drawMark(markCircle()));
    sprites.emplace("mark_triangle", drawMark(markTriangle()));
    sprites.emplace("mark_diamond", drawMark(markDiamond()));
    sprites.emplace("icon_close", iconClose());
    sprites.emplace("ad_banner", drawAdBanner());
    sprites.emplace("ad_interstitial", drawAdInterstitial());
    sprites.emplace("button", drawButton());
    sprites.emplace("button_round", drawButtonRound());
    sprites.emplace("panel", drawPanel());
    sprites.emplace("bg_panel", drawBackdrop());

    // The avatars' two layers each, and the title, where the bird perches.
    art.avatars = drawCharacters();
    // The index becomes part of the name: character 3 gives avatar_3_back and avatar_3_front, so
    // reordering drawCharacters() moves pictures to other names.
    for (size_t i = 0; i < art.avatars.size(); ++i) {
        sprites.emplace("avatar_" + std::to_string(i) + "_back", art.avatars[i].back);
        sprites.emplace("avatar_" + std::to_string(i) + "_front", art.avatars[i].front);
    }
    // Reads the character at index 0, so the vector must not be empty here.
    sprites.emplace("title", drawTitle(art.avatars[0]));
    return art;
}

}  // namespace art
