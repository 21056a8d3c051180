// Capturing and fragmenting sound items on a real scene: the copies' samples, rates and
// breakdowns, replaced items kept as one undo step, folders refused, and fragments that take
// the source's own name.
#include "tests/windows/camera/lipsync_fixture.h"

#include "scene/object_paths.h"
#include "sound/wav_handler.h"
#include "tests/sound/wav_test_support.h"
#include "player/playback.h"
#include "windows/camera/sound/sound_capture.h"

namespace {

// Runs the capture and fragment functions directly on a scene holding a sound "voice", an item
// "pic" of kind 'P' and a folder "box", with no window events. A case sets a block in state_ or
// gives a list of spans, calls the function with the scene's root as destination, then finds the
// results by name and compares their samples with the matching stretch of the source. Blocks and
// spans are half-open, so a length is end minus start. Undo works on the item whose id stands in
// the state, so cases that undo another item's step use a copy of state_ with that item's id.
class SoundCapture : public LipsyncFixture {
 protected:
  std::vector<ItemSpec> item_specs() const override {
    return {{"voice", 'S'}, {"pic", 'P'}, {"box", 'D'}};
  }
  // Resolves the name from the scene's root on each call, so a case sees the item as it stands
  // after the function under test. A name that is not there gives null, which the failing cases
  // rely on.
  AttributeRecord* named(const char* name) {
    PathContext root = path_context_root(scene_);
    ObjectSlot* slot = object_path_resolve(&root, name, nullptr, nullptr);
    return slot ? object_head(slot) : nullptr;
  }
  // Reads the sound header through the head's chain; the item must exist, as null is not checked
  // here.
  uint32_t rate_of(AttributeRecord* item) { return sound_header_read(item->next).rate; }
  PathContext root() { return path_context_root(scene_); }
};

TEST_F(SoundCapture, TheBlockBecomesANewItem) {
  marker(500, "aa");
  marker(5000, "out");
  // The block holds 3000 samples, 400 to 3399. The marker at 500 lies inside it and the one at
  // 5000 outside.
  state_.block_start = 400;
  state_.block_end = 3400;
  PathContext context = root();
  ASSERT_EQ(sound_capture(&state_, &context, "clip", kSpeedNormal), STATUS_OK);
  AttributeRecord* clip = named("clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->tag, kSoundKind);
  const std::vector<int64_t> all = samples_of(head());
  EXPECT_EQ(samples_of(clip), std::vector<int64_t>(all.begin() + 400, all.begin() + 3400));
  EXPECT_EQ(sound_header_read(clip->next).length, 3000u);
  EXPECT_EQ(rate_of(clip), 48000u);
  // The first marker of the copy is counted from the copy's own start: 500 - 400 = 100.
  EXPECT_EQ(sound_marker_position(static_cast<AttributeRecord*>(
                attribute_header(attribute_find(clip->next, kSoundMarkerTag, 0, nullptr)))),
            100u)
      << "the marker moves with the span";
  EXPECT_EQ(samples_of(head()), all) << "the source stays";
}

TEST_F(SoundCapture, TheSpeedScalesTheRate) {
  // Speed 126 keeps the source's 48000. The rate is not in proportion to the speed number: 63
  // gives 48000 x 17664 / 65536 = 12937.5 with the fraction dropped, not 24000.
  const std::pair<uint32_t, uint32_t> cases[] = {{126, 48000}, {252, 100000}, {63, 12937}};
  for (const auto& [speed, rate] : cases) {
    // The same name is used in each round, so the later captures replace the item made by the
    // round before.
    PathContext context = root();
    ASSERT_EQ(sound_capture(&state_, &context, "fast", speed), STATUS_OK);
    EXPECT_EQ(rate_of(named("fast")), rate) << speed;
  }
}

TEST_F(SoundCapture, AReplacedItemComesBackWithUndo) {
  AttributeRecord* pic = named("pic");
  // Gives the item a record of its own, so the undo has content to bring back besides the kind.
  AttributeRecord* extra = attribute_add(&pic->next, 4);
  extra->tag = 'Q';
  std::memcpy(attribute_data(extra), "abcd", 4);
  PathContext context = root();
  ASSERT_EQ(sound_capture(&state_, &context, "pic", kSpeedNormal), STATUS_OK);
  pic = named("pic");
  EXPECT_EQ(pic->tag, kSoundKind);
  // The step was recorded under the replaced item, not under "voice". The item id is the head's
  // size word without its modifier bits.
  SoundModeState on_pic = state_;
  on_pic.item_id = pic->size & ~kIdModifierMask;
  ASSERT_EQ(sound_undo(&on_pic), STATUS_OK);
  pic = named("pic");
  EXPECT_EQ(pic->tag, 'P');
  AttributeRecord* back = attribute_record(pic->next);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tag, 'Q');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(attribute_data(back)), 4), "abcd");
  // The chain ends after the one old record, so nothing of the captured sound is left hanging on
  // the item.
  EXPECT_EQ(back->next, 0u);
}

