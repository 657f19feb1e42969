#pragma once
// UI elements that draw: text labels, images, raw images. Each needs a RectTransform on its
// object (added when missing). UI is drawn after the world, in hierarchy order under the
// canvas (later siblings on top).
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"

namespace engine {

class RectTransform;
class InputField;
class TextRenderer;
class UISystem;
struct TextRaster;

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;  // whether it stops presses from reaching what lies under it
    // Pixels around the rect, on every side, where presses still land on it: a small icon that
    // sits on a larger backing takes the presses of the whole backing.
    float hitMargin = 0;

    RectTransform& rectTransform();
    void awake() override;

private:
    friend class InputField;
    friend class UISystem;
    bool hiddenByOwner_ = false;  // a field's placeholder while the field has text
};

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 48;         // reference pixels
    TextAlign alignment = TextAlign::MiddleCenter;
    bool bold = false;
    bool wrap = true;          // wrap words to the rect width
    // One line inside the rect, whatever the text: a line too wide or too tall for the rect is
    // drawn smaller, down to minFontSize, and what still does not fit is cut at the end with
    // "…". Wrapping is off; line breaks show as spaces.
    bool fitLine = false;
    int minFontSize = 0;       // the floor of fitLine; 0 (or fontSize and above): no shrinking

    Component* cloneRaw() const override { return new Text(*this); }

private:
    friend class TextRenderer;
    // The rasterised label, rebuilt only when what it shows changes. Copies share it until one
    // of them changes.
    std::shared_ptr<TextRaster> raster_;
};

class Image : public Graphic {
public:
    Sprite sprite;             // a plain rectangle of `color` when empty
    bool preserveAspect = false;

    Component* cloneRaw() const override { return new Image(*this); }
};

class RawImage : public Graphic {
public:
    TexturePtr texture;
    Rect uvRect{0, 0, 1, 1};   // part of the texture shown, 0..1

    Component* cloneRaw() const override { return new RawImage(*this); }
};

}  // namespace engine
