// The preference store reading whatever a prefs.json may hold, then writing over it.
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/platform/Prefs.h"
#include "tests/fuzz/FuzzSupport.h"

VANTREL_FUZZ_NESTING_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    fuzzsupport::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // What the reader accepts is flat and writes back to the same values.
    if (auto flat = engine::Prefs::parseFlat(text)) {
        if (!flat->is_object()) std::abort();
        for (const auto& [k, v] : flat->items())
            if (v.is_structured()) std::abort();
    }

    // The whole store: open, read the game's keys, write one, read the result again.
    for (const auto& e : fs::directory_iterator(fuzzsupport::scratch())) fs::remove_all(e.path());
    const fs::path file = fuzzsupport::writeScratch("prefs.json", data, size);
    engine::Prefs p;
    p.open(file);
    const int best = p.getInt("BestScore", 0);
    (void)p.getString("PlayerName", "Pixel");
    (void)p.getInt("Sound", 1);
    (void)p.getInt("Avatar", 0);
    p.setInt("BestScore", best < std::numeric_limits<int>::max() ? best + 1 : best);
    engine::Prefs again;
    again.open(file);
    if (!p.readOnly() && again.getInt("BestScore", -1) != p.getInt("BestScore", -2)) std::abort();
    return 0;
}
