/*
 * Turns the frame's pointer, keyboard and pad input into clicks, edits and focus moves, and paints
 * the canvases as an overlay of the renderer. The work starts from collect(), which flattens the
 * live scene into lists in draw order; hit tests read them backwards, drawing reads them forwards.
 * Focus needs a second step: focusScreen() fills the targets from those lists, and settleFocus()
 * and move() rely on them. The lists hold raw pointers and go stale once a callback changes the
 * scene, while what must last between frames is kept in Refs and looked up again with tryGet().
 */
#include "engine/ui/UISystem.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/Guard.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextRenderer.h"
#include "engine/ui/UIScreen.h"

namespace engine {

namespace {

// Each canvas is laid out against this rect, wherever it sits in the scene, so UI coordinates are
// render target pixels with y growing upwards.
constexpr Rect kFrame{0, 0, static_cast<float>(RenderSystem::kTargetWidth),
                      static_cast<float>(RenderSystem::kTargetHeight)};
constexpr double kCaretBlink = 1.0;  // seconds of one on-off cycle

// A hit on a label inside a button resolves to that button. A nearest button that is not
// interactable gives nullptr; the search does not go on to one further up.
Button* buttonOf(GameObject* target) {
    Button* b = target ? target->getComponentInParent<Button>() : nullptr;
    return b && b->interactable ? b : nullptr;
}

// Where presses land on a graphic: its rect and its margin around it.
Rect pressArea(const Graphic& g, Rect r) {
    // The margin is added on both sides: a 100x40 rect at (10, 10) with a margin of 5 gives {5, 5,
    // 110, 50}.
    const float m = g.hitMargin;
    return m == 0 ? r : Rect{r.x - m, r.y - m, r.w + 2 * m, r.h + 2 * m};
}

// The way an arrow key or the d-pad points.
std::optional<Vec2> direction(const Input& in) {
    // One direction per frame: with several pressed at once the first test that holds wins, so Up
    // and Down go before Left and Right. Up is +y, as in the UI's rects.
    if (in.keyDown(Key::Up) || in.padButtonDown(PadButton::Up)) return Vec2{0, 1};
    if (in.keyDown(Key::Down) || in.padButtonDown(PadButton::Down)) return Vec2{0, -1};
    if (in.keyDown(Key::Left) || in.padButtonDown(PadButton::Left)) return Vec2{-1, 0};
    if (in.keyDown(Key::Right) || in.padButtonDown(PadButton::Right)) return Vec2{1, 0};
    return std::nullopt;
}

bool submitDown(const Input& in) {
    return in.keyDown(Key::Enter) || in.keyDown(Key::Space) || in.padButtonDown(PadButton::South);
}

bool backDown(const Input& in) { return in.keyDown(Key::Escape) || in.padButtonDown(PadButton::East); }

// The largest rect of ratio w:h that fits in the box, centred. A 50x50 picture in a 200x100 box at
// the origin gets s = min(4, 2) = 2, so it is 100x100 at x = 50.
Rect fitAspect(Rect box, float w, float h) {
    // The negated comparisons catch NaN as well as zero and negative sizes, so the divisions below
    // never see them.
    if (!(w > 0) || !(h > 0) || !(box.w > 0) || !(box.h > 0)) return box;
    const float s = std::min(box.w / w, box.h / h);
    const float fw = w * s, fh = h * s;
    return {box.x + (box.w - fw) / 2, box.y + (box.h - fh) / 2, fw, fh};
}

}  // namespace

// Declared public in the header so that ensureOverlay(), a free function, can take it.
struct UISystem::Impl {
    explicit Impl(std::string defaultFont) : text(std::move(defaultFont)) {}

    // One entry per graphic, so an object with two graphics has two entries with the same rect.
    struct Item {
        Graphic* graphic;
        Rect rect;
    };
    struct FieldItem {
        InputField* field;
        Rect rect;
    };
    struct Node {
        GameObject* object;
        Rect rect;
    };
    // What the focus may go to on a screen: a button (its press area) or an input field.
    struct Target {
        Component* component;
        Rect area;
    };

