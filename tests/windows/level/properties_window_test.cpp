// The scene and item properties windows: one scene's figures with its format's overrides marked,
// the summary of selected scenes stopping after one loaded from a backup version (its notice
// follows), the thumbnail remake under the database lock written into the contents cache, and
// the item properties of one picture, one sound, several items and a folder alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/message_format.h"
#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/locked_file.h"
#include "foundation/path_buffer.h"
#include "foundation/text_tables.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_watchers.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "tests/windows/level/scene_dialog_fixture.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_properties.h"

namespace {

// A picture, a sound and the other kinds of item each have their own text id here, while the two
// summaries of items share kInfoItemsText.
constexpr uint32_t kInfoSceneText = 0x10009c, kInfoScenesText = 0x10009e;
constexpr uint32_t kInfoItemPicText = 0x1000aa, kInfoItemSoundText = 0x1000ae,
                   kInfoItemsText = 0x1000b0, kInfoItemText = 0x1000a8;
// A folder shown alone and a run of several items both use kInfoItemsText, so the title id is what
// tells the tests which of the two cases was taken.
constexpr uint32_t kItemFolderTitle = 16529, kItemsTitle = 16527, kItemTitle = 16525,
                   kScenesTitle = 16523, kSceneTitle = 16521;

// The text of an open information window as the user reads it.
std::string window_text(const SeenMessage& m) { return m.text; }


// Scenes are registered through the base fixture, hold() keeps one loaded, and dialog() builds a
// list over the movie's entries. The window functions then leave messages, which the tests look up
// by text id.
class PropertiesWindows : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
  }
  // Gives the first message with that text id, or null. The pointer goes into the fixture's
  // message list, so it has to be fetched again after messages_clear().
  const SeenMessage* seen_info(uint32_t text_id) {
    for (const SeenMessage& m : seen_messages()) {
      if (m.text_id == text_id) return &m;
    }
    return nullptr;
  }
  // Messages go first, then the scenes, while the movie they are bound to still exists. The row
  // blocks are reached through the dialog, so they must be freed before it. The base fixture is
  // torn down last.
  void TearDown() override {
    messages_clear();
    for (SceneRecord* s : held_) scene_release(s);
    if (dialog_) {
      scene_row_blocks_free(dialog_);
      std::free(dialog_);
    }
    SceneDialogFixture::TearDown();
  }
  // Allocates the dialog once but rebuilds its rows at every call. Call it after registering,
  // rereading or selecting entries, since the rows and selected_count reflect the movie as it is
  // at that moment.
  SceneListDialog* dialog() {
    // The memory starts zeroed and comes from calloc, so TearDown returns it with std::free and no
    // constructor or destructor runs.
    if (!dialog_) dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie;
    dialog_->movie_id = movie->id;
    scene_rows_build(dialog_);
    scene_rows_renumber(dialog_);
    return dialog_;
  }
  // The entry's scene kept loaded and bound, as an open window keeps it.
  SceneRecord* hold(SceneEntry* e) {
    SceneRecord* s = scene_load_registered(e, movie, kLoadNormal);
    EXPECT_NE(s, nullptr);
    scene_attach_view(s, e, movie, 0);
    // Every scene in this list is released once, by TearDown or by reread().
    held_.push_back(s);
    return s;
  }
  // Creates an object below the scene's root and returns the head of its attribute chain. The kind
  // is a letter: P picture, S sound, D folder, M mover, X morph, and 0 for an empty item.
  static AttributeRecord* item(SceneRecord* s, const char* path, uint8_t kind) {
    PathContext root = path_context_root(s);
    AttributeRecord* head = object_create_at_path(path, &root, kind, 0);
    EXPECT_NE(head, nullptr) << path;
    return head;
  }
  // Puts an 'H' record directly behind the head, exactly as large as the given bytes. The caller
  // lays those bytes out itself, with numbers in big-endian order.
  static void header(AttributeRecord* head, const std::vector<uint8_t>& bytes) {
    AttributeRecord* h = attribute_add(&head->next, uint32_t(bytes.size()));
    h->tag = 'H';
    h->subtag = 0;
    h->flags = 0;
    std::memcpy(attribute_data(h), bytes.data(), bytes.size());
  }
  // Drops the movie's entries from memory and loads them again from disk. The held scenes are
  // bound to those entries and must be released first. Every SceneEntry pointer taken before the
  // call is stale afterwards, so the tests look their entries up again by name or by key and id.
  void reread() {
    for (SceneRecord* s : held_) scene_release(s);
    held_.clear();
    movie_entries_free(movie);
    movie->flags &= ~kMovieScenesInMemory;
    movie_load(movie, 0);
  }
  SceneListDialog* dialog_ = nullptr;
  std::vector<SceneRecord*> held_;
};

