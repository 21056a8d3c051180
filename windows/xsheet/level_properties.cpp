// The level properties dialog: opening near the point it was asked at (its size and offset
// remembered for the module), the gadgets built from the level's values and flowed in rows, the
// handler with its keys, the refresh from the level, the redirect question, and the tables'
// level-action callback that opens it and serves the level groups dialog.
#include "windows/xsheet/level_properties.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "display/display_state.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/column_edits.h"
#include "scene/scene_list.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/level/level_templates_dialog.h"
#include "windows/level/shared_level_notice.h"
#include "windows/xsheet/level_choice_rows.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/window_question.h"
#include "windows/xsheet/xsheet_window.h"

// Each entry holds a menu text, the mode stored in the level and the key that picks it. The order
// is the order of the type menu, and the menu's choice is an index into this table, so moving an
// entry moves it in the menu without changing stored modes. The first entry has key 0 and can't be
// picked by typing.
const LevelType kLevelTypes[kLevelTypeCount] = {
    {29184, 0, 0},    {29186, 4, '_'},  {29188, 7, 'A'},  {29190, 8, 'S'},  {29192, 16, 'M'},
    {29194, 21, 'Y'}, {29196, 22, 'O'}, {29198, 24, 'C'}, {29200, 20, 'D'}, {29202, 1, '+'},
    {29204, 2, '-'},  {29206, 25, '/'}, {29208, 5, 'U'},  {29210, 12, 'N'}, {29212, 13, 'E'},
    {29214, 14, 'W'}, {29216, 6, 'X'},  {29218, 3, 'F'},  {29220, 23, '='}, {29222, 10, '#'},
    {29224, 11, 'R'}, {29226, 17, 'V'}, {29228, 9, 'T'},  {29230, 15, 'P'}, {29232, 18, '%'},
    {29234, 19, 'Z'},
};

// Compares the key exactly, so the caller passes an upper-case letter, as key() does. 'M' gives 4,
// the index of the entry with mode 16. The test for a nonzero key keeps a zero character from
// matching the first entry.
int level_type_of_key(char key) {
  for (int i = 0; i < kLevelTypeCount; ++i)
    if (kLevelTypes[i].key && kLevelTypes[i].key == key) return i;
  return -1;
}

// Turns a stored mode into a menu row. A mode that isn't in the table gives row 0, so the menu has
// a valid choice even then: the five bits passed by values_take can hold up to 31, while the
// table's modes end at 25.
int level_type_index(uint8_t mode) {
  for (int i = 0; i < kLevelTypeCount; ++i)
    if (kLevelTypes[i].mode == mode) return i;
  return 0;
}

namespace {

constexpr uint32_t kTextTitle = 28673, kTextOwnName = 28675, kTextRedirect = 28677, kTextLabel = 28739,
                   kTextType = 28717, kTextClose = 1, kTextHelp = 3, kTextRedirectQuestion = 2097230,
                   kTextRedirectButton = 28737, kTextCancel = 9, kTextUnshare = 28713, kTextDelete = 28715,
                   kTextStereo = 28691, kTextStereoAudio = 28697, kTextSublayers = 28705, kTextSelfMask = 28725,
                   kTextTemplates = 28707, kTextNewUnder = 28709, kTextNewOver = 28711, kTextLinear = 28727,
                   kTextGroup = 28719, kTextGroups = 28721, kTextPegs = 28723;
constexpr uint32_t kScopeTexts[3] = {28731, 28733, 28735}, kTextScope = 28729;
constexpr uint32_t kStereoTexts[3] = {29953, 29955, 29957};
constexpr uint32_t kStereoAudioTexts[5] = {29697, 29699, 29701, 29703, 29705};
constexpr uint32_t kSelfMaskTexts[4] = {28769, 28771, 28773, 28775};
constexpr uint32_t kSublayerTexts[kSublayerCount] = {28929, 28931, 28933, 28935, 28937, 28939, 28941, 28943};
constexpr uint32_t kNewLevelTexts[3] = {28753, 28755, 28757};
// The pegs menu takes its texts in steps of two from here: entry 0 is 29441, entry 3 is 29447.
constexpr uint32_t kPegsFirstText = 29441;
// The identifier's length in bytes, without the closing zero; buffers for it are one byte larger.
constexpr uint32_t kLabelBytes = 4;
constexpr uint32_t kHelpTopic = 0x10080014;
constexpr uint32_t kKeyContext = 0x400;
// Positions in the level's settings bytes. The type is the low five bits of the mode byte, the
// sublayer byte has one bit for each sublayer, and the low three bits of the self mask byte number
// a layer.
constexpr int kModeByte = 6, kSublayerByte = 5, kSelfMaskByte = 10;

// The identifier kept for a typed one (both in the internal text form): accented letters
// without their accents, other letters beyond ASCII as '?', everything else as typed (a
// backslash or a quotation mark keeps its escape), as many whole characters as fit in four
// bytes. Answers its length.
uint32_t label_kept(const char* typed, char* kept) {
  uint32_t length = 0;
  for (uint32_t at = 0; typed[at];) {
    const uint32_t next = text_next_char(typed, at);
    const char* from = typed + at;
    uint32_t n = next - at;
    // A character of three bytes starting with a backslash is an accent over a letter, and its
    // last byte is the letter. A shorter escape falls through and is copied whole, so its
    // backslash counts towards the four bytes.
    if (typed[at] == '\\' && n == 3) {
      from = typed + at + 2;  // the letter under the accent
      n = 1;
    } else if (uint8_t(typed[at]) >= 0x80) {
      from = "?";
      n = 1;
    }
    // Stops at the first character that doesn't fit instead of looking for a shorter one later.
    // After "abc" a two-byte escape would make five bytes, so "abc" is kept. The caller's buffer
    // needs a fifth byte for the zero written at the end.
    if (length + n > kLabelBytes) break;
    std::memcpy(kept + length, from, n);
    length += n;
    at = next;
  }
  kept[length] = 0;
  return length;
}

// One numeric property of the level: the code its number field reports, the text of its label, and
// the position of its byte in the level's settings. The slider beside the field reports the code
// less one.
struct ValueSlot {
  uint32_t code, text;
  int byte;
};
// The order here is the order of the rows in the dialog. gadgets_build and layout both put the
// stereo menu after index 5, the alpha row, so an entry inserted before it moves that place in
// both.
constexpr ValueSlot kValues[kLevelValueCount] = {
    {kLpFade, 28679, 0},      {kLpFocus, 28681, 1},     {kLpRed, 28683, 2},
    {kLpGreen, 28685, 3},     {kLpBlue, 28687, 4},      {kLpAlpha, 28689, 11},
    {kLpLeftAudio, 28693, 8}, {kLpRightAudio, 28695, 9},
};

// A zero ends the list. question_answered redirects on answer 1 and takes any other answer as a
// refusal.
const uint32_t kRedirectButtons[] = {kTextRedirectButton, kTextCancel, 0};

void attach(LevelPropertiesDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }
void side_dialogs_close(LevelPropertiesDialog* d);

void label_make(LevelPropertiesDialog* d, LabelGadget* l, GadgetValue* v, uint32_t text) {
  *v = dialog_text_value(0, text);
  label_init(l, v, &d->window);
  l->align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &l->gadget);
}

// Builds a menu with an optional label; label 0 leaves the label out. The texts are copied into
// the choice's own array, so the caller's list of numbers may be local, but that array needs count
// + 1 places for the closing null. The first text decides the form of the whole array, so one menu
// can't mix even and odd text numbers.
void choice_make(LevelPropertiesDialog* d, LpChoice* c, uint32_t label, uint32_t code, const uint32_t* texts,
                 int count, uint32_t chosen) {
  if (label) label_make(d, &c->label, &c->label_value, label);
  for (int i = 0; i < count; ++i) c->texts[i] = message_text_or_empty(texts[i]);
  c->texts[count] = nullptr;
  // Texts of even numbers are kept in the texts' own form and converted for display; those of
  // odd numbers are stored in the display's form (the level types are of the first kind).
  c->value = GadgetValue{code, chosen, text_id_is_encoded(texts[0]) ? VALUE_ARRAY_RAW : VALUE_ARRAY,
                         c->texts};
  button_menu_init(&c->button, &c->value, &d->window);
  attach(d, &c->button.gadget);
}

