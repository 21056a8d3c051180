// The side panel's label lists, recent names, refreshes, display settings rows and packing,
// morph hooks, row source, busy message completion and symbol button.
#include "capture/picture_panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/capture_parameters.h"
#include "capture/capture_state.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/name_collation.h"
#include "foundation/text_sets.h"
#include "gui/theme.h"
#include "image/image_descriptor.h"
#include "paint/picture_window_state.h"
#include "player/playback_counter.h"

namespace {

// A label: a text number (0 none) and the English text used when the tables lack it.
struct Label {
  uint32_t id;
  const char* english;
};

constexpr Label kCaptureLabels[] = {
    {8961, "Input"}, {8963, "Brightness"}, {8965, "Contrast"}, {8967, "Subtract paper"}, {8969, "Filter"},
    {8971, "Cut to paper"}, {8973, "Quantize"}, {8975, "Gamma"}, {8977, "Noise filter"}, {8979, "Saturation"},
    {8981, "Red"}, {8983, "Green"}, {8985, "Blue"}, {8987, "Zoom"}, {8989, "Horizontal"}, {8991, "Vertical"},
    {8993, "Stretch"}, {8995, "Transparency"}, {8997, "Resolution"}, {8999, "Field width"},
    {9001, "Field height"}, {9003, "Field aspect ratio"}, {9005, "The paper is white"}, {9007, "Color mode"},
    {9009, "Mirror horizontally"}, {9011, "Mirror vertically"}, {9013, "Negative"}, {9015, "Averaging filter"},
    {9017, "Guide lines"}, {9019, "Shadow mask"}};
// This checks only the number of labels. An entry added without its capture parameter fails to
// build, but a swapped pair compiles and puts the wrong text beside both parameters.
static_assert(sizeof kCaptureLabels / sizeof kCaptureLabels[0] == kCaptureParameterCount);

constexpr Label kRotation[] = {{0x100466, "None"},           {0x100468, "90 degrees right"}, {0x10046A, "180 degrees"},
                               {0x10046C, "90 degrees left"}, {0x10046E, "Configure pegs"},   {0x100470, "Test recognition"},
                               {0x100472, "Recognize pegs"},  {0x100474, "By pegs"},          {0x100476, "Original on pegs"},
                               {0x100478, "Original"}};
constexpr Label kSublayers[] = {{28929, "1. Generic"}, {28931, "2. Effect"}, {28933, "3. Outline"},
                                {28935, "4. Paint"},   {28937, "5. Shadow"}, {28939, "6. Mask"},
                                {28941, "7. Texture"}, {28943, "8. Spare"}};
constexpr Label kDisplayMode[] = {{60103, "Color"}, {60105, "Gray"},       {60107, "Red"},      {60109, "Green"},
                                  {60111, "Blue"},  {60113, "Lin. color"}, {60115, "Lin. gray"}};
constexpr Label kRenderQuality[] = {{12357, "Normal (Fast)"}, {12359, "Better"}, {12361, "Best (Slower)"}};
constexpr Label kStereo[] = {{53, "Off"},
                             {8453, "Over picture as left eye"},
                             {8455, "Under picture as right eye"},
                             {60133, "Left and Right captures"}};
constexpr Label kOver[] = {{53, "Off"}, {0x100B04, "Over by Alpha"}, {0x100B08, "Mix with content"}};
constexpr Label kUnder[] = {{53, "Off"}, {0x100B06, "Under by Alpha"}, {0x100B08, "Mix with content"}};
constexpr Label kOnion[] = {{53, "Off"}, {0x100B00, "Tinted colors"}, {0x100B02, "Original colors"}};
constexpr Label kPenModes[] = {
    {9793, "Replace"},    {9795, "Above"},   {9797, "Behind"},   {9799, "Recolor"},  {9801, "Remap"},
    {9803, "Eraser"},     {9805, "Chroma key"}, {9807, "Alpha cut"}, {9809, "Hard cut"}, {9811, "Gamma"},
    {9813, "Overlay"},    {9815, "Hue"},     {9817, "Sharpness"}, {9819, "Thickness"}, {9821, "Smudge"},
    {9823, "Clone"}};
constexpr Label kPenShapes[] = {
    {9729, "Square"},   {9731, "Round"},      {9733, "Smooth"},    {9735, "Fuzzy"},     {9737, "Soft"},
    {9739, "Pencil"},   {9741, "Airbrush"},   {9743, "Shade"},     {9745, "Gradient"},  {9747, "Dry brush"},
    {9749, "Soft chalk"}, {9751, "Fur"},      {9753, "Chalk"},     {9755, "Hachures"},  {9757, "Spots"},
    {9759, "Blobs"},    {9761, "Smoke"},      {9763, "Grass"},     {9765, "Branch"},    {9767, "Leaves"},
    {9769, "Knotty"},   {9771, "Fractured"},  {9773, "Trunk"},     {9775, "Stripes"},   {9777, "Leaf-litter"},
    {9779, "Splash"},   {9781, "Sponge"},     {9783, "Plaster"},   {9785, "Hard chalk"}, {9787, "Conical"}};
constexpr Label kSelectionShapes[] = {{0x100374, "Rectangle"}, {0x100376, "Ellipse"}, {0x100378, "Polygon"}, {0x10037A, "Freehand"},
                                      {0x10037C, "Edges"},     {0x10037E, "Rays"},    {0x100380, "Flood"}};
constexpr Label kSelectionCombine[] = {{0x100B42, "Set new"}, {0x10039E, "Add"}, {0x1003A0, "Subtract"}, {0x100B44, "Intersect"}};
constexpr Label kGradients[] = {{0x1003B8, "Linear"}, {0x1003BA, "Radial"}, {0x1003BC, "Conical"}, {0x1003BE, "Spiral"}};
constexpr Label kSublayerFilter[] = {{0x1003D6, "Any sublayer"}, {28929, "1. Generic"}, {28931, "2. Effect"},
                                     {28933, "3. Outline"},   {28935, "4. Paint"},   {28937, "5. Shadow"},
                                     {28939, "6. Mask"},      {28941, "7. Texture"}, {28943, "8. Spare"},
                                     {0x1003E8, "Sublayers 1..3"}, {0x1003EA, "Sublayers 4..8"}};
constexpr Label kPictureOperations[] = {
    {0x10042E, "Capture"},          {10147, "This name"},          {10149, "Next"},
    {0x100B1A, "Empty content"},    {4229, "Delete item"},         {0x100B1C, "Resolution 200%"},
    {0x100B1E, "Resolution 150%"},  {0x100B20, "Resolution 120%"}, {0x100B22, "Resolution 80%"},
    {0x100B24, "Resolution 50%"},   {0x100B26, "Resolution 20%"},  {0x100B28, "Turn 90 degrees right"},
    {0x100B2A, "Turn 180 degrees"}, {0x100B2C, "Turn 90 degrees left"}, {0x100B2E, "Flip horizontally"},
    {0x100B30, "Flip vertically"},  {10073, "Copy to the level"},  {10075, "Copy from the level"},
    {0x100B32, "Premultiply Alpha"}, {0x100B34, "Reverse premultiplication"}};
constexpr Label kModelUse[] = {{0x1003CC, "For all modes"}, {0x1003CE, "Flood fill"},       {0x1003D0, "Recolor"},
                               {0x1003D2, "Fill or recolor"}, {0x1003D4, "Freehand drawing"}, {0x1003B4, "Pick from model"}};
constexpr Label kMorph[] = {{9269, "Morph"},          {0x100B36, "Capture morph"},  {0x100B38, "Mix to morph"},
                            {0x100B3A, "Load morph"},   {0x100B3C, "Save morph"},     {0x100B3E, "Opposite morph"},
                            {0x100B40, "Relaxation"}};
// These are positions in kMorph that picture_labels_init tests against, so they must be changed
// together with that table's order.
constexpr int32_t kMorphLoad = 3, kMorphSave = 4;
// With text number 0 label_text never asks the message tables, so these signs and digits stay the
// same in every language.
constexpr Label kOnionBefore[] = {{0, "-0"}, {0, "-1"}, {0, "-2"}, {0, "-3"}};
constexpr Label kOnionAfter[] = {{0, "+0"}, {0, "+1"}, {0, "+2"}, {0, "+3"}};
constexpr Label kNameActions[] = {{0x100418, "Copy current name here"}, {0x10041A, "Encode to a rule"},
                                  {0x10041C, "Follow the X-sheet cursor"}, {0x10041E, "Remove rule"},
                                  {0x100420, "Set as fill pattern"},      {0x100422, "Add to mask"}};

struct ListSource {
  const Label* labels;
  int32_t count;
};
// The array's size is deduced from its type, so a count in kSources cannot drift from its table.
template <size_t N>
constexpr ListSource source(const Label (&labels)[N]) {
  return {labels, int32_t(N)};
}
// The list number is the index here, so the order must match PictureLabelList exactly. For example
// kLabelsMorph is 17 and kMorph stands at index 17. The array bound catches an entry too many, not
// two exchanged ones.
constexpr ListSource kSources[kPictureLabelListCount] = {
    source(kCaptureLabels),   source(kRotation),          source(kSublayers),     source(kDisplayMode),
    source(kRenderQuality),   source(kStereo),            source(kOver),          source(kUnder),
    source(kOnion),           source(kPenModes),          source(kPenShapes),     source(kSelectionShapes),
    source(kSelectionCombine), source(kGradients),        source(kSublayerFilter), source(kPictureOperations),
    source(kModelUse),        source(kMorph),             source(kOnionBefore),   source(kOnionAfter),
    source(kNameActions)};

// The longest tables, kCaptureLabels and kPenShapes, have 30 entries each, and one more place is
// needed for the closing null. A longer table needs this raised, because picture_labels_init
// writes without checking the row's size.
constexpr int32_t kLongestList = 31;
// The rows hold pointers, not copies of the texts. Until picture_labels_init has run, each row is
// all null and so reads as an empty list.
const char* g_lists[kPictureLabelListCount][kLongestList];

// The first call only tests that the tables have the text; the one returned comes from
// message_text_shown. A zero number or a missing text gives the English form, so the result can
// serve as a list entry in either case.
const char* label_text(const Label& label) {
  return label.id && message_text_by_id(label.id) ? message_text_shown(label.id) : label.english;
}

// Null means that the window has no capture state or no panel yet. The callers here treat that as
// nothing to do, but state itself must not be null.
PicturePanel* panel_of(PictureWindowState* state) { return state->capture ? state->capture->panel : nullptr; }

// Works from the far end so that no entry is overwritten before it has been copied. The entry at
// to is lost and the one at from is left doubled: with from 0 and to 2, A B C becomes A A B. The
// caller must therefore save or release the entry at to first and fill from afterwards.
void entries_move_down(RecentNames* r, int32_t from, int32_t to) {
  for (int32_t i = to; i > from; --i) {
    r->blocks[i] = r->blocks[i - 1];
    r->capacity[i] = r->capacity[i - 1];
  }
}

// Shared body of the four hooks, where i selects the saved handler. The owner field must hold the
// picture window state, as morph_pointer_hook_install sets it. Without a panel the saved handler
// cannot be reached either, so the message is answered with 0.
int morph_hook(int32_t i, MessageRecord* message, GadgetRecord* gadget) {
  auto* state = static_cast<PictureWindowState*>(gadget->owner);
  PicturePanel* panel = state ? panel_of(state) : nullptr;
  if (!panel) return 0;
  constexpr uint32_t buttons = MESSAGE_LEFT_BUTTON | MESSAGE_RIGHT_BUTTON | MESSAGE_MIDDLE_BUTTON;
  // The key map is asked only when a mouse button is down, so plain pointer movement skips the
  // lookup. The message is not used up here: it still goes on to the gadget's own handler below.
  if ((message->flags & buttons) && panel->morph_pointer &&
      keymap_lookup_buttons(message->flags, 0x102000) == 8193)
    panel->morph_pointer(gadget, gadget->window);
  return panel->wrapped[i] ? panel->wrapped[i](message, gadget) : 0;
}

}  // namespace