    TextRenderer text;
    // The overlay outlives this system when the renderer goes last; it checks this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // The renderer that already has the overlay; compared by address so that calling
    // ensureOverlay() in each phase registers only once.
    RenderSystem* overlayOn = nullptr;
    // Null until the first input or render phase has run, which is why draw() checks it.
    Engine* engine = nullptr;

    // Rebuilt before each use, capacity kept, so a steady frame does not allocate.
    std::vector<std::pair<int, GameObject*>> canvases;
    std::vector<Item> items;        // draw order: later ones on top
    std::vector<FieldItem> fields;  // same order
    std::vector<Node> nodes;        // every object shown under a canvas, same order
    std::vector<UIScreen*> screens; // same order
    std::vector<Target> targets;    // of the screen that has the focus, found by focusScreen()

    // What the pointer went down on, kept until it goes up. A click or an edit starts only on
    // release, and the object may be gone by then.
    Ref<Button> pressedButton;
    Ref<InputField> pressedField;
    // The field being edited, which is apart from `focus` below: a field can have the keyboard's
    // focus without being edited.
    Ref<InputField> focused;
    // Unscaled time at which the edit began; the caret's blinking is counted from it.
    double focusedAt = 0;

    Ref<Component> focus;  // the keyboard's and the controller's: a Button or an InputField
    bool keyMode = false;  // the ring shows from a key or pad press until the next pointer press
    FocusRing ring;

    void collect(const Scene& scene);
    void findCanvases(GameObject& o);
    void visit(GameObject& o, Rect parentRect);
    GameObject* topAt(Vec2 p) const;
    InputField* fieldAt(GameObject* target, Vec2 p) const;

    void press(Vec2 p);
    void release(Vec2 p);
    bool editing() const;
    void type(const Input& in);

    UIScreen* screenOf(const GameObject* o) const;
    bool reaches(const Target& t) const;
    UIScreen* focusScreen();
    Component* settleFocus(UIScreen& screen);
    void keys(const Input& in);
    void move(Vec2 dir);
    void back();

    void draw(Painter& painter);
    void drawText(Painter& painter, Text& t, Rect rect);
    void drawImage(Painter& painter, const Image& img, Rect rect);
    void drawRawImage(Painter& painter, const RawImage& img, Rect rect);
};

// Goes on below a canvas it has found, so nested canvases get entries of their own. visit() stops
// at them in turn, and so no object is listed twice.
void UISystem::Impl::findCanvases(GameObject& o) {
    if (!o.alive() || !o.activeInHierarchy()) return;
    if (auto* c = o.getComponent<Canvas>()) canvases.emplace_back(c->sortingOrder, &o);
    for (size_t i = 0; i < o.children().size(); ++i) findCanvases(*o.children()[i]);
}

// Appends an object before its children, which is what makes children draw over their parent and
// win hit tests against it.
void UISystem::Impl::visit(GameObject& o, Rect parentRect) {
    Rect rect = parentRect;
    // A canvas ignores the rect it is handed; an object with neither a Canvas nor a RectTransform
    // passes its parent's rect on unchanged.
    if (o.getComponent<Canvas>()) rect = kFrame;
    else if (auto* rt = o.getComponent<RectTransform>()) rect = rt->rectIn(parentRect);
    nodes.push_back({&o, rect});
    for (auto& c : o.components()) {
        if (!c->alive()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get())) items.push_back({g, rect});
        else if (auto* f = dynamic_cast<InputField*>(c.get())) fields.push_back({f, rect});
        else if (auto* sc = dynamic_cast<UIScreen*>(c.get()); sc && sc->isActiveAndEnabled()) screens.push_back(sc);
    }
    for (size_t i = 0; i < o.children().size(); ++i) {
        GameObject& ch = *o.children()[i];
        // A canvas further down is drawn as its own tree, in its own order.
        if (ch.alive() && ch.activeInHierarchy() && !ch.getComponent<Canvas>()) visit(ch, rect);
    }
}