// Fills three parallel arrays, the names, the texts pointing at them and the exposures, in the
// order of the scene's columns, and notes in redirect_present which row is the level's own
// exposure. A menu choice is an index into all of them. Without a level, an x-sheet or a scene the
// list is empty.
void redirect_entries(LevelPropertiesDialog* d) {
  SceneRecord* scene = d->level && d->level->xsheet ? d->level->xsheet->scene : nullptr;
  int n = 0;
  d->redirect_present = 0;
  for (ExposureColumn* e = scene ? scene->columns : nullptr; e && n < kRedirectEntries; e = e->next) {
    // Each exposure is named by the first level of the x-sheet that shows it.
    const char* name = nullptr;
    for (ColumnEntry* l = d->level->xsheet->levels; l && !name; l = l->next)
      if (l->column == e) name = l->name && l->name[0] ? l->name : e->content_name;
    std::snprintf(d->redirect_names[n], sizeof d->redirect_names[n], "%s", name && name[0] ? name : e->content_name);
    // An exposure with neither a level name nor a content name still needs a readable row: the
    // third one in the list becomes "#3".
    if (!d->redirect_names[n][0]) std::snprintf(d->redirect_names[n], sizeof d->redirect_names[n], "#%d", n + 1);
    d->redirect_columns[n] = e;
    d->redirect_texts[n] = d->redirect_names[n];
    if (e == d->level->column) d->redirect_present = uint32_t(n);
    ++n;
  }
  // Clears the rows left from an earlier, longer list. redirect_ask and question_answered refuse a
  // row whose exposure is null, so a leftover pointer here would pass as a valid target.
  for (int i = n; i < kRedirectEntries; ++i) d->redirect_columns[i] = nullptr;
  d->redirect_texts[n] = nullptr;
}

// Changes the look alone. The gadget can still report a click, which is why changed() tests this
// flag itself before it unshares.
void inactive_look(GadgetRecord* g, bool inactive) {
  if (inactive) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
}

// The exposure's label: the whole characters of its content name within four bytes.
void label_text(LevelPropertiesDialog* d) {
  const ExposureColumn* e = d->level ? d->level->column : nullptr;
  // Zeroing the whole buffer first leaves an empty label when there is no level or exposure. The
  // copy is given five bytes, four for the text and one for its zero.
  std::memset(d->label, 0, sizeof d->label);
  if (e) text_copy_chars(e->content_name, d->label, kLabelBytes + 1);
}

void group_text(LevelPropertiesDialog* d) {
  d->group_name[0] = 0;
  ColumnEntry* l = d->level;
  // The low seven bits of the byte are the level's own group, a number from 0 to 127; the top bit
  // is masked off wherever the group is read.
  if (l && l->xsheet) layer_letter_name(l->xsheet->scene, l->settings[kLevelOwnGroupByte] & 0x7F, d->group_name);
}

// The typed name becomes the level's own, as one undo step that puts the cursor back where the
// owner window has it.
void name_take(LevelPropertiesDialog* d) {
  // Needs a level in the dialog. Without an owner window, or when its table has no cursor level,
  // the undo step returns the cursor to the renamed level itself. The commit comes after the
  // rename, so that the recorded change is what gets delivered.
  LevelUndoCursor cursor = level_undo_cursor_of(d->owner ? d->owner->active_table : nullptr);
  if (!cursor.level) cursor.level = d->level;
  level_rename_recorded(d->level, d->name, cursor);
  scene_commit_pending(d->level->xsheet ? d->level->xsheet->scene : nullptr);
}

// The same '+' tag that scene_message listens for when it renews the mark on the Templates button.
bool has_templates(ColumnEntry* level) { return level_attribute_find(level, '+', 2) != nullptr; }

// The gadgets' values from the level.
void values_take(LevelPropertiesDialog* d) {
  ColumnEntry* l = d->level;
  for (int i = 0; i < kLevelValueCount; ++i) {
    d->values[i].value.magnitude = l->settings[kValues[i].byte];
    d->values[i].slider_value.position = l->settings[kValues[i].byte];
  }
  // Stereo is held in bits 5 and 6 of the flags and stereo audio in bits 8 to 10. Flags of 0x340
  // give stereo 2 and audio 3. The bits can hold more than the menus offer, three and five
  // entries, so larger numbers are shown as the last entry.
  d->stereo.value.choice = std::min<uint32_t>((l->flags >> 5) & 3, 2);
  d->stereo_audio.value.choice = std::min<uint32_t>((l->flags >> 8) & 7, 4);
  d->self_mask.value.choice = self_mask_choice(l->settings[kSelfMaskByte]);
  // Three bits give 0 to 7, exactly the eight sublayer texts of this menu, so no limit is needed.
  d->self_mask_layer_value.choice = l->settings[kSelfMaskByte] & 7;
  for (int i = 0; i < kSublayerCount; ++i) d->sublayer_values[i].choice = (l->settings[kSublayerByte] >> i) & 1;
  d->type.value.choice = uint32_t(level_type_index(l->settings[kModeByte] & 0x1F));
  d->linear_value.choice = (l->flags & 0x10) ? 1 : 0;
  d->pegs.value.choice = (l->flags >> 12) & 0xF;
  // Rebuilt before the choice is set, because this call is what finds the row of the present
  // exposure.
  redirect_entries(d);
  d->redirect_value.choice = d->redirect_present;
}

// Unshare looks active only while the exposure has more than one reference, the mask layer only
// while a self mask is chosen, and the Templates button is marked when the level has templates. It
// sets flags only; the callers update and redraw.
void states_set(LevelPropertiesDialog* d) {
  const bool shared = d->level && d->level->column && d->level->column->reference_count > 1;
  inactive_look(&d->unshare_button.gadget, !shared);
  inactive_look(&d->self_mask_layer.gadget, d->self_mask.value.choice == 0);
  if (d->level && has_templates(d->level)) d->templates_button.button_flags |= BUTTON_MARK;
  else d->templates_button.button_flags &= ~BUTTON_MARK;
}

uint32_t action(const char* name) { return action_by_name(name); }

