// The scene properties window and the thumbnail remake of the scene list: the chosen scenes are
// taken one at a time (a scene not loaded is loaded and dropped again before the next), counted
// or given new thumbnails, and the figures are shown in an information window whose language-
// dependent texts are filled each time the window formats its text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/field_aspect_name.h"
#include "files/config_load.h"
#include "files/graphics_options.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/data_tree.h"
#include "foundation/date_stamp.h"
#include "foundation/locked_file.h"
#include "foundation/number_text.h"
#include "foundation/path_buffer.h"
#include "scene/access_rights.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "windows/level/level_texts.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_properties.h"
#include "windows/level/scene_thumbnail.h"

namespace {

// Shows the properties of the chosen scenes or remakes their thumbnails, in one walk over movie
// and scene id pairs. scene_properties holds one scene at a time and either adds it to Totals or
// prepares its thumbnails. For a display the sums go into a heap ScenePropertiesRecord, which
// window_open hands to a message request as its data. From there scene_properties_arguments looks
// after the record: kMessageBuilt fills the format items again, any other code frees it. A remake
// holds the movie database lock from before the walk until the changed contents are written.
constexpr uint32_t kInfoScene = 0x10009c, kInfoScenes = 0x10009e, kInfoSceneCache = 0x1000a0,
                   kInfoScenesCache = 0x1000a2;
constexpr uint32_t kSceneHeadline = 16521, kScenesHeadline = 16523, kOverriddenText = 16531,
                   kLoadingScenesText = 16559, kUnknownText = 34;
constexpr uint32_t kInfoWindowFlags = 0x180000;
constexpr uint32_t kLoadingWindowFlags = 0x90800000;
constexpr uint32_t kCreatorSlotMask = 0xFF << 5;
constexpr int kCreatorShift = 5;
constexpr uint8_t kRecordSummary = 0x1, kRecordCache = 0x2;
constexpr uint32_t kNameBytes = 500;

// The figures of one scene or the sum of several, and the texts of the window.
struct ScenePropertiesRecord {
  // A single scene with cache figures fills 22 of these items and a summary at most 11; a longer
  // text needs this size checked.
  FormatItem items[24];
  char movie_name[kNameBytes], scene_name[kNameBytes], xsheet_name[kNameBytes];
  char path[kMoviePathSize];
  char created[72], modified[72];
  char speed[32];
  char aspect_text[kAspectNameSize];
  uint8_t flags;
  uint8_t memory_unit, cache_unit;
  uint32_t overrides;
  uint32_t rate, aspect;
  DateStamp created_stamp, modified_stamp;
  uint32_t scenes, length, width, height, item_count, pictures, sounds;
  uint64_t memory, cache;
};

// Sums in raw bytes; they are scaled to a unit once, after the walk, so rounding doesn't add up
// over the scenes.
struct Totals {
  uint32_t scenes, length, items, pictures, sounds;
  uint64_t memory, cache;
};

// Adds one scene to the totals. With longest set, the play length is that of the scene's longest
// level and the described x-sheet's play interval plays no part.
void count_scene(SceneRecord* scene, XsheetRecord* described, bool longest, Totals* t) {
  t->memory += scene_records_memory(scene);
  for (IdTablePage* page = scene->pages; page; page = page->next) {
    for (const ObjectSlot& slot : page->slots) {
      // Slots without a name or without an attribute chain count neither as items nor as memory.
      if (!slot.node.name || !slot.head) continue;
      t->memory += item_memory(&slot);
      // What lies in a container adds its memory above, but not to the item, picture and sound
      // counts nor to the cache figure.
      if (slot.parent & kParentIsContainer) continue;
      ++t->items;
      const AttributeRecord* head = attribute_record(slot.head);
      const uint8_t kind = head ? head->tag : 0;
      if (kind == 'P') ++t->pictures;
      if (kind == 'S') ++t->sounds;
      t->cache += swap_file_bytes(&slot, nullptr);
    }
  }
  t->length += xsheet_play_length(scene, longest ? nullptr : described);
  ++t->scenes;
}

// An index past the end falls back to the first x-sheet: index 5 in a scene of three gives the
// first. The answer is null only for a scene without x-sheets.
XsheetRecord* xsheet_at(SceneRecord* scene, uint32_t index) {
  XsheetRecord* x = scene->xsheets;
  for (; x && index > 0; --index) x = x->next;
  return x ? x : scene->xsheets;
}

// Cuts a text that is too long, always ends it with a zero byte, and turns a null source into an
// empty text.
void text_copy(char* destination, const char* source, size_t size) {
  std::snprintf(destination, size, "%s", source ? source : "");
}

// The texts of one scene: names, format, file and dates.
void scene_describe(ScenePropertiesRecord* r, SceneRecord* scene, SceneEntry* entry,
                    XsheetRecord* xsheet, MovieRecord* movie) {
  text_copy(r->scene_name, scene->name, sizeof r->scene_name);
  text_copy(r->xsheet_name, xsheet ? xsheet->name : nullptr, sizeof r->xsheet_name);
  // These defaults are what the window shows when the scene has no x-sheet.
  FrameFormat format{kDefaultFrameWidth, kDefaultFrameHeight, kDefaultFrameAspect,
                     kDefaultFrameRate, 0, 0};
  const int32_t taken = xsheet ? xsheet_format_get(xsheet, &format) : 0;
  // Only a negative answer carries override bits; zero or a positive one means that nothing is
  // marked as overridden.
  r->overrides = taken < 0 ? uint32_t(taken) & kFormatOverrideMask : 0;
  r->width = format.width;
  r->height = format.height;
  r->aspect = format.aspect;
  r->rate = format.speed;
  r->path[0] = 0;
  // A scene in an external file shows that file's own path; otherwise the path is built from the
  // movie's directory and the entry's two ids, and is blank when that fails.
  if ((scene->flags & kSceneExternalFile) && scene->external.path) {
    text_copy(r->path, scene->external.path, sizeof r->path);
  } else if (movie && object_file_path(r->path, movie->directory, entry->key, entry->scene_id, 0) != STATUS_OK) {
    r->path[0] = 0;
  }
  r->created_stamp = entry->scene_date;
  r->modified_stamp = entry->change_date;
}

void date_text(const DateStamp& stamp, char* out, size_t size) {
  char date[32], time[64];
  scene_row_date_texts(stamp, message_text_or_empty(kUnknownText), date, time);
  // Without a time the shorter format avoids a trailing blank; the unused argument is ignored.
  std::snprintf(out, size, time[0] ? "%s %s" : "%s", date, time);
}

// The unit names lie two text ids apart, so kUnitMB (2) reads kLwTextBytes + 4. The order of
// MemoryUnit must match the order of the texts.
const char* unit_name(uint32_t unit) { return level_text(kLwTextBytes + 2 * unit); }

void progress_show(MessageRequest* progress, uint32_t done, uint32_t steps) {
  if (!progress || steps == 0) return;
  // Scales to 0 to 255: the first of four scenes comes in as 2 of 8 steps and gives 63.
  const uint32_t fraction = std::min<uint32_t>(255, done * 255 / steps);
  // The fraction shares the flags word with the window's other flags, which have to survive the
  // update.
  progress->flags = (progress->flags & ~MESSAGE_FRACTION) | fraction;
  progress_update(progress, 0);
}

// Takes over the record: the caller must not touch or free it afterwards, whether or not the
// window opens.
void window_open(ScenePropertiesRecord* r, SceneListDialog* d) {
  MessageRequest* q = message_request_new();
  if (!q) {
    std::free(r);
    return;
  }
  const bool summary = r->flags & kRecordSummary, cache = r->flags & kRecordCache;
  q->flags = kInfoWindowFlags;
  // The text must fit the number and order of the items that scene_properties_arguments builds
  // from the same two flags, so a change to one side needs the same change on the other.
  q->text_id = summary ? (cache ? kInfoScenesCache : kInfoScenes) : (cache ? kInfoSceneCache : kInfoScene);
  q->title_id = summary ? kScenesHeadline : kSceneHeadline;
  q->data = r;
  q->completion = scene_properties_arguments;
  q->parent = &d->window;
  // Fills the arguments once before opening, so the request never goes to message_open without
  // them.
  scene_properties_arguments(q, kMessageBuilt);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}

}  // namespace

