// The six image-sequence exporters: create with the options of the request, the list file's
// header and lines, the frame file names, the stepping of the compositor with its File-cell
// passes, the preview of the last frame file, and destroy.
#include "formats/image_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/timeline_options.h"
#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "files/sequence_patterns.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "formats/sibm_module.h"
#include "foundation/charmap.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "player/picture_io.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"

namespace {

// A File cell is known by the top and bottom bytes of its exposure code; the bytes between carry
// data. In 0x5F410809 the layer code is 0x41 and the alpha bit 0x800 is set.
constexpr uint32_t kFileCellMask = 0xFF0000FF, kFileCell = 0x5F000009;
constexpr uint32_t kFileCellAlpha = 0x800;
constexpr uint32_t kWriterFlags = 0x8000040;

const char* kind_label(int32_t kind) {
  switch (kind) {
    case kSequenceBmp: return "BMP";
    case kSequenceTga: return "TGA";
    case kSequenceTif: return "TIF";
    case kSequenceJpeg: return "JPG";
    case kSequencePng: return "PNG";
    case kSequenceDpx: return "DPX";
    default: return "<?>";
  }
}

const char* kind_extension(int32_t kind) {
  switch (kind) {
    case kSequenceBmp: return "bmp";
    case kSequenceTga: return "tga";
    case kSequenceTif: return "tif";
    case kSequenceJpeg: return "jpg";
    case kSequencePng: return "png";
    default: return "dpx";
  }
}

// The function chosen here becomes the control of the compositor's output, which is how composed
// frames reach the writer of the right format. An unknown kind falls to DPX, as it does for the
// extension.
ImageControl frame_writer_of(int32_t kind) {
  switch (kind) {
    case kSequenceBmp: return sequence_frame_bmp;
    case kSequenceTga: return sequence_frame_tga;
    case kSequenceTif: return sequence_frame_tiff;
    case kSequenceJpeg: return sequence_frame_jpeg;
    case kSequencePng: return sequence_frame_png;
    default: return sequence_frame_dpx;
  }
}

// Options shared by the six formats are looked up by slot in the BMPS record, whichever format is
// being written.
const HandlerOptions* bmps_record() { return sibm_options(make_tag("BMPS")); }

bool option_on(const FileTransfer* t, uint32_t fallback, int32_t slot) {
  return handler_option_bit(t->flags & fallback, t->option_word, bmps_record(), slot) != 0;
}

// Removes the extension the handler's list names from the end of the request's name.
void extension_strip(char* name, const char* list) {
  // The list holds names separated by slashes, the first one after a '#' or '%' mark. With
  // "#ftx/tif/tiff", "shot.TIFF" fails on ftx and tif, matches tiff without regard to case and
  // becomes "shot". A name such as ".tif" is kept, since nothing would be left before the dot.
  const size_t length = std::strlen(name);
  for (const char* p = list; p && *p;) {
    if (*p == '#' || *p == '%') ++p;
    const char* end = std::strchr(p, '/');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n && length > n + 1 && name[length - n - 1] == '.' && strncasecmp(name + length - n, p, n) == 0) {
      name[length - n - 1] = 0;
      return;
    }
    if (!end) break;
    p = end + 1;
  }
}

