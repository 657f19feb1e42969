#pragma once
// The ads list (protocol/AdsMessages.h) under the game's names.
#include "protocol/AdsMessages.h"
#include "src/online/Messages.h"

namespace vantrel {

using protocol::AdmobAdUnitModel;
using protocol::AdsModel;
using protocol::AdsProviderModel;
using protocol::AdsRawData;
using protocol::AdsResponseMessage;
using protocol::PlacementModel;
using protocol::SizeModel;

}  // namespace vantrel
