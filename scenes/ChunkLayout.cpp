/*
 * Turns a text grid into spans of tiles, spikes, pickups and hazard zones, then checks them
 * against the rules of the road. loadChunkLayout reads a file, parses it and returns it only if
 * chunkLayoutFault finds nothing; parsing alone checks the form of the grid, not those rules. The
 * parser collects all rows first, because heights depend on where the surface row lies, and then
 * cuts each row into runs.
 */
#include "scenes/ChunkLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel {

namespace {
// Merges each row's runs of the same kind of cell into spans; vertically adjacent hazard runs
// with the same columns become one zone.
void addZone(std::vector<ChunkLayout::Span>& zones, ChunkLayout::Span s) {
    // Rows arrive from top to bottom, so a zone grows only downwards: -1 to -0.5 followed by -1.5
    // to -1 in the same columns becomes -1.5 to -0.5.
    for (auto& z : zones)
        if (z.x0 == s.x0 && z.x1 == s.x1 && z.y0 == s.y1) {
            z.y0 = s.y0;
            return;
        }
    zones.push_back(s);
}
std::string fmtUnits(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g units", static_cast<double>(v));
    return buf;
}
}  // namespace

ChunkLayout parseChunkLayout(const std::string& name, const std::string& text, float cell, const std::string& source) {
    const std::string& shown = source.empty() ? name : source;
    ChunkLayout out;
    out.name = name;
    std::vector<std::string> rows;
    int surfaceRow = -1;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // lineNo is held by reference, so a failure found after the loop names the last line read.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("chunk layout " + shown + ", line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("kind:", 0) == 0) {
            // Leading spaces go, trailing ones stay part of the kind; a value of nothing but
            // spaces ends up empty and is refused after the loop.
            out.kind = line.substr(5);
            out.kind.erase(0, out.kind.find_first_not_of(' '));
            continue;
        }
        if (line[0] == '>') {
            if (surfaceRow >= 0) fail("more than one surface row");
            surfaceRow = static_cast<int>(rows.size());
        } else if (line[0] != ' ') {
            fail("a grid row starts with a space, or with '>' for the surface row");
        }
        std::string cells = line.substr(1);
        if (!rows.empty() && cells.size() != rows.front().size()) fail("rows differ in length");
        for (char c : cells)
            if (std::string("[=^ox.").find(c) == std::string::npos) fail(std::string("unknown cell '") + c + "'");
        rows.push_back(cells);
    }
    if (out.kind.empty()) fail("no 'kind:' line");
    if (surfaceRow < 0) fail("no surface row marked with '>'");
    if (rows.empty()) fail("no grid");
    out.width = static_cast<float>(rows.front().size()) * cell;

    for (size_t r = 0; r < rows.size(); ++r) {
        // Row r's top edge: the surface row's top is at 0.
        const float rowTop = static_cast<float>(surfaceRow - static_cast<int>(r)) * cell;
        // With cells of 0.5 and the surface in row 4, row 2 runs from 1 down to 0.5 and row 5 from
        // -0.5 down to -1.
        const float rowBottom = rowTop - cell;
        const std::string& row = rows[r];
        for (size_t c = 0; c < row.size();) {
            const char ch = row[c];
            size_t end = c + 1;
            // Each '[' opens a new tile, so "[==[=" at 0.5 a cell gives 0 to 1.5 and 1.5 to 2.5.
            // Both y values hold the tile's top.
            if (ch == '[') {
                while (end < row.size() && row[end] == '=') ++end;
                out.tiles.push_back({static_cast<float>(c) * cell, static_cast<float>(end) * cell, rowTop, rowTop});
            } else if (ch == '=') {
                // A '=' gets here only with no '[' run before it, as in ".==", since such a run
                // would have taken it.
                lineNo = 0;
                throw std::runtime_error("chunk layout " + shown + ": a tile must start with '['");
            } else if (ch == '^' || ch == 'x') {
                while (end < row.size() && row[end] == ch) ++end;
                ChunkLayout::Span s{static_cast<float>(c) * cell, static_cast<float>(end) * cell, rowBottom, rowTop};
                if (ch == '^') out.spikes.push_back(s);
                else addZone(out.hazardZones, s);
            } else if (ch == 'o') {
                out.pickups.push_back({static_cast<float>(c) * cell, static_cast<float>(c + 1) * cell, rowBottom, rowTop});
            }
            c = end;
        }
    }
    // Pickups are numbered left to right.
    std::stable_sort(out.pickups.begin(), out.pickups.end(),
                     [](const ChunkLayout::Span& a, const ChunkLayout::Span& b) { return a.x0 < b.x0; });
    return out;
}

