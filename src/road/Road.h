#pragma once
// A road chunk: an ordered list of tiles and of colour pickups, painted for the player's
// current colour by BuildRoad. The recycler ("BGLooper") entering the chunk's trigger hands the
// chunk back to the generator and asks for the next one.
#include <vector>

#include "engine/scene/GameObject.h"
#include "src/road/ColorItem.h"
#include "src/road/RoadElement.h"

namespace vantrel {

class Road : public engine::Component {
public:
    std::vector<engine::Ref<RoadElement>> roadElement;
    std::vector<engine::Ref<ColorItem>> colorItems;

    virtual void BuildRoad() = 0;
    void BuildColorItem();
    void PushToRoadGenerator();

    void start() override { BuildRoad(); }
    void onTriggerEnter2D(const engine::Collision2D& other) override;
    void remapRefs(const engine::CloneMap& map) override;

protected:
    // The recycling step, once the other party is known to be the recycler.
    virtual void recycle();
    RoadType playerColor() const;
    void paint(long tile, RoadType color);
};

// Flat ground: every tile in the player's colour, pickups untouched.
class Road_Default : public engine::ComponentT<Road_Default, Road> {
public:
    void BuildRoad() override;

protected:
    void recycle() override;
};

// Five tiles; 1 and 4 take one other colour and become hazards.
class Road_Double : public engine::ComponentT<Road_Double, Road> {
public:
    void BuildRoad() override;
};

// Steps: every tile in the player's colour, with a pickup draw.
class Road_Ladder : public engine::ComponentT<Road_Ladder, Road> {
public:
    void BuildRoad() override;
};

// Three tiles then a gap with a hazard below it.
class Road_Pit : public engine::ComponentT<Road_Pit, Road> {
public:
    void BuildRoad() override;
};

}  // namespace vantrel