// Must run before topAt(), fieldAt(), back() or focusScreen() in each entry point, and again after
// anything that may have changed the scene.
void UISystem::Impl::collect(const Scene& scene) {
    canvases.clear();
    items.clear();
    fields.clear();
    nodes.clear();
    screens.clear();
    for (size_t i = 0; i < scene.roots().size(); ++i) findCanvases(*scene.roots()[i]);
    // Kept roots come second, so with equal sortingOrder their canvases end up above those of the
    // scene's own roots.
    for (size_t i = 0; i < scene.keptRoots().size(); ++i) findCanvases(*scene.keptRoots()[i]);
    // A stable insertion sort of a handful of canvases: unlike std::stable_sort it takes no
    // buffer from the heap, and the game asks the UI about every press and key of a run.
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t j = i; j > 0 && canvases[j].first < canvases[j - 1].first; --j)
            std::swap(canvases[j], canvases[j - 1]);
    // Canvases found with orders 5, 0, 5 are visited as 0, first 5, second 5: the strict
    // comparison above leaves equal ones in the order found.
    for (auto& [order, obj] : canvases) visit(*obj, kFrame);
}

// Press areas may overlap through their margins; the graphic drawn last wins, even where the point
// is only in its margin and inside the rect of one below.
GameObject* UISystem::Impl::topAt(Vec2 p) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const Graphic& g = *it->graphic;
        if (g.raycastTarget && !g.hiddenByOwner_ && pressArea(g, it->rect).contains(p)) return g.gameObjectPtr();
    }
    return nullptr;
}

InputField* UISystem::Impl::fieldAt(GameObject* target, Vec2 p) const {
    InputField* f = nullptr;
    if (target) {
        // Once a graphic is hit only its own ancestry counts, so a graphic lying over an unrelated
        // field keeps presses from it.
        f = target->getComponentInParent<InputField>();
    } else {
        // A field with nothing to hit on it still takes presses on its own rect.
        for (auto it = fields.rbegin(); it != fields.rend() && !f; ++it)
            if (it->rect.contains(p)) f = it->field;
    }
    // Tested after the search, so a topmost field that is not interactable yields nullptr instead
    // of letting the press through to a field below.
    return f && f->interactable ? f : nullptr;
}

void UISystem::Impl::press(Vec2 p) {
    // Clears the flag of a press that never got its release, or that button would keep its pressed
    // tint.
    if (Button* old = pressedButton.tryGet()) old->pressed_ = false;
    collect(engine->scene());
    GameObject* target = topAt(p);
    Button* b = buttonOf(target);
    InputField* f = fieldAt(target, p);
    pressedButton = b;
    if (b) b->pressed_ = true;
    pressedField = f;
    // Pressing the field that is already being edited keeps the edit; a press anywhere else ends
    // it. A new field gets its edit from release(), not here.
    if (InputField* had = focused.tryGet(); had && had != f) guardedInvoke([&] { had->unfocus(); });
}

void UISystem::Impl::release(Vec2 p) {
    // The press is copied out and forgotten before any callback runs, so a callback finds no press
    // still under way.
    Ref<Button> b = pressedButton;
    Ref<InputField> f = pressedField;
    pressedButton.reset();
    pressedField.reset();
    Button* bp = b.tryGet();
    // The flag may have been cleared since the press, which cancels the click even though the Ref
    // still finds the button.
    const bool buttonHeld = bp && bp->pressed_;
    if (bp) bp->pressed_ = false;
    if (!buttonHeld && !f) return;
    // Both ends of the gesture must land on the same thing, found the same way as the press.
    collect(engine->scene());
    GameObject* target = topAt(p);
    // Press on button A, slide to B, let go: buttonOf(target) is B, not A, so neither is clicked.
    const bool click = buttonHeld && bp->isActiveAndEnabled() && buttonOf(target) == bp;
    // Decided before onClick runs, because the handler may change the scene and leave target and
    // the lists stale. For the same reason the field is looked up afresh below.
    const bool focusIt = f && fieldAt(target, p) == f.tryGet();
    if (click) guardedInvoke([&] { bp->onClick.invoke(); });
    if (focusIt)
        if (InputField* fp = f.tryGet()) guardedInvoke([&] { fp->focus(); });
}

// Both sides must agree: this system's record and the field's own flag. A field hidden in mid-edit
// does not count, so it stops taking keys.
bool UISystem::Impl::editing() const {
    const InputField* f = focused.tryGet();
    return f && f->focused_ && f->isActiveAndEnabled();
}

