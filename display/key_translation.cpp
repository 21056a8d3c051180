// Key translation (see key_translation.h).
#include "display/key_translation.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

#include "display/top_window.h"
#include "display/x11_entries.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"

namespace {

// One row of the key table: the keysym, the modifiers that must be held (Shift or Control, or
// none), the key code and the character (-1 none).
struct KeyRow {
  // Compared with the result of keysym_of, which has already taken the Shift level into account.
  KeySym keysym;
  // All bits named here must be held; extra ones do not stop a match, and 0 matches whatever is
  // held.
  uint32_t modifiers;
  uint8_t code;
  // Signed, so that -1 can mean no character while 0 stays usable, as in the kKeyWheel rows.
  int16_t character;
};

constexpr uint32_t S = MESSAGE_SHIFT;
constexpr uint32_t C = MESSAGE_CONTROL;

// Searched from the top with the first match winning, so a keysym's rows with modifiers must stand
// before its plain row. Left with Shift and Control both held gives 124, because the Shift row
// comes first. The kKeyNone rows supply just an ASCII byte and let key_translate go on to the
// typed text.
constexpr KeyRow kKeyRows[] = {
    {XK_space, 0, kKeySpace, 32}, {XK_KP_Space, 0, kKeySpace, 32},
    {XK_BackSpace, 0, kKeyBackspace, 8},
    {XK_Tab, S, kKeyInsert, 9}, {XK_Tab, 0, kKeyTab, 9},
    {XK_Linefeed, 0, kKeyReturn, 10},
    {XK_Return, 0, kKeyReturn, 13}, {XK_KP_Enter, 0, kKeyReturn, 13},
    {XK_Pause, 0, 108, -1},
    {XK_Escape, S, 110, 29}, {XK_Escape, 0, kKeyEscape, 29},
    {XK_Delete, 0, kKeyDelete, 127}, {XK_KP_Delete, 0, kKeyDelete, 127},
    {XK_Home, 0, 120, -1}, {XK_Begin, 0, 120, -1}, {XK_KP_Home, 0, 120, -1},
    {XK_KP_Begin, 0, 120, -1},
    {XK_Left, S, 124, -1}, {XK_Left, C, 116, -1}, {XK_Left, 0, 112, -1},
    {XK_Up, S, 125, -1}, {XK_Up, C, 117, -1}, {XK_Up, 0, 113, -1},
    {XK_Right, S, 126, -1}, {XK_Right, C, 118, -1}, {XK_Right, 0, 114, -1},
    {XK_Down, S, 127, -1}, {XK_Down, C, 119, -1}, {XK_Down, 0, 115, -1},
    {XK_KP_Left, 0, 112, -1}, {XK_KP_Up, 0, 113, -1}, {XK_KP_Right, 0, 114, -1},
    {XK_KP_Down, 0, 115, -1},
    {XK_Prior, S, 116, -1}, {XK_Prior, C, 125, -1}, {XK_Prior, 0, 117, -1},
    {XK_KP_Prior, S, 116, -1}, {XK_KP_Prior, C, 125, -1}, {XK_KP_Prior, 0, 117, -1},
    {XK_Next, S, 118, -1}, {XK_Next, C, 127, -1}, {XK_Next, 0, 119, -1},
    {XK_KP_Next, S, 118, -1}, {XK_KP_Next, C, 127, -1}, {XK_KP_Next, 0, 119, -1},
    {XK_End, 0, 122, -1}, {XK_KP_End, 0, 122, -1},
    {XK_Insert, 0, kKeyInsert, -1}, {XK_KP_Insert, 0, kKeyInsert, -1},
    {XK_Help, 0, 107, -1}, {XK_Break, 0, 109, -1}, {XK_Undo, 0, 110, -1},
    {XK_KP_Add, 0, 148, '+'}, {XK_KP_Subtract, 0, 149, '-'},
    {XK_KP_Multiply, 0, kKeyNone, '*'}, {XK_KP_Divide, 0, kKeyNone, '/'},
    {XK_F11, S, kKeyWheel, 0}, {XK_F11, C, kKeyWheel, 0}, {XK_F11, 0, 160, -1},
    {XK_F12, S, kKeyWheel, 1}, {XK_F12, C, kKeyWheel, 1}, {XK_F12, 0, 161, -1},
    {XK_Shift_L, 0, 96, -1}, {XK_Shift_R, 0, 96, -1}, {XK_Shift_Lock, 0, 96, -1},
    {XK_Caps_Lock, 0, 97, -1},
    {XK_Control_L, 0, 98, -1}, {XK_Control_R, 0, 98, -1},
    {XK_Alt_L, 0, 99, -1}, {XK_Alt_R, 0, 99, -1},
    {XK_Meta_L, 0, 100, -1}, {XK_Meta_R, 0, 101, -1},
};

// Keysyms in ranges: keypad digits, F1-F10 and F13-F20.
bool range_row(KeySym keysym, uint32_t flags, uint8_t* code, int16_t* character) {
  // The keypad digits are consecutive keysyms: XK_KP_7 gives code 145 and the character '7'.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    *code = uint8_t(138 + (keysym - XK_KP_0));
    *character = int16_t('0' + (keysym - XK_KP_0));
    return true;
  }
  // F3 has n = 2 and gives 152, or 162 with Shift or Control.
  if (keysym >= XK_F1 && keysym <= XK_F10) {
    int n = int(keysym - XK_F1);
    *code = uint8_t((flags & (S | C)) ? 160 + n : 150 + n);
    *character = -1;
    return true;
  }
  // Runs from 162 for F13 to 169 for F20. The lower codes of this run are also those of shifted F3
  // to F10.
  if (keysym >= XK_F13 && keysym <= XK_F20) {
    *code = uint8_t(162 + (keysym - XK_F13));
    *character = -1;
    return true;
  }
  return false;
}

