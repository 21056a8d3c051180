// The frame saver device 'SVFB'.
#include "windows/xsheet/frame_saver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/extension_list.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/replace_file.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "player/frame_saver_info.h"
#include "scene/attribute_chain.h"
#include "scene/picture_header.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/shgui_module.h"

namespace {

// Saves rendered frames as picture files through a framebuffer device. One global file request
// carries the choices from step to step: phase 0 of the setup fills it from the settings, the file
// selector works on it, and phase 1, run when a device is opened, stores the choices and gives the
// device its size and control function. Each render then reaches the writer, which encodes the
// picture, wraps it in a temporary item and has a format handler write it to the request's path.
constexpr uint32_t kTextNoFormat = 0x10005E;
constexpr int32_t kRequestText = 0x1008002c;
constexpr int32_t kRecentKind = 2;
constexpr uint64_t kRequestBase = 27, kRequestOption10 = 0x40000000, kRequestOption8 = 0x4000000,
                   kRequestOption8Shown = 0x10000;
constexpr uint32_t kSaveMask = 0x10040, kSaveMaskOption = 0x40010040;
// The quality byte the selector starts from: the best, as a scene's own saves write. With 0 a
// JPEG frame came out at the coarsest quantizing and a GIF frame with 16 colours.
constexpr int32_t kFrameQuality = 255;

FileRequest g_request;
ClassRecord g_class;

// Only a render with a picture attached writes a file; other codes, and a render without words,
// are answered with success.
Status saver_control(void* target, int32_t code, int64_t) {
  auto* device = static_cast<FramebufferDevice*>(target);
  if (code != kFbRender) return STATUS_OK;
  const PictureSlot& p = device->head.picture;
  if (!p.words) return STATUS_OK;
  return frame_saver_write(p.words, (p.form & kPictureRunCoded) != 0, device->head.width,
                           device->head.height, uint32_t(device->aspect));
}

Status saver_open(FramebufferDevice* device, const FbDeviceInfo*, int32_t) {
  return frame_saver_setup(device, 1);
}

// The question for the file: the file selector on the saver's request, whose end answers.
FrameSaverAnswer g_answer = nullptr;
void* g_answer_data = nullptr;

// The answer is cleared before it is called, so an answer that asks a new question from within
// keeps its new registration.
void request_done(FileRequest*, int32_t result) {
  FrameSaverAnswer answer = g_answer;
  void* data = g_answer_data;
  g_answer = nullptr;
  g_answer_data = nullptr;
  if (answer) answer(data, result);
}

Status saver_ask(FrameSaverAnswer answer, void* data, WindowRecord* parent, int32_t title) {
  if (g_request.selector) file_request_close(&g_request, 0);
  // Parent and end callback go in before the setup, because phase 0 resets the request but carries
  // both over.
  g_request.parent = parent;
  g_request.done = request_done;
  // STATUS_NONE is phase 0's answer for a filled request; anything else means there was no module
  // state to fill it from.
  if (frame_saver_setup(nullptr, 0) != STATUS_NONE) return STATUS_FAILED;
  // The title and, below, the save flag have to follow the setup, which overwrites both fields.
  if (title) g_request.title = title;
  g_answer = answer;
  g_answer_data = data;
  g_request.flags |= kRequestSave;
  return file_select(&g_request, 0);
}

const char* saver_file_name() { return g_request.name; }

const FrameSaverInfo kInfo = {{saver_open, "Saver"}, saver_ask, saver_file_name};

// Carries the save arguments through the untyped context pointer of file_replace. It only borrows
// the item and the path, so both must outlive that call.
struct Job {
  AttributeRecord* item;
  const FileHandler* handler;
  uint32_t mask;
  int32_t size_word;
  const char* path;
};

Status job_write(int file, void* context) {
  const Job& j = *static_cast<Job*>(context);
  // The request's kind names its recent-path list, not a kind of item: the handler is chosen by
  // the picture mask alone.
  return save_file_fd(file, j.mask, g_request.option_word, j.item, nullptr, g_request.mode_word,
                      j.size_word, j.path, j.handler, nullptr);
}

}  // namespace

