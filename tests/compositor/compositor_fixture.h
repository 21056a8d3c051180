// Test support for the compositor: a scene made by the document model (one x-sheet of eight
// levels, all shown), picture and sound items, exposure runs, and a context whose steps are
// recorded (frames composed with their holds, sound chunks with their samples).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "foundation/byte_order.h"
#include "renderer/compositor_step.h"
#include "tests/camera/mover_fixture.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/picture_fixture.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/source_paths.h"

// The playback rate of 25 frames a second, as format() takes it (frames per second x 256).
constexpr uint32_t kFps25 = 25 * 256;

struct StepRecord {
  uint32_t frame;
  uint32_t hold;
};

// What a context handed out: one record per picture, the samples of every sound chunk.
struct Recorder {
  std::vector<StepRecord> pictures;
  std::vector<std::vector<int64_t>> left, right;
  int changes = 0;
};

inline Recorder* recorder_of(CompositorContext* context) {
  return static_cast<Recorder*>(context->user_data);
}

inline Status record_picture(CompositorContext* context) {
  recorder_of(context)->pictures.push_back({context->frame, context->hold});
  return STATUS_OK;
}

inline void record_sound(SoundSource* source, int64_t count) {
  auto* context = static_cast<CompositorContext*>(source->owner);
  auto* view = reinterpret_cast<MixView*>(source->words[0]);
  recorder_of(context)->left.emplace_back(view->left_samples, view->left_samples + count);
  recorder_of(context)->right.emplace_back(view->right_samples, view->right_samples + count);
}

inline void record_change(CompositorContext* context) { recorder_of(context)->changes += 1; }

class CompositorTest : public DocumentTest {
 public:
  void TearDown() override {
    if (context_live) compositor_free(&context);
    DocumentTest::TearDown();
  }

  // Appends runs to the level's exposure.
  void expose(int index, const std::vector<ExposureRun>& runs) { fill(level(index)->column, runs); }

  // A picture item with its header (width, height, aspect fraction); answers its id.
  ObjectId picture(const char* path, uint16_t width, uint16_t height, uint16_t aspect) {
    ObjectId id = make(path, 'P');
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    AttributeRecord* header = attribute_add(&head->next, 8);
    header->tag = 'H';
    uint8_t* d = attribute_data(header);
    std::memset(d, 0, 8);
    be16_write(d, width);
    be16_write(d + 2, height);
    be16_write(d + 4, aspect);
    return id;
  }

  // Stores a raw w x h picture as a picture data record ('F') at the end of the item's chain;
  // subtag holds the record's mode and sublayer.
  void store_picture_data(ObjectId id, std::vector<uint32_t> raw, int32_t w, int32_t h, uint8_t subtag = 0) {
    const std::vector<uint32_t> stored = stored_picture(std::move(raw), w, h);
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    MemHandle* link = &head->next;
    while (*link) link = &attribute_record(*link)->next;
    AttributeRecord* record = attribute_add(link, uint32_t(stored.size() * 4));
    record->tag = 'F';
    record->subtag = subtag;
    std::memcpy(attribute_data(record), stored.data(), stored.size() * 4);
  }

  // A camera move standing still: a path mover of one key at (x, y) with the angle and scale,
  // which places a level by {x, y, b, a} with a = scale at angle 0.
  ObjectId mover(const char* path, double x, double y, double angle, double scale) {
    ObjectId id = make(path, 'M');
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    head->subtag = kMoverPath;
    const std::vector<uint8_t> bytes = path_bytes(key_at(x, y, angle, scale), {});
    AttributeRecord* record = attribute_add(&head->next, uint32_t(bytes.size()));
    record->tag = 'M';
    record->subtag = kMoverPath;
    std::memcpy(attribute_data(record), bytes.data(), bytes.size());
    return id;
  }

  // A mono or stereo 16-bit sound item at the rate; answers its id.
  ObjectId sound(const char* path, const std::vector<Samples>& channels, uint32_t rate) {
    ObjectId id = make(path, kSoundKind);
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    SoundTest::add_header(head, rate, uint32_t(channels[0].size()), 16, 1, channels.size() == 2);
    SoundTest::add_block(head, channels);
    return id;
  }

  // Sets the x-sheet's playback format: width, height, aspect fraction, frames per second x 256.
  void format(uint32_t width, uint32_t height, uint32_t aspect, uint32_t rate) {
    auto* d = static_cast<uint8_t*>(xsheet_attribute_add(xsheet, 24, 'A', 6));
    std::memset(d, 0, 24);
    be32_write(d, width);
    be32_write(d + 4, height);
    be32_write(d + 8, aspect);
    be32_write(d + 12, rate);
  }

  // An entry on the test's x-sheet.
  CompositorEntry* entry(uint32_t start, uint32_t in_point = 0, uint32_t length = 0) {
    entries.push_back(std::make_unique<CompositorEntry>());
    CompositorEntry* e = entries.back().get();
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    compositor_entry_init(e);
    e->xsheet = xsheet;
    e->start = start;
    e->in_point = in_point;
    e->length = length;
    if (entries.size() > 1) entries[entries.size() - 2]->next = e;
    return e;
  }

  CompositorEntry* list() { return entries.empty() ? nullptr : entries.front().get(); }

  // Initialises the context on the entries with the recorder's callbacks.
  void start(int32_t width = 64, int32_t height = 48) {
    compositor_init(&context, list(), width, height);
    context_live = true;
    context.user_data = &recorder;
    context.render_callback = record_picture;
    context.change_callback = record_change;
    context.sound.sound_source.fill = record_sound;
  }

  // Steps pictures until the context stops; answers the last status.
  Status run_pictures(int limit = 1000) {
    Status status;
    while ((status = compositor_step(&context)) == STATUS_CONTINUE && limit-- > 0) {
    }
    return status;
  }

  std::vector<std::unique_ptr<CompositorEntry>> entries;
  CompositorContext context{};
  bool context_live = false;
  Recorder recorder;
};

// The numpy models of this folder.
inline std::string models_script() { return test_folder("compositor") + "/compositor_models.py"; }

// Effect cell kinds of the group effects: Cross, Fraction (a field shift) and Multi (exposures).
constexpr uint8_t kCross = 0x47, kFraction = 0x54, kMulti = 0x55;

inline uint32_t effect_cell(uint32_t kind, uint32_t from, uint32_t to, uint32_t group = 0,
                            bool on_twos = false) {
  return kind << 24 | group << 16 | (on_twos ? 0x800000u : 0u) | to << 8 | from;
}