void scene_properties_arguments(MessageRequest* q, int32_t code) {
  auto* r = static_cast<ScenePropertiesRecord*>(q->data);
  // Without data the record has already been freed, and there is nothing to fill or free.
  if (!r) return;
  if (code != kMessageBuilt) {
    // Both pointers go before the record is freed: arguments points into its items, and a further
    // call must find no data.
    q->data = nullptr;
    q->arguments = nullptr;
    std::free(r);
    return;
  }
  const bool cache = r->flags & kRecordCache;
  FormatItem* it = r->items;
  if (r->flags & kRecordSummary) {
    *it++ = format_int(int32_t(r->scenes));
    *it++ = format_text(r->movie_name);
    *it++ = format_int(int32_t(r->length));
    *it++ = format_int(int32_t(r->item_count));
    *it++ = format_int(int32_t(r->pictures));
    *it++ = format_int(int32_t(r->sounds));
    *it++ = format_int(int32_t(uint32_t(r->memory)));
    *it++ = format_text(unit_name(r->memory_unit));
    if (cache) {
      *it++ = format_int(int32_t(uint32_t(r->cache)));
      *it++ = format_text(unit_name(r->cache_unit));
    }
    *it++ = format_text(r->path, true);
  } else {
    const char* overridden = message_text_or_empty(kOverriddenText);
    // One set bit of those asked for is enough, so width and height share a single mark.
    auto mark = [&](uint32_t bits) { return format_text(r->overrides & bits ? overridden : ""); };
    fixed_to_text(r->rate, 8, r->speed);
    date_text(r->created_stamp, r->created, sizeof r->created);
    date_text(r->modified_stamp, r->modified, sizeof r->modified);
    *it++ = format_text(r->scene_name);
    *it++ = format_text(r->xsheet_name);
    *it++ = format_text(r->movie_name);
    *it++ = format_int(int32_t(r->length));
    *it++ = mark(kFormatIntervalFirst);
    *it++ = format_text(r->speed);
    *it++ = mark(kFormatSpeed);
    *it++ = format_int(int32_t(r->width));
    *it++ = format_int(int32_t(r->height));
    *it++ = mark(kFormatWidth | kFormatHeight);
    *it++ = format_text(field_aspect_name(r->aspect, r->aspect_text, nullptr));
    *it++ = mark(kFormatAspect);
    *it++ = format_int(int32_t(r->item_count));
    *it++ = format_int(int32_t(r->pictures));
    *it++ = format_int(int32_t(r->sounds));
    *it++ = format_int(int32_t(uint32_t(r->memory)));
    *it++ = format_text(unit_name(r->memory_unit));
    // The cache pair moves the items after it by two places, which is why the forms with cache
    // figures have message texts of their own.
    if (cache) {
      *it++ = format_int(int32_t(uint32_t(r->cache)));
      *it++ = format_text(unit_name(r->cache_unit));
    }
    *it++ = format_text(r->path);
    *it++ = format_text(r->created);
    *it++ = format_text(r->modified, true);
  }
  q->arguments = r->items;
  q->message_text = nullptr;
}