FileRequest* frame_saver_request() { return &g_request; }

Status frame_saver_register() {
  g_class = ClassRecord{};
  g_class.tag = make_tag("SVFB");
  g_class.base = make_tag("HWFB");
  g_class.descriptor = &kInfo;
  return class_register(nullptr, &g_class);
}

void frame_saver_withdraw() {
  if (g_class.link) class_unregister(&g_class);
}

Status frame_saver_setup(FramebufferDevice* device, int32_t phase) {
  ShguiState* st = shgui_state();
  if (!st) return STATUS_FAILED;
  ShguiSettings& s = st->settings;
  format_lists_ready();
  const ShguiFormatList& pictures = st->lists[kShguiPictures];
  if (phase == 0) {
    FileRequestDone done = g_request.done;
    void* data = g_request.data;
    WindowRecord* parent = g_request.parent;
    // The settings hold no file name, so the old request is kept here and its name copied back
    // after the reset.
    const FileRequest kept = g_request;
    g_request = FileRequest{};
    g_request.done = done;
    g_request.data = data;
    g_request.parent = parent;
    g_request.format_names = pictures.names;
    g_request.extension_lists = pictures.extensions;
    g_request.capabilities = pictures.capabilities;
    g_request.options = pictures.options;
    // With an empty picture list the range is 0 to 0; without the inner max the upper bound would
    // be -1, which std::clamp does not allow.
    g_request.chosen_format = std::clamp(s.saver_format, 0, std::max(0, pictures.count - 1));
    g_request.title = kRequestText;
    g_request.kind = kRecentKind;
    g_request.flags = kRequestBase | (s.flags & kShguiSaverOption10 ? kRequestOption10 : 0) |
                      (s.flags & kShguiSaverOption8 ? kRequestOption8 : 0);
    g_request.option_word = s.saver_options;
    g_request.mode_word = kFrameQuality;
    g_request.size_word = int32_t(s.saver_size);
    std::snprintf(g_request.folder, sizeof g_request.folder, "%s", s.saver_path);
    std::memcpy(g_request.name, kept.name, sizeof g_request.name);
    return STATUS_NONE;
  }
  s.saver_format = g_request.chosen_format;
  s.saver_size = uint32_t(g_request.size_word);
  s.saver_options = g_request.option_word;
  std::snprintf(s.saver_path, sizeof s.saver_path, "%s", g_request.folder);
  s.flags = uint8_t((s.flags & ~kShguiSaverOption10) | (g_request.flags & kRequestOption10 ? kShguiSaverOption10 : 0));
  // Option 8 returns to the settings only when the request has its Shown bit; otherwise the stored
  // choice stays.
  if (g_request.flags & kRequestOption8Shown)
    s.flags = uint8_t((s.flags & ~kShguiSaverOption8) | (g_request.flags & kRequestOption8 ? kShguiSaverOption8 : 0));
  if (!device) return STATUS_OK;
  // The device is its own target, which is what lets saver_control cast the target back to a
  // device.
  device->head.target = device;
  device->flags = (device->flags & ~0x803u) | kFbFixedSize;
  // The size word packs the width above the height: 640 by 480 is 0x028001E0. A zero half means
  // that side was left open.
  int32_t width = int32_t(uint32_t(g_request.size_word) >> 16), height = g_request.size_word & 0xFFFF;
  const int64_t aspect = device->aspect;
  if (aspect > 0 && aspect < 0x10000) {
    // The aspect is width / (width + height) in 65536ths. With 49152 a height of 100 gives 100 *
    // 49152 / 16384 = 300, and the next line turns a width of 300 back into 100.
    if (!width && height) width = std::max<int32_t>(1, int32_t(height * aspect / (0x10000 - aspect)));
    if (!height && width) height = std::max<int32_t>(1, int32_t((0x10000 - aspect) * width / aspect));
  } else if (width || height) {
    if (!width) width = 1;
    if (!height) height = 1;
    // Without a usable aspect it is derived from the size: the fraction rounded up, less one. 300
    // by 100 gives 49152 - 1 = 49151.
    device->aspect = (int64_t(height) + int64_t(width) * 65537 - 1) / (width + height) - 1;
  }
  // A size word of zero leaves the device's own size standing, raised to at least 1 by 1 below.
  if (width && height) {
    device->head.width = width;
    device->head.height = height;
  }
  device->head.width = std::max(1, device->head.width);
  device->head.height = std::max(1, device->head.height);
  device->head.control = saver_control;
  return STATUS_OK;
}

