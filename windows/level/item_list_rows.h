// Rows and tips of the lists that show a scene's items: the level window's item strip draws
// its rows as text or with thumbnails, with the selection range (numbered within it) and the key
// mark, and every item list explains the item under the pointer in a tip: a picture's size with
// a preview, a sound with its preview played, a folder, an effect cell with the values of its
// ramp. The layer lists of the player and the camera window show the same tips for their rows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/handle_memory.h"

struct AttributeRecord;
struct ColourPageTable;
struct ColumnEntry;
struct LayerRowAttachment;
struct ListGadget;
struct ListRowDrawer;
struct LevelWindow;
struct NameNode;
struct SceneRecord;
struct WindowRecord;
struct XsheetRecord;

// The binding's flags.
constexpr uint32_t kBindingHasPalette = 0x1;    // the level's chain or its exposure column's has a palette
constexpr uint32_t kBindingRichRows = 0x2;      // the list's theme complexity is above 2
constexpr uint32_t kBindingTipColumn = 0x4;     // the tip is about tip_column, not column
constexpr uint32_t kBindingNoBackground = 0x8;  // pictures over the checkerboard
constexpr uint32_t kBindingPaneTip = 0x10;      // the tip was asked for by the sheet pane
constexpr uint32_t kBindingFixedColour = 0x40;  // pictures over fixed_colour
constexpr uint32_t kBindingTintLayer = 0x80;    // thumbnails show tint_layer in the colour-usage view
constexpr uint32_t kBindingSublayers = 0x100;   // thumbnails composed from the picture's sublayers
// The tint layer's number once it was drawn in a thumbnail.
constexpr int32_t kTintLayerDrawn = 9999;

// Ties an item list to a scene for its tips. The text comes first: the tip window paints it from
// its overlay data, and the picture tip's painter finds the binding there.
struct ItemListBinding {
  char tip_text[100];
  ListRowDrawer* row_callbacks;  // the list's row drawer while the theme allows it
  ListGadget* list;
  uint32_t view_mode;  // odd: thumbnail rows
  WindowRecord* window;  // where the tips show
  ColumnEntry* column;   // whose colours and kind the tips use; may be none
  XsheetRecord* xsheet;  // may be none
  SceneRecord* scene;
  ColumnEntry* tip_column;  // used instead of column with kBindingTipColumn
  uint32_t flags;
  int32_t tip_item;     // the picture whose tip shows its preview, 0 none
  uint32_t tip_aspect;  // that picture's w / (w + h) x 65536
  uint32_t fixed_colour;
  // Composed thumbnails (kBindingSublayers): the sublayers left out (bit n: sublayer n), the
  // colour-usage view's three match values (the pen colour, the second colour and the palette
  // page) and the sublayer shown in that view with kBindingTintLayer.
  uint32_t hidden_layers;
  uint32_t tint_weights[3];
  int32_t tint_layer;
  // The level's palette tables for the thumbnails: built at the first composed thumbnail and
  // kept until the palettes change (palette_chain holds their blocks; none until built).
  MemHandle palette_chain;
  ColourPageTable* palette_table;
  bool palette_built;
};

// The GUI texts of the item tips (a language's help texts may give them).
enum ItemTipText : uint32_t {
  kTipItemEmpty = 0x10004201,
  kTipItemDirectory = 0x10004203,
  kTipItemEffect = 0x10004205,
  kTipItemMover = 0x10004207,
  kTipItemPicture = 0x10004209,
  kTipItemPicVector = 0x1000420B,
  kTipItemMorph = 0x1000420D,
  kTipItemMorphVector = 0x1000420F,
  kTipItemSound = 0x10004211,
  kTipItemSoundDialog = 0x10004213,
  kTipItemSoundMusic = 0x10004215,
  kTipItemSoundEffect = 0x10004217,
  kTipItemEffectValue = 0x10004219,
  kTipItemBlank = 0x1000421B,
  kTipListItems = 0x1000421D,
  kTipListEffects = 0x1000421F,
  kTipEtc = 0x10004221,
  kTipSceneLabel = 0x10004223,
  kTipListLevels = 0x10004225,
};
// The GUI text of a tip, or its English form when the help texts have none.
const char* item_tip_gui_text(uint32_t id);