Status create_common(FileTransfer* t, SequenceWriter* w) {
  CompositorContext* c = &w->context;
  // The word packs two 16-bit sizes, the first in the upper half; zero passes -1 for both instead.
  const int32_t size = t->frame_size_word;
  if (size) compositor_init(c, w->source.list, int32_t(uint32_t(size) >> 16), size & 0xFFFF);
  else compositor_init(c, w->source.list, -1, -1);
  if (!c->entries) return STATUS_DENIED;
  const uint32_t first = uint32_t(t->first_frame);
  // The count is worked out from the context's own range, so this must come before first_frame is
  // overwritten with the requested one.
  c->frame_count = timeline_frame_count(first, uint32_t(t->last_frame), c->first_frame, c->frame_count);
  c->first_frame = first;
  c->display_type = uint32_t(t->gamma_mode);
  if (t->flags & 0x2000000) w->flags |= kSequenceCopies;
  if (t->flags & 0x4000000) w->flags |= kSequenceKeepAlpha;
  if (t->option_word & 0x80000000u) w->flags |= kSequenceLinks;
  if (option_on(t, 0x80000000, 2)) {
    w->flags |= kSequenceClappersOnly;
    c->flags |= kContextClapFrame;
  }
  if (t->flags & kRequestLetterbox) w->flags |= kSequenceLetterbox;
  if (timeline_context_options(c, w->source.list, t->flags, t->quality_word)) {
    w->flags |= kSequenceFinal;
  }
  if (option_on(t, 0x20000000, 4)) {
    c->flags |= kContextClapFrame;
    w->add_clapper = true;
  }
  // The output folder and the base name from the list file's path.
  std::memset(&w->request, 0, sizeof w->request);
  std::snprintf(w->request.name, kPathSize, "%s", t->path);
  if (file_request_path(&w->request, kRequestSplit) != STATUS_OK) return STATUS_DENIED;
  // The folder is kept apart because the request is reused for each file and may be moved into a
  // layer's sub-folder.
  std::memcpy(w->output_folder, w->request.folder, kPathSize);
  w->last_file[0] = 0;
  w->shown_file[0] = 0;
  std::snprintf(w->name_pattern, kSequenceText, "%s", t->name_pattern ? t->name_pattern : "");
  char name[kPathSize];
  // The extension is stripped from a copy that is still in file name form, and the text is
  // unescaped afterwards. name_part starts as the base name and is swapped for a layer's folder
  // name during a File-cell pass.
  std::memcpy(name, w->request.name, kPathSize);
  if (t->handler && t->handler->extensions) extension_strip(name, t->handler->extensions);
  text_unescape(name, w->base_name, kSequenceText, nullptr);
  std::snprintf(w->name_part, kSequenceText, "%s", w->base_name);
  return STATUS_OK;
}

}  // namespace

Status sequence_writer_create(FileTransfer* t, int32_t kind, uint32_t extra) {
  // The state is cleared first and set again only at the very end, so a destroy after a failed
  // create finds nothing to free.
  t->state = nullptr;
  if (!(t->flags & kFileWrites)) return STATUS_DENIED;
  SequenceWriter* w;
  if (Status status = timeline_state_new(t, &w); status != STATUS_OK) return status;
  w->list_fd = t->file;
  w->kind = kind;
  w->phase = 0;
  w->flags = extra;
  // From here on the writer owns a context and a source, so a failure has to release both before
  // the writer itself.
  if (!t->path[0] || create_common(t, w) != STATUS_OK) {
    compositor_free(&w->context);
    timeline_source_release(&w->source);
    std::free(w);
    return STATUS_DENIED;
  }
  CompositorContext* c = &w->context;
  c->user_data = w;
  c->output->head.control = frame_writer_of(kind);
  c->output->head.target = w;
  c->flags |= kWriterFlags;
  SequenceFrameRecord* r = &w->record;
  r->quality = t->quality_word & 0xFF;
  if (kind == kSequenceTga || kind == kSequenceTif || kind == kSequenceDpx) {
    const HandlerOptions* options = sibm_options(make_tag(kind == kSequenceDpx ? "DPXS" : "TGAS"));
    // TIF shares the TGAS option record with TGA; DPX has its own.
    const int32_t level = handler_option_level(t->quality_word & 0xFF, 4, t->option_word, options);
    if (kind == kSequenceDpx) {
      // The levels are labelled "8 bits", "12 bits", "16 bits" and "10 bits", in this order.
      static constexpr int32_t kDepthKinds[4] = {kDpxRgb8, kDpxFilled12, kDpxRgb16, kDpxFilled10};
      r->dpx_kind = kDepthKinds[level & 3];
    } else {
      // Levels 0 to 3 become 0x30, 0x20, 0x10 and 0 in two bits of the flags.
      w->flags |= uint32_t(3 - (level & 3)) << 4;  // "Compressed" 0x30, "Optimized" 0x20
    }
  }
  // For these three formats the background is switched on or off before each render, according to
  // whether alpha is wanted; the others leave the context's setting alone.
  if (kind == kSequencePng || kind == kSequenceTga || kind == kSequenceTif) {
    w->flags |= kSequenceAlphaFollows;
  }
  t->state = w;
  return STATUS_OK;
}

