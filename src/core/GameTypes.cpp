/*
 * Gives the enumerators printable names, as string literals that callers may keep and must not
 * free.
 */
#include "src/core/GameTypes.h"

namespace vantrel {

const char* toString(RoadType t) {
    switch (t) {
        case RoadType::Blue: return "Blue";
        case RoadType::Green: return "Green";
        case RoadType::Red: return "Red";
        case RoadType::Orange: return "Orange";
        case RoadType::Black: return "Black";
    }
    // Reached only by a value outside the enumeration, such as one cast from a bad number.
    return "Unknown";
}

const char* toString(PlayerStatus s) {
    switch (s) {
        case PlayerStatus::Ready: return "Ready";
        case PlayerStatus::Play: return "Play";
        case PlayerStatus::Death: return "Death";
    }
    return "Unknown";
}

}  // namespace vantrel