// Exact rows take precedence over the ranges. When neither matches, the outputs keep the caller's
// defaults.
bool table_row(KeySym keysym, uint32_t flags, uint8_t* code, int16_t* character) {
  for (const KeyRow& row : kKeyRows)
    if (row.keysym == keysym && (flags & row.modifiers) == row.modifiers) {
      *code = row.code;
      *character = row.character;
      return true;
    }
  return range_row(keysym, flags, code, character);
}

// The texts typed with the last keys, so that a release carries its press's text.
struct RingEntry {
  // Zero in a cleared slot; method_text also checks the length, so a cleared slot supplies no
  // text.
  unsigned keycode;
  // Counts the bytes used in text, which has no terminating zero.
  uint8_t length;
  char text[7];
};
RingEntry g_ring[8];
// The slot last given to a new keycode. It is advanced before use, so after a reset the first new
// key normally lands in slot 1.
int g_ring_last;

// Holds either 0 or the flag bit itself, so key_translate can OR it straight into the message
// flags.
uint32_t g_lock_toggle;

// The whole text of the last press, in the internal form.
constexpr uint32_t kInputTextSize = 256;
// Emptied at the start of each press and filled once its text has been decoded. Releases leave it
// alone.
char g_input_text[kInputTextSize];

// Keeps one entry per keycode: a repeated press overwrites its own slot, and a new key takes the
// next slot in turn, displacing what was there.
void ring_store(unsigned keycode, const char* text, size_t length) {
  // Longer text is cut to seven bytes, so the release of such a key carries less than its press
  // did.
  if (length > sizeof g_ring[0].text) length = sizeof g_ring[0].text;
  int slot = -1;
  for (int i = 0; i < 8; ++i)
    if (g_ring[i].keycode == keycode) slot = i;
  // The mask wraps slot 7 round to slot 0.
  if (slot < 0) slot = g_ring_last = (g_ring_last + 1) & 7;
  g_ring[slot].keycode = keycode;
  g_ring[slot].length = uint8_t(length);
  std::memcpy(g_ring[slot].text, text, length);
}