// Makes each gadget over a value record held in the dialog and attaches it to the window. Most
// menus start at choice 0 and get their real values from values_take at the end. Places and sizes
// are left to layout, so the order here needn't match the rows on screen.
void gadgets_build(LevelPropertiesDialog* d) {
  WindowRecord* w = &d->window;
  ColumnEntry* level = d->level;
  label_make(d, &d->name_label, &d->name_label_value, kTextOwnName);
  // The field edits a copy, not the level's name. The copy reaches the level through name_take,
  // when the edit ends or when the window closes with a differing text.
  text_copy_chars(level->name ? level->name : "", d->name, sizeof d->name);
  d->name_value = TextValue{kLpName, 0, d->name, sizeof d->name, sizeof d->name - 1};
  input_init(&d->name_input, &d->name_value, w);
  attach(d, &d->name_input.gadget);
  label_make(d, &d->redirect_label, &d->redirect_label_value, kTextRedirect);
  redirect_entries(d);
  d->redirect_value = GadgetValue{kLpRedirect, d->redirect_present, VALUE_ARRAY_RAW, d->redirect_texts};
  button_menu_init(&d->redirect_choice, &d->redirect_value, w);
  attach(d, &d->redirect_choice.gadget);
  label_make(d, &d->label_label, &d->label_label_value, kTextLabel);
  label_text(d);
  d->label_value = TextValue{kLpLabel, 0, d->label, sizeof d->label, 4};
  input_init(&d->label_input, &d->label_value, w);
  attach(d, &d->label_input.gadget);
  for (int i = 0; i < kLevelValueCount; ++i) {
    LpValueRow& r = d->values[i];
    label_make(d, &r.label, &r.label_value, kValues[i].text);
    // The slider and its number field share one settings byte, with a range of 0 to 255, but have
    // different codes, the slider's being one lower. That difference tells changed() which of the
    // two was moved and which has to follow.
    r.slider_value = RangeValue{kValues[i].code - 1, level->settings[kValues[i].byte], 255, 0};
    slider_init(&r.slider, &r.slider_value, w);
    attach(d, &r.slider.gadget);
    r.value = NumberValue{kValues[i].code, level->settings[kValues[i].byte], 255, 0};
    input_init(&r.input, &r.value, w);
    r.input.input_flags |= INPUT_NUMERIC;
    attach(d, &r.input.gadget);
    if (i == 5) choice_make(d, &d->stereo, kTextStereo, kLpStereo, kStereoTexts, 3, 0);
  }
  choice_make(d, &d->stereo_audio, kTextStereoAudio, kLpStereoAudio, kStereoAudioTexts, 5, 0);
  label_make(d, &d->sublayer_label, &d->sublayer_label_value, kTextSublayers);
  static const char* const kLayerActions[kSublayerCount] = {"layer_1", "layer_2", "layer_3", "layer_4",
                                                            "layer_5", "layer_6", "layer_7", "layer_8"};
  for (int i = 0; i < kSublayerCount; ++i) {
    // The codes of the eight boxes follow one another, so changed() and key() get the sublayer's
    // index by subtracting or adding kLpSublayer1. The order must also match the bits of the
    // sublayer byte.
    d->sublayer_values[i] = dialog_text_value(kLpSublayer1 + uint32_t(i), kSublayerTexts[i]);
    control_init(&d->sublayers[i], &d->sublayer_values[i], w);
    d->sublayers[i].gadget.action = action(kLayerActions[i]);
    attach(d, &d->sublayers[i].gadget);
    d->sublayer_texts[i] = message_text_or_empty(kSublayerTexts[i]);
  }
  d->sublayer_texts[kSublayerCount] = nullptr;
  choice_make(d, &d->self_mask, kTextSelfMask, kLpSelfMask, kSelfMaskTexts, 4, 0);
  d->self_mask_layer_value = GadgetValue{kLpSelfMaskLayer, 0, VALUE_ARRAY_RAW, d->sublayer_texts};
  button_menu_init(&d->self_mask_layer, &d->self_mask_layer_value, w);
  attach(d, &d->self_mask_layer.gadget);
  d->templates_value = dialog_text_value(kLpTemplates, kTextTemplates);
  button_init(&d->templates_button, &d->templates_value, w);
  d->templates_button.gadget.action = action("level_templates_dialog");
  attach(d, &d->templates_button.gadget);
  // The two New buttons differ only in these fields, so one loop builds both.
  struct NewButton {
    ButtonGadget* button;
    GadgetValue* value;
    const char** texts;
    uint32_t code, text;
  } news[2] = {{&d->new_under, &d->new_under_value, d->new_under_texts, kLpNewUnder, kTextNewUnder},
               {&d->new_over, &d->new_over_value, d->new_over_texts, kLpNewOver, kTextNewOver}};
  for (const NewButton& n : news) {
    // The caption is text 0 and the three kinds of new level are texts 1 to 3, so a chosen entry
    // of 0 means a click on the caption itself. The array needs five places with its closing null.
    n.texts[0] = message_text_or_empty(n.text);
    for (int i = 0; i < 3; ++i) n.texts[i + 1] = message_text_or_empty(kNewLevelTexts[i]);
    n.texts[4] = nullptr;
    *n.value = GadgetValue{n.code, 0, VALUE_ARRAY_RAW, n.texts};
    button_choice_init(n.button, n.value, w);
    attach(d, &n.button->gadget);
  }
  d->unshare_value = dialog_text_value(kLpUnshare, kTextUnshare);
  button_init(&d->unshare_button, &d->unshare_value, w);
  attach(d, &d->unshare_button.gadget);
  d->delete_value = dialog_text_value(kLpDelete, kTextDelete);
  button_danger_init(&d->delete_button, &d->delete_value, w);
  d->delete_button.gadget.action = action("f_delete");
  attach(d, &d->delete_button.gadget);
  uint32_t type_texts[kLevelTypeCount];
  for (int i = 0; i < kLevelTypeCount; ++i) type_texts[i] = kLevelTypes[i].text;
  choice_make(d, &d->type, kTextType, kLpType, type_texts, kLevelTypeCount, 0);
  // The special rows are put on a finished menu button, so this has to follow choice_make; the
  // pegs menu below is handled in the same way.
  level_choice_rows_install(&d->type.button, &d->type_rows);
  d->linear_value = dialog_text_value(kLpLinear, kTextLinear);
  control_init(&d->linear_box, &d->linear_value, w);
  attach(d, &d->linear_box.gadget);
  label_make(d, &d->group_label, &d->group_label_value, kTextGroup);
  group_text(d);
  d->group_value = TextValue{kLpGroup, 0, d->group_name, sizeof d->group_name, sizeof d->group_name - 1};
  input_init(&d->group_input, &d->group_value, w);
  attach(d, &d->group_input.gadget);
  d->groups_value = dialog_text_value(kLpGroups, kTextGroups);
  button_init(&d->groups_button, &d->groups_value, w);
  d->groups_button.gadget.action = action("level_groups_dialog");
  attach(d, &d->groups_button.gadget);
  uint32_t peg_texts[kPegChoiceCount];
  for (int i = 0; i < kPegChoiceCount; ++i) peg_texts[i] = kPegsFirstText + 2 * uint32_t(i);
  choice_make(d, &d->pegs, kTextPegs, kLpPegs, peg_texts, kPegChoiceCount, 0);
  level_choice_rows_install(&d->pegs.button, &d->pegs_rows);
  for (int i = 0; i < 3; ++i) d->scope_texts[i] = message_text_or_empty(kScopeTexts[i]);
  d->scope_texts[3] = nullptr;
  d->scope_value = dialog_text_value(kLpScope, kTextScope);
  // The scope isn't reset when the dialog opens, so a dialog opened again starts with the scope
  // last chosen in it.
  d->scope_value.choice = d->scope;
  control_init(&d->scope_box, &d->scope_value, w);
  d->scope_box.check_flags |= CHECK_THREE_STATE | CHECK_CONTEXT_MENU | CHECK_MENU_ON_CLICK | CHECK_TAKE_MENU_CHOICE;
  attach(d, &d->scope_box.gadget);
  d->scope_menu_value = GadgetValue{kLpScope, d->scope, VALUE_ARRAY_RAW, d->scope_texts};
  // This menu is never attached to the window and gets no place in layout. scope_clicked opens it
  // at the pointer, but it still has to be released with the other gadgets.
  button_init(&d->scope_menu, &d->scope_menu_value, w);
  d->scope_menu.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->scope_menu, &d->scope_menu_value, w);
  d->help_value = dialog_text_value(kLpHelp, kTextHelp);
  button_help_init(&d->help_button, &d->help_value, w);
  d->help_button.gadget.action = action("help");
  attach(d, &d->help_button.gadget);
  d->close_value = dialog_text_value(kLpClose, kTextClose);
  button_exit_init(&d->close_button, &d->close_value, w);
  d->close_button.gadget.action = action("close");
  attach(d, &d->close_button.gadget);
  // Needs all the gadgets above, since it writes into their values and states_set then changes
  // their flags. Setting built comes last: until then the refresh, update and layout functions
  // return without touching half-made gadgets.
  values_take(d);
  states_set(d);
  d->built = true;
}

// Undoes gadgets_build but leaves the window, the level and the watchers, which is what a rebuild
// needs. A second call does nothing because built is then false.
void gadgets_release(LevelPropertiesDialog* d) {
  if (!d->built) return;
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) g->flags &= ~GADGET_ACTIVE;
  for (ButtonGadget* b : {&d->close_button, &d->help_button, &d->scope_menu, &d->pegs.button, &d->groups_button,
                          &d->type.button, &d->delete_button, &d->unshare_button, &d->new_over, &d->new_under,
                          &d->templates_button, &d->self_mask_layer, &d->self_mask.button, &d->stereo_audio.button,
                          &d->stereo.button, &d->redirect_choice})
    button_release(b);
  for (InputGadget* in : {&d->group_input, &d->label_input, &d->name_input}) input_release(in);
  control_release(&d->linear_box);
  control_release(&d->scope_box);
  for (CheckBoxGadget& b : d->sublayers) control_release(&b);
  for (LpValueRow& r : d->values) {
    input_release(&r.input);
    scroller_release(&r.slider);
    label_release(&r.label);
  }
  for (LabelGadget* l : {&d->pegs.label, &d->group_label, &d->type.label, &d->self_mask.label, &d->sublayer_label,
                         &d->stereo_audio.label, &d->stereo.label, &d->label_label, &d->redirect_label, &d->name_label})
    label_release(l);
  // The gadget records are members of the dialog, so dropping the list frees nothing. It must be
  // empty before the next gadgets_build attaches the same records again, and the focus must not
  // stay on a released gadget.
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// Names the gadgets one by one, as gadgets_release does. A gadget added to gadgets_build needs a
// line in both, or it is neither brought up to date nor released.
void gadgets_update(LevelPropertiesDialog* d) {
  if (!d->built) return;
  for (LabelGadget* l : {&d->pegs.label, &d->group_label, &d->type.label, &d->self_mask.label, &d->sublayer_label,
                         &d->stereo_audio.label, &d->stereo.label, &d->label_label, &d->redirect_label, &d->name_label})
    label_update(l);
  for (LpValueRow& r : d->values) {
    label_update(&r.label);
    scroller_update(&r.slider);
    input_update(&r.input);
  }
  for (InputGadget* in : {&d->group_input, &d->label_input, &d->name_input}) input_update(in);
  control_update(&d->linear_box);
  control_update(&d->scope_box);
  for (CheckBoxGadget& b : d->sublayers) control_update(&b);
  for (ButtonGadget* b : {&d->close_button, &d->help_button, &d->scope_menu, &d->pegs.button, &d->groups_button,
                          &d->type.button, &d->delete_button, &d->unshare_button, &d->new_over, &d->new_under,
                          &d->templates_button, &d->self_mask_layer, &d->self_mask.button, &d->stereo_audio.button,
                          &d->stereo.button, &d->redirect_choice})
    button_update(b);
}

