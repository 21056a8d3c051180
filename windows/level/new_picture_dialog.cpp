// The Create new picture dialog: building and laying out its gadgets, its commands (sizes from
// the canvas, number fields with percent forms, the shape slider, the switches and their
// activity), the settings file requests, and making the picture item.
#include "windows/level/new_picture_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/data_file_requests.h"
#include "capture/picture_item_operation.h"
#include "capture/picture_item_write.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "paint/picture_window_state.h"
#include "scene/movie_record.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"
#include "windows/dialog_parts.h"
#include "windows/window_question.h"
#include "windows/level/level_window.h"
#include "windows/level/movies_dialog.h"
#include "foundation/text_format.h"


namespace {

// Runs the dialog that collects the size, shape, offsets and switches of a new picture and creates
// it under a chosen name. Gadget messages pass through the handler to command(), which calls a
// function per kind of gadget; that function edits the values record and shows the result in the
// gadgets again. The picture window state points to its dialog, and callers and the settings
// request find the dialog through it. Gadgets can be released and built anew while the values
// stay. Creation either copies from the canvas or writes an empty or filled item directly.
constexpr uint32_t kTextTitle = 10113, kTextShape = 10114, kTextItem = 4281, kTextCalculate = 10115,
                   kTextShrink = 10151, kTextExpand = 10153, kTextWidth = 20509, kTextHeight = 20511,
                   kTextXOffset = 10133, kTextYOffset = 10135, kTextLoad = 10137, kTextSave = 10139,
                   kTextLoadTitle = 10141, kTextSaveTitle = 10143, kTextCreate = 10145,
                   kTextThisName = 10147, kTextNext = 10149, kTextClose = 1;
// This array, kBoxCommands and the flag list in box_flag share one order: index i must mean the
// same switch in all three, and kVectors and kStretch are positions in it.
constexpr uint32_t kBoxTexts[kNpBoxes] = {10117, 10119, 10121, 10127, 10129, 10131};
constexpr uint32_t kBoxCommands[kNpBoxes] = {kNpFixed, kNpPegs, kNpVectors, kNpFill, kNpCopy, kNpStretch};
constexpr int32_t kVectors = 2, kStretch = 5;  // indexes of boxes
constexpr uint32_t kReadError = 0x10000C;
// Bits of the picture window state's flags: the first blocks creation, the second says that
// selection_rect counts when sizes are calculated from the canvas.
constexpr uint32_t kBusyFlag = 0x4000, kSelectionFlag = 0x8000000;
constexpr uint32_t kAltMenu1 = 25;
// The question before creating over an existing item; Cancel is the default, answer 2 creates.
constexpr uint32_t kTextOverExisting = 0x200086, kTextCancel = 9;
// The zero ends the list. Create stands second, which matches kAnswerCreate, so the order and that
// constant must change together.
const uint32_t kOverExistingButtons[] = {kTextCancel, kTextCreate, 0};
constexpr int32_t kAnswerCreate = 2;

// Null when there is no picture or it has no dialog. Closing clears the field before the record is
// freed.
NewPictureDialog* dialog_of(PictureWindowState* p) {
  return p ? static_cast<NewPictureDialog*>(p->new_picture_dialog) : nullptr;
}
// The window stays open through a rebuild while its gadgets are released, so the open flag alone
// does not permit drawing.
bool shown(const NewPictureDialog* d) { return d->built && (d->window.flags & WINDOW_OPEN); }
void redraw(NewPictureDialog* d, GadgetRecord* g) {
  if (shown(d)) gadget_draw(g);
}

// Returns a reference, so boxes_show reads and boxes_command writes a switch through the same
// table. There is no range check: i must lie below kNpBoxes.
bool& box_flag(NewPictureValues& v, int32_t i) {
  bool* flags[kNpBoxes] = {&v.fixed_aspect, &v.with_pegs, &v.with_vectors, &v.fill, &v.copy, &v.stretch};
  return *flags[i];
}

// Changes the inactive look and the taking of messages together, in opposite directions. The look
// flag alone decides whether there is anything to do, so other code must not change one of the two
// flags by itself.
void inactive_set(NewPictureDialog* d, GadgetRecord* g, bool inactive) {
  if (bool(g->flags & GADGET_INACTIVE_LOOK) == inactive) return;
  if (inactive) g->flags = (g->flags | GADGET_INACTIVE_LOOK) & ~GADGET_TAKES_MESSAGES;
  else g->flags = (g->flags & ~GADGET_INACTIVE_LOOK) | GADGET_TAKES_MESSAGES;
  redraw(d, g);
}

// The check boxes show the values; the fields their texts.
void boxes_show(NewPictureDialog* d) {
  for (int32_t i = 0; i < kNpBoxes; ++i) {
    const uint32_t on = box_flag(d->values, i) ? 1 : 0;
    // A clicked box already holds its new state, so it is skipped here. Clicking Fill while Copy
    // is on redraws just the Copy box, which goes from 1 to 0.
    if (d->box_values[i].choice == on) continue;
    d->box_values[i].choice = on;
    redraw(d, &d->boxes[i].gadget);
  }
}

void field_show(NewPictureDialog* d, int32_t i) {
  const NewPictureValues& v = d->values;
  const uint32_t magnitude[kNpFields] = {v.width, v.height, v.x_offset, v.y_offset};
  const bool negative[kNpFields] = {false, false, v.x_negative, v.y_negative};
  char text[16];
  // A zero magnitude gets no sign: 25 with the negative flag gives "-25", 0 with it gives "0". The
  // longest text, ten digits and a sign, fits the 16 bytes.
  std::snprintf(text, sizeof text, "%s%u", negative[i] && magnitude[i] ? "-" : "", magnitude[i]);
  // The buffer is the one the input gadget edits, so this compares with what the user has typed,
  // not with the last text shown.
  if (std::strcmp(text, d->field_texts[i]) == 0) return;
  std::strcpy(d->field_texts[i], text);
  if (shown(d)) notify_value(&d->fields[i].gadget);
}

void shape_show(NewPictureDialog* d) {
  char name[40];
  // The slider counts from 0 while shapes start at kNewPictureAspectLeast; the offset is added
  // wherever a slider position is used as a shape.
  field_aspect_name(d->values.slider + kNewPictureAspectLeast, name, sizeof name);
  const FormatItem item = format_text(name, true);
  text_format(message_text_or_empty(kTextShape), &item, d->shape_label, sizeof d->shape_label, 0);
  // After a move of the slider its record already holds this position, and only the label needs a
  // refresh.
  if (d->shape_value.position != d->values.slider) {
    d->shape_value.position = d->values.slider;
    if (shown(d)) scroller_update(&d->shape_slider), gadget_draw(&d->shape_slider.gadget);
  }
  if (shown(d)) notify_value(&d->labels[3].gadget);
}

void all_show(NewPictureDialog* d) {
  for (int32_t i = 0; i < kNpFields; ++i) field_show(d, i);
  shape_show(d);
  boxes_show(d);
}

// Sets the numbers that percent entries in the four fields refer to. The offset bases depend on
// the new size as well as on the canvas, so this has to run again after a change of either.
void bases_update(NewPictureDialog* d) {
  const PictureWindowState* p = d->picture;
  // A negative canvas size would become a huge unsigned base, so it counts as 0.
  d->bases[0] = uint32_t(std::max(p->canvas_width, 0));
  d->bases[1] = uint32_t(std::max(p->canvas_height, 0));
  d->bases[2] = new_picture_offset_base(d->values.width, d->bases[0]);
  d->bases[3] = new_picture_offset_base(d->values.height, d->bases[1]);
}

// "With picture vectors" takes input only with Copy on and a current picture with a camera
// transform.
void vectors_check(NewPictureDialog* d) {
  inactive_set(d, &d->boxes[kVectors].gadget, !(d->values.copy && d->has_transform));
}

// Stretch follows Copy; the offsets take input with Copy on and Stretch off.
void activity(NewPictureDialog* d) {
  inactive_set(d, &d->boxes[kStretch].gadget, !d->values.copy);
  const bool offsets = d->values.copy && !d->values.stretch;
  for (int32_t i : {2, 3}) inactive_set(d, &d->fields[i].gadget, !offsets);
  // Label and field indexes differ by two here: labels 4 and 5 belong to fields 2 and 3, because
  // label 0 names the item and label 3 shows the shape.
  for (int32_t i : {4, 5}) inactive_set(d, &d->labels[i].gadget, !offsets);
}

void first_values(NewPictureDialog* d) {
  // The first size and shape are those of the movie of the window's scene.
  const auto* scene = static_cast<const SceneRecord*>(d->picture->scene);
  const MovieRecord* movie = scene ? scene->movie : nullptr;
  new_picture_first_size(movie != nullptr, movie ? uint32_t(std::max(movie->width, 0)) : 0,
                         movie ? uint32_t(std::max(movie->height, 0)) : 0, movie ? movie->aspect : 0, &d->values);
  // Settings 1 and 2 both switch the pegs on; new_picture_create later takes 2 as the top bar and
  // any other value as the bottom one.
  d->values.with_pegs = pegbar_setting() == 1 || pegbar_setting() == 2;
  const char* item = d->picture->item_name;
  // The fallback name ends in a number, so the loop below has something to raise: with a1 and a2
  // taken it offers a3.
  std::snprintf(d->name, sizeof d->name, "%s", item && *item ? item : "a1");
  // The offered name is a free one: the name's last number is raised past every existing item.
  while (picture_target_find(d->picture, d->name)) {
    // A step that leaves the name unchanged would make the loop endless. It then stops with the
    // taken name, and creating under that name goes through over_existing_asked.
    char before[kNpNameBytes];
    std::memcpy(before, d->name, sizeof before);
    text_number_step(d->name, 1, int32_t(kNpNameBytes), 0, 0, 0);
    if (std::strcmp(before, d->name) == 0) return;
  }
}

void attach(NewPictureDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// The value record is filled before the constructor gets its address. Callers pass members of the
// dialog for both records, so they last as long as the window.
void button_make(NewPictureDialog* d, ButtonConstructor make, ButtonGadget* b,
                 GadgetValue* v, uint32_t command, uint32_t text) {
  *v = dialog_text_value(command, text);
  make(b, v, &d->window);
  attach(d, &b->gadget);
}

// Fills gadget and value records that are members of the dialog. On a rebuild gadgets_release must
// have run first; the values and the chosen entries of the choice buttons carry over.
void gadgets_build(NewPictureDialog* d) {
  WindowRecord* w = &d->window;
  const uint32_t label_texts[6] = {kTextItem, kTextWidth, kTextHeight, 0, kTextXOffset, kTextYOffset};
  for (int32_t i = 0; i < 6; ++i) {
    // Label 3 has no fixed text: it points to shape_label, which shape_show rewrites in place.
    d->label_values[i] = i == 3 ? GadgetValue{0, 0, VALUE_TEXT, d->shape_label} : dialog_text_value(0, label_texts[i]);
    label_init(&d->labels[i], &d->label_values[i], w);
    d->labels[i].align = LABEL_LEFT | LABEL_VCENTRE;
    attach(d, &d->labels[i].gadget);
  }
  // The popup menu is bound to the window but not attached as a gadget, so the layout gives it no
  // place. The shape slider's context menu uses it.
  d->popup_value = GadgetValue{0, 99, VALUE_ARRAY_RAW, nullptr};
  button_init(&d->popup_menu, &d->popup_value, w);
  d->popup_menu.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->popup_menu, &d->popup_value, w);
  // The input edits d->name itself, so commands and creation read the current name without a copy
  // step.
  d->name_value = TextValue{kNpName, 0, d->name, kNpNameBytes, kNpNameBytes - 1};
  input_init(&d->name_field, &d->name_value, w);
  attach(d, &d->name_field.gadget);
  d->calculate_texts[0] = message_text_or_empty(kTextCalculate);
  d->calculate_texts[1] = message_text_or_empty(kTextShrink);
  d->calculate_texts[2] = message_text_or_empty(kTextExpand);
  d->calculate_texts[3] = nullptr;
  // The old choice is read while the new record is made, so a rebuild keeps the chosen entry. In a
  // new dialog it is 0 because the memory starts zeroed.
  d->calculate_value = GadgetValue{kNpCalculate, d->calculate_value.choice, VALUE_ARRAY, d->calculate_texts};
  button_choice_init(&d->calculate_button, &d->calculate_value, w);
  attach(d, &d->calculate_button.gadget);
  const uint32_t field_commands[kNpFields] = {kNpWidth, kNpHeight, kNpXOffset, kNpYOffset};
  for (int32_t i = 0; i < kNpFields; ++i) {
    d->field_values[i] = TextValue{field_commands[i], 0, d->field_texts[i], sizeof d->field_texts[i],
                                   sizeof d->field_texts[i] - 1};
    input_init(&d->fields[i], &d->field_values[i], w);
    attach(d, &d->fields[i].gadget);
  }
  // Just the width and height fields get a menu of standard sizes; size_command reads the chosen
  // entry with field_menu_entry.
  d->fields[0].menu_texts = movies_menu_texts(kMoviesWidth);
  d->fields[1].menu_texts = movies_menu_texts(kMoviesHeight);
  d->shape_value = RangeValue{kNpShape, d->values.slider, kNewPictureSliderMost, 0};
  slider_init(&d->shape_slider, &d->shape_value, w);
  d->shape_slider.scroll_flags |= SCROLL_CONTEXT_MENU;
  d->shape_slider.step_fn = aspect_slider_step;
  d->shape_slider.step_data = d;
  attach(d, &d->shape_slider.gadget);
  d->values.with_vectors = false;  // never kept over a build
  for (int32_t i = 0; i < kNpBoxes; ++i) {
    d->box_values[i] = dialog_text_value(kBoxCommands[i], kBoxTexts[i]);
    d->box_values[i].choice = box_flag(d->values, i) ? 1 : 0;
    control_init(&d->boxes[i], &d->box_values[i], w);
    attach(d, &d->boxes[i].gadget);
  }
  button_make(d, button_file_init, &d->load_button, &d->load_value, kNpLoad, kTextLoad);
  button_make(d, button_file_init, &d->save_button, &d->save_value, kNpSave, kTextSave);
  d->create_texts[0] = message_text_or_empty(kTextCreate);
  d->create_texts[1] = message_text_or_empty(kTextThisName);
  d->create_texts[2] = message_text_or_empty(kTextNext);
  d->create_texts[3] = nullptr;
  d->create_value = GadgetValue{kNpCreate, d->create_value.choice, VALUE_ARRAY, d->create_texts};
  button_choice_init(&d->create_button, &d->create_value, w);
  // The handler answers a key with the same action name, so the button and the key both lead to
  // create_command.
  d->create_button.gadget.action = action_by_name("paint_capture");
  attach(d, &d->create_button.gadget);
  button_make(d, button_cancel_init, &d->close_button, &d->close_value, kNpClose, kTextClose);
  d->close_button.gadget.action = action_by_name("close");
  // Must be set before the values are shown, because shown() holds back drawing and notifications
  // until then.
  d->built = true;
  // An empty text never equals a formatted number, so field_show fills every field, also after a
  // rebuild that left the old texts in the buffers.
  for (int32_t i = 0; i < kNpFields; ++i) d->field_texts[i][0] = 0;
  all_show(d);
  bases_update(d);
  activity(d);
  vectors_check(d);
}

// Undoes gadgets_build. The built flag makes a second call harmless, which the final close needs
// when a rebuild has already released the gadgets.
void gadgets_release(NewPictureDialog* d) {
  if (!d->built) return;
  for (LabelGadget& l : d->labels) label_release(&l);
  input_release(&d->name_field);
  for (InputGadget& in : d->fields) input_release(&in);
  for (ButtonGadget* b : {&d->calculate_button, &d->create_button, &d->load_button, &d->save_button, &d->close_button,
                          &d->popup_menu})
    button_release(b);
  scroller_release(&d->shape_slider);
  for (CheckBoxGadget& b : d->boxes) control_release(&b);
  // The window stays open during a rebuild, so it must not keep pointers to released gadgets.
  d->window.popup_menu = nullptr;
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// The modifiers go through the key map, so the alternate action follows the map's assignment and
// not a fixed key.
bool alt_pressed(const MessageRecord* m) { return keymap_lookup_buttons(m->flags, 0) == kAltMenu1; }

// Takes the end of an edit from a field: true once after Return or the loss of the focus.
bool edit_ended(InputGadget* in) {
  if (!(in->input_flags & INPUT_ENDED)) return false;
  in->input_flags &= ~INPUT_ENDED;
  return true;
}

// Reads number field i while it is typed in: a readable number is answered at once (the shape
// can follow the size as it is typed), while an empty or unreadable text is left to the user.
// When the edit ends the field shows the value again, so "50%" becomes the number it stands for
// and an unreadable text gives way to the value it left unchanged. false when nothing was read.
bool field_read(NewPictureDialog* d, int32_t i, bool ended, uint32_t* magnitude, bool* negative) {
  // Fields 2 and 3 are the offsets, the ones whose sign the values record keeps. A percent text is
  // worked out from bases[i], which therefore has to be current.
  if (new_picture_number_parse(d->field_texts[i], d->bases[i], i >= 2, magnitude, negative) == STATUS_OK)
    return true;
  if (ended) field_show(d, i);
  return false;
}

// Emptying the buffer gets past field_show's test for an equal text, so the gadget is notified
// even when the number did not change.
void field_shown_anew(NewPictureDialog* d, int32_t i) {
  d->field_texts[i][0] = 0;
  field_show(d, i);
}

// Stores magnitude and sign apart, as the values record keeps them; i is 2 for x and 3 for y. No
// size, shape or base depends on an offset, so nothing else is refreshed.
void offset_command(NewPictureDialog* d, int32_t i) {
  // The mark is taken before the text is parsed, so an unreadable text cannot leave it set for the
  // next command.
  const bool ended = edit_ended(&d->fields[i]);
  uint32_t magnitude = 0;
  bool negative = false;
  if (!field_read(d, i, ended, &magnitude, &negative)) return;
  NewPictureValues& v = d->values;
  (i == 2 ? v.x_offset : v.y_offset) = magnitude;
  (i == 2 ? v.x_negative : v.y_negative) = negative;
  if (ended) field_shown_anew(d, i);
}

// Command 3 (width, i 0) and 4 (height, i 1): a standard size from the context menu, the size of
// the shape with "alt_menu1", or the typed number; an edited 0 becomes 1 when the edit ends. Then
// the height follows the shape (width edited with Copy and Stretch on) or the shape the size.
void size_command(NewPictureDialog* d, int32_t i, const MessageRecord* m) {
  NewPictureValues& v = d->values;
  InputGadget* in = &d->fields[i];
  uint32_t& size = i == 0 ? v.width : v.height;
  // Taken before a size changes: this is the shape to keep when the height follows the width
  // below.
  const uint32_t shape = v.slider + kNewPictureAspectLeast;
  const int32_t entry = field_menu_entry(in);
  uint32_t typed = 0;
  bool negative = false;
  if (entry >= 0) {
    // A menu entry that gives no size leaves the values and the field as they were.
    if (!field_menu_size(entry, i == 1, &typed)) return;
    size = typed;
    field_show(d, i);
  } else if (alt_pressed(m)) {
    // Each size is worked out from the other one, which stays as it is.
    size = i == 0 ? new_picture_width_of_shape(v.height, shape)
                  : std::max<uint32_t>(1, new_picture_height_of_shape(v.width, shape));
    field_show(d, i);
  } else {
    const bool ended = edit_ended(in);
    if (!field_read(d, i, ended, &typed, &negative)) return;
    if (ended) typed = std::max<uint32_t>(typed, 1);
    // A 0 still being typed does not count as an edit, so it never reaches the stored size.
    // Neither does the stored number itself, so leaving the field untouched does not recalculate a
    // shape set with the slider.
    const bool edited = typed != 0 && typed != size;
    if (edited) size = typed;
    // Typing has usually stored the number already, so the end of an edit often finds nothing new.
    // The field is refreshed before the return below, or "50%" would stay in it.
    if (ended) field_shown_anew(d, i);
    if (!edited) return;
  }
  // Here the shape leads and the height follows the width. In the other cases, every edit of the
  // height among them, the sizes lead and the slider follows.
  if (i == 0 && v.copy && v.stretch) {
    v.height = new_picture_height_of_shape(v.width, shape);
    field_show(d, 1);
  } else {
    v.slider = new_picture_slider_of_size(v.width, v.height);
    shape_show(d);
  }
  // Comes last because the offset bases are worked out from the final width and height.
  bases_update(d);
}

void calculate_command(NewPictureDialog* d, const MessageRecord* m) {
  NewPictureValues& v = d->values;
  // Fill and Copy exclude each other, as in boxes_command, so turning Copy on here also clears
  // Fill.
  v.fill = false;
  v.copy = true;
  v.stretch = false;
  const PictureWindowState* p = d->picture;
  NewPictureCanvas canvas{p->canvas_width, p->canvas_height, uint32_t(p->picture_aspect),
                          (p->flags & kSelectionFlag) != 0, p->selection_rect.x1, p->selection_rect.y1,
                          p->selection_rect.x2, p->selection_rect.y2};
  // Entry 1 shrinks and entry 2 expands whatever keys are held; entry 0, the plain button, expands
  // with the alternate key and shrinks without it.
  const bool expand = d->calculate_value.choice == 2 || (d->calculate_value.choice == 0 && alt_pressed(m));
  new_picture_sizes_from_canvas(&canvas, expand, &v);
  all_show(d);
  activity(d);
  vectors_check(d);
  bases_update(d);
}

void boxes_command(NewPictureDialog* d, uint32_t command) {
  NewPictureValues& v = d->values;
  for (int32_t i = 0; i < kNpBoxes; ++i)
    if (kBoxCommands[i] == command) box_flag(v, i) = d->box_values[i].choice != 0;
  // The switch just turned on wins. With Fill on and Copy off, turning Stretch on gives Copy on
  // and Fill off. Turning a switch off changes no other value: Stretch keeps its value when Copy
  // goes off and merely becomes inactive.
  if (command == kNpFill && v.fill) v.copy = false;
  if (command == kNpCopy && v.copy) v.fill = false;
  if (command == kNpStretch && v.stretch && !v.copy) v.copy = true, v.fill = false;
  boxes_show(d);
  vectors_check(d);
  activity(d);
}

void creation_run(NewPictureDialog* d) {
  // While this is set create_command returns at once, so a second creation cannot start during the
  // first.
  d->creating = true;
  inactive_set(d, &d->create_button.gadget, true);
  new_picture_create(d->picture, 0);
  if (dialog_of(d->picture) != d) return;
  d->creating = false;
  inactive_set(d, &d->create_button.gadget, false);
}

// Declared early because a creation can open the question and the question's answer can start a
// creation.
void create_command(NewPictureDialog* d, bool step);

void over_existing_answered(MessageRequest* question, int32_t answer) {
  auto* d = static_cast<NewPictureDialog*>(question->data);
  // The request gives up its pointer first, so a second call for the same question finds null and
  // does nothing.
  question->data = nullptr;
  if (!d) return;
  // The question leaves the dialog's list here; new_picture_dialog_close loops until that list is
  // empty.
  message_list_unlink(question);
  // Has to be cleared before the calls below, since create_command refuses to run while it is set.
  d->creating = false;
  inactive_set(d, &d->create_button.gadget, false);
  if (answer != kAnswerCreate || !shown(d)) return;
  // A name edited while the question was open is checked anew.
  if (std::strcmp(d->name, d->asked_name) != 0) create_command(d, false);
  else creation_run(d);
}

// Creating under the name of an existing item (a folder excepted, which is left alone) empties
// it: the user is asked first, and nothing is created while the question is open or when it
// cannot be asked. False when the name is free.
bool over_existing_asked(NewPictureDialog* d) {
  // Trimmed before the lookup, so "a1 " with a blank at its end is looked up as "a1".
  text_trim_trailing_blanks(d->name);
  ObjectSlot* existing = picture_target_find(d->picture, d->name);
  if (!existing || object_head(existing)->tag == 'D') return false;
  // Records the name the user is asked about. The name field can still be edited meanwhile, so the
  // answer compares it with d->name.
  std::snprintf(d->asked_name, sizeof d->asked_name, "%s", d->name);
  std::snprintf(d->existing_name, sizeof d->existing_name, "%s", existing->node.name);
  d->existing_argument[0] = format_text(d->existing_name, true);
  // Blocks Create for as long as the question is open. The answer lifts this, or the lines below
  // when the question could not be opened.
  d->creating = true;
  inactive_set(d, &d->create_button.gadget, true);
  if (!window_question_open(&d->window, kTextOverExisting, kOverExistingButtons, MESSAGE_ICON_WARNING,
                            d->existing_argument, d, over_existing_answered, &d->questions)) {
    d->creating = false;
    inactive_set(d, &d->create_button.gadget, false);
  }
  return true;
}

void create_command(NewPictureDialog* d, bool step) {
  if (d->creating || (d->picture->flags & kBusyFlag)) return;
  // Each attempt starts without an error; new_picture_create sets one for an empty name.
  d->name_error = 0;
  // Stepping comes after the busy test, so a refused attempt uses up no number, and before the
  // lookup, so from "a1" the question is about "a2".
  if (step) {
    text_number_step(d->name, 1, int32_t(kNpNameBytes), 0, 0, 0);
    if (shown(d)) notify_value(&d->name_field.gadget);
  }
  if (over_existing_asked(d)) return;
  creation_run(d);
}

void save_values(NewPictureDialog* d) {
  FileRequest* r = &d->settings_request;
  // Load and Save share this one request, so a selector still open for either is closed before the
  // record is set up anew.
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  // The block starts with a four-byte length, and the file's bytes follow it directly.
  auto* block = static_cast<uint32_t*>(std::malloc(4 + kNewPictureFileBytes));
  if (!block) {
    message_show(kNoMemoryText);
    return;
  }
  block[0] = kNewPictureFileBytes;
  new_picture_file_build(&d->values, reinterpret_cast<uint8_t*>(block + 1));
  r->title = int32_t(kTextSaveTitle);
  generic_save_request(r, block, &d->window);
}

void load_values(NewPictureDialog* d) {
  FileRequest* r = &d->settings_request;
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  r->done = new_picture_settings_load;
  // The picture state is passed and not the dialog, so the callback can look the dialog up and
  // stop if it has been closed meanwhile.
  r->data = d->picture;
  r->title = int32_t(kTextLoadTitle);
  generic_load_request(r, 4);
}

void command(NewPictureDialog* d, const MessageRecord* m) {
  // The choice buttons answer their chosen entry in the value word; their value records tell
  // them apart.
  const void* reporter = payload_pointer(m, 8);
  uint32_t id = payload_u32(m, 0);
  if (reporter == &d->create_value) id = kNpCreate;
  else if (reporter == &d->calculate_value) id = kNpCalculate;
  // The shape chosen from the slider's context menu, taken by whatever command comes next.
  if (d->shape_menu_waiting) {
    d->shape_menu_waiting = false;
    // An answer of 0 means that no shape was chosen, and the slider stays where it is.
    if (const uint32_t shape = movies_aspect_popup_answer(&d->popup_menu, &d->shape_slider)) {
      d->values.slider = std::min(shape - kNewPictureAspectLeast, kNewPictureSliderMost);
      shape_show(d);
    }
    // The command that ended the wait is used up here, so its id is not acted on.
    return;
  }
  switch (id) {
    case kNpName: {
      if (text_trim_trailing_blanks(d->name) == STATUS_OK && shown(d)) notify_value(&d->name_field.gadget);
      // Only Return hands the name in; an edit that ended because a click went to another
      // gadget creates nothing.
      const bool handed_in = (d->name_field.input_flags & INPUT_ENDED) && input_handed_in(&d->name_field);
      // Cleared however the edit ended, and before a creation starts, so that the same end is not
      // counted again by a later name command.
      d->name_field.input_flags &= ~INPUT_ENDED;
      if (handed_in) create_command(d, false);
      break;
    }
    case kNpCalculate: calculate_command(d, m); break;
    case kNpWidth: size_command(d, 0, m); break;
    case kNpHeight: size_command(d, 1, m); break;
    case kNpXOffset:
    case kNpYOffset:
      // Relies on the two commands having consecutive numbers: the difference 0 or 1 plus 2 gives
      // field 2 or 3.
      offset_command(d, int32_t(id - kNpXOffset) + 2);
      break;
    case kNpShape:
      // The slider sends the same command for a move and for a wish to see its menu; this flag
      // tells them apart. The answer arrives with a later command, so only the wait is noted.
      if (d->shape_slider.scroll_flags & SCROLL_MENU_REQUESTED) {
        d->shape_slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
        d->shape_menu_waiting = movies_aspect_popup_open(&d->popup_menu, &d->shape_slider,
                                                         d->values.slider + kNewPictureAspectLeast, m->x, m->y);
        break;
      }
      // A move changes the shape alone; width and height stay until a size command uses the shape.
      d->values.slider = std::min(d->shape_value.position, kNewPictureSliderMost);
      shape_show(d);
      break;
    case kNpFixed: case kNpPegs: case kNpVectors: case kNpFill: case kNpCopy: case kNpStretch:
      boxes_command(d, id);
      break;
    case kNpLoad: load_values(d); break;
    case kNpSave: save_values(d); break;
    case kNpCreate:
      // Entry 2, or the plain button with the alternate key, raises the name's number first; entry
      // 1 takes the name as it stands.
      create_command(d, d->create_value.choice == 2 || (d->create_value.choice == 0 && alt_pressed(m)));
      break;
    // This frees the dialog, so nothing after the switch may use d.
    case kNpClose: new_picture_dialog_close(d, 0); break;
    default: break;
  }
}

uint32_t key_action(MessageRecord* m, uint32_t context) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  return keymap_lookup(input, context);
}

}  // namespace