// The input method's text for a key; grows the buffer when the text does not fit the first one.
size_t method_text(WindowRecord* window, XKeyEvent* key, char* out, size_t capacity) {
  XIC context = window->platform.input_context;
  // Xutf8LookupString is defined for key presses only, so a release gets its text from the ring
  // instead.
  if (key->type == KeyRelease) {
    for (const RingEntry& entry : g_ring)
      if (entry.keycode == key->keycode && entry.length) {
        std::memcpy(out, entry.text, entry.length);
        return entry.length;
      }
    return 0;
  }
  // Keyboard focus follows the window that gets the key: the old context loses it before the new
  // one is recorded and given it. The lookup below must come after this.
  if (g_focused_input.context != context) {
    if (g_focused_input.context) x11_call(XUnsetICFocus)(g_focused_input.context);
    g_focused_input = FocusedInput{context, window->platform.input_event_mask};
    x11_call(XSetICFocus)(context);
  }
  KeySym keysym = NoSymbol;
  int status = 0;
  char first[7];
  // The status tells whether the count is text in the buffer or the size a larger buffer would
  // need.
  int n = x11_opt(Xutf8LookupString)(context, key, first, sizeof first, &keysym, &status);
  size_t length = 0;
  // On overflow n is the required byte count and the text was not delivered, so the same event is
  // looked up again with enough room.
  if (status == XBufferOverflow && n > 0) {
    char* larger = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (larger) {
      n = x11_opt(Xutf8LookupString)(context, key, larger, n + 1, &keysym, &status);
      if (n > 0 && status != XBufferOverflow) {
        // Text beyond the caller's capacity is dropped; the caller keeps one more byte for the
        // terminator.
        length = size_t(n) < capacity ? size_t(n) : capacity;
        std::memcpy(out, larger, length);
      }
      std::free(larger);
    }
  } else if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
    length = size_t(n);
    std::memcpy(out, first, length);
  }
  // Stored under the keycode so that the matching release can find it.
  if (length) ring_store(key->keycode, out, length);
  return length;
}

// Picks the keysym from the keyboard mapping and the message flags, not from the event's own state
// field.
KeySym keysym_of(XKeyEvent* key, uint32_t flags) {
  auto lookup = [key](int level) -> KeySym {
    if (x11_has(XkbKeycodeToKeysym))
      return x11_opt(XkbKeycodeToKeysym)(key->display, KeyCode(key->keycode), 0, level);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return x11_call(XKeycodeToKeysym)(key->display, KeyCode(key->keycode), level);
#pragma GCC diagnostic pop
  };
  // With this modifier the shifted level is tried first, but kept only if it is a keypad keysym.
  // Other keys fall through to the ordinary level choice.
  if (flags & MESSAGE_MOD2) {
    KeySym keypad = lookup(1);
    if (keypad >= 0xFF80 && keypad <= 0xFFB9) return keypad;
  }
  // Shift with MESSAGE_MOD1 asks for level 3. If that is unassigned, level 1 is tried next and
  // then level 0.
  int level = ((flags & MESSAGE_MOD1) ? 2 : 0) + ((flags & MESSAGE_SHIFT) ? 1 : 0);
  KeySym keysym = lookup(level);
  if (keysym == NoSymbol && level) keysym = lookup(level & 1);
  if (keysym == NoSymbol && level) keysym = lookup(0);
  return keysym;
}