// How a gadget of a row takes its width: the label column, a number field, the rest of the row,
// or an equal share with the other shared gadgets of the row.
enum CellWidth { kLabelColumn, kNumberField, kRest, kShare };
// A gadget and the rule for its width in its row; layout turns the rule into pixels.
struct Cell {
  GadgetRecord* g;
  CellWidth width;
};
// The longest row now has four cells, the sublayer boxes. The row helper in layout doesn't check
// this limit, so a longer row means raising it.
constexpr int kRowCellsMax = 5;
// The cells of one line of the dialog from left to right, with the number in use.
struct Row {
  Cell cells[kRowCellsMax];
  int count;
};

// Flows the gadgets from top to bottom in rows of one common height. It runs after each build and
// on each change of the window's size, and computes everything anew from the window's size and the
// gadgets' minimum sizes.
void layout(LevelPropertiesDialog* d) {
  if (!d->built) return;
  // Each gadget first loses its place and its active flag, and gets both back only if its row
  // fits. A gadget left out of a small window therefore can't keep the rectangle of an earlier,
  // larger layout.
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) {
    g->box.rect = Rect{0, 0, 0, 0};
    g->flags &= ~GADGET_ACTIVE;
  }
  const int32_t W = d->window.width, H = d->window.height;
  // The margin is twice the theme's frame but at least 4, and the gap between gadgets is half of
  // it: a frame of 3 gives 6 and 3. A negative frame counts as 0.
  const int32_t m = std::max(4, 2 * std::max(theme_frame(THEME_LOOK_DIALOG), 0)), gap = m / 2;
  int32_t label_w = 0, rh = 12;
  // All rows share the height of the tallest gadget, at least 12.
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) rh = std::max(rh, g->box.min_height);
  for (LabelGadget* l : {&d->name_label, &d->redirect_label, &d->label_label, &d->stereo.label, &d->stereo_audio.label,
                         &d->self_mask.label, &d->type.label, &d->group_label, &d->pegs.label})
    label_w = std::max(label_w, l->gadget.box.min_width);
  for (LpValueRow& r : d->values) label_w = std::max(label_w, r.label.gadget.box.min_width);
  // A long label may not take more than a third of the window, or little would be left for the
  // gadgets beside it: in a window 300 wide the column stops at 100.
  label_w = std::min(label_w, W / 3);
  const int32_t number_w = std::max(d->values[0].input.gadget.box.min_width, 3 * rh);
  // The rows below come to 25, and the helper that adds them doesn't check the bound, so new rows
  // must stay within 32.
  Row rows[32];
  int n = 0;
  auto row = [&](std::initializer_list<Cell> cells) {
    Row& r = rows[n++];
    r.count = 0;
    for (const Cell& c : cells) r.cells[r.count++] = c;
  };
  row({{&d->name_label.gadget, kLabelColumn}, {&d->name_input.gadget, kRest}});
  row({{&d->redirect_label.gadget, kLabelColumn}, {&d->redirect_choice.gadget, kRest}});
  row({{&d->label_label.gadget, kLabelColumn}, {&d->label_input.gadget, kNumberField}});
  for (int i = 0; i < kLevelValueCount; ++i) {
    LpValueRow& v = d->values[i];
    row({{&v.label.gadget, kLabelColumn}, {&v.slider.gadget, kRest}, {&v.input.gadget, kNumberField}});
    if (i == 5) row({{&d->stereo.label.gadget, kLabelColumn}, {&d->stereo.button.gadget, kRest}});
  }
  row({{&d->stereo_audio.label.gadget, kLabelColumn}, {&d->stereo_audio.button.gadget, kRest}});
  row({{&d->sublayer_label.gadget, kRest}});
  for (int i = 0; i < kSublayerCount; i += 4)
    row({{&d->sublayers[i].gadget, kShare}, {&d->sublayers[i + 1].gadget, kShare},
         {&d->sublayers[i + 2].gadget, kShare}, {&d->sublayers[i + 3].gadget, kShare}});
  row({{&d->self_mask.label.gadget, kLabelColumn}, {&d->self_mask.button.gadget, kShare},
       {&d->self_mask_layer.gadget, kShare}});
  row({{&d->templates_button.gadget, kShare}, {&d->new_under.gadget, kShare}, {&d->new_over.gadget, kShare}});
  row({{&d->unshare_button.gadget, kShare}, {&d->delete_button.gadget, kShare}});
  row({{&d->type.label.gadget, kLabelColumn}, {&d->type.button.gadget, kRest}});
  row({{&d->linear_box.gadget, kRest}});
  row({{&d->group_label.gadget, kLabelColumn}, {&d->group_input.gadget, kShare}, {&d->groups_button.gadget, kShare}});
  row({{&d->pegs.label.gadget, kLabelColumn}, {&d->pegs.button.gadget, kRest}});
  row({{&d->scope_box.gadget, kRest}});
  row({{&d->help_button.gadget, kShare}, {&d->close_button.gadget, kShare}});
  int32_t y = m;
  for (int i = 0; i < n; ++i) {
    const Row& r = rows[i];
    // The loop ends at the first row without room, so the rows are lost from the bottom and the
    // one with Help and Close goes first.
    if (y + rh > H - m) break;  // rows that no longer fit are left out
    int32_t fixed = 0, shares = 0;
    for (int k = 0; k < r.count; ++k) {
      if (r.cells[k].width == kLabelColumn) fixed += label_w + gap;
      if (r.cells[k].width == kNumberField) fixed += number_w + gap;
      if (r.cells[k].width == kShare) ++shares;
    }
    // Takes the margins and the fixed cells with their gaps from the width, then splits the
    // remainder among the shares. With W 300, m 8, gap 4 and label_w 80, the self mask row has
    // fixed 84 and rest 200, so two shares of 98. Its cells run 8 to 88, 92 to 190 and 194 to 292,
    // which is W less the margin.
    const int32_t rest = std::max(8, W - 2 * m - fixed);
    const int32_t share_w = shares ? std::max(8, (rest - (shares - 1) * gap) / shares) : 0;
    int32_t x = m;
    for (int k = 0; k < r.count; ++k) {
      const Cell& c = r.cells[k];
      const int32_t w = c.width == kLabelColumn ? label_w : c.width == kNumberField ? number_w
                        : c.width == kShare ? share_w : rest;
      c.g->box.rect = Rect{x, y, x + w, y + rh};
      c.g->flags |= GADGET_ACTIVE;
      x += w + gap;
    }
    y += rh + gap;
  }
  gadgets_update(d);
  // The first layout and later ones both paint here. Clearing the whole window removes what
  // gadgets left at their old places.
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

void level_gone(LevelWatcher* watcher) {
  auto* d = *reinterpret_cast<LevelPropertiesDialog**>(watcher->data);
  // level_properties_close frees the watcher it finds in the dialog. Clearing the pointer first
  // keeps it from freeing the record whose callback is running at this moment.
  d->watcher = nullptr;
  // A level going away gets no shared-level notice.
  d->level = nullptr;
  side_dialogs_close(d);
  level_properties_close(d, 0);
}

// The level changed (its properties bit set): the gadgets follow it.
void level_changed(LevelWatcher* watcher) {
  auto* d = *reinterpret_cast<LevelPropertiesDialog**>(watcher->data);
  if (d->level && (d->level->flags & 0x4)) level_properties_refresh(d);
}

// Puts the dialog's address together again from the two words watchers_link stored, the low half
// first.
LevelPropertiesDialog* dialog_of(XsheetWatcher* w) {
  return reinterpret_cast<LevelPropertiesDialog*>(uintptr_t(w->words[0]) | uintptr_t(w->words[1]) << 32);
}

void watchers_unlink(LevelPropertiesDialog* d) {
  if (!d->watchers_linked) return;
  // A gone callback sets the back link of its own record to null, so a record whose list is
  // disappearing is skipped here while the other is still taken off its list.
  if (d->xsheet_watcher.back_link) list_unlink(&d->xsheet_watcher);
  if (d->scene_watcher.back_link) list_unlink(&d->scene_watcher);
  d->watchers_linked = false;
}