// Mode 0 opens a new dialog centred on (x, y) and replaces one already there. Any other mode
// builds the gadgets again in the existing dialog, ignores the position, and is denied when there
// is none.
Status new_picture_dialog(WindowRecord* level, PictureWindowState* picture, int32_t x, int32_t y, int32_t mode) {
  NewPictureDialog* d = dialog_of(picture);
  if (mode == 0) {
    if (d) new_picture_dialog_close(d, 0);
    // The zeroed memory counts as a state: no gadgets built, no questions, no open selector, entry
    // 0 chosen.
    d = static_cast<NewPictureDialog*>(std::calloc(1, sizeof(NewPictureDialog)));
    if (!d) return STATUS_NO_MEMORY;
    // Set before the window opens, because the handler denies messages to a dialog that its
    // picture does not point to.
    picture->new_picture_dialog = d;
    d->level = level;
    d->picture = picture;
    window_init(&d->window);
    d->window.style = THEME_LOOK_DIALOG;
    d->window.owner = level;
    d->window.flags |= WINDOW_SIZE_MESSAGES;
    d->window.handler = new_picture_dialog_handler;
    d->window.title = message_text_or_empty(kTextTitle);
    d->window.width = 460;
    d->window.height = 420;
    // The size the dialog had when it was closed last, or one made for its texts.
    level_placement_geometry(static_cast<LevelWindow*>(picture->level_window), kNewPictureSizeGive);
    // Worked out after the kept size is restored, since x and y are the centre: at width 460 an x
    // of 500 puts the left edge at 270.
    d->window.x = x - d->window.width / 2;
    d->window.y = y - d->window.height / 2;
    first_values(d);
    window_add(&d->window);
    if (window_open(&d->window) != STATUS_OK) {
      // Undoes the steps above in reverse order; no gadgets exist yet, so there are none to
      // release.
      window_remove(&d->window);
      picture->new_picture_dialog = nullptr;
      std::free(d);
      return STATUS_DENIED;
    }
  } else {
    if (!d) return STATUS_DENIED;
    d->window.title = message_text_or_empty(kTextTitle);
  }
  gadgets_build(d);
  new_picture_dialog_layout(d);
  return STATUS_OK;
}

