// The XCF handler's descriptor, probe, create, destroy and run: the run takes the load steps of
// xcf_reader.cpp and the save steps of xcf_writer.cpp.
#include "formats/xcf_handler.h"

#include <cstdlib>
#include <cstring>

#include "display/png_glue.h"

// Connects XCF loading and saving to the file handler interface. xcf_create allocates the state
// and picks the first step by the transfer's direction, xcf_run carries out the step the state
// names, and xcf_destroy releases whatever the state owns. The steps themselves move the state on,
// so xcf_run only dispatches.
const FileHandler kXcfHandler = {xcf_create, xcf_destroy,      xcf_probe,         xcf_run,
                                 nullptr,    make_tag("GXCF"), kXcfCapabilities,  "xcf",
                                 nullptr,    nullptr};

int32_t xcf_probe(FileTransfer* t) {
  if (!t) return 988;
  if (std::memcmp(t->head, "gimp xcf fil", 12) == 0) return 996;
  if (std::memcmp(t->head, "gimp xcf v", 10) == 0) return 994;
  return 0;
}

Status xcf_create(FileTransfer* t) {
  // Cleared before anything can fail, so that xcf_destroy finds no state after an unsuccessful
  // create.
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  auto* s = static_cast<XcfState*>(std::calloc(1, sizeof(XcfState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  s->requested_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  s->requested_height = t->frame_size_word & 0xFFFF;
  if (t->flags & kFileReads) {
    s->step = kXcfReadHeader;
    // The transfer's head already holds the first 12 bytes. Of a name like "gimp xcf v011" the
    // copy below keeps "v01"; the header step reads the last digit.
    s->position = 12;
    std::memcpy(s->head_version, t->head + 9, 3);
    // A missing zlib is no error here: only a file with zlib tiles is refused later.
    if (zlib_library_load() == STATUS_OK) s->flags |= kXcfZlibLoaded;
  } else {
    s->step = kXcfPrepareSave;
    s->target = t->context;
  }
  t->state = s;
  return STATUS_OK;
}

Status xcf_destroy(FileTransfer* t) {
  auto* s = static_cast<XcfState*>(t->state);
  if (!s) return STATUS_OK;
  if (s->flags & kXcfZlibLoaded) zlib_library_unload();
  xcf_encoded_free(s);
  std::free(s->pixels);
  std::free(s->tile);
  std::free(s->packed);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status xcf_run(FileTransfer* t) {
  auto* s = static_cast<XcfState*>(t->state);
  if (!s) return STATUS_DENIED;
  switch (s->step) {
    case kXcfReadHeader: return xcf_read_header(t, s);
    case kXcfReadLayer: return xcf_read_layer(t, s);
    case kXcfPrepareSave: return xcf_prepare_save(t, s);
    case kXcfWriteLayer: return xcf_write_layer(t, s);
    default: return STATUS_DENIED;
  }
}