// The exposure's label, the Unshare state and the redirect list, unless the dialog's own label
// change is being committed.
void exposure_refresh(LevelPropertiesDialog* d) {
  // Bit 0x2 of the guard is set while changed() commits a typed label. The commit's messages come
  // back here, and without the test they would rewrite the field under the user's caret.
  if (!d->level || !d->built || (d->guard & 0x2)) return;
  label_text(d);
  redirect_entries(d);
  d->redirect_value.choice = d->redirect_present;
  states_set(d);
  input_update(&d->label_input);
  button_update(&d->redirect_choice);
  button_update(&d->unshare_button);
  dialog_redraw(&d->window);
}

void xsheet_gone(XsheetWatcher* w) {
  LevelPropertiesDialog* d = dialog_of(w);
  // Marks this record as no longer linked, so that watchers_unlink leaves it alone. With the level
  // cleared as well, the close that follows gives no shared-level notice for an x-sheet that is
  // going away. scene_gone works in the same way for the scene's watcher.
  d->xsheet_watcher.back_link = nullptr;
  d->level = nullptr;
  side_dialogs_close(d);
  level_properties_close(d, 0);
}

// Any change to the x-sheet's levels can alter the sharing of the exposure and the names in the
// redirect list, so all of it is read anew.
void xsheet_levels_changed(XsheetWatcher* w, ColumnEntry*, const uint32_t*) { exposure_refresh(dialog_of(w)); }

void scene_gone(SceneWatcher* w) {
  auto* d = static_cast<LevelPropertiesDialog*>(w->user_data);
  d->scene_watcher.back_link = nullptr;
  d->level = nullptr;
  side_dialogs_close(d);
  level_properties_close(d, 0);
}

// A group name or the templates of the level changed, or an exposure column.
Status scene_message(SceneWatcher* w, int32_t number, void*, uint8_t tag, uint8_t subtag) {
  auto* d = static_cast<LevelPropertiesDialog*>(w->user_data);
  ColumnEntry* l = d->level;
  if (!l || !d->built) return STATUS_OK;
  // With bit 0x40 clear the message concerns tagged texts: '*' for group names and '+' for
  // templates, with tag 0 passing both tests. With the bit set, only messages whose low three bits
  // are 4 count, and they renew the label, the Unshare button and the redirect list.
  if (!(number & 0x40)) {
    const uint32_t own = l->settings[kLevelOwnGroupByte] & 0x7F;
    // Only the level's own group is of interest, unless bit 0x10 lifts that comparison. A field
    // being edited is left as it is, or the message would wipe out the text being typed.
    if ((tag == '*' || tag == 0) && !(d->group_input.input_flags & INPUT_EDITING) && (subtag == own || (number & 0x10))) {
      group_text(d);
      input_update(&d->group_input);
    }
    if ((number & 0x47) == 3 && (tag == '+' || tag == 0)) {
      states_set(d);
      button_update(&d->templates_button);
    }
    dialog_redraw(&d->window);
  } else if ((number & 7) == 4) {
    exposure_refresh(d);
  }
  return STATUS_OK;
}

void watchers_link(LevelPropertiesDialog* d) {
  XsheetRecord* x = d->level ? d->level->xsheet : nullptr;
  // Without an x-sheet or a scene nothing is linked and watchers_linked stays false, so
  // watchers_unlink has nothing to undo.
  if (!x || !x->scene) return;
  d->xsheet_watcher = XsheetWatcher{};
  xsheet_watcher_add(&d->xsheet_watcher, x);
  d->xsheet_watcher.flags = kXsheetWatchLevels | 8;
  d->xsheet_watcher.destroy = xsheet_gone;
  d->xsheet_watcher.change = xsheet_levels_changed;
  // The x-sheet watcher carries 32-bit words, so the address is split in two: 0x1122334455667788
  // is stored as 0x55667788 and 0x11223344. dialog_of must join them in the same order.
  const uint64_t self = reinterpret_cast<uintptr_t>(d);
  d->xsheet_watcher.words[0] = uint32_t(self);
  d->xsheet_watcher.words[1] = uint32_t(self >> 32);
  d->scene_watcher = SceneWatcher{};
  scene_watcher_add(&d->scene_watcher, x->scene);
  d->scene_watcher.destroy = scene_gone;
  d->scene_watcher.numbered_message = scene_message;
  d->scene_watcher.user_data = d;
  d->watchers_linked = true;
}

// Runs when the redirect question ends. Null data means the dialog has already let go of the
// question, because it closed or asked a new one, and nothing may be touched then. A refusal sets
// the menu back to the exposure the level still has.
void question_answered(MessageRequest* q, int32_t answer) {
  auto* d = static_cast<LevelPropertiesDialog*>(q->data);
  q->data = nullptr;
  if (!d) return;
  if (d->question == q) d->question = nullptr;
  const uint32_t chosen = uint32_t(q->values[0]);
  if (answer == 1 && chosen < kRedirectEntries && d->redirect_columns[chosen]) {
    level_properties_redirect(d, d->redirect_columns[chosen]);
  } else {
    d->redirect_value.choice = d->redirect_present;
    if (d->built) button_update(&d->redirect_choice);
    dialog_redraw(&d->window);
  }
}

// The menu already shows the chosen row, but the level is redirected only after the question is
// answered. Choosing the present exposure, or a row without one, asks nothing.
void redirect_ask(LevelPropertiesDialog* d, uint32_t chosen) {
  if (chosen == d->redirect_present || chosen >= kRedirectEntries || !d->redirect_columns[chosen]) return;
  if (d->question) {
    // Cutting the old question's link before closing it makes its answer callback return at once,
    // so it can't reset the menu for the new question.
    d->question->data = nullptr;
    message_window_close(d->question, 0);
  }
  d->question = nullptr;
  MessageRequest* q = window_question_open(&d->window, kTextRedirectQuestion, kRedirectButtons,
                                           MESSAGE_ICON_WARNING, nullptr, d, question_answered, nullptr);
  // When no question can be opened the redirect is dropped, and the menu must go back to the
  // present exposure instead of showing one that was never set.
  if (!q) {
    d->redirect_value.choice = d->redirect_present;
    if (d->built) button_update(&d->redirect_choice);
    return;
  }
  // The row travels in the question's first value, where question_answered reads it.
  q->values[0] = int32_t(chosen);
  display_bell();
  d->question = q;
}

// The first size: from the widest texts in the owner's fonts, else from the screen.
void first_size(LevelPropertiesDialog* d, XsheetWindow* owner, int32_t* width, int32_t* height) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t w, h;
  // The texts can be measured only in an open window; without one the size comes from the display.
  if (owner && (owner->window.flags & WINDOW_OPEN)) {
    const char* texts[kSublayerCount + 5];
    static const uint32_t kButtons[5] = {kTextTemplates, kTextNewUnder, kTextNewOver, kTextUnshare, kTextDelete};
    for (int i = 0; i < 5; ++i) texts[i] = message_text_or_empty(kButtons[i]);
    for (int i = 0; i < kSublayerCount; ++i) texts[5 + i] = message_text_or_empty(kSublayerTexts[i]);
    const char* labels[2] = {message_text_or_empty(kTextStereo), message_text_or_empty(kTextStereoAudio)};
    int32_t line = 0;
    const int32_t outset = 2 * std::max(theme_frame(THEME_LOOK_DIALOG), 0);
    const int32_t buttons = dialog_texts_widest(&owner->window, texts, kSublayerCount + 5, outset, &line);
    const int32_t label = dialog_texts_widest(&owner->window, labels, 2, 0, nullptr);
    // The width is the largest of three needs: with buttons 90 wide, labels 50 and a line of 14
    // these are 360, 300 and 364, so 364. The height is 32 rows of the line plus 6, here 640. Both
    // are then limited to half the display's width and its full height, and are at least 20.
    w = std::max({4 * buttons, 6 * label, 26 * line});
    h = 32 * (line + 6);
  } else {
    // On a display 1920 wide this gives 1200, which the limit below cuts to 960.
    w = geometry.width * 100 / 160;
    h = geometry.height;
  }
  (void)d;
  *width = std::max(20, std::min(w, geometry.width / 2));
  *height = std::max(20, std::min(h, geometry.height));
}

// Null when there is no shared state. The dialog then works without a remembered size and offset.
ShguiSettings* settings() {
  ShguiState* s = shgui_state();
  return s ? &s->settings : nullptr;
}

// The level groups dialog opened from this dialog: a chosen group becomes the level's group.
void groups_open(LevelPropertiesDialog* d) {
  ColumnEntry* l = d->level;
  if (!l || !l->xsheet) return;
  // Made on first use and kept for later openings until level_properties_free deletes it. If
  // memory runs out the button simply does nothing. templates_open handles its dialog in the same
  // way.
  if (!d->groups) d->groups = new (std::nothrow) LevelGroupsDialog{};
  if (!d->groups) return;
  level_groups_close_if_open(d->groups);
  d->groups->completion = level_group_chosen;
  // Opens at the right edge of this window, a little below its middle: for a height of 640 that is
  // 360 below the top.
  const int32_t x = d->window.x + d->window.width;
  const int32_t y = d->window.y + d->window.height / 2 + d->window.height / 16;
  level_groups_open(d->groups, l->xsheet, &d->window, &d->level, x, y, 0, l->settings[kLevelOwnGroupByte] & 0x7F, 0);
}