namespace {

// Alpha output means composing without the background.
void alpha_output_set(CompositorContext* c, bool on) {
  if (on) c->flags |= kContextNoBackground;
  else c->flags &= ~kContextNoBackground;
}

// The name of a layer code's sub-folder: the scene's name for it when that is one safe path
// component, else the code in two hexadecimal digits.
void folder_name(SequenceWriter* w, uint8_t code, char* out) {
  const char* name = w->source.scene
                         ? static_cast<const char*>(scene_attribute_find(w->source.scene, '*', code))
                         : nullptr;
  if (name) {
    // The attribute's bytes are used as a string only when a terminator lies within their stored
    // size. The name becomes a directory, so it must also pass as a single path component;
    // otherwise code 11 gives "0B".
    const uint32_t size = attribute_header(const_cast<char*>(name))->size;
    if (size && std::memchr(name, 0, size) && path_component_safe(name)) {
      std::snprintf(out, kSequenceText, "%s", name);
      return;
    }
    log_remark("Sequence: a layer name that is no file name is written as its number");
  }
  std::snprintf(out, kSequenceText, "%02X", code);
}

}  // namespace

// The six handlers share probe, run, preview and destroy. They differ in create, tag,
// capabilities, extension list and options, and create records the kind on which the shared
// functions branch.
const FileHandler kBmpsHandler = {bmp_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("BMPS"), kBmpsCapabilities,
                                  "#btx/txt/bmp", nullptr, &bmps_options};
const FileHandler kTgasHandler = {tga_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("TGAS"), kTgasCapabilities, "#ttx/tga",
                                  nullptr, &tgas_options};
const FileHandler kTifsHandler = {tif_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("TIFS"), kTifsCapabilities,
                                  "#ftx/tif/tiff", nullptr, &tgas_options};
const FileHandler kDpxsHandler = {dpx_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("DPXS"), kDpxsCapabilities, "#dtx/dpx",
                                  nullptr, &dpxs_options};
const FileHandler kJpgsHandler = {jpeg_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("JPGS"), kJpgsCapabilities, "#jtx/jpg",
                                  nullptr, &jpgs_options};
const FileHandler kPngsHandler = {png_sequence_create, sequence_destroy, sequence_probe, sequence_run,
                                  sequence_preview, make_tag("PNGS"), kPngsCapabilities, "#ptx/png",
                                  nullptr, &pngs_options};

