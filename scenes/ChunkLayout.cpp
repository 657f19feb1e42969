#include "scenes/ChunkLayout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel {

namespace {
// Merges each row's runs of the same kind of cell into spans; vertically adjacent hazard runs
// with the same columns become one zone.
void addZone(std::vector<ChunkLayout::Span>& zones, ChunkLayout::Span s) {
    for (auto& z : zones)
        if (z.x0 == s.x0 && z.x1 == s.x1 && z.y0 == s.y1) {
            z.y0 = s.y0;
            return;
        }
    zones.push_back(s);
}
}  // namespace

ChunkLayout parseChunkLayout(const std::string& name, const std::string& text, float cell) {
    ChunkLayout out;
    out.name = name;
    std::vector<std::string> rows;
    int surfaceRow = -1;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("chunk layout " + name + ", line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("kind:", 0) == 0) {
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
        const float rowBottom = rowTop - cell;
        const std::string& row = rows[r];
        for (size_t c = 0; c < row.size();) {
            const char ch = row[c];
            size_t end = c + 1;
            if (ch == '[') {
                while (end < row.size() && row[end] == '=') ++end;
                out.tiles.push_back({static_cast<float>(c) * cell, static_cast<float>(end) * cell, rowTop, rowTop});
            } else if (ch == '=') {
                lineNo = 0;
                throw std::runtime_error("chunk layout " + name + ": a tile must start with '['");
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

ChunkLayout loadChunkLayout(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read chunk layout " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return parseChunkLayout(std::filesystem::path(path).stem().string(), ss.str());
}

}  // namespace vantrel
