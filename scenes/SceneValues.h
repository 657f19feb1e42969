#pragma once
// The game scene's values (assets/scene/game.json), read once into typed fields before anything
// is built from them. Every size, speed, colour and place the builders give the scene is here,
// each with its range: a value of the wrong type or out of its range would otherwise hang the
// start (two billion backdrop panels), fill memory or make a road nobody can run. Ranges are
// wide: they keep out what breaks the start or the run, not what a designer might try.
//
// A new value is one line in its group (see ValueGroup.h) and its entry in game.json.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "scenes/ValueGroup.h"

namespace vantrel {

// How far a UI element may sit from its anchor, and how large it may be, in pixels of the
// 1080 x 1920 frame.
inline constexpr double kUiReach = 5000;

// A UI element placed in its parent: anchor in the parent (0..1 each), offset from it, size.
struct Place : ValueGroup {
    engine::Vec2 anchor = field(&Place::anchor, "anchor", rule::TwoNumbers{0, 1});
    engine::Vec2 at = field(&Place::at, "at", rule::TwoNumbers{-kUiReach, kUiReach});
    engine::Vec2 size = field(&Place::size, "size", rule::TwoNumbers{0, kUiReach});
};

// A text label's place and its font size in pixels.
struct TextPlace : Place {
    int font = field(&TextPlace::font, "font", rule::WholeNumber{1, 500});
};

// A label that keeps whatever it is given on one line in its rect: drawn smaller, down to
// `minFont`, then cut.
struct FittedTextPlace : TextPlace {
    int minFont = field(&FittedTextPlace::minFont, "minFont", rule::WholeNumber{1, 500});
};

struct SceneValues : ValueGroup {
    struct Camera : ValueGroup {
        float orthographicSize = field(&Camera::orthographicSize, "orthographicSize", rule::Number{1, 200});
        engine::Color background = field(&Camera::background, "background", rule::Colour{});
    };
    struct Trail : ValueGroup {
        float rate = field(&Trail::rate, "rate", rule::Number{0, 1000});
        float lifetime = field(&Trail::lifetime, "lifetime", rule::Number{0, 10});
        float size = field(&Trail::size, "size", rule::Number{0, 10});
        float speed = field(&Trail::speed, "speed", rule::Number{0, 100});
        engine::Vec2 offset = field(&Trail::offset, "offset", rule::TwoNumbers{-10, 10});
        engine::Vec2 direction = field(&Trail::direction, "direction", rule::TwoNumbers{-10, 10});
        float spreadDegrees = field(&Trail::spreadDegrees, "spreadDegrees", rule::Number{0, 360});
    };
    struct Player : ValueGroup {
        engine::Vec2 start = field(&Player::start, "start", rule::TwoNumbers{-1000, 1000});
        float speed = field(&Player::speed, "speed", rule::Number{0, 100});
        int jumpPower = field(&Player::jumpPower, "jumpPower", rule::WholeNumber{0, 1000});
        float gravityScale = field(&Player::gravityScale, "gravityScale", rule::Number{0, 100});
        float mass = field(&Player::mass, "mass", rule::Number{0.001, 1e6});
        engine::Vec2 collider = field(&Player::collider, "collider", rule::TwoNumbers{0.05, 10});
        float colliderRounding = field(&Player::colliderRounding, "colliderRounding", rule::Number{0, 1});
        float spriteScale = field(&Player::spriteScale, "spriteScale", rule::Number{0.01, 10});
        Trail trail = field(&Player::trail, "trail");
    };
    // Sizes of the art, in world units at its own scale: a tile or spike is stretched from it.
    struct Tile : ValueGroup {
        engine::Vec2 art = field(&Tile::art, "art", rule::TwoNumbers{0.1, 10});
        engine::Vec2 top = field(&Tile::top, "top", rule::TwoNumbers{0.01, 10});
    };
    struct Spike : ValueGroup {
        float height = field(&Spike::height, "height", rule::Number{0.05, 10});
        engine::Vec2 art = field(&Spike::art, "art", rule::TwoNumbers{0.1, 10});
        engine::Vec2 box = field(&Spike::box, "box", rule::TwoNumbers{0.05, 10});
        engine::Vec2 boxAt = field(&Spike::boxAt, "boxAt", rule::TwoNumbers{-10, 10});
    };
    struct Sparkle : ValueGroup {
        float rate = field(&Sparkle::rate, "rate", rule::Number{0, 1000});
        float lifetime = field(&Sparkle::lifetime, "lifetime", rule::Number{0, 10});
        float size = field(&Sparkle::size, "size", rule::Number{0, 10});
        float speed = field(&Sparkle::speed, "speed", rule::Number{0, 100});
        float spreadDegrees = field(&Sparkle::spreadDegrees, "spreadDegrees", rule::Number{0, 360});
        int maxParticles = field(&Sparkle::maxParticles, "maxParticles", rule::WholeNumber{1, 1000});
        std::vector<engine::Color> colors =
            field(&Sparkle::colors, "colors", rule::List<rule::Colour>{1, 16, "colours", {}});
    };
    struct Pickup : ValueGroup {
        engine::Vec2 box = field(&Pickup::box, "box", rule::TwoNumbers{0.05, 10});
        engine::Color glow = field(&Pickup::glow, "glow", rule::Colour{});
        Sparkle sparkle = field(&Pickup::sparkle, "sparkle");
    };
    struct Road : ValueGroup {
        float surfaceY = field(&Road::surfaceY, "surfaceY", rule::Number{-1000, 1000});
        float generatorScale = field(&Road::generatorScale, "generatorScale", rule::Number{0, 10});
        float tileThickness = field(&Road::tileThickness, "tileThickness", rule::Number{0.1, 10});
        std::string firstRoad = field(&Road::firstRoad, "firstRoad", rule::ChunkName{});
        std::vector<std::string> onStage =
            field(&Road::onStage, "onStage", rule::List<rule::ChunkName>{1, 64, "chunk layout names", {}});
        std::vector<std::string> pool =
            field(&Road::pool, "pool", rule::List<rule::ChunkName>{0, 64, "chunk layout names", {}});
        std::vector<std::string> reserve =
            field(&Road::reserve, "reserve", rule::List<rule::ChunkName>{0, 256, "chunk layout names", {}});
        float poolDepth = field(&Road::poolDepth, "poolDepth", rule::Number{0, 1000});
        float reserveDepth = field(&Road::reserveDepth, "reserveDepth", rule::Number{0, 1000});
        float triggerHeight = field(&Road::triggerHeight, "triggerHeight", rule::Number{0.1, 100});
        float triggerY = field(&Road::triggerY, "triggerY", rule::Number{-100, 100});
        Tile tile = field(&Road::tile, "tile");
        Spike spike = field(&Road::spike, "spike");
        Pickup pickup = field(&Road::pickup, "pickup");
    };
    struct Recycler : ValueGroup {
        float offsetFromCamera = field(&Recycler::offsetFromCamera, "offsetFromCamera", rule::Number{-1000, 1000});
        engine::Vec2 size = field(&Recycler::size, "size", rule::TwoNumbers{0.01, 1000});
    };
    struct Background : ValueGroup {
        int panels = field(&Background::panels, "panels", rule::WholeNumber{1, 64});
        float width = field(&Background::width, "width", rule::Number{1.5, 1000});
        float height = field(&Background::height, "height", rule::Number{0.01, 1000});
        float firstX = field(&Background::firstX, "firstX", rule::Number{-1000, 1000});
        float y = field(&Background::y, "y", rule::Number{-1000, 1000});
        float pixelsPerUnit = field(&Background::pixelsPerUnit, "pixelsPerUnit", rule::Number{1, 1000});
    };
    struct Music : ValueGroup {
        std::string menu = field(&Music::menu, "menu", rule::Text{});
        std::string run = field(&Music::run, "run", rule::Text{});
        std::string death = field(&Music::death, "death", rule::Text{});
    };
    // A colour-assist mark: its width in the owner's parent space, and its centre in the
    // owner's own units.
    struct Mark : ValueGroup {
        float size = field(&Mark::size, "size", rule::Number{0.01, 10});
        engine::Vec2 at = field(&Mark::at, "at", rule::TwoNumbers{-10, 10});
    };
    struct ColorAssist : ValueGroup {
        Mark tile = field(&ColorAssist::tile, "tile");
        Mark pickup = field(&ColorAssist::pickup, "pickup");
        Mark bird = field(&ColorAssist::bird, "bird");
    };