// Each call rewrites every row from the start, so it can be repeated at will. Pointers got from
// picture_labels stay valid, but the entries behind them change.
void picture_labels_init() {
  const uint32_t rights = read_rights_file();
  for (int32_t list = 0; list < kPictureLabelListCount; ++list) {
    const ListSource& s = kSources[list];
    // Counts the entries written, apart from i, so that a withheld entry leaves no gap. With only
    // the save entry left out, "Opposite morph" moves from position 5 to 4; with load and save
    // both out it stands at 3. A position in the finished morph list is therefore not always a
    // position in kMorph.
    int32_t n = 0;
    for (int32_t i = 0; i < s.count; ++i) {
      // A set rights bit withholds. Either bit removes the load entry, while only the write bit
      // removes the save entry, so the write bit alone takes out both.
      if (list == kLabelsMorph && (rights & (kRightWriteToFile | kRightReadFromFile)) && i == kMorphLoad) continue;
      if (list == kLabelsMorph && (rights & kRightWriteToFile) && i == kMorphSave) continue;
      g_lists[list][n++] = label_text(s.labels[i]);
    }
    // A rebuilt list may be shorter than before, and this null keeps readers from running on into
    // old entries.
    g_lists[list][n] = nullptr;
  }
}

const char* const* picture_labels(int32_t list) {
  return list >= 0 && list < kPictureLabelListCount ? g_lists[list] : nullptr;
}