void templates_open(LevelPropertiesDialog* d) {
  if (!d->level) return;
  if (!d->templates) d->templates = new (std::nothrow) LevelTemplatesDialog{};
  if (!d->templates) return;
  level_templates_close_if_open(d->templates, 0);
  const int32_t x = d->window.x + d->window.width - d->window.height / 4;
  const int32_t y = d->window.y + d->window.height / 2;
  level_templates_open(d->templates, d->level, &d->window, x, y, 0);
}

// Closes the two dialogs but keeps their records for the next opening. level_properties_close
// doesn't touch them, so code that ends the dialog or moves it to another level calls this first.
void side_dialogs_close(LevelPropertiesDialog* d) {
  if (d->groups) level_groups_close_if_open(d->groups);
  if (d->templates) level_templates_close_if_open(d->templates, 0);
}

// Asks the key map instead of testing a fixed modifier, so it follows whatever is bound to that
// action. The sliders, the number fields and the New buttons pass the answer on.
bool alt_held(uint32_t flags) { return keymap_lookup_buttons(flags, 0) == action("alt_menu1"); }

void group_typed(LevelPropertiesDialog* d) {
  ColumnEntry* l = d->level;
  if (!l || !l->xsheet) return;
  // The typed text is parsed to a group number. When that is the level's own group nothing is
  // recorded, but the field is rewritten in the form layer_letter_name gives it.
  const uint32_t g = layer_letter_parse(l->xsheet->scene, d->group_name);
  if (g == (l->settings[kLevelOwnGroupByte] & 0x7F)) {
    group_text(d);
    if (d->built) input_update(&d->group_input);
    return;
  }
  level_properties_change(d, kLpGroup, g);
}

// A click on the scope box opens the scope menu at the pointer with the present scope marked;
// the box takes the chosen entry and reports it as its state.
void scope_clicked(LevelPropertiesDialog* d, const MessageRecord* m) {
  // The box reports in two ways: a request for the menu, and later the state taken from the chosen
  // entry. Once the menu has been opened for a request, a further request is ignored while the
  // served flag stands. If opening fails the flag stays clear, so the next click can try again.
  CheckBoxGadget& box = d->scope_box;
  if (box.check_flags & CHECK_MENU_REQUESTED) {
    box.check_flags &= ~CHECK_MENU_REQUESTED;
    if (box.check_flags & CHECK_MENU_SERVED) return;
    d->scope_menu_value.choice = d->scope;
    if (choice_button_reinit(&d->scope_menu, m->x, m->y) == STATUS_OK) box.check_flags |= CHECK_MENU_SERVED;
    return;
  }
  // The box's state becomes the scope, no higher than kScopeGroup, and is written back so that the
  // box and the scope agree.
  d->scope = std::min(d->scope_value.choice, kScopeGroup);
  d->scope_value.choice = d->scope;
}

// Handles every report from the gadgets, and key() sends its own made-up reports through here as
// well. A gadget has already put its new state in its value record, so the code only says which
// record to read. With no level nothing is done, not even for Help or Close.
void changed(LevelPropertiesDialog* d, MessageRecord* m) {
  const uint32_t code = payload_u32(m, 0);
  ColumnEntry* level = d->level;
  if (!level) return;
  // New under and New over answer the menu entry chosen in their value word (0 for a click on the
  // caption): the button is told by its value record, and its value word becomes its code again.
  const void* record = payload_pointer(m, 8);
  if (record == &d->new_under_value || record == &d->new_over_value) {
    const bool over = record == &d->new_over_value;
    GadgetValue& v = over ? d->new_over_value : d->new_under_value;
    v.value = over ? kLpNewOver : kLpNewUnder;
    v.choice = 0;
    level_properties_new_level(d, over, code, alt_held(m->flags));
    return;
  }
  // The box has already flipped its state, so its choice is the new value of the bit, not a
  // request to toggle.
  if (code >= kLpSublayer1 && code < kLpSublayer1 + kSublayerCount) {
    level_properties_change(d, code, d->sublayer_values[code - kLpSublayer1].choice);
    return;
  }
  for (int i = 0; i < kLevelValueCount; ++i) {
    LpValueRow& r = d->values[i];
    if (code == kValues[i].code - 1) {
      // The slider moves its field too.
      r.value.magnitude = r.slider_value.position;
      input_update(&r.input);
      // The moves of one drag make one undo step.
      d->merge_key = (r.slider.gadget.flags & GADGET_GRAB) ? 0x10000 | code : 0;
      level_properties_change_linked(d, kValues[i].code, r.slider_value.position, alt_held(m->flags));
      d->merge_key = 0;
      return;
    }
    if (code == kValues[i].code) {
      // A field also reports while it is being typed in. Only the end of the edit counts, and the
      // flag is cleared so that the next report isn't taken for an end.
      if (!(r.input.input_flags & INPUT_ENDED)) return;
      r.input.input_flags &= ~INPUT_ENDED;
      // The slider follows the field but can't go past its range: 300 would put it at 255.
      r.slider_value.position = std::min(r.value.magnitude, 255u);
      scroller_update(&r.slider);
      level_properties_change_linked(d, code, r.value.magnitude, alt_held(m->flags));
      return;
    }
  }
  switch (code) {
    case kLpName:
      if (!(d->name_input.input_flags & INPUT_ENDED)) return;
      d->name_input.input_flags &= ~INPUT_ENDED;
      // A cancelled edit puts the level's name back in the field and records nothing; without this
      // test the abandoned text would become the name.
      if (d->name_input.input_flags & INPUT_CANCELLED) {
        text_copy_chars(level->name ? level->name : "", d->name, sizeof d->name);
        input_update(&d->name_input);
        return;
      }
      name_take(d);
      return;
    case kLpRedirect: redirect_ask(d, d->redirect_value.choice); return;
    case kLpLabel: {
      // Unlike the other text fields, the label is taken at every change when the look's
      // complexity is above 1, and only at the end of the edit otherwise.
      if (!(d->label_input.input_flags & INPUT_ENDED) && theme_complexity(widget_look(&d->label_input.gadget)) <= 1)
        return;
      d->label_input.input_flags &= ~INPUT_ENDED;
      char ascii[kLabelBytes + 1] = {};
      ExposureColumn* e = level->column;
      if (!e) return;
      label_kept(d->label, ascii);
      // The label keeps plain ASCII: the field shows what is kept, not the accents typed; the
      // caret stays after the same characters.
      if (std::strcmp(d->label, ascii) != 0) {
        uint32_t caret = 0;
        // The caret is counted in characters, because the kept text can use fewer bytes for each.
        // With a three-byte accented letter followed by "b" and the caret at byte 4, two
        // characters lie before it; the kept text is two bytes long and the caret lands at 2.
        for (uint32_t at = 0; at < d->label_input.cursor && d->label[at]; at = text_next_char(d->label, at)) ++caret;
        std::memcpy(d->label, ascii, sizeof ascii);
        uint32_t cursor = 0;
        for (; caret > 0 && d->label[cursor]; --caret) cursor = text_next_char(d->label, cursor);
        d->label_input.cursor = cursor;
        input_update(&d->label_input);
      }
      // Nothing is committed when the label is unchanged. The length test matters for longer
      // names: "ABCDE" agrees with "ABCD" in four bytes, but still has to be shortened.
      if (!std::strncmp(e->content_name, ascii, kLabelBytes) && std::strlen(e->content_name) <= kLabelBytes) return;
      // Held until the commit is done, so that exposure_refresh and level_properties_refresh leave
      // the field alone while this change is reported back to the dialog.
      d->guard |= 0x2;
      // Clearing the whole name first leaves a zero after the four bytes copied next.
      std::memset(e->content_name, 0, sizeof e->content_name);
      std::memcpy(e->content_name, ascii, kLabelBytes);
      e->flags |= kColumnGroupsChanged;
      if (SceneRecord* s = level->xsheet ? level->xsheet->scene : nullptr) {
        // The commit tells every level that shows the exposure, so each table draws its head anew.
        s->flags |= kSceneColumnChanged;
        scene_set_modified(s, 1);
        scene_commit_pending(s);
      }
      d->guard &= ~0x2u;
      return;
    }
    case kLpStereo: level_properties_change(d, code, d->stereo.value.choice); return;
    case kLpStereoAudio: level_properties_change(d, code, d->stereo_audio.value.choice); return;
    case kLpType: level_properties_change(d, code, d->type.value.choice); return;
    case kLpLinear: level_properties_change(d, code, d->linear_value.choice); return;
    case kLpGroup:
      if (!(d->group_input.input_flags & INPUT_ENDED)) return;
      d->group_input.input_flags &= ~INPUT_ENDED;
      group_typed(d);
      return;
    case kLpPegs: level_properties_change(d, code, d->pegs.value.choice); return;
    case kLpSelfMask:
      level_properties_change(d, code, d->self_mask.value.choice);
      // The level's change has been made; the layer menu now looks active or inactive according to
      // the new choice.
      inactive_look(&d->self_mask_layer.gadget, d->self_mask.value.choice == 0);
      button_update(&d->self_mask_layer);
      dialog_redraw(&d->window);
      return;
    case kLpSelfMaskLayer: level_properties_change(d, code, d->self_mask_layer_value.choice); return;
    case kLpNewUnder:
    case kLpNewOver: {
      GadgetValue& v = code == kLpNewUnder ? d->new_under_value : d->new_over_value;
      // The entry is read before the choice goes back to 0, which returns the button to its
      // caption.
      const uint32_t entry = v.choice;
      v.choice = 0;
      level_properties_new_level(d, code == kLpNewOver, entry, alt_held(m->flags));
      return;
    }
    case kLpUnshare:
      // The inactive look doesn't stop the click from arriving, so an exposure that isn't shared
      // is refused here.
      if (!(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK)) level_properties_unshare(d);
      return;
    case kLpDelete: level_properties_delete(d); return;
    case kLpTemplates: templates_open(d); return;
    case kLpGroups: groups_open(d); return;
    case kLpScope: scope_clicked(d, m); return;
    case kLpHelp: hook_help_show(kHelpTopic); return;
    case kLpClose:
      side_dialogs_close(d);
      level_properties_close(d, 0);
      return;
    default: return;
  }
}