std::string chunkLayoutFault(const ChunkLayout& L) {
    constexpr float kWidth = 10.0f;     // every kind fills one slot of the road
    constexpr float kStartGround = 2.0f;
    constexpr float kMaxGap = 2.5f;
    constexpr float kEps = 1e-4f;
    struct KindRule {
        const char* kind;
        int tiles;  // exact count, or -1 for any
        bool pickups;
    };
    static const KindRule kKinds[] = {
        {"Road_Default", -1, false}, {"Road_Double", 5, true}, {"Road_Ladder", -1, true}, {"Road_Pit", 3, true}};
    const KindRule* rule = nullptr;
    for (const auto& k : kKinds)
        if (L.kind == k.kind) rule = &k;
    if (!rule) return "unknown kind '" + L.kind + "' (Road_Default, Road_Double, Road_Ladder or Road_Pit)";
    if (std::abs(L.width - kWidth) > kEps)
        return "a chunk is 10 units (20 cells) wide; this one is " + fmtUnits(L.width);
    if (rule->tiles >= 0 && static_cast<int>(L.tiles.size()) != rule->tiles)
        return std::string("a ") + rule->kind + " chunk has exactly " + (rule->tiles == 5 ? "five" : "three") +
               " tiles; this one has " + std::to_string(L.tiles.size());
    if (rule->pickups && L.pickups.size() < 2)
        return std::string("a ") + rule->kind + " chunk draws pickups and needs two 'o'; this one has " +
               std::to_string(L.pickups.size());

    // Ground along x: where some tile (any height) stands, and the gaps between.
    std::vector<std::pair<float, float>> ground;
    for (const auto& t : L.tiles) ground.emplace_back(t.x0, t.x1);
    std::sort(ground.begin(), ground.end());
    std::vector<std::pair<float, float>> gaps;
    float reach = 0;
    // Tiles are sorted by left edge and reach is the furthest right edge so far, so tiles 0 to 4,
    // 3 to 5 and 7 to 10 leave one gap, 5 to 7. The maximum keeps a short tile under a long one
    // from pulling reach back.
    for (const auto& [a, b] : ground) {
        if (a > reach + kEps) gaps.emplace_back(reach, a);
        reach = std::max(reach, b);
    }
    if (reach < L.width - kEps) gaps.emplace_back(reach, L.width);  // the next chunk starts on ground

    std::vector<std::pair<float, float>> surface;
    for (const auto& t : L.tiles)
        if (std::abs(t.y1) < kEps) surface.emplace_back(t.x0, t.x1);
    std::sort(surface.begin(), surface.end());
    float surfaceStart = 0;
    // Ground is extended from x 0 only through tiles that touch: 0 to 1.5 and 1.5 to 3 give 3,
    // while 0 to 1.5 and 2 to 4 give 1.5, which is refused.
    for (const auto& [a, b] : surface)
        if (a <= surfaceStart + kEps) surfaceStart = std::max(surfaceStart, b);
    if (surfaceStart < kStartGround - kEps)
        return "a chunk starts with at least 2 units of ground on the surface row; this one has " + fmtUnits(surfaceStart);

    // Finds the tile that reaches furthest right; where several end together, one on the surface
    // row wins, so a raised tile may end above it.
    const ChunkLayout::Span* last = nullptr;
    for (const auto& t : L.tiles)
        if (!last || t.x1 > last->x1 + kEps || (std::abs(t.x1 - last->x1) <= kEps && std::abs(t.y1) < kEps)) last = &t;
    if (!last || std::abs(last->y1) > kEps) return "a chunk ends on the surface row; its last tile is off it";

    for (const auto& [a, b] : gaps) {
        if (b - a > kMaxGap + kEps)
            return "gaps are at most 2.5 units; the one from x " + fmtUnits(a) + " is " + fmtUnits(b - a);
        // A fall into the gap must end the run: hazard zones below the surface cover its width.
        float covered = a;
        // Zones are not sorted along x, hence the repeated passes: for a gap of 4 to 6 with zones
        // listed as 5 to 6 and 4 to 5, the first pass reaches 5 and the second 6. A pass that adds
        // nothing ends the loop.
        bool grew = true;
        while (grew && covered < b - kEps) {
            grew = false;
            for (const auto& z : L.hazardZones)
                if (z.y1 <= kEps && z.x0 <= covered + kEps && z.x1 > covered + kEps) {
                    covered = z.x1;
                    grew = true;
                }
        }
        if (covered < b - kEps)
            return "every gap has an 'x' hazard below the surface across its width; the one from x " + fmtUnits(a) +
                   " lacks it";
    }
    return {};
}

// The cell is fixed at 0.5, so the required 10 units are 20 characters after the marker. The
// layout is named after the file without folder and extension, while errors give the path.
ChunkLayout loadChunkLayout(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read chunk layout " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    ChunkLayout L = parseChunkLayout(std::filesystem::path(path).stem().string(), ss.str(), 0.5f, path);
    if (const std::string fault = chunkLayoutFault(L); !fault.empty())
        throw std::runtime_error("chunk layout " + path + ": " + fault);
    return L;
}

}  // namespace vantrel
