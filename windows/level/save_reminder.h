// The save reminder: asks about scenes whose changes have stayed unsaved longer than the
// configured number of minutes (REMINDER in the user configuration, 0 or less off, at most one
// day), offering to save them, save them elsewhere, make a temporary save, or be reminded one
// interval later. It saves nothing by itself. The main window runs the check from its periodic
// refresh while nothing plays, a movie is current and the scene picker is closed.
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"
#include "foundation/text_format.h"
#include "scene/scene_record.h"

struct MessageRequest;
struct ScenePicker;

// Scene flag: a reminder question about the scene is open.
constexpr uint64_t kSceneReminderOpen = 0x80000;
constexpr int32_t kReminderMaxMinutes = 1440;

// The texts of the question.
constexpr uint32_t kSaveWarnHeadline = 60001;
constexpr uint32_t kSaveTimeRegistered = 0x200076;
constexpr uint32_t kSaveWarnOriginal = 60003, kSaveWarnOther = 60005, kSaveWarnTemporary = 60007,
                   kSaveWarnNotNow = 60009;
constexpr uint32_t kWriteSceneFailed = 0x100076;

// Answers of the question.
constexpr int32_t kReminderSave = 1, kReminderSaveAs = 2, kReminderTemporary = 3, kReminderNotNow = 4;

// What one open question keeps: its format arguments (the scene's name, then the minutes), the
// buttons, the scene, the main window's picker, the watcher in the scene and the scene's name.
struct SaveReminderRecord {
  FormatItem arguments[2];
  uint32_t buttons[5];
  SceneRecord* scene;
  ScenePicker* picker;
  SceneWatcher watcher;  // user data: the question
  char name[500];
};

// Looks through the open scenes and asks about at most one scene per movie.
void save_reminder_check(ScenePicker* picker);
// The question's completion callback.
void save_reminder_answered(MessageRequest* question, int32_t answer);
// The watcher's destroy slot: closes the question of a scene that goes away.
void reminder_scene_destroyed(SceneWatcher* watcher);

// The minutes a question shows: from the first unsaved change to now, in whole minutes (64-bit
// seconds; any number of days apart).
int64_t reminder_minutes(const DateStamp& first_change, const DateStamp& now);
// The clock the reminder reads (none: the system's).
void save_reminder_clock_set(void (*now)(DateStamp* stamp));