// The sublayer keys toggle one bit; "clear" clears them all (when any is set), "invert" inverts
// them; a typed letter picks a level type, or else the pegs.
void key(LevelPropertiesDialog* d, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  const uint32_t a = keymap_lookup(KeyInput{k->key_code, k->ascii, 0, m->flags}, kKeyContext);
  const bool release = (m->flags & MF_OFF) != 0;
  // These four act when the key is released, and only if the same action was pressed in this
  // dialog before. A release whose press went elsewhere is swallowed without effect.
  for (const char* armed_name : {"help", "close", "level_groups_dialog", "level_templates_dialog"}) {
    if (!a || a != action(armed_name)) continue;
    if (!release) {
      d->key_armed = true;
      d->armed_action = a;
      return;
    }
    if (!d->key_armed || d->armed_action != a) return;
    d->key_armed = false;
    // Built from zero, so the record pointer in it matches neither New button and changed() goes
    // by the code alone.
    MessageRecord c{};
    c.target = &d->window;
    c.code = MSG_CHANGED;
    const uint32_t code = a == action("help") ? kLpHelp : a == action("close") ? kLpClose
                          : a == action("level_groups_dialog") ? kLpGroups : kLpTemplates;
    payload_put_u32(&c, code);
    changed(d, &c);
    return;
  }
  if (release || !d->level) {
    window_default_handler(m);
    return;
  }
  ColumnEntry* l = d->level;
  static const char* const kLayers[kSublayerCount] = {"layer_1", "layer_2", "layer_3", "layer_4",
                                                      "layer_5", "layer_6", "layer_7", "layer_8"};
  for (int i = 0; a && i < kSublayerCount; ++i)
    if (a == action(kLayers[i])) {
      // The new state is the opposite of the level's own bit, not of the check box, so the result
      // is right even if the box is out of step.
      level_properties_change(d, kLpSublayer1 + uint32_t(i), ((l->settings[kSublayerByte] >> i) & 1) ? 0 : 1);
      return;
    }
  if (a && a == action("clear")) {
    // A level without sublayers is left alone, so no empty change is made.
    if (l->settings[kSublayerByte]) level_properties_change(d, kLpAllSublayers, 0);
    return;
  }
  if (a && a == action("invert")) {
    // The complement is computed as an int, and the cast brings it back to eight bits: 0x05
    // becomes 0xFA instead of a number with all the upper bits set.
    level_properties_change(d, kLpAllSublayers, uint8_t(~l->settings[kSublayerByte]));
    return;
  }
  if (a && a == action("f_delete")) {
    MessageRecord c{};
    c.code = MSG_CHANGED;
    payload_put_u32(&c, kLpDelete);
    changed(d, &c);
    return;
  }
  const char ch = char(std::toupper(k->character ? k->character : k->ascii));
  // Which characters count as typed depends on two message flags: with 0x4 any character does,
  // with 0x1 alone any but '0'.
  const bool typed = ch && ((m->flags & 0x4) || (ch != '0' && (m->flags & 0x1)));
  const int type = typed ? level_type_of_key(ch) : -1;
  if (type >= 0) {
    level_properties_change(d, kLpType, uint32_t(type));
    return;
  }
  // -1 stands for no pegs key, since 0 is a real choice. The keys used here, the digits and G to
  // L, don't occur in the type table, which is searched first; a new type key taken from them
  // would hide the pegs choice.
  int32_t pegs = -1;
  if (typed) {
    if (ch == '0') pegs = 0;
    else if (ch == 'L') pegs = 1;
    else if (ch == 'G') pegs = 2;
    else if (ch >= '1' && ch <= '9') pegs = 3 + (ch - '1');
    else if (ch >= 'H' && ch <= 'K') pegs = 12 + (ch - 'H');
  }
  if (pegs >= 0) {
    level_properties_change(d, kLpPegs, uint32_t(pegs));
    return;
  }
  window_default_handler(m);
}

}  // namespace

// Brings the gadgets in line with the level after any change to it. Values come first because
// states_set depends on them. The label is skipped while its own change is being committed, and
// the group while it is being edited.
void level_properties_refresh(LevelPropertiesDialog* d) {
  if (!d->level || !d->built) return;
  values_take(d);
  if (!(d->guard & 0x2)) {
    label_text(d);
    input_update(&d->label_input);
  }
  if (!(d->group_input.input_flags & INPUT_EDITING)) {
    group_text(d);
    input_update(&d->group_input);
  }
  states_set(d);
  gadgets_update(d);
  dialog_redraw(&d->window);
}

