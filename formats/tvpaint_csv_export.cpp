// Writing a TVPaint CSV exchange file: the project line and the layer sections in one call,
// then the frame rows; every drawing a row names the first time is rendered at the output size
// and written as a PNG file into the frames folder through the 'PNGA' handler.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/message_request.h"
#include "files/transfer_parts.h"
#include "formats/preset_encoder.h"
#include "formats/tvpaint_csv.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/name_collation.h"
#include "image/image_descriptor.h"
#include "image/run_coded_image.h"
#include "raster/level_colour.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// The first line is fixed text and the second names the eight columns of the project line, so the
// values in tvpaint_csv_header_write must keep this order. The import finds width, height, frame
// count and pixel aspect by exact match on these names.
constexpr char kHead[] =
    "UTF-8, TVPaint, \"CSV 1.0\"\r\nProject Name, Width, Height, Frame Count, Layer Count, Frame "
    "Rate, Pixel Aspect Ratio, Field Mode\r\n";
constexpr uint32_t kWriteErrorText = 0x10000E;
constexpr uint32_t kConversionFlags = kPictureIoRunCoded | kPictureIoQuality;
constexpr uint8_t kModeShade = 4;
// Offsets into a level's settings: the mask of shown sublayers, the blend mode and a display value
// handed to picture_to_pixmap.
constexpr int kSublayerByte = 5, kModeByte = 6, kDisplayByte = 10;
constexpr int32_t kSizeLimit = 32767;
constexpr uint32_t kRowsPerCall = 2000;

// Only the low five bits hold the mode. The upper three carry something else, and the import
// preserves them when it sets a mode.
uint8_t blend_mode(const ColumnEntry* level) { return level->settings[kModeByte] & 0x1F; }

// The picture object a cell shows, with its id, or null.
AttributeRecord* cell_picture(SceneRecord* scene, uint32_t code, ObjectId* id) {
  // For such a code the id stays unwritten, so callers may read it only after a non-null answer.
  if (!cell_is_id(code)) return nullptr;
  *id = code & ~0xFFFu;
  ObjectSlot* slot = object_slot_find(scene, *id);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  // A missing object and an object that is no picture look the same to callers: both count as an
  // empty cell.
  return head && head->tag == 'P' ? head : nullptr;
}

// The sublayers a picture holds ('F' blocks by their sublayer number), as the level shows them.
uint32_t picture_sublayers_used(AttributeRecord* head, const ColumnEntry* level) {
  uint32_t used = 0;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // Bits 3 to 5 of the subtag are the sublayer number: subtag 0x10 gives sublayer 2 and so mask
    // bit 4.
    if (r->tag == 'F') used |= 1u << ((r->subtag >> 3) & 7);
  }
  // Sublayers the level hides are dropped here, so a picture drawn only on hidden sublayers counts
  // as having nothing to export.
  return used & level->settings[kSublayerByte];
}

// The display size of a picture from its header (the full size for a reduced proxy).
bool picture_size(AttributeRecord* head, int32_t* w, int32_t* h, uint32_t* aspect) {
  auto* d = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  // The aspect is the 16-bit value at offset 4, so a header shorter than six bytes cannot be read.
  if (!d || attribute_header(d)->size < 6) return false;
  uint32_t width = 0, height = 0;
  picture_header_full_size(d, attribute_header(d)->size, &width, &height);
  *w = int32_t(width);
  *h = int32_t(height);
  *aspect = be16_read(d + 4);
  return true;
}

// Names as the file holds them: file-name safe, no control characters (they would end a row),
// and without escapes every byte outside ASCII as '?'.
std::string file_text(const char* name, uint32_t capacity, uint32_t flags, bool escaped) {
  if (!name) return "";
  std::string copy(name);
  // The extra zeroed byte ends the text even if all of the capacity is filled.
  std::vector<char> out(capacity + 1, 0);
  text_to_file_name(copy.data(), out.data(), capacity, flags);
  std::string text(out.data());
  for (char& c : text) {
    // Names are written between quotes without doubling, so a quote inside one would end the field
    // early.
    if (uint8_t(c) < 0x20 || c == 0x7F || c == '"') c = '_';
    if (!escaped && uint8_t(c) >= 0x80) c = '?';
  }
  return text;
}

