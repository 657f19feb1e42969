#pragma once
// Chunk templates as text grids (see assets/chunks/README.md): what a designer edits to
// change the road without touching code.
#include <string>
#include <vector>

namespace vantrel {

struct ChunkLayout {
    struct Span {
        float x0, x1;   // local x, from the chunk's left edge
        float y0, y1;   // local y, road surface at 0
    };
    std::string name;
    std::string kind;               // Road_Default, Road_Double, Road_Ladder or Road_Pit
    std::vector<Span> tiles;        // y1 is the tile's top
    std::vector<Span> spikes;
    std::vector<Span> pickups;      // the cell of each pickup
    std::vector<Span> hazardZones;
    float width = 0;
};

// Parses one layout; throws std::runtime_error naming the layout (`source`, else `name`) and the
// line on a malformed grid.
ChunkLayout parseChunkLayout(const std::string& name, const std::string& text, float cell = 0.5f,
                             const std::string& source = "");

// The first rule of the layout format (assets/chunks/README.md) that the layout breaks, in
// words, or empty when it keeps them all. A broken rule would otherwise only show at run time,
// as a chunk that fails to build or a road that cannot be passed.
std::string chunkLayoutFault(const ChunkLayout& layout);

// Reads, parses and checks one layout file; throws std::runtime_error naming the file and the
// line or rule.
ChunkLayout loadChunkLayout(const std::string& path);

}  // namespace vantrel