// With mode 0 this opens the dialog for a level, closing it first if it is in use. Any other mode
// is the second half of a rebuild: the window, level and watchers are still there, only the
// gadgets are made again, and level, owner, x and y are not used.
Status level_properties_dialog(LevelPropertiesDialog* d, ColumnEntry* level, XsheetWindow* owner, int32_t x,
                               int32_t y, int32_t mode) {
  if (mode) {
    // The build pass of a rebuild: the open dialog's gadgets made again in place.
    if (!(d->window.flags & WINDOW_OPEN) || !d->level) return STATUS_DENIED;
    if (!d->built) {
      gadgets_build(d);
      layout(d);
    }
    return STATUS_OK;
  }
  // Must precede window_init: closing stores the old window's size and offset, takes it off the
  // window list and frees its watcher, all of which depend on fields that are set anew below.
  level_properties_close(d, 0);
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.owner = owner ? &owner->window : nullptr;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.handler = level_properties_handler;
  d->owner = owner;
  d->level = level;
  d->question = nullptr;
  d->guard = 0;
  d->key_armed = false;
  ShguiSettings* s = settings();
  int32_t width = 0, height = 0;
  // A width above 0 means a size was stored before. Otherwise the computed one is stored at once,
  // so the next opening uses it too.
  if (s && s->props_size[0] > 0) {
    width = s->props_size[0];
    height = s->props_size[1];
  } else {
    first_size(d, owner, &width, &height);
    if (s) {
      s->props_size[0] = width;
      s->props_size[1] = height;
    }
  }
  d->watcher = level_watcher_new(level);
  if (!d->watcher) return STATUS_NO_MEMORY;
  *reinterpret_cast<LevelPropertiesDialog**>(d->watcher->data) = d;
  d->watcher->destroy = level_gone;
  d->watcher->change = level_changed;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  d->open_x = x;
  d->open_y = y;
  d->window.width = width;
  d->window.height = height;
  const int32_t dx = s ? s->props_offset[0] : 0, dy = s ? s->props_offset[1] : 0;
  // The window is centred on the asked point, moved by the remembered offset and kept on the
  // display. With x 500, width 400 and offset 20 it starts at 320. On a display 1920 wide, x 1900
  // would give 1720 and is held at 1520. Taking the maximum last keeps the left edge visible even
  // for a window wider than the display.
  d->window.x = std::max(0, std::min(x - width / 2 + dx, geometry.width - width));
  d->window.y = std::max(0, std::min(y + dy, geometry.height - height));
  d->window.title = message_text_or_empty(kTextTitle);
  window_add(&d->window);
  if (window_open(&d->window) != STATUS_OK) {
    // Undoes the steps taken so far in the dialog: the watcher, the level and the place on the
    // window list. No gadgets exist yet and the other watchers aren't linked.
    level_watcher_free(d->watcher);
    d->watcher = nullptr;
    d->level = nullptr;
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  // layout comes last because it reads the minimum sizes of the finished gadgets.
  gadgets_build(d);
  watchers_link(d);
  layout(d);
  return STATUS_OK;
}

// Releases the gadgets and, with mode 0, takes down everything else. It returns at once when the
// window is neither open nor built, so closing twice does no harm. The groups and templates
// dialogs are not closed here.
void level_properties_close(LevelPropertiesDialog* d, int32_t mode) {
  if (!(d->window.flags & WINDOW_OPEN) && !d->built) return;
  gadgets_release(d);
  // A rebuild stops at this point: the window stays open, with its level and watchers, until the
  // second pass makes the gadgets again.
  if (mode) return;
  if (d->question) {
    // The question may still call back while it closes; with its data null the answer no longer
    // reaches this dialog.
    d->question->data = nullptr;
    message_window_close(d->question, 0);
    d->question = nullptr;
  }
  if (ShguiSettings* s = settings(); s && (d->window.flags & WINDOW_OPEN)) {
    s->props_size[0] = d->window.width;
    s->props_size[1] = d->window.height;
    // The reverse of the placing in level_properties_dialog: opened at x 500 with width 400 and
    // now standing at 350, the window is 50 right of its default place. Measuring from the asked
    // point lets the next opening keep the same distance from wherever it is asked.
    s->props_offset[0] = d->window.x - (d->open_x - d->window.width / 2);
    s->props_offset[1] = d->window.y - d->open_y;
  }
  if (d->watcher) level_watcher_free(d->watcher);
  d->watcher = nullptr;
  watchers_unlink(d);
  // The dialog lets go of the level before the notice is given, so nothing the notice sets off
  // finds it still there. The gone callbacks cleared the level earlier, and then there is no
  // notice.
  ColumnEntry* level = d->level;
  d->level = nullptr;
  if (level) shared_level_notice(level, d->owner ? &d->owner->window : nullptr);
  window_close_if_open(&d->window);
  window_remove(&d->window);
}

// The final clean-up, for when the dialog itself is about to go. Both side dialogs are closed
// before they are deleted. The record d is left to the caller.
void level_properties_free(LevelPropertiesDialog* d) {
  side_dialogs_close(d);
  level_properties_close(d, 0);
  delete d->groups;
  delete d->templates;
  d->groups = nullptr;
  d->templates = nullptr;
}

int level_properties_handler(MessageRecord* m) {
  // The message's target is the dialog's window record, so this cast holds only as long as window
  // is the first member of LevelPropertiesDialog.
  auto* d = reinterpret_cast<LevelPropertiesDialog*>(m->target);
  if (!d) return 0;
  switch (m->code) {
    case MSG_CHANGED:
      changed(d, m);
      return 0;
    case MSG_KEY:
      key(d, m);
      return 0;
    case MSG_CLOSE_REQUEST:
      side_dialogs_close(d);
      level_properties_close(d, 0);
      return 0;
    case MSG_CLOSE:
      // A pending own-name edit is taken before the window goes.
      if (d->level && d->built && std::strcmp(d->name, d->level->name ? d->level->name : "") != 0) {
        name_take(d);
      }
      side_dialogs_close(d);
      level_properties_close(d, 0);
      return 0;
    case MSG_REBUILD:
      if (!(d->window.flags & WINDOW_OPEN)) return 0;
      // A rebuild arrives as two messages: the one with MF_OFF releases the gadgets, the other
      // makes them again. Both pass -1, so the window itself stays open.
      if (m->flags & MF_OFF) {
        level_properties_close(d, -1);
      } else {
        level_properties_dialog(d, d->level, d->owner, 0, 0, -1);
      }
      return 0;
    case MESSAGE_RESIZED:
      layout(d);
      return 0;
    default:
      return window_default_handler(m);
  }
}

void level_group_chosen(LevelGroupsDialog* groups, uint32_t group, int32_t flag) {
  if (flag) return;
  // The callback gets only the groups dialog, so the properties dialog it belongs to is found by
  // going through the x-sheet windows. A nonzero flag changes nothing, and choosing the level's
  // present group only renews the text in the field.
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next) {
    LevelPropertiesDialog* d = w->level_properties;
    if (!d || d->groups != groups || !d->level) continue;
    if (group == (d->level->settings[kLevelOwnGroupByte] & 0x7F)) {
      group_text(d);
      if (d->built) input_update(&d->group_input);
      return;
    }
    level_properties_change(d, kLpGroup, group);
    return;
  }
}

// One callback for several actions on a level in a table; data means something different for each
// kind. It works on the first x-sheet window that shows the level's x-sheet and does nothing if
// there is none.
void xsheet_level_action(void*, ColumnEntry* level, void* data, int32_t x, int32_t y, int32_t kind) {
  if (!level) return;
  XsheetWindow* w = xsheet_windows_first();
  while (w && w->xsheet != level->xsheet) w = w->next;
  if (!w) return;
  LevelPropertiesDialog* d = w->level_properties;
  const bool open = d && (d->window.flags & WINDOW_OPEN) && d->level;
  LevelGroupsDialog* groups = d ? d->groups : nullptr;
  // The table's heads react to the groups dialog only when it was opened with cell code 0.
  const bool groups_open = groups && level_groups_is_open(groups) && groups->cell_code == 0;
  switch (kind) {
    case kLevelActionOpen:
      if (!w->level_properties) w->level_properties = new (std::nothrow) LevelPropertiesDialog{};
      if (!w->level_properties) return;
      // The side dialogs still serve the level shown before, and level_properties_dialog doesn't
      // close them.
      side_dialogs_close(w->level_properties);
      {
        // The point is in the window that asked (the sender), else in the x-sheet window.
        const WindowRecord* base = data ? static_cast<const WindowRecord*>(data) : &w->window;
        level_properties_dialog(w->level_properties, level, w, base->x + x, base->y + y, 0);
      }
      return;
    case kLevelActionToggleGroup: {
      if (!groups_open || groups->selected_group == 0) return;
      const uint32_t g = groups->selected_group & 0x7F;
      // The groups are bits in four words of 32: group 37 is bit 5 of word 1. The mask names the
      // one bit to change and values gives its new state, the opposite of the present one, so the
      // level's other groups stay as they are.
      const uint32_t bit = 1u << (g & 31);
      uint32_t mask[4] = {}, values[4] = {};
      mask[g >> 5] = bit;
      values[g >> 5] = (level->groups[g >> 5] & bit) ? 0 : bit;
      level_set_groups(level, mask, values);
      // The group change is announced first and the commit follows, so one toggle is complete when
      // the action returns.
      xsheet_notify_group_changes(level->xsheet);
      if (SceneRecord* s = level->xsheet->scene) scene_commit_pending(s);
      return;
    }
    case kLevelActionHeadQuery: {
      if (!data) return;
      // Here data is a byte of marks owned by the caller. Bits are only added, so whatever was set
      // before stays.
      uint8_t* mark = static_cast<uint8_t*>(data);
      // A level showing another exposure than the dialog's level can be redirected to.
      if (open && level->column != d->level->column) *mark |= kHeadRedirectTarget;
      if (groups_open && groups->selected_group) {
        const uint32_t g = groups->selected_group & 0x7F;
        *mark |= (level->groups[g >> 5] >> (g & 31)) & 1 ? kHeadGroupMember : kHeadGroupOther;
      }
      return;
    }
    case kLevelActionHeadRedirect: {
      if (!open) return;
      // Looks for the row that holds the exposure of the level that was clicked. If it isn't in
      // the list, or is the one the dialog's level already shows, nothing is asked.
      uint32_t row = 0;
      while (row < kRedirectEntries && (!d->redirect_columns[row] || d->redirect_columns[row] != level->column)) ++row;
      if (row >= kRedirectEntries || row == d->redirect_present) return;
      // The menu shows the new row while the question is open; a refusal, or a question that can't
      // be opened, sets it back.
      d->redirect_value.choice = row;
      button_update(&d->redirect_choice);
      redirect_ask(d, row);
      return;
    }
    default:
      return;
  }
}