// Two dots in a row are refused anywhere, so "a..b" fails as well as "..". This is applied to the
// encoded bytes of frame names, because those are what the file system sees.
bool path_component_safe(const char* name) {
  if (!name || !name[0] || std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    // Unsigned, so that bytes from 0x80 up, as in accented names, are not taken for negative
    // values and refused as control characters.
    const auto c = static_cast<unsigned char>(*p);
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Takes the first run of digits in the name, without leading zeros, and keeps its last few: "Scene
// 0123" with 500 frames gives "123", and "sc12345" with 20000 frames gives "45". A name without
// digits, or whose first run is all zeros, gives "A".
void sequence_number_prefix(const char* name, uint32_t count, char* out) {
  const char* p = name ? name : "";
  while (*p && (*p < '0' || *p > '9')) ++p;
  while (*p == '0') ++p;
  const char* end = p;
  while (*end >= '0' && *end <= '9') ++end;
  // Longer sequences need more digits for the frame. Up to 9999 frames, three digits, a dash and a
  // four-digit frame number fill eight characters.
  const int keep = count <= 9999 ? 3 : count <= 99999 ? 2 : count <= 99999999 ? 1 : 0;
  if (end == p || keep == 0) {
    std::strcpy(out, "A");
    return;
  }
  if (end - p > keep) p = end - keep;
  std::memcpy(out, p, size_t(end - p));
  out[end - p] = 0;
}

int32_t sequence_probe(FileTransfer* transfer) { return transfer ? 0 : 989; }
Status bmp_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequenceBmp, 0); }
Status tga_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequenceTga, 0); }
Status tif_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequenceTif, 0); }
Status dpx_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequenceDpx, 0); }
Status jpeg_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequenceJpeg, 0); }
Status png_sequence_create(FileTransfer* t) { return sequence_writer_create(t, kSequencePng, 0); }

// Builds the name from the quick form, the user's pattern or the default scheme, in that order.
// The readable form goes to display_name and the encoded one to request.name, which the caller
// joins to the folder.
Status sequence_frame_name(SequenceWriter* w) {
  CompositorContext* c = &w->context;
  const char* scene_name = w->source.scene && w->source.scene->name && w->source.scene->name[0]
                               ? w->source.scene->name
                               : (w->source.xsheet ? w->source.xsheet->name : nullptr);
  char prefix[16];
  sequence_number_prefix(scene_name, c->frame_count, prefix);
  // The "C" tells the clapper from ordinary frames, so it is left out when the clapper is the sole
  // output.
  const bool clapper = (c->flags & kContextClapFrame) && !(w->flags & kSequenceClappersOnly);
  char* display = w->display_name;
  if (w->flags & kSequenceQuick) {
    std::snprintf(display, kSequenceText, "a%07u.%s", unsigned(w->line_frame), kind_extension(w->kind));
  } else if (w->name_pattern[0]) {
    if (clapper) std::strcat(prefix, "C");
    char expanded[kPatternResultSize + 1];
    // The layer folder name is passed as a separate argument only during a File-cell pass, and a
    // frame rate of zero is replaced by 6400.
    pattern_expand(expanded, w->name_pattern, prefix, scene_name ? scene_name : "", w->name_part,
                   (w->flags & kSequenceFilePass) ? w->name_part : nullptr, kind_extension(w->kind),
                   int32_t(w->line_frame), int32_t(c->frame_rate_copy ? c->frame_rate_copy : 6400));
    std::snprintf(display, kSequenceText, "%s", expanded);
  } else {
    char name[32];
    int n = std::snprintf(name, sizeof name, "%s%s%s", prefix, prefix[0] == 'A' ? "" : "-",
                          clapper ? "C" : "");
    if (w->line_frame != 0 || (w->flags & kSequenceClappersOnly)) {
      // The frame number is padded to fill eight characters: prefix "12" and frame 7 give
      // "12-00007", while prefix "A", which takes no dash, gives "A0000007".
      const int digits = n >= 8 ? 0 : 8 - n;
      n += std::snprintf(name + n, sizeof name - size_t(n), "%0*u", digits, unsigned(w->line_frame));
    }
    char safe[16];
    text_to_file_name(name, safe, 9, 0);
    std::snprintf(display, kSequenceText, "%s.%s", safe, kind_extension(w->kind));
  }
  char encoded[kPathSize];
  // An encoding that fails part way is accepted as long as it produced some text; an empty result
  // is refused.
  if (text_encode(display, encoded, kPathSize) != STATUS_OK && !encoded[0]) return STATUS_DENIED;
  encoded[kPathSize - 1] = 0;
  if (!path_component_safe(encoded)) {
    log_error("Sequence: the frame file name is not a file name of the folder");
    return STATUS_DENIED;
  }
  std::memcpy(w->request.name, encoded, kPathSize);
  return STATUS_OK;
}

