// cvdsim: renders a picture as a player with a colour-vision deficiency sees it.
//
//   cvdsim IN.png OUT_PREFIX [--type deuteranopia|protanopia|tritanopia]...
//
// Writes OUT_PREFIX-<type>.png for each type asked (default: deuteranopia and tritanopia).
// The simulation is described in ColorVision.h.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/codec/Image.h"
#include "tools/ColorVision.h"

// Checks the whole command line before touching a file, then loads the picture once and renders
// each type from it. The exit status is 2 for a bad command line, 1 when loading or writing fails,
// and 0 otherwise.
int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::vector<colorvision::Deficiency> types;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--type" && i + 1 < argc) {
            // The increment consumes the value, so the message below can name it through argv[i].
            // A trailing --type with no value fails the test above and is reported as an unknown
            // option.
            const auto d = colorvision::parse(argv[++i]);
            if (!d) {
                std::fprintf(stderr, "cvdsim: unknown type %s\n", argv[i]);
                return 2;
            }
            types.push_back(*d);
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: cvdsim IN.png OUT_PREFIX [--type deuteranopia|protanopia|tritanopia]...\n");
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "cvdsim: unknown option %s\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: cvdsim IN.png OUT_PREFIX [--type NAME]...\n");
        return 2;
    }
    // The defaults apply only when no type was named; asking for one replaces both.
    if (types.empty()) types = {colorvision::Deficiency::Deuteranopia, colorvision::Deficiency::Tritanopia};
    const auto in = engine::codec::loadImageFile(files[0]);
    if (!in) {
        std::fprintf(stderr, "cvdsim: %s: %s\n", files[0].c_str(), in.error.c_str());
        return 1;
    }
    int rc = 0;
    for (const auto d : types) {
        // Each type starts from its own copy of the loaded picture, because simulate changes the
        // texture it is given.
        engine::Texture out(*in.texture);
        colorvision::simulate(d, out);
        const std::string path = files[1] + "-" + std::string(colorvision::nameOf(d)) + ".png";
        std::string error;
        const auto bytes = engine::codec::encodePng(out, &error);
        if (bytes.empty() || !engine::codec::writeFile(path, bytes)) {
            std::fprintf(stderr, "cvdsim: cannot write %s %s\n", path.c_str(), error.c_str());
            // One failed type does not stop the others; the failure is kept for the exit status.
            rc = 1;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    return rc;
}
