// Registering file-format handlers, choosing one by probe score, and the option bits.
#include "files/file_handler.h"

#include <cstring>

#include "files/file_module.h"

// Keeps file-format handlers as class records under one base, picks one by letting the handlers
// score a transfer, and manages the bits of the shared option word. Registration puts the
// descriptor and display name into the record, and the chooser walks those records. A
// HandlerOptions has to be cleared by handler_options_init before reserved bits are stored in it,
// since clearing marks its slots as having no bit. Reserving bits needs the module record and
// answers -1 while there is none; the functions that read an option work from their arguments
// alone.
Status file_handler_register(ClassRecord* record, const FileHandler* handler,
                             const char* display_name) {
  record->tag = handler->tag;
  record->base = kHandlerBase;
  record->descriptor = handler;
  // The registry keeps the format's display name in the handler slot of 'FHND' records.
  record->handler = reinterpret_cast<ClassHandler>(reinterpret_cast<uintptr_t>(display_name));
  return class_register(nullptr, record);
}

const char* file_handler_display_name(const ClassRecord* record) {
  return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(record->handler));
}

const FileHandler* file_handler_choose(FileTransfer* transfer, const FileHandler* given,
                                       uint32_t mask) {
  // All bits of the mask must be present: capabilities 0x100003 satisfy mask 0x100001 but not
  // 0x200001.
  auto qualifies = [mask](const FileHandler* h) { return (h->capabilities & mask) == mask; };
  if (given) {
    return qualifies(given) && given->probe(transfer) > kProbeFloor ? given : nullptr;
  }
  ClassSlot* slot = class_find(kHandlerBase);
  if (!slot) return nullptr;
  // The list starts with the newest registration, and only a strictly better score replaces
  // the choice: of equal scores the handler registered last wins.
  const FileHandler* best = nullptr;
  // Starting at the floor makes a score of 499 lose and 500 the lowest that wins.
  int32_t best_score = kProbeFloor;
  for (ClassRecord* record = slot->head; record; record = record->next) {
    const FileHandler* handler = static_cast<const FileHandler*>(record->descriptor);
    if (!handler || !qualifies(handler)) continue;
    int32_t score = handler->probe(transfer);
    if (score > best_score) {
      best = handler;
      best_score = score;
    }
  }
  return best;
}

const FileHandler* file_handler_find(FileTransfer* transfer, const FileHandler* given,
                                     uint32_t request_flags) {
  return file_handler_choose(transfer, given, request_flags & kSelectMask);
}

void handler_options_init(HandlerOptions* options) {
  std::memset(options->text_ids, 0, sizeof options->text_ids);
  for (int i = 0; i < kOptionSlots; ++i) {
    options->first_labels[i] = nullptr;
    options->second_labels[i] = nullptr;
  }
  std::memset(options->bits, kNoOptionBit, sizeof options->bits);
  std::memset(options->more, kNoOptionBit, sizeof options->more);
}

namespace {
int32_t option_bits_take(uint8_t width) {
  FileModuleState* state = file_state();
  // With 30 bits used, a single request still gets bit 30, while a pair would reach 32 and is
  // refused. Bit 31 is not handed out; frame_by_frame_set keeps a state of its own there.
  if (!state || state->option_bits_used + width > 31) return -1;
  int32_t bit = state->option_bits_used;
  state->option_bits_used = uint8_t(bit + width);
  return bit;
}

uint8_t slot_nine(const HandlerOptions* options) {
  return options ? options->more[1] : kNoOptionBit;
}
}  // namespace

int32_t handler_option_bit_new() { return option_bits_take(1); }

int32_t handler_option_pair_new() { return option_bits_take(2); }

uint32_t handler_option_defaults_set(uint32_t bits) {
  FileModuleState* state = file_state();
  if (!state) return bits;
  state->default_options |= bits;
  return state->default_options;
}

uint32_t handler_option_bit(uint32_t fallback, uint32_t option_word,
                            const HandlerOptions* options, int32_t slot) {
  // The test above 31 also catches kNoOptionBit and keeps the shift within the width of the word.
  if (!options || slot < 0 || slot > 7 || options->bits[slot] > 31) return fallback;
  return option_word & (1u << options->bits[slot]);
}

uint32_t handler_option_flag(int32_t level, uint32_t option_word, const HandlerOptions* options) {
  uint8_t bit = slot_nine(options);
  if (bit > 31) return level > 127 ? 1 : 0;
  return (option_word >> bit) & 1;
}

int32_t handler_option_level(int32_t level, int32_t levels, uint32_t option_word,
                             const HandlerOptions* options) {
  uint8_t bit = slot_nine(options);
  // A pair also needs bit n + 1, hence the limit of 30. Without a pair, level 200 of 4 levels
  // gives 800 / 256 = 3.
  if (bit > 30) return int32_t(int64_t(level) * levels / 256);
  int32_t value = int32_t((option_word >> bit) & 3);
  return value < levels - 1 ? value : levels - 1;
}
