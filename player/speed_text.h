// The playback speed text shared by the player, the camera window and the lip-sync strip:
// the effective rate in frames a second and the speed percentage.
#pragma once
#include <cstdint>

constexpr uint32_t kSpeedTextBytes = 40;

// Formats "<rate> frames/sec (<percent>%)" for a speed value (0 to 252) and a rate in 1/256
// frames a second, encoded into the 40-byte buffer; answers the encoded length.
uint32_t playback_speed_text(uint32_t speed, uint32_t rate, char* text);
