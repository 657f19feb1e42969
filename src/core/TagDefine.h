#pragma once
// The fixed names shared across the game: object tags, preference keys and the rarity lines of
// the game-over panel. Tags compare as whole, case-sensitive strings.
#include <array>
#include <string>

namespace vantrel {

struct TagDefine {
    TagDefine() = delete;

    // Object tags.
    static inline const std::string Player = "Player";
    static inline const std::string Road = "Road";
    static inline const std::string RoadElement = "RoadElement";
    static inline const std::string Spike = "RoadSpike";  // every hazard, not only spikes
    static inline const std::string ColorItem = "ColorItem";
    static inline const std::string DeathTrigger = "DeathTrigger";

    // Preference keys.
    static inline const std::string BestScore = "BestScore";    // int, default 0
    static inline const std::string Avatar = "Avatar";          // int, default 0
    static inline const std::string Sound = "Sound";            // int, default 1 (1 on, -1 off)
    static inline const std::string PlayerName = "PlayerName";  // string, default the device name
    static inline const std::string ColorAssist = "ColorAssist";  // int, default 0 (1 shapes on every colour)

    // Chosen by the best score on the game-over panel. "1.000" uses the dot as thousands
    // separator; line 1 really says "can get score".
    static inline const std::array<std::string, 6> AchivementTitle = {
        "Only 1 in 10 persons can score 10",
        "Only 1 in 100 persons can get score 40",
        "Only 1 in 1.000 persons can score 100",
        "Only 1 in 10.000 persons can score 500",
        "Only 1 in 100.000 persons can score 1000",
        "Only 1 in 1.000.000 persons can score 2000",
    };
};

}  // namespace vantrel