const char* recent_name_display(const char* block) { return block; }
// Skips the display form and its zero: with a display form of two characters, the full name starts
// at block + 3.
const char* recent_name_full(const char* block) { return block + std::strlen(block) + 1; }

// A name already listed is moved to the front with its block; a new one pushes out the oldest
// entry once the list is full. An entry is identified by its full name, since different names
// could share one display form.
void recent_name_add(PictureWindowState* state, const char* name) {
  PicturePanel* panel = panel_of(state);
  if (!panel || !name) return;
  RecentNames* r = &panel->recent;
  // Entries are kept packed from the front, so the first null block ends the search.
  for (int32_t i = 0; i < kRecentNameCount && r->blocks[i]; ++i) {
    if (name_compare(recent_name_full(r->blocks[i]), name, 2) != 0) continue;
    if (i == 0) return;
    // The block and its capacity are saved before the shift overwrites place i. With i at 2, A B C
    // becomes C A B, and no memory is allocated or freed.
    char* block = r->blocks[i];
    const uint32_t capacity = r->capacity[i];
    entries_move_down(r, 0, i);
    r->blocks[0] = block;
    r->capacity[0] = capacity;
    return;
  }
  char display[kRecentDisplayBytes];
  display[0] = 0;
  text_encode(name, display, sizeof display);
  // A name that yields no display text is not recorded, and the list stays as it was.
  if (!display[0]) return;
  // Room for both strings and their two zeros: a display form of 5 characters and a name of 9 need
  // 5 + 1 + 9 + 1 = 16 bytes.
  const uint32_t need = uint32_t(std::strlen(display) + 1 + std::strlen(name) + 1);
  char* block = nullptr;
  uint32_t capacity = need;
  char*& last = r->blocks[kRecentNameCount - 1];
  // The oldest block is reused when it is large enough. Its allocated size is carried along rather
  // than the size needed now, so a short name does not make the block look smaller to a later,
  // longer one.
  if (last && r->capacity[kRecentNameCount - 1] >= need) {
    block = last;
    capacity = r->capacity[kRecentNameCount - 1];
  } else {
    // The new block is obtained before the old one is freed, so when memory runs out the list is
    // left complete.
    block = static_cast<char*>(std::malloc(need));
    if (!block) return;
    std::free(last);
  }
  // By now the old block is either held in block or freed, so the slot must give up its pointer
  // before the shift.
  last = nullptr;
  std::strcpy(block, display);
  std::strcpy(block + std::strlen(display) + 1, name);
  entries_move_down(r, 0, kRecentNameCount - 1);
  r->blocks[0] = block;
  r->capacity[0] = capacity;
}