// Names the next file, adds its line to the list and opens it for writing; the answer is the
// descriptor, or -1. The order matters, because request.name holds in turn the bare name, the
// sub-folder and the full path, and is put back to the bare name at the end.
int32_t sequence_list_next_file(SequenceWriter* w) {
  if (sequence_frame_name(w) != STATUS_OK) return -1;
  char name[kPathSize];
  std::memcpy(name, w->request.name, kPathSize);
  // An earlier File-cell pass may have left the request inside a sub-folder, so each file starts
  // again from the output folder.
  std::memcpy(w->request.folder, w->output_folder, kPathSize);
  char line[2 * kSequenceText + 64];
  int n;
  const bool pass = w->flags & kSequenceFilePass;
  if (w->context.flags & kContextClapFrame) {
    n = std::snprintf(line, sizeof line, "(clap)\t: %s\n", name);
  } else if (pass) {
    char folder[kPathSize];
    if (text_encode(w->name_part, folder, kPathSize) != STATUS_OK && !folder[0]) return -1;
    folder[kPathSize - 1] = 0;
    // A pass has a third column for its folder, so frame 7 in folder BG reads "7 : BG :
    // 12-00007.png", with a tab before each colon.
    n = std::snprintf(line, sizeof line, "%u\t: %s\t: %s\n", unsigned(w->line_frame), folder, name);
    std::memcpy(w->request.name, folder, kPathSize);
    if (file_request_path(&w->request, kRequestEnter) != STATUS_OK) return -1;
    std::memcpy(w->request.name, name, kPathSize);
  } else {
    n = std::snprintf(line, sizeof line, "%u\t: %s\n", unsigned(w->line_frame), name);
  }
  // Quick exports leave the list file without frame lines.
  if (!(w->flags & kSequenceQuick) && fd_write_all(w->list_fd, line, size_t(n)) != STATUS_OK) return -1;
  if (file_request_path(&w->request, kRequestJoin) != STATUS_OK) return -1;
  std::memcpy(w->last_file, w->request.name, kPathSize);
  // The frame is written beside its name and renamed over it once whole: a frame file left by
  // an earlier export stays until then, and a link there is replaced, never written through.
  int fd = transfer_beside_open(w->last_file);
  // A layer's sub-folder is created when its first file finds it absent. The result of mkdir needs
  // no check, since the second open fails if the folder is still not there. The output folder
  // itself is not created here.
  if (fd < 0 && pass && errno == ENOENT) {
    mkdir(w->request.folder, 0775);
    fd = transfer_beside_open(w->last_file);
  }
  std::memcpy(w->request.name, name, kPathSize);
  return fd;
}

Status sequence_frame_close(SequenceWriter* w, int32_t fd, Status status) {
  status = transfer_beside_finish(fd, w->last_file, status);
  // The preview reads shown_file, so it changes only once a file is finished; after a failure the
  // preview stays on the last good frame.
  if (status == STATUS_OK) std::memcpy(w->shown_file, w->last_file, kPathSize);
  return status;
}