// Takes the scene's name, or the base name of the frames folder when that is empty. A scene with
// more than one x-sheet gets the x-sheet's name added after a dot.
std::string project_name(const TvpcState* s) {
  const bool escaped = s->flags & kTvpcEscapedText;
  std::string name = file_text(s->scene->name, 254, 0, escaped);
  if (name.empty()) {
    const std::string& folder = s->frames_folder;
    const size_t slash = folder.rfind('/');
    std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // Cuts the seven characters of ".frames", so "shot.frames" gives "shot". A base of seven
    // characters or fewer is kept whole, so the cut never leaves an empty name.
    if (base.size() >= 8) base.resize(base.size() - 7);
    for (char& c : base) {
      if (c == '"' || uint8_t(c) < 0x20) c = '_';
    }
    return base;
  }
  if (s->scene->xsheets && s->scene->xsheets->next) {
    name += "." + file_text(s->xsheet->name, 254, kFileNameLabel, escaped);
  }
  return name;
}

// Falls back from the level's own name to the content name of its column, then to "?", so a layer
// field is never empty.
std::string layer_name(const TvpcState* s, const ColumnEntry* level) {
  const bool escaped = s->flags & kTvpcEscapedText;
  std::string name = level->name ? file_text(level->name, 256, kFileNameLabel, escaped) : "";
  if (name.empty() && level->column) {
    // The content name may fill its whole array without a terminator, so the copy has one more,
    // zeroed byte.
    char content[kContentNameSize + 1] = {};
    std::memcpy(content, level->column->content_name, kContentNameSize);
    name = file_text(content, 256, kFileNameLabel, escaped);
  }
  return name.empty() ? "?" : name;
}

// The groups of the x-sheet's inversion levels: levels showing one Invert run over the whole
// export.
void inversion_groups_find(TvpcState* s) {
  std::memset(s->inversion_groups, 0, sizeof s->inversion_groups);
  for (ColumnEntry* level = s->xsheet->levels; level; level = level->next) {
    ExposureColumn* column = level->column;
    // Needs frame_count to be final, which holds because the header settles it before it writes
    // the blending section.
    if (!column || !column->first_block || column->total_length != s->frame_count) continue;
    const ExposureBlock* b = column->first_block;
    if (b->next || b->count != 1) continue;
    const uint32_t code = b->runs[0].code;
    // The mask leaves out bits 16 to 23, where the cell can name a group, so an Invert cell
    // matches whichever group it names.
    if ((code & 0xFF00FFFFu) != kInversionCell) continue;
    uint32_t group = (code >> 16) & 0x7F;
    // Group 0 in the cell stands for the level's own group, the form the import writes.
    if (group == 0) group = level->settings[kLevelOwnGroupByte] & 0x7F;
    // One bit a group over four words: group 37 is bit 5 of word 1.
    s->inversion_groups[group / 32] |= 1u << (group % 32);
  }
  // In an export this flag only records that the scan is done, so several mode 8 levels share one
  // scan.
  s->flags |= kTvpcSub2Chosen;
}

// Gives the file's word for a level's blend mode. Mode 8 has two words: "Sub2" when the level
// belongs to a group that an inversion level covers, else "Sub".
const char* blending_name(TvpcState* s, const ColumnEntry* level) {
  switch (blend_mode(level)) {
    // With black shadows the picture itself is recoloured in picture_write, so the layer is
    // announced as plain colour. The two places test the same flag and mode and must change
    // together.
    case kModeShade: return s->flags & kTvpcBlackShadow ? "Color" : "Shade";
    case 7: return "Add";
    case 8:
      if (!(s->flags & kTvpcSub2Chosen)) inversion_groups_find(s);
      for (int i = 0; i < 4; ++i) {
        if (level->groups[i] & s->inversion_groups[i]) return "Sub2";
      }
      return "Sub";
    case 16: return "Multiply";
    case 20: return "Difference";
    case 21: return "Screen";
    case 22: return "Overlay";
    // Modes without a word of their own are also written as "Color".
    default: return "Color";
  }
}