// Clearing pointers and capacities leaves a valid empty list, so a second call does no harm and
// names can be added again.
void recent_names_free(RecentNames* names) {
  for (int32_t i = 0; i < kRecentNameCount; ++i) {
    std::free(names->blocks[i]);
    names->blocks[i] = nullptr;
    names->capacity[i] = 0;
  }
}

void panel_gadgets_refresh(PictureWindowState* state, uint32_t selection) {
  PicturePanel* panel = panel_of(state);
  if (!panel) return;
  for (int32_t i = 0; i < 4; ++i) {
    // A changed flag whose gadget is missing stays set, and is served once the gadget exists and
    // is selected.
    if (!(selection & (1u << i)) || !(panel->refresh_flags[i] & kPanelGadgetChanged) || !panel->refresh[i]) continue;
    // The flag is cleared before the gadget is told, so a change flagged during that call is kept
    // for the next refresh instead of being wiped out.
    panel->refresh_flags[i] &= ~kPanelGadgetChanged;
    notify_value(panel->refresh[i]);
  }
}

// A row of n buttons needs n times button plus gap, and one more gap at the left. With gap 4 and
// least width 60 that is 516 for eight and 260 for four. Two need more than 132, as that
// comparison is strict. The answer 0 tells display_buttons_place to fall back to a single column.
int32_t display_buttons_per_row(int32_t width, int32_t gap, int32_t min_width) {
  const int32_t g = gap + min_width;
  if (width >= 8 * g + gap) return 8;
  if (width >= 4 * g + gap) return 4;
  if (width > 2 * g + gap) return 2;
  return 0;
}

