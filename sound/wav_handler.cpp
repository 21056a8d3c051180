// The 'WAVE' descriptor and the operations the stepped load and save call: probe, create, one
// step, destroy.
#include "sound/wav_handler.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "sound/sound_item.h"

namespace {
// Keeps one WavState per transfer. Create checks the item, allocates the state zeroed and hangs it
// on the transfer; every load_save call then runs a single step picked by two mode bits; destroy
// frees the state. kWavSave is fixed at creation, and the header step sets kWavHeaderDone, so the
// header is dealt with before the first block. A load that stops before kWavLoadDone is set is
// rolled back in destroy.
const FileHandler kWavHandler = {
    wav_create, wav_destroy, wav_probe, wav_load_save, nullptr,
    make_tag("WAVE"), kWavCapabilities, "wav", nullptr, nullptr,
};

Status refuse(const char* text) {
  log_error(text);
  return STATUS_DENIED;
}
}  // namespace

const FileHandler* wav_handler() { return &kWavHandler; }

int32_t wav_probe(FileTransfer* transfer) {
  if (!transfer) return 991;
  const uint8_t* head = transfer->head;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0 ? 1000 : 0;
}

Status wav_create(FileTransfer* t) {
  if (!(t->flags & (kFileLevelItem | kFileSound))) return refuse("WAV: bad destination type");
  const bool save = t->flags & kFileWrites;
  auto* item = static_cast<AttributeRecord*>(t->object);
  if (save && (!item || item->tag != kSoundKind)) return refuse("WAV write: bad destination class");
  // A load also takes an item whose tag is still 0; data_chunk gives it the sound tag.
  if (!save && (!item || (item->tag != kSoundKind && item->tag != 0))) {
    return refuse("WAV read: bad destination class");
  }
  auto* s = static_cast<WavState*>(std::calloc(1, sizeof(WavState)));
  if (!s) {
    log_error("WAV: no memory");
    return STATUS_NO_MEMORY;
  }
  s->fd = t->file;
  // Chunks start behind the 12 head bytes, and the reader reads on from there without seeking
  // first.
  s->position = 12;
  s->block = 4000;
  s->bits = 16;
  s->coding = 0;
  s->kind_before = item->tag;
  if (save) {
    s->mode = kWavSave;
  } else {
    // The size field counts neither itself nor the tag before it: 1036 there means a file of 1044
    // bytes.
    s->file_size = int64_t(le32_read(t->head + 4)) + 8;
  }
  if (t->flags & kWavRequest8Bit) s->mode |= kWavOut8;
  t->state = s;
  return STATUS_OK;
}

Status wav_load_save(FileTransfer* t) {
  auto* s = static_cast<WavState*>(t->state);
  if (!s) return STATUS_FAILED;
  if (s->mode & kWavSave) {
    return s->mode & kWavHeaderDone ? wav_write_block(t, s) : wav_write_header(t, s);
  }
  return s->mode & kWavHeaderDone ? wav_read_block(t, s) : wav_read_header(t, s);
}

Status wav_destroy(FileTransfer* t) {
  auto* s = static_cast<WavState*>(t->state);
  if (!s) return STATUS_OK;
  // Has to run before the frees, because the undo finds the added records through the state.
  if (!(s->mode & kWavSave) && !(s->mode & kWavLoadDone)) wav_read_undo(t, s);
  std::free(s->values);
  std::free(s->raw);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}