// The levels taken into the file with the sublayers they show, in the file's order (the last
// level of the x-sheet first); the longest exposure and the size all pictures agree on.
struct Survey {
  uint32_t longest = 0;
  bool agree = true, any = false;
  int32_t width = 0, height = 0;
  uint32_t aspect = 0;
};

// Walks every run of every column, not just the exported range, to collect the sublayers in use,
// the common picture size and the longest exposure. The table is built in x-sheet order and then
// reversed into s->layers.
void layers_survey(TvpcState* s, Survey* v) {
  std::vector<TvpcLayer> table;
  for (ColumnEntry* level = s->xsheet->levels; level; level = level->next) {
    ExposureColumn* column = level->column;
    if (!column || column->total_length == 0) {
      // Bit 1 stands for sublayer 0, so an empty level still yields exactly one layer when
      // sublayers are split.
      if (s->flags & kTvpcEmptyLevels) table.push_back({level, 1});
      continue;
    }
    uint32_t mask = 0;
    for (ExposureBlock* b = column->first_block; b; b = b->next) {
      for (uint32_t i = 0; i < b->count; ++i) {
        ObjectId id;
        AttributeRecord* head = cell_picture(s->scene, column_resolve_code(column, b->runs[i].code), &id);
        if (!head) continue;
        mask |= picture_sublayers_used(head, level);
        int32_t w, h;
        uint32_t a;
        // A picture without a readable size has already added its sublayers; it just has no say in
        // the common size.
        if (!picture_size(head, &w, &h, &a)) continue;
        if (!v->any) {
          v->any = true;
          v->width = w, v->height = h, v->aspect = a;
        } else if (w != v->width || h != v->height || a != v->aspect) {
          v->agree = false;
        }
      }
    }
    if (mask || (s->flags & kTvpcEmptyLevels)) table.push_back({level, mask ? mask : 1});
    // Levels left out of the table still count here, so they can lengthen the export.
    v->longest = std::max(v->longest, column->total_length);
  }
  s->layers.clear();
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (!(s->flags & kTvpcSplitSublayers)) {
      s->layers.push_back(*it);
      continue;
    }
    // A mask of 5 becomes two layers of the same level, one for sublayer 0 and one for sublayer 2.
    for (int bit = 0; bit < 8; ++bit) {
      if (it->bits & (1u << bit)) s->layers.push_back({it->level, 1u << bit});
    }
  }
}

// Output size and pixel aspect text. The side derived from the other makes square pixels.
std::string output_size_choose(TvpcState* s, const FrameFormat& format, int32_t own,
                               const Survey& v) {
  // The aspect is width / (width + height) in 65536ths, so 32768 means as wide as high. Anything
  // outside 1 to 65535 becomes 0, meaning unknown, which also keeps the divisions below from
  // dividing by zero.
  const int64_t a = format.aspect > 0 && format.aspect < 65536 ? format.aspect : 0;
  int64_t w = s->width, h = s->height;
  bool derived = false;
  uint32_t aspect = uint32_t(a);
  if (w && h) {
  } else if (w) {
    // With 4:3 stored as 37449, a width of 768 gives 768 * 28087 / 37449 = 576.
    h = a ? w * (65536 - a) / a : w;
    derived = true;
  } else if (h) {
    w = a ? h * a / (65536 - a) : h;
    derived = true;
  } else if (v.any && v.agree && !(own & (kFormatWidth | kFormatHeight | kFormatAspect))) {
    w = v.width, h = v.height, aspect = v.aspect;
  } else {
    w = format.width, h = format.height;
  }
  s->width = int32_t(std::clamp<int64_t>(w, 1, kSizeLimit));
  s->height = int32_t(std::clamp<int64_t>(h, 1, kSizeLimit));
  s->aspect = aspect;
  if (derived || aspect == 0 || aspect >= 65536 || aspect == square_aspect(s->width, s->height)) {
    return "1.000000";
  }
  // The height the picture would have with square pixels, divided by the real height, is the ratio
  // written. For 720 by 576 at aspect 37449, shown is 540 and the value 540 * 65536 / 576 = 61440,
  // written as "0.937500".
  const int64_t shown = (65536 - int64_t(aspect)) * s->width / aspect;
  const int64_t value = (shown ? shown << 16 : 65536) / s->height;
  return value ? csv_fixed_text(value) : "0.999999";
}