void UISystem::Impl::type(const Input& in) {
    if (!editing()) return;
    InputField* f = focused.tryGet();
    guardedInvoke([&] {
        if (!in.text().empty()) f->handleTyping(in.text());
        // handleTyping() may have ended the edit, hence the flag is asked again before each
        // deletion.
        if (f->focused_ && in.keyDown(Key::Backspace)) f->handleBackspace();
        if (f->focused_ && in.keyDown(Key::Delete)) f->handleDelete();
        if (in.keyDown(Key::Left)) f->moveCaret(-1);
        if (in.keyDown(Key::Right)) f->moveCaret(1);
        // Home and End ask for one step more than the text has bytes, enough from any caret
        // position: 5 bytes give -6 and 6. They rely on moveCaret() to stop at the ends. The cast
        // comes before the minus because negating a size_t would wrap.
        if (in.keyDown(Key::Home)) f->moveCaret(-static_cast<int>(f->text_.size()) - 1);
        if (in.keyDown(Key::End)) f->moveCaret(static_cast<int>(f->text_.size()) + 1);
        // Comes last, so text that arrived in the same frame is in the field before the edit ends.
        if (in.keyDown(Key::Enter)) f->unfocus();
    });
}


// The search ends at the nearest screen even if that one is not shown: its contents then belong to
// no screen, not to an outer one.
UIScreen* UISystem::Impl::screenOf(const GameObject* o) const {
    // The nearest screen that holds the object; screens lists only those shown.
    for (; o; o = o->parent())
        if (auto* sc = o->getComponent<UIScreen>())
            return std::find(screens.begin(), screens.end(), sc) != screens.end() ? sc : nullptr;
    return nullptr;
}

bool UISystem::Impl::reaches(const Target& t) const {
    // A press at the target's centre would land on it: nothing covers it there.
    const Vec2 c = t.area.center();
    // Only the centre is tested, so a target covered at its edges still counts, and one covered
    // just at its centre does not.
    GameObject* hit = topAt(c);
    if (auto* b = dynamic_cast<Button*>(t.component)) return buttonOf(hit) == b;
    return fieldAt(hit, c) == t.component;
}

// The topmost screen with firstFocus set and at least one reachable target gets the focus. A
// screen whose targets are all covered is passed over for the one below it.
UIScreen* UISystem::Impl::focusScreen() {
    for (auto sc = screens.rbegin(); sc != screens.rend(); ++sc) {
        UIScreen& screen = **sc;
        if (!screen.firstFocus.isSet()) continue;
        targets.clear();
        for (const Item& it : items) {
            const Graphic& g = *it.graphic;
            // Only the button object's own graphics give it an area; a label in a child object
            // does not make a target.
            Button* b = g.gameObject().getComponent<Button>();
            if (!b || !b->interactable || !b->isActiveAndEnabled() || !g.raycastTarget || g.hiddenByOwner_) continue;
            if (screenOf(b->gameObjectPtr()) != &screen) continue;
            // A button with several graphics is listed once, with the area of the first one in
            // draw order that can be reached. settleFocus() and the ring count on there being no
            // duplicates.
            if (std::any_of(targets.begin(), targets.end(), [b](const Target& t) { return t.component == b; })) continue;
            if (const Target t{b, pressArea(g, it.rect)}; reaches(t)) targets.push_back(t);
        }
        for (const FieldItem& fi : fields) {
            InputField* f = fi.field;
            if (!f->interactable || !f->isActiveAndEnabled() || screenOf(f->gameObjectPtr()) != &screen) continue;
            if (const Target t{f, fi.rect}; reaches(t)) targets.push_back(t);
        }
        if (!targets.empty()) return &screen;
    }
    // When no screen had firstFocus set the loop never cleared the list, and it would still hold
    // targets from an earlier call.
    targets.clear();
    return nullptr;
}