void scene_properties(SceneListDialog* d, int32_t remake) {
  if (!d || !d->movie) return;
  MovieRecord* movie = d->movie;
  uint32_t cache_sizes[2];
  const bool cache_on = cache_settings(nullptr, cache_sizes, 1, 0) & kCacheOn;
  const bool selection = d->selected_count > 0;
  // Without a selection the current scene is shown, so there has to be one.
  if (!selection && !d->current_entry) return;
  // The id pairs are taken before the lock: reading the movie again under it may replace the
  // entries the rows point at.
  uint32_t count = 0;
  ScenePair* pairs = scene_rows_concerned(d, &count);
  if (!pairs) {
    message_show(kTextNoMemory);
    return;
  }
  // Picks the x-sheet to describe when nothing is selected; xsheet_at copes with an index the
  // scene doesn't have.
  const uint32_t described_index = d->xsheet_list_value.choice;
  int lock = -1;
  bool own_only = false;
  if (remake) {
    const Status rights = movie_change_check(d, movie, 1);
    // With this answer the remake goes on, but only for scenes whose creator slot is the user's
    // own.
    own_only = rights == kReaderMayAdd;
    char lock_path[kMoviePathSize];
    // The lock is tried only once the rights allow the change; on failure it stays negative and
    // only the pairs have to be freed.
    if ((rights != STATUS_OK && !own_only) || (lock = movie_db_lock(lock_path, movie, 0)) < 0) {
      std::free(pairs);
      return;
    }
  }
  MessageRequest* progress = nullptr;
  if (selection) {
    progress = message_request_new();
    if (progress) {
      progress->flags = kLoadingWindowFlags;
      progress->text_id = kLoadingScenesText;
      progress->parent = &d->window;
      // The progress window is optional: if it can't open, the walk runs without it.
      if (message_open(progress, 0) != STATUS_OK) {
        message_window_close(progress, 0);
        progress = nullptr;
      }
    }
    // Reading the movie may replace its entries, so the loop below finds each one again by its ids
    // instead of using the rows' pointers.
    if (lock < 0) movie_load(movie, 0);
  }
  const uint32_t own_slot = movie_user_slot(movie);
  Totals totals{};
  SceneRecord* scene = nullptr;
  SceneEntry* entry = nullptr;
  ScenePropertiesRecord* single = nullptr;
  // The thumbnails of scenes that show big pictures, rendered in steps once the movie is free.
  ThumbnailSteps* steps = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // A scene loaded from a backup version ends the walk; its notice comes at the end.
    if (scene && (scene->flags & kSceneFromBackup)) break;
    // Letting go of the last scene before taking the next keeps the walk to one scene. The final
    // one stays held after the loop and is released at the end.
    if (scene) scene_release(scene);
    scene = nullptr;
    entry = movie_scene_entry_find(movie, pairs[i].movie_key, pairs[i].scene_id);
    // A scene that is gone from the movie ends the walk; what was counted before it still stands.
    if (!entry) break;
    if (entry->scene) {
      scene = entry->scene;
      // Balances the scene_release that every scene of the walk gets, so a scene already open
      // elsewhere keeps its other references.
      scene_retain(scene);
    } else {
      scene = scene_load_registered(entry, movie, selection ? 2 : 7);
      if (!scene) break;
      scene_attach_view(scene, entry, movie, 1);
    }
    if (remake) {
      // The creator's slot sits in bits 5 to 12 of the flags: 0x60 there means slot 3.
      const bool own = !own_only || ((entry->flags & kCreatorSlotMask) >> kCreatorShift) == own_slot;
      // STATUS_NONE is the answer for changed thumbnails; the flag set here has the contents
      // written before the lock closes.
      if (own && scene_thumbnail_prepare(scene, &steps) == STATUS_NONE) movie->flags |= kMovieContentsChanged;
    } else {
      XsheetRecord* described = xsheet_at(scene, described_index);
      count_scene(scene, described, selection, &totals);
      if (!selection && !single) {
        single = static_cast<ScenePropertiesRecord*>(std::calloc(1, sizeof(ScenePropertiesRecord)));
        if (single) scene_describe(single, scene, entry, described, movie);
      }
    }
    progress_show(progress, 2 * (i + 1), 2 * count);
  }
  if (progress) message_window_close(progress, 0);
  std::free(pairs);

  // A summary shows what was counted even if the walk broke off early; with nothing counted no
  // window opens.
  if (!remake && totals.scenes > 0 && (selection || scene)) {
    ScenePropertiesRecord* r = single;
    // Ownership moves to r, so the free after this block can't hit the record the window now uses.
    single = nullptr;
    if (!r) r = static_cast<ScenePropertiesRecord*>(std::calloc(1, sizeof(ScenePropertiesRecord)));
    if (r) {
      uint32_t unit = 0;
      r->flags = (selection ? kRecordSummary : 0) |
                 (cache_on || totals.cache ? kRecordCache : 0);
      r->memory = memory_figure(totals.memory, &unit);
      r->memory_unit = uint8_t(unit);
      r->cache = memory_figure(totals.cache, &unit, selection ? kUnitGB : kUnitPB);
      r->cache_unit = uint8_t(unit);
      r->scenes = totals.scenes;
      r->length = totals.length;
      r->item_count = totals.items;
      r->pictures = totals.pictures;
      r->sounds = totals.sounds;
      text_copy(r->movie_name, movie->name, sizeof r->movie_name);
      // A summary shows the movie's directory; a single scene keeps the path scene_describe found.
      if (selection && movie_dir_path(r->path, movie->directory, movie->id) != STATUS_OK) {
        r->path[0] = 0;
      }
      window_open(r, d);
    }
  }
  std::free(single);
  if (scene) {
    if (scene->flags & kSceneFromBackup) {
      scene_notice(entry, scene, 0);
      // Cleared once the notice is given, so the scene doesn't raise it again.
      scene->flags &= ~kSceneFromBackup;
    }
    scene_release(scene);
  }
  if (lock >= 0) {
    // Writing and telling the watchers both come before the lock is closed, so the contents are
    // stored while this user still holds the database.
    if (movie->flags & kMovieContentsChanged) {
      movie_contents_write(movie);
      movie_notify(movie, kMovieScenesChanged);
    }
    locked_close(lock, 0);
  }
  thumbnail_steps_start(steps);
}