// Renders the cell's picture at the output size (only the layer's sublayers) and writes it as
// the named PNG file of the frames folder.
Status picture_write(TvpcState* s, const TvpcLayer& layer, uint32_t code, ObjectId id,
                     AttributeRecord* head, uint32_t used, const std::string& name) {
  const std::string path = s->frames_folder + "/" + name;
  // The path must fit kPathSize. A longer one is reported by name and ends the export, since the
  // returned status passes straight up through cell_text.
  if (path.size() >= kPathSize) {
    message_show_name(kWriteErrorText, name.c_str());
    return STATUS_DAMAGED;
  }
  if (!s->png) return STATUS_IO;
  const int32_t w = s->width, h = s->height;
  // The pixel buffer lives in the state and is reserved anew for each picture.
  s->map.requested = int64_t(w) * h;
  if (!pixmap_reserve(&s->map)) return STATUS_NO_MEMORY;
  uint32_t* pixels = s->map.buffer;
  ColumnEntry* level = layer.level;
  PictureIoContext context;
  picture_io_context_init(&context, level, s->xsheet, s->scene);
  context.flags |= kConversionFlags;
  context.width = w;
  context.height = h;
  context.destination = pixels;
  // The sublayer mask sits above the low three bits of the cell code: sublayers 0 and 2 (mask 5)
  // with code bits 2 give 5 * 8 + 2 = 42.
  context.layer_options = (used & 0xFF) << 3 | (code & 7);
  // Pairs with picture_release below, which runs before the status is looked at so that a failed
  // conversion does not keep the picture held.
  picture_swap_in(s->scene, id);
  Status status = picture_to_pixmap(&context, nullptr, head, nullptr, kPictureIoNoBackground,
                                    level->settings[kDisplayByte], nullptr);
  picture_release(s->scene, id, 0);
  picture_io_context_free(&context);
  if (status == STATUS_NO_MEMORY) return status;
  // Any failure other than lack of memory yields a uniform background picture, so one unreadable
  // drawing does not stop the export.
  if (status != STATUS_OK) runs_put_uniform(pixels, kPictureIoNoBackground, w, h);
  if ((s->flags & kTvpcBlackShadow) && blend_mode(level) == kModeShade) {
    const uint8_t* c = level->settings + 2;
    // Paints with the complement of the three setting bytes, fully opaque: 255, 255, 255 becomes
    // 0xFF000000.
    runs_set_colour(pixels, 0xFF000000u | uint32_t(255 - c[0]) << 16 | uint32_t(255 - c[1]) << 8 |
                                uint32_t(255 - c[2]), w, h);
  }
  // The picture is written beside its name and renamed over it once whole: a frame file of an
  // earlier export stays until then, and a link left there is replaced, never written through.
  const int fd = transfer_beside_open(path.c_str());
  if (fd < 0) return STATUS_IO;
  PngHandlerState* p = &s->png_state;
  p->flags = kPngPresetAlpha;
  p->compression = s->quality;
  // Starts from a cleared record so that nothing of the previous picture carries over.
  p->image = HandlerImage{};
  p->image.width = w;
  p->image.height = h;
  p->image.pixel_count = int64_t(w) * h;
  p->image.aspect = square_aspect(w, h);
  p->image.source = pixels;
  // The pixels are run coded because kConversionFlags asked for that; the encoder has to be told
  // the same.
  p->image.flags = kPictureRunCoded;
  status = preset_encoder_run(s->png, p, &p->fd, &p->phase, fd, kPngEncodePreset);
  status = transfer_beside_finish(fd, path.c_str(), status);
  // Releases the encoder after success and failure alike. Its result is ignored so that the answer
  // stays that of the file.
  preset_encoder_run(s->png, p, &p->fd, &p->phase, -1, kPngRelease);
  return status;
}