TEST_F(SoundCapture, AFolderIsNotOverwritten) {
  PathContext context = root();
  EXPECT_EQ(sound_capture(&state_, &context, "box", kSpeedNormal), STATUS_REFUSED);
  EXPECT_EQ(named("box")->tag, 'D');
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, kTextItemIsFolder);
}

TEST_F(SoundCapture, NothingPastTheEnd) {
  // The source has 96000 samples, the last at 95999, so a block starting at 96000 holds none and
  // no item may appear.
  state_.block_start = 96000;
  state_.block_end = 97000;
  PathContext context = root();
  EXPECT_EQ(sound_capture(&state_, &context, "none", kSpeedNormal), STATUS_FAILED);
  EXPECT_EQ(named("none"), nullptr);
}

TEST_F(SoundCapture, FragmentsAtBasePoints) {
  sound_fill(48000, 5000);
  // Base points at 0 and 1000 of 5000 samples give the spans 0 to 1000 and 1000 to 5000, named
  // after the points.
  ASSERT_EQ(sound_section_set(head(), 0, "a", 1), STATUS_OK);
  ASSERT_EQ(sound_section_set(head(), 1000, "b", 2), STATUS_OK);
  uint32_t from = 0, to = 0;
  sound_block_range(&state_, &from, &to);
  const auto spans = base_point_spans(head(), from, to);
  PathContext context = root();
  // Counts the spans whose name with the prefix is already taken: none now, both once the
  // fragments exist.
  EXPECT_EQ(sound_fragments_replacing(&context, "f_", spans), 0u);
  uint32_t made = 0;
  ASSERT_EQ(sound_fragments_make(&state_, &context, "f_", spans, kSpeedNormal, &made), STATUS_OK);
  EXPECT_EQ(made, 2u);
  const std::vector<int64_t> all = samples_of(head());
  ASSERT_EQ(all.size(), 5000u) << "the source's chain is back";
  EXPECT_EQ(samples_of(named("f_a")), std::vector<int64_t>(all.begin(), all.begin() + 1000));
  EXPECT_EQ(samples_of(named("f_b")), std::vector<int64_t>(all.begin() + 1000, all.end()));
  EXPECT_EQ(sound_fragments_replacing(&context, "f_", spans), 2u);
}

TEST_F(SoundCapture, AFragmentMayTakeTheSourcesName) {
  sound_fill(48000, 5000);
  // Read before the call, because the second fragment replaces the source itself.
  const std::vector<int64_t> all = samples_of(head());
  // With an empty prefix the middle span is named "voice" like the source. That leaves "voice"
  // with 200 samples, yet the third span still needs 300 to 400 of the old sound.
  const std::vector<FragmentSpan> spans = {{0, 100, "one"}, {100, 300, "voice"}, {300, 400, "two"}};
  PathContext context = root();
  uint32_t made = 0;
  ASSERT_EQ(sound_fragments_make(&state_, &context, "", spans, kSpeedNormal, &made), STATUS_OK);
  EXPECT_EQ(made, 3u);
  EXPECT_EQ(samples_of(head()), std::vector<int64_t>(all.begin() + 100, all.begin() + 300));
  EXPECT_EQ(samples_of(named("two")), std::vector<int64_t>(all.begin() + 300, all.begin() + 400))
      << "later fragments still come from the source";
}

