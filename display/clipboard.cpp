// Clipboard and selections (see clipboard.h).
#include "display/clipboard.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/input_events.h"
#include "display/x11_entries.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"

namespace {

struct SelectionAtoms {
  Atom tamlo_string, clipboard, targets, save_targets, null, utf8_string, incr;
};
SelectionAtoms g_atoms;

struct TextBuffer {
  char* text;
  uint32_t capacity;
};
TextBuffer g_buffers[2];  // PRIMARY, CLIPBOARD

WindowRecord* g_clipboard_window;

// How long a paste waits for the owner's answer, and for each further piece of a large text.
constexpr int kPasteWaitMs = 2000;
constexpr uint32_t kPasteLimit = 4095;       // bytes taken from another program
constexpr uint32_t kPasteInternalSize = 4096;
constexpr long kChunkUnits = 1024;           // 32-bit units read per property call
// A text sent in pieces is read to its end, keeping the first kPasteLimit bytes; one larger than
// this is no paste anyone means, and its transfer is abandoned.
constexpr uint64_t kIncrementalMaximum = uint64_t(64) << 20;
constexpr long kPieceUnits = 1L << 22;       // at least a whole piece, in 32-bit units

Atom selection_atom(int32_t which) {
  return which == CLIPBOARD_CLIPBOARD ? g_atoms.clipboard : XA_PRIMARY;
}

uint32_t own_flag(int32_t which) {
  return which == CLIPBOARD_CLIPBOARD ? INPUT_OWN_CLIPBOARD : INPUT_OWN_PRIMARY;
}

Atom text_type() {
  if (g_atoms.utf8_string && utf8_input_ensure(0) == STATUS_OK) return g_atoms.utf8_string;
  return XA_STRING;
}

// Stores a text in a selection's buffer, growing it to length + 1 (CLIPBOARD) or length + 100
// (PRIMARY) when a longer text arrives; false when memory runs out (the buffer is kept).
bool buffer_store(int32_t which, const char* text, uint32_t length) {
  TextBuffer& buffer = g_buffers[which == CLIPBOARD_CLIPBOARD ? 1 : 0];
  if (!buffer.text || buffer.capacity < length + 1) {
    uint32_t capacity = length + (which == CLIPBOARD_CLIPBOARD ? 1 : 100);
    char* grown = static_cast<char*>(std::malloc(capacity));
    if (!grown) return false;
    std::free(buffer.text);
    buffer.text = grown;
    buffer.capacity = capacity;
  }
  if (length) std::memcpy(buffer.text, text, length);
  buffer.text[length] = 0;
  return true;
}

const char* buffer_text(int32_t which) {
  const char* text = g_buffers[which == CLIPBOARD_CLIPBOARD ? 1 : 0].text;
  return text && text[0] ? text : nullptr;
}

bool window_usable(const WindowRecord* window) {
  return window && (window->flags & WINDOW_OPEN) && window->platform.x_window;
}

int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the owner's SelectionNotify for our request; false when none came in time.
bool notify_wait(Display* display, Atom selection, XSelectionEvent* out) {
  int64_t end = now_ms() + kPasteWaitMs;
  XEvent event;
  for (;;) {
    x11_call(XFlush)(display);
    while (x11_call(XCheckTypedEvent)(display, SelectionNotify, &event)) {
      if (event.xselection.selection == selection &&
          event.xselection.requestor == g_clipboard_window->platform.x_window) {
        *out = event.xselection;
        return true;
      }
    }
    if (now_ms() >= end) return false;
    usleep(1000);
  }
}

// Gathers the bytes of a text into the scratch buffer, up to kPasteLimit.
struct Gathered {
  char* scratch;
  uint32_t total;
  void add(const unsigned char* data, unsigned long items) {
    uint32_t room = kPasteLimit - total;
    uint32_t take = items > room ? room : uint32_t(items);
    std::memcpy(scratch + total, data, take);
    total += take;
  }
  // Ends the text; a cut never leaves half a UTF-8 character at the end.
  uint32_t finish(bool cut) {
    if (cut) {
      uint32_t end = total;
      while (end > 0 && (static_cast<unsigned char>(scratch[end - 1]) & 0xC0) == 0x80) --end;
      if (end > 0 && static_cast<unsigned char>(scratch[end - 1]) >= 0xC0) {
        unsigned char lead = static_cast<unsigned char>(scratch[end - 1]);
        uint32_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (total - (end - 1) < need) total = end - 1;
      }
    }
    scratch[total] = 0;
    return total;
  }
};

// The property as the owner stored it, or a part of it from an offset in 32-bit units.
struct Piece {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ~Piece() {
    if (data) x11_call(XFree)(data);
  }
};

// Reads (and, with remove, deletes once read whole) the property; false for a failed call or an
// X error.
bool piece_get(Display* display, Window window, long offset, long units, Bool remove,
               Piece* piece) {
  int result = x11_call(XGetWindowProperty)(display, window, g_atoms.tamlo_string, offset, units,
                                            remove, AnyPropertyType, &piece->actual,
                                            &piece->format, &piece->items, &piece->after,
                                            &piece->data);
  return result == Success && !g_xerror_noted;
}

// Reads the text the owner stored, without deleting it.
void property_read(Display* display, Window window, Atom type, Gathered* text, bool* cut) {
  long offset = 0;
  for (;;) {
    Piece piece;
    if (!piece_get(display, window, offset, kChunkUnits, False, &piece)) break;
    bool usable = piece.data && piece.items > 0 && piece.format == 8 && piece.actual == type;
    if (usable) {
      if (text->total + piece.items > kPasteLimit) *cut = true;
      text->add(piece.data, piece.items);
      offset += long(piece.items / 4);
    }
    if (!usable || !piece.after || text->total >= kPasteLimit) {
      if (usable && piece.after) *cut = true;
      break;
    }
  }
}

// Waits for the owner to store the next piece of a text sent in pieces.
bool piece_wait(Display* display, Window window) {
  int64_t end = now_ms() + kPasteWaitMs;
  XEvent event;
  for (;;) {
    x11_call(XFlush)(display);
    while (x11_call(XCheckWindowEvent)(display, window, PropertyChangeMask, &event))
      if (event.xproperty.atom == g_atoms.tamlo_string && event.xproperty.state == PropertyNewValue)
        return true;
    if (now_ms() >= end) return false;
    usleep(1000);
  }
}

void property_events_drop(Display* display, Window window) {
  XEvent event;
  while (x11_call(XCheckWindowEvent)(display, window, PropertyChangeMask, &event)) {
  }
}

// Receives a text the owner sends in pieces (a large text). The announcement is deleted to start
// the transfer; each piece is read and deleted, which asks for the next; an empty piece ends the
// text. The whole text is read, so that the owner finishes, and only its start is kept. A
// transfer that stalls or grows beyond any sensible size is abandoned and gives no text.
bool incremental_read(Display* display, Window window, Atom type, Gathered* text, bool* cut) {
  // The announcement's own change notice came before the owner's answer: it is no piece.
  property_events_drop(display, window);
  Piece announcement;
  if (!piece_get(display, window, 0, 1, True, &announcement)) return false;
  uint64_t received = 0;
  for (;;) {
    if (!piece_wait(display, window)) return false;
    Piece piece;
    if (!piece_get(display, window, 0, kPieceUnits, True, &piece)) return false;
    if (piece.actual == None) continue;  // deleted again before it was read
    if (piece.items == 0) return true;
    if (piece.format != 8 || piece.actual != type) return false;
    received += piece.items;
    if (received > kIncrementalMaximum) {
      log_remark("Paste: the other program's text is too large, nothing pasted");
      return false;
    }
    if (text->total + piece.items > kPasteLimit) *cut = true;
    text->add(piece.data, piece.items);
  }
}

}  // namespace