// Falls back from the current focus to the screen's last one, then its firstFocus, then the first
// target. Opening a dialog over a menu thus moves the focus into the dialog, and closing it
// returns to the menu's lastFocus_. Call it only after focusScreen() returned a screen, since
// front() needs a target.
Component* UISystem::Impl::settleFocus(UIScreen& screen) {
    auto among = [&](const Component* c) {
        return c && std::any_of(targets.begin(), targets.end(), [c](const Target& t) { return t.component == c; });
    };
    Component* f = focus.tryGet();
    if (!among(f)) f = screen.lastFocus_.tryGet();
    if (!among(f)) f = screen.firstFocus.tryGet();
    if (!among(f)) f = targets.front().component;
    focus = f;
    screen.lastFocus_ = f;
    return f;
}

void UISystem::Impl::move(Vec2 dir) {
    Component* from = focus.tryGet();
    const auto at = std::find_if(targets.begin(), targets.end(), [from](const Target& t) { return t.component == from; });
    if (at == targets.end()) return;
    const Vec2 c = at->area.center();
    // The nearest target that way (within 45 degrees of it), nearness along the way counting
    // less than nearness across it, so a row is walked before the focus jumps to the next one.
    const Target* best = nullptr;
    float bestScore = 0;
    for (const Target& t : targets) {
        const Vec2 v = t.area.center() - c;
        // As dir has length 1, these are the distance ahead and the distance to the side, in
        // pixels.
        const float along = v.x * dir.x + v.y * dir.y;
        const float across = std::abs(v.x * dir.y - v.y * dir.x);
        // Drops the starting point, what lies behind or less than a pixel ahead, and what is
        // outside the 45 degree cone.
        if (&t == &*at || along < 1 || across > along) continue;
        // Moving right, a target at (100, 0) scores 100 and one at (60, 30) scores 60 + 2 * 30 =
        // 120, so the one in the same row wins although it is further away.
        const float score = along + 2 * across;
        // Strictly less, so on a tie the target listed first stays.
        if (!best || score < bestScore) {
            best = &t;
            bestScore = score;
        }
    }
    // With nothing that way the focus stays put; it does not wrap around.
    if (best) focus = best->component;
}

void UISystem::Impl::back() {
    UIScreen* top = nullptr;
    // screens is in draw order, so >= lets the upper of two screens with equal backOrder answer.
    // This need not be the screen that has the focus.
    for (UIScreen* sc : screens)
        if (sc->closable() && (!top || sc->backOrder >= top->backOrder)) top = sc;
    if (top) guardedInvoke([&] { top->onBack.invoke(); });
}

void UISystem::Impl::keys(const Input& in) {
    const std::optional<Vec2> dir = direction(in);
    const bool submit = submitDown(in);
    const bool goBack = backDown(in);
    // Leaves before collect(), so a frame without such a key costs no walk of the scene.
    if (!dir && !submit && !goBack) return;
    collect(engine->scene());
    keyMode = true;
    // Back wins over an arrow or a submit pressed in the same frame.
    if (goBack) {
        back();
        return;
    }
    UIScreen* screen = focusScreen();
    if (!screen) return;
    // The focused object may have gone or been covered since the last key, and move() does nothing
    // unless the focus is among the targets.
    settleFocus(*screen);
    if (dir) {
        move(*dir);
        // settleFocus() stored the focus from before the move, so the screen's memory has to be
        // brought up to date.
        screen->lastFocus_ = focus;
    }
    if (!submit) return;
    // Read after the move: an arrow and Enter in one frame press the button the focus has just
    // reached.
    if (auto* b = dynamic_cast<Button*>(focus.tryGet())) guardedInvoke([&] { b->onClick.invoke(); });
    else if (auto* f = dynamic_cast<InputField*>(focus.tryGet())) guardedInvoke([&] { f->focus(); });
}

void UISystem::Impl::draw(Painter& painter) {
    if (!engine) return;
    collect(engine->scene());
    for (const Item& it : items) {
        Graphic* g = it.graphic;
        if (g->hiddenByOwner_) continue;
        if (auto* t = dynamic_cast<Text*>(g)) drawText(painter, *t, it.rect);
        else if (auto* img = dynamic_cast<Image*>(g)) drawImage(painter, *img, it.rect);
        else if (auto* raw = dynamic_cast<RawImage*>(g)) drawRawImage(painter, *raw, it.rect);
    }
    if (!keyMode) return;
    // Over everything: the focused button may sit close to what is drawn after it.
    if (UIScreen* screen = focusScreen()) {
        // Settling again here keeps the ring on a live target when the scene changed after the
        // input phase; drawing can therefore change the focus.
        const Component* f = settleFocus(*screen);
        for (const Target& t : targets)
            if (t.component == f) ring.draw(painter, t.area);
    }
}

