#pragma once
// Who is playing, as the score server sees it.
//
// The identifier is a random one made at the first start and kept in the data folder ("uid"),
// never derived from the machine (its id, its network cards): a player must not be traceable
// across applications. Deleting the file makes a new one.
#include <string>

namespace vantrel {

class Identity {
public:
    Identity() = delete;

    // 32 lower-case hexadecimal digits. When the data folder cannot be written, the identifier
    // made for this run is kept in memory and used until the game quits.
    static std::string uid();
    // The name the settings give (`deviceName`), else "Player " and the first four digits of
    // uid() (such as "Player 3f9a"). Never the host's name.
    static std::string deviceName();
    // What the player entered ("PlayerName"), or the device's name while the key is missing.
    static std::string playerName();
};

}  // namespace vantrel