// Runs as the compositor's render callback. A frame without File cells is rendered once as a
// whole; otherwise there is one render for each File cell that yields a layer code, showing that
// layer's group alone and going to its own sub-folder.
Status sequence_frame_render(CompositorContext* c) {
  auto* w = static_cast<SequenceWriter*>(c->user_data);
  Status result = STATUS_OK;
  bool file_cell = false;
  if (!(c->flags & kContextClapFrame)) {
    for (CompositorEntry* entry = w->source.list; entry; entry = entry->next) {
      if (!entry->xsheet || entry->start > c->frame) continue;
      if (c->frame >= entry->end && !(entry->flags & kEntryStaysActive)) continue;
      // Turns the timeline frame into a position in the entry's columns: frame 30 in an entry
      // starting at 20 with in-point 5 reads position 15.
      const uint32_t x = c->frame + entry->in_point - entry->start;
      for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
        if (!layer->level || !layer->level->column) continue;
        ColumnCursor cursor;
        if (column_cursor_init(&cursor, layer->level->column, x) != STATUS_OK) continue;
        const ExposureRun* run = column_cursor_run(&cursor);
        if (!run || (run->code & kFileCellMask) != kFileCell) continue;
        // Set before the code is known, so a frame with a File cell is not also rendered as a
        // whole below, even if no layer code is found.
        file_cell = true;
        // The cell's own seven-bit code wins; zero falls back to the group of the level, and if
        // that is zero too the cell gets no pass.
        uint8_t code = uint8_t((run->code >> 16) & 0x7F);
        if (code == 0) code = level_own_group(layer->level);
        if (code == 0) continue;
        // solo_group has to be set while the layers are prepared and is cleared straight after, so
        // that later preparations see the whole entry.
        entry->solo_group = code;
        frame_layers_prepare(c, c->sound.end_frame - c->frame);
        entry->solo_group = 0;
        w->layer_code = code;
        folder_name(w, code, w->name_part);
        // While this flag is set, naming and listing treat name_part as the layer's folder. The
        // flag and name_part are both put back after the render, or the next ordinary frame would
        // land in the sub-folder.
        w->flags |= kSequenceFilePass;
        if (w->flags & kSequenceAlphaFollows) {
          alpha_output_set(c, (w->flags & kSequenceKeepAlpha) || (run->code & kFileCellAlpha));
        }
        result = render_frame(c);
        w->flags &= ~kSequenceFilePass;
        std::snprintf(w->name_part, kSequenceText, "%s", w->base_name);
        if (c->flags & kContextOutOfMemory) result = STATUS_NO_MEMORY;
        if (result != STATUS_OK) break;
      }
    }
    // The last pass left the layers prepared for one group, so they are prepared again for the
    // full frame before control returns to the compositor.
    if (file_cell) frame_layers_prepare(c, c->sound.end_frame - c->frame);
  }
  if (!file_cell) {
    if (w->flags & kSequenceAlphaFollows) alpha_output_set(c, w->flags & kSequenceKeepAlpha);
    result = render_frame(c);
  }
  return result;
}

