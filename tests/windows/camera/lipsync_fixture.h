// Test support for the sound content's lip-sync editing: a scene with a sound item "voice" of
// a given length and rate (a header and one data block of a saw tooth, sample i being
// i x 37 mod 20000 less 10000), and the content's state showing it with a strip view of the
// whole sound.
#pragma once
#include "tests/windows/camera/camera_scene_fixture.h"

#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "scene/undo_journal.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "windows/camera/sound/lipsync_breakdown.h"

class LipsyncFixture : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "lipsync"; }
  std::vector<ItemSpec> item_specs() const override { return {{"voice", 'S'}}; }

  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    sound_fill(48000, 96000);
  }

  // Gives the item a header and one block of `length` silent samples at the rate.
  void sound_fill(uint32_t rate, uint32_t length) {
    AttributeRecord* item = head();
    chain_free(&item->next, 0);
    AttributeRecord* header = attribute_add(&item->next, kSoundHeaderSize);
    header->tag = kSoundHeaderTag;
    uint8_t* d = attribute_data(header);
    be32_write(d, rate);
    be32_write(d + 4, rate);
    be32_write(d + 8, length);
    d[12] = 16;
    d[13] = 1;
    d[14] = d[15] = 0;
    std::vector<int64_t> samples(length);
    for (uint32_t i = 0; i < length; ++i) samples[i] = int64_t(i) * 37 % 20000 - 10000;
    const uint64_t bytes = sound_encoded_size(length, 16, 1);
    AttributeRecord* block = attribute_add(&header->next, uint32_t(4 + bytes));
    block->tag = sound_block_tag(1);
    be32_write(attribute_data(block), length);
    sound_samples_encode(samples.data(), attribute_data(block) + 4, length, 16, 1);
    state_ = SoundModeState{};
    state_.scene = scene_;
    state_.item_id = ids_[0];
    state_.length = length;
    state_.selected_base = -1;
    state_.view = LipsyncView{0, length, 800, rate, 6400, 0, 0, 0};
  }

  AttributeRecord* head() { return object_head(object_slot_find(scene_, ids_[0])); }

  // Every sample of a mono item's data blocks.
  static std::vector<int64_t> samples_of(AttributeRecord* item) {
    std::vector<int64_t> out;
    for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
      if (r->tag != kSoundChainedBlockTag && r->tag != kSoundXorBlockTag) continue;
      const uint8_t* d = attribute_data(r);
      std::vector<int64_t> part(be32_read(d));
      EXPECT_NE(sound_samples_decode(d + 4, d + r->size, part.data(), 16,
                                     r->tag == kSoundXorBlockTag ? kCodingXorDelta : 0,
                                     uint32_t(part.size())),
                nullptr);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  // The breakdown as text: base points "*index@position:name" and markers "flags@position:text".
  std::string breakdown() {
    std::string out;
    for (AttributeRecord* r = attribute_record(head()->next); r; r = attribute_record(r->next)) {
      if (r->tag == kSoundSectionTag) {
        out += "*" + std::to_string(r->subtag) + "@" +
               std::to_string(be32_read(attribute_data(r))) + ":" + sound_base_name(r) + " ";
      } else if (r->tag == kSoundMarkerTag) {
        out += std::to_string(r->subtag) + "@" + std::to_string(sound_marker_position(r)) + ":" +
               sound_marker_text_of(r) + " ";
      }
    }
    return out;
  }

  void marker(uint32_t position, const char* text, uint8_t flags = 0) {
    ASSERT_NE(sound_marker_set(head(), nullptr, nullptr, position, text, flags), nullptr);
  }

  // The number of undo records of the item.
  int steps() {
    int n = 0;
    HandleTable* table = nullptr;
    mem4_root(&table);
    for (MemHandle h = scene_->undo.first; h;) {
      auto* r = static_cast<UndoRecord*>(mem4_block(table, h));
      if (r->key == (ids_[0] & ~kIdModifierMask)) ++n;
      h = r->next;
    }
    return n;
  }

  SoundModeState state_{};
};