    struct UiColors : ValueGroup {
        engine::Color ink = field(&UiColors::ink, "ink", rule::Colour{});
        engine::Color paper = field(&UiColors::paper, "paper", rule::Colour{});
        engine::Color inputField = field(&UiColors::inputField, "inputField", rule::Colour{});
        engine::Color placeholder = field(&UiColors::placeholder, "placeholder", rule::Colour{});
    };
    struct TitleUi : ValueGroup {
        Place logo = field(&TitleUi::logo, "logo");
        Place play = field(&TitleUi::play, "play");
        TextPlace playLabel = field(&TitleUi::playLabel, "playLabel");
        Place music = field(&TitleUi::music, "music");
        Place assist = field(&TitleUi::assist, "assist");
        Place rank = field(&TitleUi::rank, "rank");
        Place profile = field(&TitleUi::profile, "profile");
        engine::Vec2 iconSize = field(&TitleUi::iconSize, "iconSize", rule::TwoNumbers{0, kUiReach});
    };
    struct GameOverUi : ValueGroup {
        Place card = field(&GameOverUi::card, "card");
        TextPlace title = field(&GameOverUi::title, "title");
        TextPlace best = field(&GameOverUi::best, "best");
        TextPlace rarity = field(&GameOverUi::rarity, "rarity");
        Place retry = field(&GameOverUi::retry, "retry");
        TextPlace retryLabel = field(&GameOverUi::retryLabel, "retryLabel");
        Place retryIcon = field(&GameOverUi::retryIcon, "retryIcon");
        Place share = field(&GameOverUi::share, "share");
        Place rate = field(&GameOverUi::rate, "rate");
        engine::Vec2 iconSize = field(&GameOverUi::iconSize, "iconSize", rule::TwoNumbers{0, kUiReach});
        Place marker = field(&GameOverUi::marker, "marker");
        float markerBar = field(&GameOverUi::markerBar, "markerBar", rule::Number{0, 1000});
        Place markerBird = field(&GameOverUi::markerBird, "markerBird");
        TextPlace markerCaption = field(&GameOverUi::markerCaption, "markerCaption");
        // The share notice: its box on the frame, and its text inside the box.
        Place noticeBox = field(&GameOverUi::noticeBox, "noticeBox");
        TextPlace notice = field(&GameOverUi::notice, "notice");
    };
    struct TopFiveUi : ValueGroup {
        engine::Color dim = field(&TopFiveUi::dim, "dim", rule::Colour{});
        engine::Color cardColor = field(&TopFiveUi::cardColor, "cardColor", rule::Colour{});
        Place card = field(&TopFiveUi::card, "card");
        TextPlace title = field(&TopFiveUi::title, "title");
        float rowFirst = field(&TopFiveUi::rowFirst, "rowFirst", rule::Number{-kUiReach, kUiReach});
        float rowStep = field(&TopFiveUi::rowStep, "rowStep", rule::Number{-kUiReach, kUiReach});
        std::vector<engine::Color> rowColors =
            field(&TopFiveUi::rowColors, "rowColors", rule::List<rule::Colour>{2, 2, "colours", {}});
        Place row = field(&TopFiveUi::row, "row");
        FittedTextPlace no = field(&TopFiveUi::no, "no");
        FittedTextPlace username = field(&TopFiveUi::username, "username");
        FittedTextPlace rowScore = field(&TopFiveUi::rowScore, "rowScore");
        TextPlace bestCaption = field(&TopFiveUi::bestCaption, "bestCaption");
        FittedTextPlace best = field(&TopFiveUi::best, "best");
        TextPlace nameCaption = field(&TopFiveUi::nameCaption, "nameCaption");
        Place name = field(&TopFiveUi::name, "name");
        FittedTextPlace nameText = field(&TopFiveUi::nameText, "nameText");
        int nameLimit = field(&TopFiveUi::nameLimit, "nameLimit", rule::WholeNumber{1, 1000});
        Place close = field(&TopFiveUi::close, "close");
        engine::Vec2 iconSize = field(&TopFiveUi::iconSize, "iconSize", rule::TwoNumbers{0, kUiReach});
        engine::Vec2 deathCardAt = field(&TopFiveUi::deathCardAt, "deathCardAt", rule::TwoNumbers{-kUiReach, kUiReach});
    };
    struct StoreUi : ValueGroup {
        engine::Color dim = field(&StoreUi::dim, "dim", rule::Colour{});
        Place card = field(&StoreUi::card, "card");
        TextPlace title = field(&StoreUi::title, "title");
        TextPlace hint = field(&StoreUi::hint, "hint");
        int columns = field(&StoreUi::columns, "columns", rule::WholeNumber{1, 20});
        engine::Vec2 firstSlot = field(&StoreUi::firstSlot, "firstSlot", rule::TwoNumbers{-kUiReach, kUiReach});
        engine::Vec2 slotStep = field(&StoreUi::slotStep, "slotStep", rule::TwoNumbers{-kUiReach, kUiReach});
        engine::Vec2 slotSize = field(&StoreUi::slotSize, "slotSize", rule::TwoNumbers{0, kUiReach});
        engine::Color slotColor = field(&StoreUi::slotColor, "slotColor", rule::Colour{});
        engine::Vec2 avatarSize = field(&StoreUi::avatarSize, "avatarSize", rule::TwoNumbers{0, kUiReach});
        Place lock = field(&StoreUi::lock, "lock");
        Place back = field(&StoreUi::back, "back");
        engine::Vec2 iconSize = field(&StoreUi::iconSize, "iconSize", rule::TwoNumbers{0, kUiReach});
    };
    struct TuningUi : ValueGroup {
        Place panel = field(&TuningUi::panel, "panel");
        engine::Color panelColor = field(&TuningUi::panelColor, "panelColor", rule::Colour{});
        TextPlace title = field(&TuningUi::title, "title");
        TextPlace label = field(&TuningUi::label, "label");
        Place inputField = field(&TuningUi::inputField, "field");
        TextPlace text = field(&TuningUi::text, "text");
        TextPlace placeholder = field(&TuningUi::placeholder, "placeholder");
        // The y of each row from the panel's top: run speed, jump power, time scale.
        std::vector<float> rows =
            field(&TuningUi::rows, "rows", rule::List<rule::Number>{3, 3, "numbers", {-kUiReach, kUiReach}});
    };
    struct HouseAdUi : ValueGroup {
        Place card = field(&HouseAdUi::card, "card");
        TextPlace caption = field(&HouseAdUi::caption, "caption");
        Place frame = field(&HouseAdUi::frame, "frame");
        Place image = field(&HouseAdUi::image, "image");
        engine::Color pending = field(&HouseAdUi::pending, "pending", rule::Colour{});
        Place close = field(&HouseAdUi::close, "close");
        engine::Vec2 iconSize = field(&HouseAdUi::iconSize, "iconSize", rule::TwoNumbers{0, kUiReach});
    };
    // The ring around the focused button while the keyboard or a controller is in use.
    struct FocusUi : ValueGroup {
        engine::Color color = field(&FocusUi::color, "color", rule::Colour{});
        float width = field(&FocusUi::width, "width", rule::Number{1, 100});
        float gap = field(&FocusUi::gap, "gap", rule::Number{0, 100});
    };
    struct Ui : ValueGroup {
        UiColors colors = field(&Ui::colors, "colors");
        FocusUi focus = field(&Ui::focus, "focus");
        TextPlace score = field(&Ui::score, "score");
        TitleUi title = field(&Ui::title, "title");
        GameOverUi gameOver = field(&Ui::gameOver, "gameOver");
        TopFiveUi topFive = field(&Ui::topFive, "topFive");
        StoreUi store = field(&Ui::store, "store");
        TuningUi tuning = field(&Ui::tuning, "tuning");
        HouseAdUi houseAd = field(&Ui::houseAd, "houseAd");
    };

