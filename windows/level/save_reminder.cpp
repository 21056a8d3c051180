// The save reminder's check over the open scenes and the answers of its question.
#include "windows/level/save_reminder.h"

#include <algorithm>
#include <cstdlib>

#include "files/message_request.h"
#include "files/user_config.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/scene_files.h"
#include "scene/scene_list.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"
#include "windows/level/scene_thumbnail.h"

namespace {

void (*g_clock)(DateStamp*) = date_now;

int64_t seconds_of(const DateStamp& stamp) { return int64_t(stamp.day) * kSecondsPerDay + stamp.second; }

DateStamp now() {
  DateStamp stamp{};
  g_clock(&stamp);
  return stamp;
}

// Sets up the picker to save the scene under another name in its movie. The picker is bound to
// the scene's first x-sheet rather than to an x-sheet window: it stores this scene whichever
// windows are open, and none of them need show it.
void save_elsewhere(SaveReminderRecord* record) {
  ScenePicker* picker = record->picker;
  SceneRecord* scene = record->scene;
  if (!picker) return;
  if (picker->close) picker->close(picker);
  scene_picker_bind_xsheet(picker, scene->xsheets);
  picker->movie = scene->movie;
  picker->current_entry = scene->entry;
  text_copy_chars(scene->name ? scene->name : "", picker->name_buffer, sizeof picker->name_buffer);
  scene_picker_open(picker, nullptr, 1);
}

void scene_save(SceneRecord* scene, uint32_t flags) {
  const Status status = scene_write(scene, scene->xsheets, nullptr, flags);
  if (status != STATUS_OK) {
    if (status != kSceneSavedElsewhere) message_show(kWriteSceneFailed);
    return;
  }
  // A save in the scene's own place changed its entry (its change date): the movie's contents
  // and thumbnails follow, as after the x-sheet's Save. A temporary copy leaves the entry alone.
  if (!(flags & kSceneWriteCopy)) scene_saved_list_refresh_stepped(scene, nullptr);
}

// Asks about one scene: true when the question opened.
bool ask(SceneRecord* scene, ScenePicker* picker, int64_t minutes) {
  auto* record = static_cast<SaveReminderRecord*>(std::calloc(1, sizeof(SaveReminderRecord)));
  if (!record) return false;
  MessageRequest* question = message_request_new();
  if (!question) {
    std::free(record);
    return false;
  }
  record->scene = scene;
  record->picker = picker;
  text_copy_chars(scene->name ? scene->name : "", record->name, sizeof record->name);
  record->arguments[0] = format_text(record->name);
  record->arguments[1] = format_int(int32_t(std::min<int64_t>(minutes, INT32_MAX)), true);
  const uint32_t buttons[5] = {kSaveWarnOriginal, kSaveWarnOther, kSaveWarnTemporary, kSaveWarnNotNow, 0};
  std::copy(buttons, buttons + 5, record->buttons);
  scene_watcher_add(&record->watcher, scene);
  record->watcher.destroy = reminder_scene_destroyed;
  record->watcher.user_data = question;
  scene->flags |= kSceneReminderOpen;
  question->title_id = kSaveWarnHeadline;
  question->text_id = kSaveTimeRegistered;
  question->button_ids = record->buttons;
  question->flags = MESSAGE_ICON_WARNING;
  question->arguments = record->arguments;
  question->completion = save_reminder_answered;
  question->data = record;
  if (message_open(question, 0) == STATUS_OK) return true;
  message_window_close(question, 0);
  return false;
}

}  // namespace

int64_t reminder_minutes(const DateStamp& first_change, const DateStamp& at) {
  return (seconds_of(at) - seconds_of(first_change)) / 60;
}

void save_reminder_clock_set(void (*clock)(DateStamp*)) { g_clock = clock ? clock : date_now; }

void save_reminder_check(ScenePicker* picker) {
  int32_t interval = reminder_interval();
  if (interval <= 0) return;
  interval = std::min(interval, kReminderMaxMinutes);
  const DateStamp present = now();
  const int64_t cutoff = seconds_of(present) - int64_t(interval) * 60;
  for (NameNode* node = movie_list_head(); node; node = node->next) {
    MovieRecord* movie = movie_of(node);
    if (!movie) continue;
    for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
      SceneRecord* scene = entry->scene;
      if (!scene || !(scene->flags & kSceneChangeBegun)) continue;
      if (seconds_of(scene->change_start[1]) >= cutoff) continue;
      if (scene->flags & kSceneReminderOpen) continue;
      if (ask(scene, picker, reminder_minutes(scene->change_start[0], present))) break;
    }
  }
}

void save_reminder_answered(MessageRequest* question, int32_t answer) {
  auto* record = static_cast<SaveReminderRecord*>(question->data);
  if (!record) return;
  list_unlink(&record->watcher);
  SceneRecord* scene = record->scene;
  if (answer == kReminderSave || answer == kReminderTemporary) {
    // The movie's list as it is now, the question having been open for a while: a scene another
    // station renamed is saved under its new name, and one it deleted or moved away is no
    // longer placed. Such a scene is not written into a file no entry names: the user is told
    // the save failed, and the x-sheet's Save asks where it goes.
    scene_movie_load(scene);
    if (!(scene->flags & kSceneExternalFile) && scene->scene_number == 0) {
      message_show(kWriteSceneFailed);
      answer = kReminderNotNow;
    }
  }
  switch (answer) {
    case kReminderSave:
      scene_save(scene, kSceneWriteProgress);
      break;
    case kReminderSaveAs:
      save_elsewhere(record);
      break;
    case kReminderTemporary:
      scene_save(scene, kSceneWriteProgress | kSceneWriteCopy);
      break;
    default:
      scene->change_start[1] = now();
      break;
  }
  scene->flags &= ~kSceneReminderOpen;
  question->data = nullptr;
  std::free(record);
}

void reminder_scene_destroyed(SceneWatcher* watcher) {
  message_window_close(static_cast<MessageRequest*>(watcher->user_data), 0);
}