// Decodes the first sequence of the text, or answers 0 when it is a single byte, cut short or
// malformed. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
uint32_t utf8_code_point(const uint8_t* t, size_t length) {
  if (length < 2) return 0;
  uint8_t lead = t[0];
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (!need || length < need) return 0;
  uint32_t value = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < need; ++i) {
    // Each following byte must have the form 10xxxxxx; its low six bits are appended.
    if ((t[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (t[i] & 0x3F);
  }
  return value;
}

}  // namespace

uint32_t key_lock_toggle() { return g_lock_toggle; }

// Releases of keys pressed before this call find no stored text, and key_translate then falls back
// to XLookupString.
void key_ring_forget() {
  std::memset(g_ring, 0, sizeof g_ring);
  g_ring_last = 0;
}

// Points at the shared buffer, which the next key press overwrites.
const char* key_input_text() { return g_input_text; }

// Expects message->flags to hold the modifiers already. Control letters are decided first, then
// special keys, then typed text; the first two return early. The window may be null, which merely
// skips the input method.
void key_translate(MessageRecord* message, WindowRecord* window, XKeyEvent* key) {
  KeyPayload* k = key_payload(message);
  k->ascii = 0;
  k->key_code = kKeyNone;
  k->escape = 0;
  k->character = 0;
  k->code_point = 0;
  if (key->type == KeyPress) g_input_text[0] = 0;
  uint32_t flags = message->flags;
  char text[kInputTextSize];
  size_t length = 0;
  // One byte is held back for the zero written after the text further down.
  if (window && window->platform.input_context && x11_has(Xutf8LookupString))
    length = method_text(window, key, text, sizeof text - 1);
  KeySym keysym = keysym_of(key, flags);
  // The keysym decides here, not the text, which could be a control byte. Control with c gives
  // kKeyControlA + 2 and the ASCII value 99.
  if ((flags & (MESSAGE_CONTROL | MESSAGE_MOD4)) &&
      ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_A && keysym <= XK_Z))) {
    int letter = keysym >= XK_a ? int(keysym - XK_a) : int(keysym - XK_A);
    k->key_code = uint8_t(kKeyControlA + letter);
    k->ascii = k->character = uint8_t(keysym);
    k->code_point = uint32_t(keysym);
    return;
  }
  int16_t character = -1;
  uint8_t code = kKeyNone;
  if (table_row(keysym, flags, &code, &character)) {
    k->key_code = code;
    if (character >= 0) k->ascii = uint8_t(character);
    // Rows without a key code, such as keypad multiply, have set the ASCII byte and now continue
    // as typed text.
    if (code != kKeyNone) {
      // Flipping on the press alone keeps the release from undoing it.
      if (code == kKeyInsert && key->type == KeyPress) {
        g_lock_toggle ^= MESSAGE_LOCK_TOGGLE;
        // The Insert message itself already carries the new state.
        message->flags = (message->flags & ~MESSAGE_LOCK_TOGGLE) | g_lock_toggle;
      }
      // Only printable bytes become a character; Return (13) and Delete (127) are left with their
      // code and ASCII byte.
      if (character >= 32 && character <= 126) k->character = uint8_t(character);
      return;
    }
  }
  if (!length) {
    int n = x11_call(XLookupString)(key, text, 7, nullptr, nullptr);
    length = n > 0 ? size_t(n) : 0;
    // As a last resort the keysym's low byte stands for the text: 0x1B1 gives 0xB1.
    if (!length && keysym >= 256 && keysym <= 32767) {
      text[0] = char(keysym & 0xFF);
      length = 1;
    }
  }
  if (!length) return;
  text[length] = 0;
  k->code_point = utf8_code_point(reinterpret_cast<const uint8_t*>(text), length);
  char internal[kInputTextSize];
  internal[0] = 0;
  // A failed decoding still counts if it produced something; only an empty result ends the
  // translation.
  if (text_decode(text, internal, sizeof internal, nullptr) != STATUS_OK && !internal[0]) return;
  if (key->type == KeyPress) std::memcpy(g_input_text, internal, sizeof internal);
  auto* t = reinterpret_cast<const uint8_t*>(internal);
  // An escape in the internal form is split: its letter goes to escape and the byte after it to
  // character. Testing t[1] first keeps the read from passing the terminator.
  if (t[0] == '\\') {
    k->escape = t[1];
    k->character = t[1] ? t[2] : 0;
    return;
  }
  k->ascii = k->character = t[0];
  if (t[0] >= '0' && t[0] <= '9') {
    // '0' is 48, so the digits get codes 128 to 137, just below the keypad digits.
    k->key_code = uint8_t(t[0] + 80);
  } else if ((t[0] | 0x20) >= 'a' && (t[0] | 0x20) <= 'z') {
    // Setting bit 0x20 folds the case: 'Q' and 'q' both give 16.
    int letter = (t[0] | 0x20) - 'a';
    // Control or MESSAGE_MOD4 is still possible here when the text is a Latin letter but the
    // keysym was not.
    k->key_code = uint8_t((flags & (MESSAGE_CONTROL | MESSAGE_MOD4)) ? kKeyControlA + letter
                                                                       : letter);
  }
}