// The file name a layer's cell names at export frame f, writing the picture the first time.
Status cell_text(TvpcState* s, const TvpcLayer& layer, uint32_t position, uint32_t f,
                 std::string* text, bool* wrote) {
  text->clear();
  ExposureColumn* column = layer.level->column;
  // Row f shows x-sheet frame first + f, while the file name carries f, counted from the start of
  // the export.
  const uint32_t frame = s->first + f;
  if (!column || frame >= column->total_length) return STATUS_OK;
  ColumnCursor cursor;
  // A frame that cannot be reached is written as an empty field, not treated as an error.
  if (column_cursor_init(&cursor, column, frame) != STATUS_OK) return STATUS_OK;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return STATUS_OK;
  const uint32_t code = column_resolve_code(column, run->code);
  if (!cell_is_id(code)) return STATUS_OK;
  for (const TvpcName& n : s->names) {
    // The position is part of the key because split layers share a level: the same cell code then
    // gives a different picture for each sublayer.
    if (n.code == code && n.position == position) {
      *text = n.name;
      return STATUS_OK;
    }
  }
  ObjectId id;
  AttributeRecord* head = cell_picture(s->scene, code, &id);
  if (!head) return STATUS_OK;
  const uint32_t used = picture_sublayers_used(head, layer.level) & layer.bits;
  // The drawing may have nothing on this layer's sublayers; the field stays empty and no file is
  // written.
  if (!used) return STATUS_OK;
  char name[64];
  // Layer 3 first showing a drawing at frame 12 gives "frame003-00012.png". Larger numbers simply
  // take more digits.
  std::snprintf(name, sizeof name, "frame%03u-%05u.png", position, f);
  s->names.push_back({code, position, name});
  *text = name;
  *wrote = true;
  return picture_write(s, layer, code, id, head, used, name);
}

// Stays below 255, which is reserved for the finished export. Frame 50 of 200 gives 50 * 255 / 200
// = 63.
int32_t rows_progress(const TvpcState* s) {
  if (s->frame_count == 0) return int32_t(std::min<uint32_t>(s->current, 254));
  if (s->current >= s->frame_count) return 254;
  return int32_t(uint64_t(s->current) * 255 / s->frame_count);
}

}  // namespace