void clipboard_set(const char* text, int32_t length, int32_t which) {
  if (!text || length < 1) length = 0;
  if (!buffer_store(which, text, uint32_t(length))) return;
  if (!g_clipboard_window || !length) return;
  if (which == CLIPBOARD_CLIPBOARD && !g_atoms.clipboard) return;
  input_record()->platform.flags |= own_flag(which);
  if (window_usable(g_clipboard_window) && g_display.main.display) {
    x11_call(XSetSelectionOwner)(g_display.main.display, selection_atom(which),
                                 g_clipboard_window->platform.x_window, CurrentTime);
    x11_call(XFlush)(g_display.main.display);
  }
}

const char* clipboard_paste(int32_t which) {
  InputPlatform& p = input_record()->platform;
  if ((p.flags & own_flag(which)) || (which == CLIPBOARD_CLIPBOARD && !g_atoms.clipboard))
    return buffer_text(which);
  Display* display = g_display.main.display;
  if (!display || !window_usable(g_clipboard_window) || !g_atoms.tamlo_string ||
      !scratch_buffer())
    return nullptr;
  Atom selection = selection_atom(which);
  Window owner = x11_call(XGetSelectionOwner)(display, selection);
  Window own = g_clipboard_window->platform.x_window;
  if (owner == None || owner == own) return nullptr;
  Atom type = text_type();
  // Large texts come in pieces announced by property changes: the window listens for them from
  // before the request, so that no piece goes unnoticed.
  if (g_atoms.incr)
    x11_call(XSelectInput)(display, own, TOP_WINDOW_EVENT_MASK | PropertyChangeMask);
  x11_call(XConvertSelection)(display, selection, type, g_atoms.tamlo_string, own, CurrentTime);
  XSelectionEvent notify{};
  Gathered text{static_cast<char*>(scratch_buffer()), 0};
  bool cut = false, complete = false;
  if (notify_wait(display, selection, &notify) && notify.property != None) {
    g_xerror_noted = 0;
    auto previous = x11_call(XSetErrorHandler)(xerror_note);
    Piece head;
    bool pieces = g_atoms.incr && piece_get(display, own, 0, 1, False, &head) &&
                  head.actual == g_atoms.incr;
    if (pieces) {
      complete = incremental_read(display, own, type, &text, &cut);
    } else {
      property_read(display, own, type, &text, &cut);
      complete = true;
    }
    x11_call(XSetErrorHandler)(previous);
  }
  if (g_atoms.incr) {
    x11_call(XSelectInput)(display, own, TOP_WINDOW_EVENT_MASK);
    x11_call(XSync)(display, False);
    property_events_drop(display, own);
  }
  uint32_t read = text.finish(cut);
  if (!complete || !read) return nullptr;
  char internal[kPasteInternalSize];
  internal[0] = 0;
  uint32_t written = 0;
  Status status = text_decode(static_cast<const char*>(scratch_buffer()), internal,
                              sizeof internal, &written);
  if ((status != STATUS_OK && status != STATUS_NONE) || !internal[0]) return nullptr;
  if (!buffer_store(which, internal, uint32_t(std::strlen(internal)))) return nullptr;
  return buffer_text(which);
}