int32_t display_buttons_place(ButtonGadget* const buttons[8], int32_t width, int32_t gap, int32_t min_width,
                              int32_t max_width, int32_t height, int32_t y) {
  const int32_t per_row = display_buttons_per_row(width, gap, min_width);
  const int32_t in_row = per_row ? per_row : 1;
  // Each button gets an equal share of the width left after the first gap, less its own gap, and
  // is capped at max_width. With width 300, gap 4 and limits 60 and 100, four go in a row: 296 / 4
  // = 74, so each is 70 wide. In the single column the least width is used even if the window is
  // narrower.
  const int32_t button_width = per_row ? std::min((width - gap) / per_row, gap + max_width) - gap : min_width;
  int32_t bottom = y;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t row = i / in_row, column = i % in_row;
    Rect& r = buttons[i]->gadget.box.rect;
    r.x1 = gap + column * (button_width + gap);
    r.y1 = y + row * (height + gap);
    r.x2 = r.x1 + button_width;
    r.y2 = r.y1 + height;
    bottom = r.y2;
  }
  // The last button lies in the lowest row, so its bottom gives the height, without a gap below.
  // Two rows of height 20 with gap 4 take 44.
  return bottom - y;
}

// The masks keep an oversized value from spilling into its neighbour's bits. Quality 2, check set,
// stereo 1, mode 5 and choice 3 give 2 + 4 + 8 + 320 + 3072 = 3406.
uint32_t display_settings_pack(const DisplaySettingsChoices& c) {
  uint32_t word = uint32_t(c.quality & 3) | (c.check ? 4u : 0u) | uint32_t(c.stereo & 7) << 3 |
                  uint32_t(c.mode & 15) << 6 | (c.check2 ? 0x8000u : 0u);
  // A choice outside 0 to 6 leaves its bits zero, so it is read back as choice 0.
  if (c.choice >= 0 && c.choice <= 6) word |= uint32_t(c.choice) << 10;
  return word;
}

DisplaySettingsChoices display_settings_unpack(uint32_t word) {
  DisplaySettingsChoices c{};
  c.quality = int32_t(word & 3);
  c.check = word & 4;
  c.stereo = int32_t(word >> 3 & 7);
  c.mode = int32_t(word >> 6 & 15);
  // All five bits are read, so a word not made by display_settings_pack can give a choice of up to
  // 31. Packing that again turns anything above 6 into 0.
  c.choice = int32_t(word >> 10 & 31);
  c.check2 = word & 0x8000;
  return c;
}

// A gadget handler receives no index, so each wrapped gadget needs a function of its own that
// supplies the slot number.
int morph_pointer_hook0(MessageRecord* message, GadgetRecord* gadget) { return morph_hook(0, message, gadget); }
int morph_pointer_hook1(MessageRecord* message, GadgetRecord* gadget) { return morph_hook(1, message, gadget); }
int morph_pointer_hook2(MessageRecord* message, GadgetRecord* gadget) { return morph_hook(2, message, gadget); }
int morph_pointer_hook3(MessageRecord* message, GadgetRecord* gadget) { return morph_hook(3, message, gadget); }