Status tvpaint_csv_header_write(FileTransfer* t, TvpcState* s) {
  // A frames folder left by an earlier export is reused.
  if (mkdir(s->frames_folder.c_str(), 0775) != 0 && errno != EEXIST) return STATUS_IO;
  FrameFormat format{};
  const int32_t answer = xsheet_format_get(s->xsheet, &format);
  // Only a negative answer carries the bits telling which values the x-sheet sets itself.
  const int32_t own = answer < 0 ? answer & kFormatOverrideMask : 0;
  // Without a movie record and without own settings the format falls back to 768 by 576 at 4:3.
  // The speed is in 256ths, so 6400 is 25 frames a second.
  if (!s->scene->movie && !(own & (kFormatWidth | kFormatHeight | kFormatAspect | kFormatSpeed))) {
    format.width = 768, format.height = 576, format.aspect = kAspect4By3, format.speed = 6400;
  }
  Survey survey;
  layers_survey(s, &survey);
  const uint32_t last = s->end ? s->end : survey.longest;
  // From frame 10 to an end of 50 there are 40 frames; a start at or past the end still exports
  // one. The count can be 0 only for a start at 0 with nothing exposed.
  s->frame_count = s->first == 0 ? last : (s->first < last ? last - s->first : 1);
  // Also settles s->width and s->height, so it has to run before the project line is formatted.
  const std::string pixel_aspect = output_size_choose(s, format, own, survey);

  std::string out = kHead;
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "\"%s\", %d, %d, %u, %zu, ", project_name(s).c_str(),
                s->width, s->height, s->frame_count, s->layers.size());
  out += numbers;
  // Shifting the speed by 8 turns 256ths into 16.16: 6400 becomes 1638400, written "25.000000".
  out += csv_fixed_text(int64_t(format.speed) << 8) + ", " + pixel_aspect + ", ";
  out += s->flags & kTvpcLowerFirst ? "Lower First" : s->flags & kTvpcUpperFirst ? "Upper First"
                                                                                 : "Progressive";
  out += "\r\n";
  out += "\r\n#Layers";
  for (const TvpcLayer& layer : s->layers) out += ", \"" + layer_name(s, layer.level) + "\"";
  out += "\r\n#Density";
  for (const TvpcLayer& layer : s->layers) {
    // Maps 0 to 255 onto 0 to 1: 128 gives 32896, written "0.501953", which the import turns back
    // into 128.
    out += ", " + csv_fixed_text(int64_t(layer.level->settings[0]) * 65536 / 255);
  }
  out += "\r\n#Blending";
  for (const TvpcLayer& layer : s->layers) out += ", \"" + std::string(blending_name(s, layer.level)) + "\"";
  out += "\r\n#Visible";
  for (const TvpcLayer& layer : s->layers) out += layer.level->groups[0] & 1 ? ", 1" : ", 0";
  // The last section line has no line end yet, because each frame row begins with one.
  if (fd_write_all(s->fd, out.data(), out.size()) != STATUS_OK) return STATUS_IO;
  s->phase = kTvpcWriteRows;
  s->current = 0;
  t->progress = rows_progress(s);
  return STATUS_CONTINUE;
}

Status tvpaint_csv_rows_write(FileTransfer* t, TvpcState* s) {
  // Resets the phase that a row with a new picture left behind in the previous call.
  s->phase = kTvpcWriteRows;
  // Rows without pictures are cheap; a bounded number a call keeps the progress window live.
  for (uint32_t rows = 1;; ++rows) {
    const uint32_t f = s->current;
    char head[32];
    std::snprintf(head, sizeof head, "\r\n#%05u", f);
    std::string row = head;
    bool wrote = false;
    std::string text;
    for (size_t i = 0; i < s->layers.size(); ++i) {
      // Every separator after the first also closes the field before it, so an empty cell comes
      // out as "".
      row += i == 0 ? ", \"" : "\", \"";
      if (Status status = cell_text(s, s->layers[i], uint32_t(i + 1), f, &text, &wrote)) return status;
      row += text;
    }
    if (!s->layers.empty()) row += '"';
    // The row is written after its pictures, so the CSV file does not name a picture before that
    // picture is in place.
    if (fd_write_all(s->fd, row.data(), row.size()) != STATUS_OK) return STATUS_IO;
    s->current = f + 1;
    if (s->current >= s->frame_count) {
      // Rows start with a line end instead of finishing with one, so the last row needs its own.
      if (fd_write_all(s->fd, "\r\n", 2) != STATUS_OK) return STATUS_IO;
      t->progress = 255;
      return STATUS_OK;
    }
    // Returning after a row with new pictures lets the caller act between the slow steps; the
    // phase tells it that one was written.
    if (wrote || rows == kRowsPerCall) {
      if (wrote) s->phase = kTvpcRowWrotePicture;
      t->progress = rows_progress(s);
      return STATUS_CONTINUE;
    }
  }
}