void clipboard_buffers_free() {
  for (TextBuffer& buffer : g_buffers) {
    std::free(buffer.text);
    buffer = TextBuffer{};
  }
}

void clipboard_window_set(WindowRecord* window) { g_clipboard_window = window; }

void clipboard_atoms_intern(Display* display) {
  if (g_atoms.tamlo_string || !display) return;
  auto intern = [display](const char* name) {
    return x11_call(XInternAtom)(display, name, False);
  };
  g_atoms.tamlo_string = intern("TAMLO_STRING");
  g_atoms.clipboard = intern("CLIPBOARD");
  g_atoms.targets = intern("TARGETS");
  g_atoms.save_targets = intern("SAVE_TARGETS");
  g_atoms.null = intern("NULL");
  g_atoms.utf8_string = intern("UTF8_STRING");
  g_atoms.incr = intern("INCR");
}

void clipboard_state_reset() {
  clipboard_buffers_free();
  g_atoms = SelectionAtoms{};
}

void clipboard_request_answer(const XSelectionRequestEvent* request, InputRecord* record) {
  Display* display = request->display;
  g_xerror_noted = 0;
  auto previous = x11_call(XSetErrorHandler)(xerror_note);
  XEvent answer{};
  XSelectionEvent& notify = answer.xselection;
  notify.type = SelectionNotify;
  notify.display = display;
  notify.requestor = request->requestor;
  notify.selection = request->selection;
  notify.target = request->target;
  notify.time = request->time;
  notify.property = request->property != None ? request->property : request->target;
  Atom type = text_type();
  if (request->target == g_atoms.targets && g_atoms.targets) {
    Atom list[3] = {g_atoms.targets, type, XA_STRING};
    int count = type == XA_STRING ? 2 : 3;
    if (type == XA_STRING) list[1] = XA_STRING;
    x11_call(XChangeProperty)(display, request->requestor, notify.property, XA_ATOM, 32,
                              PropModeReplace, reinterpret_cast<unsigned char*>(list), count);
  } else if (request->target == g_atoms.save_targets && g_atoms.save_targets) {
    x11_call(XChangeProperty)(display, request->requestor, notify.property, g_atoms.null, 32,
                              PropModeReplace, nullptr, 0);
  } else {
    // PRIMARY is offered while the engine owns the selected text; CLIPBOARD while the program
    // holds the copied text (a copy stays pasteable after the selection is gone).
    int32_t which =
        request->selection == XA_PRIMARY ? CLIPBOARD_PRIMARY : CLIPBOARD_CLIPBOARD;
    bool offered = which == CLIPBOARD_PRIMARY
                       ? (record->flags & INPUT_RECORD_SELECTION) != 0
                       : (record->platform.flags & INPUT_OWN_CLIPBOARD) != 0;
    const char* text = buffer_text(which);
    if (offered && text && scratch_buffer() && (request->target == type || request->target == XA_STRING)) {
      char* scratch = static_cast<char*>(scratch_buffer());
      uint32_t written = 0;
      scratch[0] = 0;
      text_encode_into(text, scratch, kScratchBufferSize, &written);
      x11_call(XChangeProperty)(display, request->requestor, notify.property, request->target,
                                8, PropModeReplace, reinterpret_cast<unsigned char*>(scratch),
                                int(std::strlen(scratch)));
    } else {
      notify.property = None;
    }
  }
  x11_call(XSync)(display, False);
  if (g_xerror_noted) notify.property = None;
  x11_call(XSendEvent)(display, request->requestor, False, 0, &answer);
  x11_call(XSync)(display, False);
  x11_call(XSetErrorHandler)(previous);
}

void clipboard_selection_lost(const XSelectionClearEvent* clear, InputRecord* record) {
  if (clear->selection == XA_PRIMARY) {
    g_display_hooks.selection_lost();
    record->platform.flags &= ~INPUT_OWN_PRIMARY;
  } else {
    record->platform.flags &= ~INPUT_OWN_CLIPBOARD;
  }
}
