#pragma once
// The ring the UI draws around the focused button while the keyboard or a controller is in use:
// an outline a little outside the button's press area, its corners as round as the shorter side
// allows, so a round button gets a circle and a pill-shaped one a pill. Its picture is made for
// the size it is drawn at and kept until the size or the style changes.
#include "engine/core/Math.h"
#include "engine/render/Painter.h"
#include "engine/render/Texture.h"

namespace engine {

class FocusRing {
public:
    struct Style {
        Color color{0.13f, 0.15f, 0.25f, 1};
        float width = 8;  // pixels of the stroke
        float gap = 6;    // pixels between the press area and the stroke
        bool operator==(const Style&) const = default;
    };

    void setStyle(const Style& style) { style_ = style; }
    const Style& style() const { return style_; }

    // `area`: the press area of the focused element, in frame pixels.
    void draw(Painter& painter, Rect area);
    // The rect the ring covers around `area`, in whole pixels.
    Rect outer(Rect area) const;

private:
    Style style_;
    Style madeWith_;
    TexturePtr picture_;
};

}  // namespace engine