    Camera camera = field(&SceneValues::camera, "camera");
    float gravity = field(&SceneValues::gravity, "gravity", rule::Number{-200, 200});
    // The colour of each RoadType, from Blue (0) on; black never looks here.
    std::vector<engine::Color> roadColor =
        field(&SceneValues::roadColor, "roadColor", rule::List<rule::Colour>{4, 16, "colours", {}});
    Player player = field(&SceneValues::player, "player");
    Road road = field(&SceneValues::road, "road");
    Recycler recycler = field(&SceneValues::recycler, "recycler");
    Background background = field(&SceneValues::background, "background");
    Music music = field(&SceneValues::music, "music");
    int avatars = field(&SceneValues::avatars, "avatars", rule::WholeNumber{1, 100});
    ColorAssist colorAssist = field(&SceneValues::colorAssist, "colorAssist");
    Ui ui = field(&SceneValues::ui, "ui");
};

// Reads the values of a parsed scene file into `out`. Gives the first value that is missing,
// of the wrong type or out of range, in one line naming its key and its range, or empty when
// every value was read (and only then is `out` complete).
std::string readSceneValues(const nlohmann::json& cfg, SceneValues& out);

// Reads the scene file at `path`. Throws std::runtime_error naming the file: "cannot read
// <path>", or "scene values <path>: <fault>" when it is not JSON or a value has a fault.
SceneValues loadSceneValues(const std::string& path);

}  // namespace vantrel