TEST_F(PropertiesWindows, OneSceneShowsItsXsheetFormatWithOverridesMarked) {
  SceneEntry* e = scene_register("props", {"one", "two"});
  ASSERT_NE(e, nullptr);
  SceneRecord* s = hold(e);
  item(s, "pic1", 'P');
  item(s, "pic2", 'P');
  item(s, "snd", 'S');
  item(s, "dir", 'D');
  item(s, "dir/pic3", 'P');
  // The second x-sheet overrides the play range and the rate.
  auto* f = static_cast<uint8_t*>(xsheet_attribute_add(s->xsheets->next, 24, 'A', 6));
  std::memset(f, 0, 24);
  // The rate is stored times 256: 12 * 256 = 3072 is shown as 12 frames/sec.
  be32_write(f + 12, 12 * 256);
  // The play range includes both ends: from 3 through 7 makes 7 - 3 + 1 = 5 frames, the length
  // expected below.
  be32_write(f + 16, 3);
  be32_write(f + 20, 7);
  SceneListDialog* d = dialog();
  d->current_entry = e;
  // The choice counts x-sheets from 0, so 1 is "two", the sheet that was given the override.
  d->xsheet_list_value.choice = 1;
  scene_properties(d, 0);
  const SeenMessage* m = seen_info(kInfoSceneText);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->request, nullptr);
  EXPECT_EQ(m->request->title_id, kSceneTitle);
  const std::string text = window_text(*m);
  // The folder itself is not among the items, but the picture inside it is: pic1, pic2 and
  // dir/pic3 make three pictures, and snd makes the fourth item.
  for (const char* line : {"Scene: props\n", "X-sheet: two\n", "Play length: 5 frames (OVERRIDDEN)\n",
                           "Play speed: 12 frames/sec (OVERRIDDEN)\n", "Picture size: 768 x 576\n",
                           "Field shape: TV 4:3\n", "Items: 4 (pictures: 3, sounds: 1)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  EXPECT_NE(text.find("File: /"), std::string::npos) << text;
  // The first x-sheet overrides nothing.
  messages_clear();
  d->xsheet_list_value.choice = 0;
  scene_properties(d, 0);
  // seen_info() returns the first match, so without the clearing above it would find the window of
  // the second x-sheet again.
  m = seen_info(kInfoSceneText);
  ASSERT_NE(m, nullptr);
  const std::string first = window_text(*m);
  // The line break directly after "frames" is part of the check: a mark behind the figure would
  // make the search fail.
  EXPECT_NE(first.find("Play length: 0 frames\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("OVERRIDDEN"), std::string::npos) << first;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. Mode 0 gives the scene
// file that the next test damages.
std::string version_file(MovieRecord* movie, const SceneEntry* e, int32_t mode) {
  char path[kMoviePathSize];
  EXPECT_EQ(object_file_path(path, movie->directory, e->key, e->scene_id, mode), STATUS_OK);
  return path;
}

TEST_F(PropertiesWindows, SummaryStopsAfterASceneLoadedFromABackupAndThenSaysSo) {
  ASSERT_NE(scene_register("a_first", {"x"}), nullptr);
  SceneEntry* b = scene_register("b_backup", {"x"});
  ASSERT_NE(b, nullptr);
  // The added x-sheet saves the scene a second time, which leaves an earlier version to fall back
  // on once the current file is damaged.
  ASSERT_EQ(scene_entry_edit(b, movie, "y", 0, kEditNewXsheet, nullptr), STATUS_OK);
  ASSERT_NE(scene_register("c_third", {"x"}), nullptr);
  reread();
  b = scene_entry_find_by_name(movie, "b_backup");
  std::ofstream(version_file(movie, b, 0), std::ios::binary | std::ios::trunc) << "damaged";
  // Selection has to be set before dialog() is called, because that is where the selected entries
  // are counted.
  for (SceneEntry* e = movie->scenes; e; e = e->next) e->flags |= kEntrySelected;
  SceneListDialog* d = dialog();
  ASSERT_EQ(d->selected_count, 3u);
  scene_properties(d, 0);
  std::vector<uint32_t> ids = seen_ids();
  // The summary, then the notice (the loading window has closed again once the scenes were
  // counted).
  ASSERT_EQ(ids, (std::vector<uint32_t>{kInfoScenesText, kTextUsingBackup}));
  const SeenMessage* m = seen_info(kInfoScenesText);
  EXPECT_EQ(m->request->title_id, kScenesTitle);
  const std::string text = window_text(*m);
  // rfind with position 0 matches only at the start of the text. The count is 2 because the scene
  // loaded from its backup is still included, and c_third after it is not.
  EXPECT_EQ(text.rfind("Scenes: 2\n", 0), 0u) << text;
  EXPECT_NE(seen_messages()[1].text.find("b_backup"), std::string::npos) << seen_messages()[1].text;
  // Scenes loaded only to be counted are dropped again.
  for (SceneEntry* e = movie->scenes; e; e = e->next) EXPECT_EQ(e->scene, nullptr) << e->catalogue;
  EXPECT_TRUE(movie_db_lock_free());
}

TEST_F(PropertiesWindows, RemakeWritesNewThumbnailsIntoTheContentsCache) {
  SceneEntry* a = scene_register("remade", {"one", "two"});
  ASSERT_NE(a, nullptr);
  // Kept as plain values because reread() frees the entry they come from.
  const uint32_t id = a->scene_id, key = a->key;
  // As an older program left it: no thumbnails stored.
  scene_entry_settings_free(a);
  a->flags &= ~kEntryThumbnail;
  // The stripped entry has to reach the cache on disk, because reread() brings back whatever is
  // stored there.
  movie->flags |= kMovieContentsChanged;
  ASSERT_EQ(movie_contents_write(movie), STATUS_OK);
  reread();
  a = movie_scene_entry_find(movie, key, id);
  ASSERT_NE(a, nullptr);
  // Makes sure the entry really starts without settings; otherwise the records found at the end
  // would prove nothing about the remake.
  ASSERT_EQ(a->settings, 0u);
  a->flags |= kEntrySelected;
  SceneListDialog* d = dialog();
  ASSERT_EQ(d->selected_count, 1u);
  // The second argument 1 asks for the remake, where the other tests pass 0 to see the figures.
  scene_properties(d, 1);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{}) << "only the loading window, closed again";
  EXPECT_TRUE(movie_db_lock_free());
  // Reading the movie again shows that the thumbnails were written to disk and not just set in
  // memory.
  reread();
  a = movie_scene_entry_find(movie, key, id);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->flags & kEntryThumbnail);
  int records = 0;
  // The settings form a chain of handles ending in 0, each translated to a block before its next
  // is read. Two records are expected for the scene's two x-sheets.
  for (MemHandle h = a->settings; h; ++records) {
    h = static_cast<const EntrySettingsBlock*>(mem4_translate(h))->next;
  }
  EXPECT_EQ(records, 2);
}

// Adds one scene with five items at the top level, in the order a_pic, b_snd, c_dir, d_empty,
// e_mov. The summaries count onward from a given slot, so adding, removing or renaming an item
// changes the figures expected below.
class ItemProperties : public PropertiesWindows {
 protected:
  void SetUp() override {
    PropertiesWindows::SetUp();
    SceneEntry* e = scene_register("items", {"x"});
    ASSERT_NE(e, nullptr);
    scene_ = hold(e);
    std::vector<uint8_t> pic(164, 0);
    be16_write(pic.data(), 640);
    be16_write(pic.data() + 2, 480);
    be16_write(pic.data() + 4, 37449);
    pic[6] = 0x40;
    // A second, different pair of sizes near the end of the header. The window must show 640 x 480
    // from the first bytes, so reading this pair instead would fail the test.
    be16_write(pic.data() + 160, 1280);
    be16_write(pic.data() + 162, 960);
    header(item(scene_, "a_pic", 'P'), pic);
    std::vector<uint8_t> snd(16, 0);
    be32_write(snd.data(), 48000);
    // The number of samples: 96000 at 48000 Hz is two seconds, shown as 50 frames at 25 frames a
    // second.
    be32_write(snd.data() + 8, 96000);
    snd[14] = 1;
    snd[15] = 2;
    header(item(scene_, "b_snd", 'S'), snd);
    item(scene_, "c_dir", 'D');
    item(scene_, "c_dir/inner_pic", 'P');
    item(scene_, "c_dir/inner_mov", 'M');
    item(scene_, "c_dir/sub", 'D');
    item(scene_, "c_dir/sub/deep", 'X');
    item(scene_, "d_empty", 0);
    item(scene_, "e_mov", 'M');
  }
  ObjectSlot* slot(const char* path) {
    PathContext root = path_context_root(scene_);
    uint32_t code = 0;
    return object_path_resolve(&root, path, nullptr, &code);
  }
  // Clears earlier messages so that index 0 is the window of this call. If no window appears, it
  // returns an empty text and leaves both outputs as the caller set them.
  std::string shown(ObjectSlot* first, uint32_t count, uint32_t* text_id, uint32_t* title) {
    messages_clear();
    item_properties_show(first, scene_->xsheets, nullptr, count);
    EXPECT_EQ(seen_messages().size(), 1u);
    if (seen_messages().empty()) return "";
    *text_id = seen_messages()[0].text_id;
    *title = seen_messages()[0].request->title_id;
    return window_text(seen_messages()[0]);
  }
  // Also listed in held_, which does the releasing, so it needs no release of its own.
  SceneRecord* scene_ = nullptr;
};

TEST_F(ItemProperties, OneItemShowsItsKindsFigures) {
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    const char* path;
    uint32_t text_id;
    std::vector<const char*> lines;
  } cases[] = {
      {"a_pic", kInfoItemPicText, {"Item: a_pic\n", "Kind: Picture\n", "Size: 640 x 480\n", "Field shape: TV 4:3\n"}},
      {"b_snd", kInfoItemSoundText,
       {"Kind: Sound (Music)\n", "Sample rate: 48000 Hz, stereo\n", "Length: 50 frames (96000 samples)\n"}},
      {"e_mov", kInfoItemText, {"Item: e_mov\n", "Kind: Mover\n"}},
      {"d_empty", kInfoItemText, {"Kind: Empty\n"}},
  };
  for (const auto& c : cases) {
    ObjectSlot* s = slot(c.path);
    ASSERT_NE(s, nullptr) << c.path;
    uint32_t text_id = 0, title = 0;
    const std::string text = shown(s, 1, &text_id, &title);
    EXPECT_EQ(text_id, c.text_id) << c.path;
    EXPECT_EQ(title, kItemTitle) << c.path;
    for (const char* line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
}

// A count of 0 runs to the last item. "Items" leaves folders out, and a folder in a run brings its
// contents along: b_snd with 3 gives the sound, inner_pic, inner_mov, deep and d_empty, so 5
// items, with c_dir and sub as 2 folders. For c_dir alone only the contents count, so just sub
// remains as a folder.
TEST_F(ItemProperties, SeveralItemsAndAFolderAloneShowSummaries) {
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    const char* first;
    uint32_t count;
    uint32_t title;
    const char* figures;
  } cases[] = {
      // The picture and the sound.
      {"a_pic", 2, kItemsTitle, "Items: 2\nPictures: 1\nSounds: 1\nMovers: 0\nMorphs: 0\nEmpty: 0\nFolders: 0\n"},
      // The sound, then the folder with everything in it, then the empty item.
      {"b_snd", 3, kItemsTitle, "Items: 5\nPictures: 1\nSounds: 1\nMovers: 1\nMorphs: 1\nEmpty: 1\nFolders: 2\n"},
      // Everything from the folder on.
      {"c_dir", 0, kItemsTitle, "Items: 5\nPictures: 1\nSounds: 0\nMovers: 2\nMorphs: 1\nEmpty: 1\nFolders: 2\n"},
      // The folder alone: its contents.
      {"c_dir", 1, kItemFolderTitle, "Items: 3\nPictures: 1\nSounds: 0\nMovers: 1\nMorphs: 1\nEmpty: 0\nFolders: 1\n"},
  };
  for (const auto& c : cases) {
    ObjectSlot* s = slot(c.first);
    ASSERT_NE(s, nullptr) << c.first;
    uint32_t text_id = 0, title = 0;
    const std::string text = shown(s, c.count, &text_id, &title);
    EXPECT_EQ(text_id, kInfoItemsText) << c.first << " " << c.count;
    EXPECT_EQ(title, c.title) << c.first << " " << c.count;
    // The figures must open the text in exactly this order; whatever follows them is not checked.
    EXPECT_EQ(text.rfind(c.figures, 0), 0u) << c.first << " " << c.count << ":\n" << text;
  }
}

}  // namespace
