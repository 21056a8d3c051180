// The transport glyphs the player's buttons and the lip-sync strip draw: minus, play, stop,
// continue (a bar and play) and plus, centred in the button's box in its text colour.
#pragma once

struct FaceDrawer;

// The face drawer of a transport button: its content is the whole box; the glyph by the symbol
// code in the drawer's value (101 minus, 102 play, 103 stop, 104 bar and play, 105 plus) in the
// colour of its text code, centred. Other codes draw nothing.
int player_glyph_layout(FaceDrawer* drawer);
int player_glyph_draw(FaceDrawer* drawer);