TEST_F(SoundCapture, AFolderStopsFragmenting) {
  // The spans are made in list order: "one" succeeds, the folder "box" ends the run, and "two" is
  // not reached. The count tells how many were finished before the refusal.
  const std::vector<FragmentSpan> spans = {{0, 100, "one"}, {100, 300, "box"}, {300, 400, "two"}};
  PathContext context = root();
  uint32_t made = 0;
  EXPECT_EQ(sound_fragments_make(&state_, &context, "", spans, kSpeedNormal, &made), STATUS_REFUSED);
  EXPECT_EQ(made, 1u);
  EXPECT_NE(named("one"), nullptr);
  EXPECT_EQ(named("two"), nullptr);
  EXPECT_EQ(samples_of(head()).size(), 96000u);
}

TEST_F(SoundCapture, TheCopyAsWavMatchesSoxTrim) {
  // Speed 63: the rate factor 17,664 / 65,536, no limit reached.
  state_.block_start = 400;
  state_.block_end = 3400;
  PathContext context = root();
  ASSERT_EQ(sound_capture(&state_, &context, "clip", 63), STATUS_OK);
  const std::string dir = temp_folder("capture");
  ASSERT_EQ(save_path(dir + "/voice.wav", head(), wav_handler()), STATUS_OK);
  ASSERT_EQ(save_path(dir + "/clip.wav", named("clip"), wav_handler()), STATUS_OK);
  EXPECT_EQ(run_output("soxi -s '" + dir + "/clip.wav'"), "3000\n");
  EXPECT_EQ(run_output("soxi -r '" + dir + "/clip.wav'"), std::to_string(48000ull * 17664 / 65536) + "\n");
  // Needs sox and soxi on the machine. The "s" suffix counts in samples: skip 400, keep 3000. Raw
  // output has no header, so the differing rates of the two files do not enter the comparison.
  const std::string trimmed =
      run_output("sox '" + dir + "/voice.wav' -t raw -e signed -b 16 - trim 400s 3000s");
  const std::string copied = run_output("sox '" + dir + "/clip.wav' -t raw -e signed -b 16 -");
  // 3000 samples of two bytes each; this also rules out two empty outputs passing as equal.
  EXPECT_EQ(trimmed.size(), 6000u);
  EXPECT_TRUE(trimmed == copied) << "the samples of the copy are the span's";
}

}  // namespace

// Undo with no sound shown: a whole-chain step of another kind of item stays for that kind's
// window, and an item that has become a folder loses every step recorded under it.
TEST_F(SoundCapture, ChainStepsWaitForTheirKindAndFoldersDropThem) {
  // Walks the scene's undo list until the zero handle and counts the records keyed with this
  // item's id, so a case can tell a kept step from a dropped one.
  const auto records_of = [this](AttributeRecord* head) {
    int n = 0;
    HandleTable* table = nullptr;
    mem4_root(&table);
    for (MemHandle h = scene_->undo.first; h;) {
      auto* r = static_cast<UndoRecord*>(mem4_block(table, h));
      if (r->key == (head->size & ~kIdModifierMask)) ++n;
      h = r->next;
    }
    return n;
  };
  AttributeRecord* pic = named("pic");
  AttributeRecord* extra = attribute_add(&pic->next, 4);
  extra->tag = 'Q';
  std::memcpy(attribute_data(extra), "abcd", 4);
  SoundModeState on_pic = state_;
  on_pic.item_id = pic->size & ~kIdModifierMask;
  sound_chain_step(&on_pic, pic);
  ASSERT_EQ(records_of(pic), 1);
  EXPECT_EQ(sound_undo(&on_pic), STATUS_FAILED);
  EXPECT_EQ(records_of(pic), 1) << "the picture's own step stays in the journal";
  EXPECT_EQ(named("pic")->tag, 'P');

  AttributeRecord* box = named("box");
  SoundModeState on_box = state_;
  on_box.item_id = box->size & ~kIdModifierMask;
  sound_step_record(&on_box, kSoundStepMarkerAdded, 10, 0, 0, nullptr, 0);
  sound_step_record(&on_box, kSoundStepMarkerAdded, 20, 0, 0, nullptr, 0);
  ASSERT_EQ(records_of(box), 2);
  // The status is the same as for the picture above; it is the record count, 0 here against 1
  // there, that tells the two outcomes apart.
  EXPECT_EQ(sound_undo(&on_box), STATUS_FAILED);
  EXPECT_EQ(records_of(box), 0) << "a folder keeps no sound steps";
  EXPECT_EQ(named("box")->tag, 'D');
}