void UISystem::Impl::drawText(Painter& painter, Text& t, Rect rect) {
    InputField* f = focused.tryGet();
    const bool caretHere = f && f->focused_ && f->textComponent.raw() == &t;
    // An empty text is still prepared while it is being edited, because the caret needs its line
    // height and position.
    if (t.text.empty() && !caretHere) return;
    TextRaster* r = text.prepare(t, rect.w, rect.h, caretHere);
    if (!r) return;
    Rect dst = TextRenderer::place(*r, rect, t.alignment);
    Rect src{0, 0, static_cast<float>(r->width), static_cast<float>(r->height)};
    // One sixteenth of the text size, but at least 2 pixels: size 48 gives 3, size 20 gives 2.
    const float caretW = std::max(2.0f, std::round(static_cast<float>(r->shownSize) / 16.0f));
    // Kept within the shown text, so that a caret_ beyond its end is drawn at the end.
    const size_t caretByte = caretHere ? std::min(f->caret_, r->shown.size()) : 0;
    float scroll = 0;
    if (caretHere && t.fitLine && static_cast<float>(r->width) > rect.w) {
        // Too long even at the smallest size: the rect shows the part of the line around the
        // caret, moving only as far as it must.
        const float view = std::max(1.0f, std::floor(rect.w));
        const float at = text.caretOffset(*r, caretByte).x;
        // Starts from the scroll kept in the raster. With a view of 100, a caret 2 wide and a line
        // of 180, a caret at 150 scrolls to 52; moved back to 30 it scrolls to 30, and between
        // those edges nothing moves.
        scroll = r->scrollX;
        if (at + caretW > scroll + view) scroll = at + caretW - view;
        if (at < scroll) scroll = at;
        // The extra caretW leaves room for a caret after the last character: the limit is 180 + 2
        // - 100 = 82. It also pulls the line back when deleting has made it shorter.
        scroll = std::clamp(scroll, 0.0f, std::max(0.0f, static_cast<float>(r->width) + caretW - view));
        r->scrollX = scroll;
        // The source must end at the texture's edge: scrolled to 82, only 180 - 82 = 98 pixels are
        // left for a view of 100.
        src = {scroll, 0, std::min(view, static_cast<float>(r->width) - scroll), src.h};
        dst = {std::round(rect.x), dst.y, src.w, dst.h};
    }
    if (r->texture && t.color.a > 0 && src.w > 0) painter.drawTexture(*r->texture, src, dst, t.color);
    if (!caretHere) return;
    const double since = engine->time().unscaledTime - focusedAt;
    // Shown in the first half of each cycle: visible at 0.3 s, hidden at 0.7 s, visible again at
    // 1.2 s. Counting from focusedAt shows the caret as soon as the edit starts.
    if (std::fmod(since, kCaretBlink) >= kCaretBlink / 2) return;
    const Vec2 at = text.caretOffset(*r, caretByte);
    const float h = static_cast<float>(r->lineHeight);
    // caretOffset counts y down from the raster's top while the frame's y grows upwards. With
    // dst.y 100, dst.h 40, at.y 0 and a line height of 20 the caret spans 120 to 140.
    painter.fillRect({dst.x + at.x - scroll, dst.y + dst.h - at.y - h, caretW, h}, t.color);
}

void UISystem::Impl::drawImage(Painter& painter, const Image& img, Rect rect) {
    Color tint = img.color;
    // Only images on the button's own object take the pressed tint; those in its children keep
    // their colour.
    if (Button* b = img.gameObject().getComponent<Button>(); b && b->pressed_) tint = tint * b->pressedTint;
    if (!(tint.a > 0)) return;
    const Sprite& sp = img.sprite;
    if (!sp.texture) {
        painter.fillRect(rect, tint);
        return;
    }
    Rect src = sp.rect;
    // A sprite rect without a positive size stands for the whole texture.
    if (!(src.w > 0) || !(src.h > 0))
        src = {0, 0, static_cast<float>(sp.texture->width()), static_cast<float>(sp.texture->height())};
    painter.drawTexture(*sp.texture, src, img.preserveAspect ? fitAspect(rect, src.w, src.h) : rect, tint);
}

