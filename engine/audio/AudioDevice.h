#pragma once
// Inside the audio module: which opening of the sound device is current. Clips keep samples
// converted for one opening and decode again when the device has been reopened since.

namespace engine::audiodevice {

// 0 while no device is open; a new number each time one opens.
int generation();

}  // namespace engine::audiodevice