// The two values an effect tip shows for position p of a run of n cells ramping from s to e:
// the linear value v and the eased value w (integer division, taken as bytes).
void effect_ramp_values(int32_t s, int32_t e, int32_t p, int32_t n, int32_t* v, int32_t* w);
// The name of an effect cell code (a numbered text), or none.
const char* effect_name(uint32_t code);
// The tip text of an effect cell at a position of its run (length 0: no run); empty when the
// code names no effect.
void effect_tip_text(uint32_t code, int32_t position, int32_t length, char* out, size_t size);
// Shows the tip of an effect cell at a point of the window; nothing while a tip is up. A code
// that names no effect shows the GUI text of effects.
void effect_tip_show(WindowRecord* window, uint32_t code, char* text, size_t size, int32_t x,
                     int32_t y, int32_t position, int32_t length);
// Column kinds whose pictures are vector drawings (9, 11, 15, 17, 18, 19); a morph counts as
// one only for the first four.
bool column_kind_is_vector(uint32_t kind, bool morph);
// The kind byte of a column (0 without one).
uint32_t column_kind_of(const ColumnEntry* column);
// The tip text of a picture or deformation map: its size (a reduced proxy gives the full size);
// empty for other items or without a size. column_kind chooses the vector forms.
void item_tip_text(SceneRecord* scene, uint32_t id, uint32_t column_kind, char* out, size_t size);
// Shows the tip of an item at a point of the window (the binding's window when none is given):
// by the item's kind a GUI text, the size of a picture with its preview (a plain text for vector
// levels), a sound's tip with its preview played from the cell's start. Answers whether a tip
// came up.
bool item_tip_show(ItemListBinding* binding, WindowRecord* window, AttributeRecord* item,
                   XsheetRecord* xsheet, int32_t x, int32_t y, uint32_t frame_offset,
                   int32_t cell_code);

// An item of the binding's list changed: a tip about it is taken down (the window redrawn), and
// its row, when the list shows it, is drawn again. Ids compare by their bits 12 to 30.
void item_list_row_refresh(ItemListBinding* binding, int32_t id);
// The same for item ids (negative ids) only: what the x-sheet and level windows call when an
// object of their scene changed.
void item_list_item_changed(ItemListBinding* binding, int32_t id);

// Makes layer_list_row_tip the tip of a layer list of the player or the camera window, with the
// binding its tips use; the list asks for tips after the tip delay.
void level_item_list_bind(LayerRowAttachment* list, ItemListBinding* binding);
// The tip of the layer row the list asks about (the drawer's entry row, at the drawer's point):
// the item tip of a row's item found in its layer's scene, "blank", an effect, or the overlay
// rows' texts. Answers -1.
int32_t layer_list_row_tip(LayerRowAttachment* list, ListRowDrawer* drawer);
// Binds the layer lists of every player to one shared binding (one tip shows at a time).
void layer_list_tips_install();

// Installs the row drawing of a view mode in the binding's list: none when its theme complexity
// is below 2 (plain rows), thumbnail rows for odd modes, text rows otherwise; sets the row
// height: mode 1 follows the list's width (two to eight base heights), 3, 5 and 7 one, two and
// three base heights, others one.
void item_list_view_mode(ItemListBinding* binding, uint32_t mode);
// The row height of a view mode for a list of the width and base row height.
int32_t item_list_row_height(uint32_t mode, int32_t list_width, int32_t base);
// The view mode of the level window's strip from its Thumbnails control.
uint32_t level_strip_view_mode(const LevelWindow* level);

// What an item list's rows are drawn from: the list, its binding (with the window, level,
// x-sheet and scene its owner set), the shown folder's first entry and the selection range (the
// end exclusive), whose rows are lit and numbered.
struct ItemRows {
  ListGadget* list;
  ItemListBinding* binding;
  const NameNode* head;
  uint32_t selection_first, selection_end;
};
// A row drawer's measure and paint for rows of item entries (NameNode): the kind symbol, or in
// thumbnail rows a picture's thumbnail, the key mark, the name and the range number; at mode 32
// the item's tip.
int32_t item_rows_measure(const ItemRows& rows, ListRowDrawer* drawer);
int32_t item_rows_draw(const ItemRows& rows, ListRowDrawer* drawer);

// The item strip's row drawer (measure and paint, the tip at mode 32).
int32_t level_strip_row_measure(ListRowDrawer* drawer);
int32_t level_strip_row_draw(ListRowDrawer* drawer);
// Installs the drawer in the level window's item strip.
void level_strip_rows_install(LevelWindow* level);
