// The player's "Original pictures" option: with it on the layers draw their full pictures, off
// their cached proxies, and a layer's own original-resolution mark reverses that for the one
// layer. The option exists only while the picture cache is configured.
#pragma once

struct PlayerWindow;

// Whether the picture cache is configured, so that the option is offered.
bool player_original_present();
// The option changed: every layer and its level lose the original-resolution mark (the rows are
// drawn again); switched off, the layers give back the full pictures they hold. Answers whether
// the frame changes: when switched on, or off when a full picture was given back.
bool player_original_follow(PlayerWindow* player);
