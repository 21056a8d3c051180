// Cell texts: the text forms of x-sheet cell codes and the parsers that read them back. A cell
// shows an object (with modifiers of its kind: picture modes and marks, mover key pairs, sound
// start frames and sub-items) or an effect with its values and level group. Texts are what users
// type into the x-sheet: parsers answer a clear refusal for malformed input and never read past
// the text.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/status.h"
#include "scene/object_store.h"

struct ExposureColumn;
struct ClipEntry;

// Form types of cell_text_format.
constexpr int kCellTextDisplay = 0;   // the x-sheet table: 'Fade O', 'walk +BR'
constexpr int kCellTextRooted = 1;    // path from the scene's root
constexpr int kCellTextRelative = 2;  // path relative to the context's container
constexpr int kCellTextNoGroup = 3;   // as 2, effects without their level group
constexpr int kCellTextName = 4;      // the object's own name with path-form modifiers
constexpr int kCellTextWord = 5;      // effects: the word alone
constexpr int kCellTextOneLetter = 6; // effects: one-letter abbreviation
constexpr int kCellTextTwoLetters = 7;

// Answers of cell_text_parse besides cell codes.
constexpr uint32_t kCellNotEffect = 1;   // also: the text names a container
constexpr uint32_t kCellNotFound = 3;

// Effect numbers.
constexpr uint32_t kEffectFade = 0x40;
constexpr uint32_t kEffectFamily = 0x5F;

const char* cell_text_format(PathContext* context, uint32_t code, int type, const uint32_t* remap,
                             uint8_t* kind_pair_out);
uint32_t effect_word_parse(PathContext* context, const char* text);
uint32_t cell_text_parse(PathContext* context, const char* text, ExposureColumn* column);
// The cell code of an object cell from the modifier text that follows its name in a path. The
// marks byte, when given, receives the picture marks "1" to "8" as bits 0-7 instead of code
// bits (0xFF for objects without modifier text).
uint32_t cell_modifiers_parse(SceneRecord* scene, ObjectSlot* slot, const char* text,
                              ExposureColumn* column, uint8_t* marks_out);

uint8_t cell_key_pair(uint32_t code);
uint32_t cell_key_pair_encode(uint8_t pair, uint32_t mode, int force_remap);
Status cell_key_is_single(uint32_t code);

// Appends the name of a level group (after a blank when the text does not end with one).
void layer_letter_name(SceneRecord* scene, uint32_t group, char* text);
uint32_t layer_letter_parse(SceneRecord* scene, const char* word);
// The name of an object's sub-item ('*' record of that subtag), or null.
const char* object_sub_item_name(ObjectSlot* slot, uint32_t sub_item);
// The sub-item number whose name equals the text, or -1.
int32_t object_sub_item_find(ObjectSlot* slot, const char* name);

void clipboard_translate(SceneRecord* target, ObjectId container, ExposureColumn* column);
// A path context at a container of the scene (0 or an id without container: the root).
PathContext path_context_at(SceneRecord* scene, ObjectId container);
// A clipboard entry as cell text relative to the context's container (an entry in the remap
// range through its resolved object id); "" when it has none.
std::string clipboard_entry_text(PathContext* source, const ClipEntry& entry);