Status frame_saver_write(const uint32_t* words, bool run_coded, int32_t width, int32_t height,
                         uint32_t aspect) {
  ShguiState* st = shgui_state();
  if (!st || !words || width <= 0 || height <= 0) return STATUS_FAILED;
  format_lists_ready();
  const ShguiFormatList& pictures = st->lists[kShguiPictures];
  int32_t format = std::clamp(st->settings.saver_format, 0, std::max(0, pictures.count - 1));
  // Format 0 means the file name decides. The search starts past entry 0, which is that choice
  // itself and not a picture format.
  if (format == 0) format = file_name_format_match(g_request.name, pictures.extensions + 1);
  if (format <= 0 || !pictures.handlers[format]) {
    message_show(kTextNoFormat);
    return kFrameSaverNoFormat;
  }
  // The stored picture: run-coded, packed and encoded in a buffer of its own.
  const size_t count = size_t(width) * size_t(height);
  // The steps below rewrite the picture in place, so they work on a copy and the caller's words
  // stay as they were.
  std::vector<uint32_t> stored;
  try {
    stored.assign(words, words + count);
    stored.resize(count + 2);
  } catch (...) {
    return STATUS_NO_MEMORY;
  }
  // Packing expects runs, so a raw picture is run-coded first. Pack and encode each return the new
  // length in words, hence n * 4 bytes further down.
  if (!run_coded) compress_runs(stored.data(), width, height);
  int64_t n = picture_pack(stored.data(), width, height);
  n = picture_encode(stored.data(), n);
  // A temporary picture item: a head of kind 'P', the header 'H' and the picture 'F'.
  MemHandle chain = 0;
  void* data = nullptr;
  if (auto* f = attribute_add(&chain, uint32_t(n * 4))) {
    f->tag = 'F';
    data = attribute_data(f);
    std::memcpy(data, stored.data(), size_t(n) * 4);
  }
  // Each allocation is tried only if the one before succeeded, so the single test of item covers
  // all three.
  AttributeRecord* header = data ? picture_header_new(&chain) : nullptr;
  MemHandle item_handle = 0;
  auto* item = header ? static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize + 4, &item_handle)) : nullptr;
  if (!item) {
    mem4_chain_free(&chain);
    return STATUS_NO_MEMORY;
  }
  // The header fields are big-endian 16-bit values: width, height, then aspect.
  uint8_t* h = attribute_data(header);
  be16_write(h, uint16_t(width));
  be16_write(h + 2, uint16_t(height));
  be16_write(h + 4, uint16_t(aspect));
  h[6] = h[7] = 0;
  *item = AttributeRecord{chain, 0, 'P', 0, 0, 0};
  std::memset(attribute_data(item), 0, 4);
  std::snprintf(st->settings.saver_path, sizeof st->settings.saver_path, "%s", g_request.folder);
  // The path is joined in a copy, so g_request.name stays a bare name and the next frame can be
  // joined with the folder again.
  FileRequest joined = g_request;
  Status status = file_request_path(&joined, kRequestJoin);
  if (status == STATUS_OK) {
    Job job{item, pictures.handlers[format],
            uint32_t(g_request.flags & kRequestOption10 ? kSaveMaskOption : kSaveMask),
            int32_t(uint32_t(width) << 16 | uint32_t(height)), joined.name};
    status = file_replace(joined.name, job_write, &job);
  } else {
    // Whatever the join answered, the caller sees a file error.
    status = STATUS_IO;
  }
  // The item's link holds the chain, so this one call also releases the header and the picture.
  mem4_chain_free(&item_handle);
  return status;
}