void morph_pointer_hook_install(PictureWindowState* state, GadgetRecord* gadget, int32_t i) {
  static constexpr int (*kHooks[4])(MessageRecord*, GadgetRecord*) = {morph_pointer_hook0, morph_pointer_hook1,
                                                                       morph_pointer_hook2, morph_pointer_hook3};
  PicturePanel* panel = panel_of(state);
  if (!panel || i < 0 || i > 3) return;
  // The old handler must be saved before it is replaced. Install a hook once per gadget: a second
  // time would save the hook as its own wrapped handler, and morph_hook would call itself without
  // end.
  panel->wrapped[i] = gadget->handler;
  gadget->handler = kHooks[i];
  // morph_hook finds the panel, and through it the saved handler, only by this owner.
  gadget->owner = state;
}

// No pixels are copied: the result is the descriptor's own buffer, and writing through it changes
// the picture. The length is counted in words, and may be left out by passing null.
uint32_t* full_buffer_source(ImageDescriptor* descriptor, int32_t* length) {
  descriptor->picture.words = descriptor->pixels;
  descriptor->picture.length = descriptor->word_count;
  if (length) *length = descriptor->word_count;
  return descriptor->pixels;
}

void busy_message_done(MessageRequest* request, int32_t answer) {
  // This comes before the checks so that it also happens when the answer is 0 or the request or
  // its window is missing.
  playback_busy(2);
  WindowRecord* window = request ? request->parent : nullptr;
  if (!answer || !window || !window->handler) return;
  MessageRecord message{};
  message.target = window;
  message.code = kBusyAnswerMessage;
  // The answer occupies the first bytes of the payload, and the receiver must read it as a 32-bit
  // integer from there.
  std::memcpy(message.payload, &answer, sizeof answer);
  window->handler(&message);
}

void symbol_button_draw(ButtonGadget* button) {
  GadgetRecord& g = button->gadget;
  if (!g.window) return;
  const int32_t frame = theme_frame(button->face_code);
  const Rect inner{g.box.rect.x1 + frame, g.box.rect.y1 + frame, g.box.rect.x2 - frame, g.box.rect.y2 - frame};
  const int32_t w = inner.x2 - inner.x1, h = inner.y2 - inner.y1;
  // Below this size the insets used further down would leave the outlines with hardly any area, so
  // the button stays without its symbol.
  if (w < 5 || h < 7) return;
  // The two edge colours are used only for a button that does not look inactive, in a theme of
  // complexity 3 or less. Otherwise both outlines take the text colour.
  const bool lit = !(g.flags & GADGET_INACTIVE_LOOK) && theme_complexity(button->face_code) <= 3;
  // The low three bits of the face code choose the role, so replacing them gives another colour of
  // the same face.
  const uint32_t own = (button->face_code & ~7u) | THEME_ROLE_TEXT;
  const uint32_t first = lit ? (button->face_code & ~7u) | THEME_ROLE_LEFTEDGE : own;
  const uint32_t second = lit ? (button->face_code & ~7u) | THEME_ROLE_RIGHTEDGE : own;
  // Two frames, the second one pixel right of and below the first.
  auto outline = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The first corner is repeated as the fifth point to close the outline.
    const DrawPoint points[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    draw_polyline(points, 5);
  };
  DrawStackEntry entry;
  // The drawing target is pushed for the two outlines and must be popped on the way out, so no
  // return may be added between here and draw_pop.
  draw_push(&entry, &g.window->target);
  draw_set_colour(first);
  // For an inner area from 0,0 to 10,12 this outline runs from 1,1 to 7,9 and the second from 2,2
  // to 8,10, so both have the same size.
  outline(inner.x1 + 1, inner.y1 + 1, inner.x2 - 3, inner.y2 - 3);
  draw_set_colour(second);
  outline(inner.x1 + 2, inner.y1 + 2, inner.x2 - 2, inner.y2 - 2);
  draw_pop();
}