// Does one bounded step per call: the list header on the first, then either a piece of the frame
// file in hand or one step of the compositor. No new frame is composed while a file is pending.
Status sequence_run(FileTransfer* t) {
  auto* w = static_cast<SequenceWriter*>(t->state);
  if (!w) return STATUS_FAILED;
  if (w->phase == 0) {
    char head[64];
    const int n = std::snprintf(head, sizeof head, "Tamlo %s file sequence output\n\n", kind_label(w->kind));
    if (fd_write_all(w->list_fd, head, size_t(n)) != STATUS_OK) return STATUS_IO;
    // The phase advances only after the header is written, so the header appears once and frame
    // lines follow it.
    w->phase = 1;
  } else if (w->phase != 1) {
    return STATUS_CONTINUE;
  }
  CompositorContext* c = &w->context;
  const uint32_t s = c->first_frame, end = c->first_frame + c->frame_count;
  if (sequence_frame_pending(w)) {
    // The composed frame's file (or a copy of it) written a bounded piece a step.
    const Status status = sequence_frame_step(w);
    // A range with no frames reports 255, full progress, which also avoids a division by zero
    // length.
    t->progress = end > s ? timeline_progress(w->line_frame - s, end - s) : 255;
    t->frame_counter = int32_t(w->line_frame + (w->add_clapper ? 1 : 0));
    if (status != STATUS_OK) return status;
    if ((w->flags & kSequenceClappersOnly) && !sequence_frame_pending(w)) {
      t->progress = 255;
      return STATUS_OK;
    }
    return STATUS_CONTINUE;
  }
  const bool hook = !c->render_callback;
  // The callback is installed just for this step, and only if none is set, so a callback placed by
  // someone else is neither replaced nor removed.
  if (hook) c->render_callback = sequence_frame_render;
  Status status = compositor_step(c);
  if (hook) c->render_callback = nullptr;
  const bool pending = sequence_frame_pending(w);
  // The compositor may report the end while the last frame's file is still being written; the
  // export has to go on until that is done.
  if (pending && status == STATUS_OK) status = STATUS_CONTINUE;
  // While a file is pending, progress counts from its frame; otherwise the held frames count as
  // done. From first frame 10, frame 14 with hold 2 makes 6 frames, and a hold of 0 counts as 1.
  const uint32_t done = pending ? w->line_frame - s : c->frame + (c->hold ? c->hold : 1) - s;
  t->progress = end > s ? timeline_progress(done, end - s) : 255;
  t->status_text = w->display_name;
  t->frame_counter = int32_t(w->line_frame + (w->add_clapper ? 1 : 0));
  t->frame_aspect = uint32_t(c->output->aspect);
  if ((w->flags & kSequenceClappersOnly) && !pending) {
    t->progress = 255;
    // A clapper-only export ends as soon as nothing is pending, without composing the rest of the
    // range; error statuses pass through unchanged.
    if (status == STATUS_CONTINUE) status = STATUS_OK;
  }
  return status;
}

// Shows the last finished file by loading it back from disk, so the preview includes what the
// format did to the picture. Before the first file is finished there is nothing to show and the
// answer is STATUS_DAMAGED.
Status sequence_preview(FileTransfer* t, uint32_t* pixels, int32_t width, int32_t height,
                        uint32_t, int32_t) {
  auto* w = static_cast<SequenceWriter*>(t->state);
  if (!w || !w->shown_file[0]) return STATUS_DAMAGED;
  const int fd = open(w->shown_file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return STATUS_IO;
  MemHandle chain = 0;
  // The picture is loaded into a private chain, which is freed at the end on success and failure
  // alike.
  AttributeRecord* item = attribute_add(&chain, 0);
  if (!item) {
    close(fd);
    return STATUS_NO_MEMORY;
  }
  Status status = load_file_fd(fd, kFileLevelItem, 0, item, nullptr, w->shown_file, nullptr, nullptr, nullptr);
  close(fd);
  // The two handler statuses also count as a completed load, but the item must then really be a
  // picture, tag 'P'.
  if (status == STATUS_OK || status == kHandlerDoneKeep || status == kHandlerDoneOther) {
    if (item->tag != 'P') {
      status = STATUS_DAMAGED;
    } else {
      PictureIoContext context;
      status = picture_io_context_init(&context, nullptr, w->source.xsheet, w->source.scene);
      if (status == STATUS_OK) {
        context.destination = pixels;
        context.width = width;
        context.height = height;
        context.layer_options = kPictureIoAllLayers;
        status = picture_to_pixmap(&context, nullptr, item, nullptr, kPictureIoNoBackground, kPictureIoNoMask,
                                   nullptr);
        picture_io_context_free(&context);
      }
    }
  }
  chain_free(&chain, 0);
  return status;
}

Status sequence_destroy(FileTransfer* t) {
  auto* w = static_cast<SequenceWriter*>(t->state);
  if (!w) return STATUS_OK;
  // The frame in hand is dropped first, while the context and source still exist; the writer is
  // freed last because it contains them.
  sequence_frame_drop(w);
  compositor_free(&w->context);
  timeline_source_release(&w->source);
  // The status text points at display_name inside the writer, so it must be cleared before the
  // writer is freed.
  t->status_text = nullptr;
  std::free(w);
  t->state = nullptr;
  return STATUS_OK;
}
