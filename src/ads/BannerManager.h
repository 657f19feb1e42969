#pragma once
// The house-ad popup. For now showing it does nothing; the ads server arrives later.
#include "src/core/Singleton.h"

namespace vantrel {

class BannerManager : public SingletonMono<BannerManager> {
public:
    void ShowBanner() {}
};

}  // namespace vantrel