void UISystem::Impl::drawRawImage(Painter& painter, const RawImage& img, Rect rect) {
    if (!(img.color.a > 0)) return;
    if (!img.texture) {
        painter.fillRect(rect, img.color);
        return;
    }
    // uvRect counts from the bottom-left of the texture; the painter's source from the top-left.
    const float tw = static_cast<float>(img.texture->width()), th = static_cast<float>(img.texture->height());
    const Rect uv = img.uvRect;
    // For a 200x100 texture and uv {0, 0.5, 1, 0.5}, y is (1 - 0.5 - 0.5) * 100 = 0, giving {0, 0,
    // 200, 50}: the top half.
    const Rect src{uv.x * tw, (1 - uv.y - uv.h) * th, uv.w * tw, uv.h * th};
    painter.drawTexture(*img.texture, src, rect, img.color);
}

UISystem::UISystem(std::string defaultFont) : impl_(std::make_unique<Impl>(std::move(defaultFont))) {}

UISystem::~UISystem() {
    *impl_->alive = false;
    // The button may live on after this system, and nothing else here would release it.
    if (Button* b = impl_->pressedButton.tryGet()) b->pressed_ = false;
}

UISystem* UISystem::get() { return Engine::hasCurrent() ? Engine::current().system<UISystem>() : nullptr; }

void UISystem::prepareAhead(const GameObject& root) {
    RenderSystem* rs = RenderSystem::get();
    if (!rs) return;
    for (const auto& c : root.components()) {
        if (!c->alive()) continue;
        if (const auto* img = dynamic_cast<const Image*>(c.get())) rs->prepareAhead(img->sprite.texture);
        else if (const auto* raw = dynamic_cast<const RawImage*>(c.get())) rs->prepareAhead(raw->texture);
    }
    // Asks only for alive, not for active, so panels that are still hidden are included.
    for (const auto& child : root.children())
        if (child->alive()) prepareAhead(*child);
}

bool UISystem::prepareFinished(const GameObject& root) {
    RenderSystem* rs = RenderSystem::get();
    if (!rs) return true;
    // The call stands to the left of && below, so each texture and child is asked even after one
    // has answered false.
    bool finished = true;
    for (const auto& c : root.components()) {
        if (!c->alive()) continue;
        if (const auto* img = dynamic_cast<const Image*>(c.get()); img && img->sprite.texture)
            finished = rs->prepareFinished(*img->sprite.texture) && finished;
        else if (const auto* raw = dynamic_cast<const RawImage*>(c.get()); raw && raw->texture)
            finished = rs->prepareFinished(*raw->texture) && finished;
    }
    for (const auto& child : root.children())
        if (child->alive()) finished = prepareFinished(*child) && finished;
    return finished;
}

bool UISystem::loadFont(const std::string& path) { return impl_->text.loadFont(path); }

static void ensureOverlay(UISystem::Impl& im, Engine& engine) {
    im.engine = &engine;
    RenderSystem* rs = engine.system<RenderSystem>();
    // Returning without a renderer leaves overlayOn as it is, so a later phase tries again.
    if (!rs || rs == im.overlayOn) return;
    im.overlayOn = rs;
    // The flag is captured by value and shares ownership, so it can still be read after Impl is
    // gone; impl is a bare pointer and must not be touched before that check.
    rs->addOverlay([alive = im.alive, impl = &im](Painter& p) {
        if (*alive) impl->draw(p);
    });
}