Status new_picture_dialog_command(WindowRecord* level, PictureWindowState* picture, bool toggle) {
  NewPictureDialog* d = dialog_of(picture);
  if (d && toggle) {
    new_picture_dialog_close(d, 0);
    return STATUS_OK;
  }
  // The middle of the level window becomes the dialog's centre; without a level window that centre
  // is the origin.
  const int32_t x = level ? level->x + level->width / 2 : 0, y = level ? level->y + level->height / 2 : 0;
  return new_picture_dialog(level, picture, x, y, 0);
}

void new_picture_dialog_layout(NewPictureDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = 4;
  const int32_t rows = 15;  // fourteen rows above the Create and Close row
  // With height 420 a row is (420 - 64) / 15 = 23 high. Rows never get lower than 12.
  const int32_t row = std::max(12, (H - (rows + 1) * m) / rows);
  const int32_t label_w = std::max(60, W / 4), x0 = m + label_w + m, right = W - m;
  int32_t y = m;
  // y is captured by reference, so advancing it moves the later calls to the next row. A gadget
  // gets a width of at least 8.
  auto place = [&](GadgetRecord* g, int32_t x1, int32_t x2) { g->box.rect = {x1, y, std::max(x1 + 8, x2), y + row}; };
  place(&d->labels[0].gadget, m, m + label_w);
  place(&d->name_field.gadget, x0, right);
  y += row + m;
  place(&d->calculate_button.gadget, m, right);
  y += row + m;
  for (int32_t i = 0; i < 2; ++i, y += row + m) {
    place(&d->labels[1 + i].gadget, m, m + label_w);
    place(&d->fields[i].gadget, x0, right);
  }
  place(&d->labels[3].gadget, m, right);
  y += row + m;
  place(&d->shape_slider.gadget, m, right);
  y += row + m;
  for (int32_t i = 0; i < kNpBoxes; ++i, y += row + m) place(&d->boxes[i].gadget, m, right);
  for (int32_t i = 2; i < 4; ++i) {
    // The two offsets share a row: at width 460 each half is 224 wide, starts at 4 or 232, and is
    // split evenly between label and field.
    const int32_t half = (W - 3 * m) / 2, x = i == 2 ? m : 2 * m + half;
    d->labels[2 + i].gadget.box.rect = {x, y, x + half / 2, y + row};
    d->fields[i].gadget.box.rect = {x + half / 2, y, x + half, y + row};
  }
  y += row + m;
  const int32_t half = (W - 3 * m) / 2;
  place(&d->load_button.gadget, m, m + half);
  place(&d->save_button.gadget, 2 * m + half, right);
  // Measured from the bottom edge and not from y, so the remainder of the row division becomes a
  // gap above: at height 420 this row starts at 393 and the one before it ends at 378.
  const int32_t bottom = H - m - row;
  d->create_button.gadget.box.rect = {m, bottom, m + half, bottom + row};
  d->close_button.gadget.box.rect = {2 * m + half, bottom, right, bottom + row};
  for (LabelGadget& l : d->labels) label_update(&l);
  for (ButtonGadget* b : {&d->calculate_button, &d->create_button, &d->load_button, &d->save_button, &d->close_button})
    button_update(b);
  scroller_update(&d->shape_slider);
  input_update(&d->name_field);
  for (InputGadget& in : d->fields) input_update(&in);
  for (CheckBoxGadget& b : d->boxes) control_update(&b);
  if (d->window.flags & WINDOW_OPEN) {
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

int new_picture_dialog_handler(MessageRecord* m) {
  // The cast relies on the window record being the first member of the dialog.
  auto* d = reinterpret_cast<NewPictureDialog*>(m->target);
  if (!d || !d->picture || dialog_of(d->picture) != d) return STATUS_DENIED;
  switch (m->code) {
    case MSG_CHANGED:
      command(d, m);
      return 0;
    case MSG_KEY: {
      if (dialog_close_key(m, &d->close_armed)) {
        // Closing waits for the key's release with close_armed set; the key's other messages are
        // just used up.
        if (d->close_armed && (m->flags & MF_OFF)) new_picture_dialog_close(d, 0);
        return 0;
      }
      const uint32_t paint = key_action(m, 0x583500);
      if (paint == action_by_name("paint_capture") || paint == action_by_name("paint_next")) {
        // The press acts, and the release is taken too, so the level window does not get half of
        // the key stroke.
        if (!(m->flags & MF_OFF)) create_command(d, paint == action_by_name("paint_next"));
        return 0;
      }
      if (!d->level || !d->level->handler) return 0;
      // Other keys go on to the level window, so its key commands work from the dialog. The target
      // is changed first, since a handler finds its window there.
      message_retarget(m, d->level);
      return d->level->handler(m);
    }
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      new_picture_dialog_close(d, 0);
      return 0;
    case MESSAGE_RESIZED:
      new_picture_dialog_layout(d);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two halves: with MF_OFF the gadgets are released and the values kept,
      // without it they are built again from those values.
      if (m->flags & MF_OFF) new_picture_dialog_close(d, -1);
      else new_picture_dialog(d->level, d->picture, 0, 0, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}

// Mode 0 ends the dialog and frees it. Any other mode closes the file selector and releases the
// gadgets, but keeps the window, the values and open questions for a rebuild.
void new_picture_dialog_close(NewPictureDialog* d, int32_t mode) {
  if (!d) return;
  if (d->settings_request.selector) file_request_close(&d->settings_request, 0);
  // An open question points to the dialog, so each is closed before the memory goes. The list head
  // is read afresh on every round.
  if (mode == 0)
    while (MessageRequest* q = d->questions) message_window_close(q, 0);
  gadgets_release(d);
  if (mode != 0) return;
  // The call gets just the level window, so it runs while the picture still points to the dialog
  // and the window still has its size.
  if (d->picture) level_placement_geometry(static_cast<LevelWindow*>(d->picture->level_window), kNewPictureSizeKeep);
  if (d->picture && d->picture->new_picture_dialog == d) d->picture->new_picture_dialog = nullptr;
  window_remove(&d->window);
  std::free(d);
}

void new_picture_dialog_close_if_open(NewPictureDialog* d, int32_t mode) {
  if (d && (d->window.flags & WINDOW_OPEN)) new_picture_dialog_close(d, mode);
}

// A new canvas size changes what later percent entries mean; numbers already entered stay.
void new_picture_canvas_changed(PictureWindowState* picture) {
  if (NewPictureDialog* d = dialog_of(picture)) bases_update(d);
}

// Gives the shape itself, not the slider position; 0 means that no shape is fixed, be it for a
// missing dialog or a switch that is off.
uint32_t new_picture_fixed_shape(PictureWindowState* picture) {
  const NewPictureDialog* d = dialog_of(picture);
  return d && d->values.fixed_aspect ? d->values.slider + kNewPictureAspectLeast : 0;
}

// With Copy on, picture_item_operation makes the item from the canvas; otherwise the item is
// written here, empty or filled. A take_name other than 0 uses the picture's item name and, when
// written here, leaves the level window's current item alone.
Status new_picture_create(PictureWindowState* p, int32_t take_name) {
  NewPictureDialog* d = dialog_of(p);
  if (!d) return STATUS_DENIED;
  if (take_name && p->item_name) std::snprintf(d->name, sizeof d->name, "%s", p->item_name);
  auto* level = static_cast<LevelWindow*>(p->level_window);
  const uint32_t held = level ? level->held_picture : 0;
  Pegbar pegbar{};
  const Pegbar* pegs = nullptr;
  if (d->values.with_pegs) {
    if (d->pegbar_taken) pegbar = d->pegbar;
    else if (pegbar_setting() == 2) pegbar_init_top(&pegbar);
    else pegbar_init_bottom(&pegbar);
    pegs = &pegbar;
  }
  // The switch alone is not enough: without a camera transform none is passed on.
  const uint8_t* transform = d->values.with_vectors && d->has_transform ? d->transform : nullptr;
  const int32_t shape = int32_t(d->values.slider + kNewPictureAspectLeast);
  if (d->values.copy) {
    // Magnitude and sign are joined here. The negation is done in 64 bits because the magnitude is
    // unsigned: 25 with the negative flag gives -25.
    const PictureCopyRequest copy{int32_t(d->values.width), int32_t(d->values.height), shape, d->values.stretch,
                                  int32_t(d->values.x_negative ? -int64_t(d->values.x_offset) : d->values.x_offset),
                                  int32_t(d->values.y_negative ? -int64_t(d->values.y_offset) : d->values.y_offset),
                                  pegs, transform};
    PictureOperation operation{kOperationStore, -1, d->name, held, &copy, nullptr};
    return picture_item_operation(p, 1, &operation);
  }
  text_trim_trailing_blanks(d->name);
  if (!d->name[0]) {
    if (!d->name_error) d->name_error = 1;
    return STATUS_DENIED;
  }
  bool folder = false, was_picture = false;
  AttributeRecord* head = picture_target_prepare(p, d->name, held, &folder, &was_picture);
  if (!head) return STATUS_DENIED;
  const uint32_t colour = d->values.fill ? p->colour_slots[std::clamp(p->colour_slot_index, 0, 4)] : 0xFFFF;
  // Carries the colour into picture_item_write and brings the new item's id back.
  uint32_t id = colour;
  // The layer takes bits 3 to 5 and a colour below 0x1000000 sets bit 6: layer 2 with such a
  // colour gives 16 + 64 = 0x50.
  const uint8_t flags = uint8_t(std::clamp(p->draw_layer, 0, 7) * 8 + (colour < 0x1000000 ? 0x40 : 0));
  const Status s = picture_item_write(head, nullptr, nullptr, nullptr, static_cast<SceneRecord*>(p->scene),
                                      int32_t(d->values.width), int32_t(d->values.height), shape, flags, pegs,
                                      nullptr, transform, 0, &id);
  if (s != STATUS_OK) return s;
  p->level_item_id = id;
  if (!level || take_name) return STATUS_OK;
  std::snprintf(level->item_name, sizeof level->item_name, "%s", d->name);
  if (level->item_input.gadget.flags & GADGET_ACTIVE) notify_value(&level->item_input.gadget);
  // The new picture becomes the level window's current item, which the canvas follows.
  level_window_show_item(level, ObjectId(id), 0);
  return STATUS_OK;
}

void new_picture_settings_load(FileRequest* request, int32_t cancelled) {
  auto* p = static_cast<PictureWindowState*>(request->data);
  NewPictureDialog* d = dialog_of(p);
  // The dialog may have been closed while the selector was open; then no file is read.
  if (cancelled || !d || !(d->window.flags & WINDOW_OPEN)) return;
  char path[256];
  const int file = data_file_path(request, path) ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  uint8_t bytes[64];
  // A missing path and a failed open both end up as -1 here and so share the read error below.
  const ssize_t got = file >= 0 ? read(file, bytes, sizeof bytes) : -1;
  if (file >= 0) close(file);
  // Parsed into a record of its own, so an unreadable file leaves the dialog's values untouched.
  NewPictureFile parsed{};
  if (got < 0 || new_picture_file_parse(bytes, uint64_t(got), &parsed) != STATUS_OK) {
    message_show(kReadError);
    return;
  }
  const uint32_t changed = new_picture_file_apply(&parsed, &d->values);
  all_show(d);
  if (changed & kNewPictureChangedCopy) vectors_check(d), activity(d);
  // The file may have brought a new size, on which the offset bases depend.
  bases_update(d);
}