void UISystem::inputPhase(Engine& engine) {
    // Registering here as well as in the render phase puts the UI into the very first frame,
    // whichever of the two systems was added first.
    ensureOverlay(*impl_, engine);
    Impl& im = *impl_;
    // A button whose flag was cleared from outside has lost its press, so the release must not
    // find it.
    if (Button* b = im.pressedButton.tryGet(); b && !b->pressed_) im.pressedButton.reset();

    const Input& in = engine.input();
    // Taken before the pointer is handled, since press() may end the edit.
    const bool wasEditing = im.editing();
    if (in.pointerDown()) im.keyMode = false;
    if (in.pointerDown() && in.pointerUp() && in.pointerHeld()) {
        // An earlier press ended and a new one began within this frame.
        im.release(in.pointerPosition());
        im.press(in.pointerPosition());
    } else {
        // A quick tap has both in one frame; press() has to go first, or release() would find
        // nothing to finish.
        if (in.pointerDown()) im.press(in.pointerDownPosition());
        if (in.pointerUp()) im.release(in.pointerPosition());
    }
    if (im.editing()) {
        // The field has the keys; Back ends the edit and closes nothing.
        if (backDown(in)) {
            InputField* f = im.focused.tryGet();
            guardedInvoke([&] { f->unfocus(); });
        } else {
            im.type(in);
        }
    } else if (!wasEditing) {
        // A field that stopped being edited this frame keeps the frame's keys from the focus.
        im.keys(in);
    }
}

// Only makes sure the overlay is registered; the drawing happens when the renderer calls it.
void UISystem::renderPhase(Engine& engine) { ensureOverlay(*impl_, engine); }

GameObject* UISystem::hitTest(Vec2 point) const {
    if (!Engine::hasCurrent()) return nullptr;
    impl_->collect(Engine::current().scene());
    return impl_->topAt(point);
}

bool UISystem::takesPressAt(Vec2 point) const {
    if (!Engine::hasCurrent()) return false;
    impl_->collect(Engine::current().scene());
    GameObject* hit = impl_->topAt(point);
    if (hit) return true;
    // A field's rect counts here even if the field is not interactable, unlike in fieldAt(), so a
    // press on it does not reach the game.
    for (const auto& fi : impl_->fields)
        if (fi.rect.contains(point)) return true;
    return false;
}

bool UISystem::takesKeys() const {
    if (impl_->editing()) return true;
    if (!Engine::hasCurrent()) return false;
    impl_->collect(Engine::current().scene());
    return impl_->focusScreen() != nullptr;
}

GameObject* UISystem::focusedObject() const {
    if (!Engine::hasCurrent()) return nullptr;
    impl_->collect(Engine::current().scene());
    UIScreen* screen = impl_->focusScreen();
    // Although this method is const, settling can move the focus and stores the result, so the
    // answer is the object the next submit would act on.
    Component* f = screen ? impl_->settleFocus(*screen) : nullptr;
    return f ? f->gameObjectPtr() : nullptr;
}

bool UISystem::ringShown() const { return impl_->keyMode; }

void UISystem::setFocusRing(const FocusRing::Style& style) { impl_->ring.setStyle(style); }

std::vector<UISystem::Shown> UISystem::shown() const {
    std::vector<Shown> out;
    if (!Engine::hasCurrent()) return out;
    impl_->collect(Engine::current().scene());
    out.reserve(impl_->nodes.size());
    for (const auto& n : impl_->nodes) {
        Shown s{n.object, n.rect, n.rect, false};
        for (auto& c : n.object->components()) {
            if (!c->alive()) continue;
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->raycastTarget && !g->hiddenByOwner_) {
                s.takesPresses = true;
                const Rect a = pressArea(*g, n.rect);
                // All areas here grow from the same rect, so the widest has the largest margin:
                // margins 0 and 8 on a width of 100 give 116. A negative margin leaves the plain
                // rect.
                if (a.w > s.pressArea.w) s.pressArea = a;
            } else if (dynamic_cast<InputField*>(c.get())) {
                s.takesPresses = true;
            }
        }
        out.push_back(s);
    }
    return out;
}

void UISystem::fieldFocused(InputField& field) {
    impl_->focused = &field;
    impl_->focusedAt = Engine::hasCurrent() ? Engine::current().time().unscaledTime : 0;
}

void UISystem::fieldUnfocused(InputField& field) {
    // A field reporting its end after another has taken over must not clear the newer one, so the
    // addresses are compared first.
    if (impl_->focused.raw() == &field) impl_->focused.reset();
}

}  // namespace engine
