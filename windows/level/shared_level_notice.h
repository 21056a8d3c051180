// Shared level templates as the level dialogs use them: creating a template of a level (alone
// or with the levels of its structure) and removing one, each behind the movie's change check
// (rights, then the typed password) before anything is touched; and the shared-level notice,
// which asks once per level, after the user changed a level connected to a template, whether
// its changed shared settings go into the template, stop being shared, or are reverted.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ColumnEntry;
struct MovieRecord;
struct SceneListDialog;
struct SceneRecord;
struct WindowRecord;

// Text ids of the templates' messages and of the notice's buttons.
constexpr uint32_t kTextTemplateNoName = 0x1000D0, kTextTemplateNameExist = 0x1000D2,
                   kTextSharedTemplate = 0x1000D4, kTextSharedReverted = 0x1000D6;
constexpr uint32_t kTextUpdateTemplate = 30769, kTextDisableSharing = 30771, kTextRevert = 30773;

// Makes a template named `name` (trailing blanks and tabs cut) of the level and connects the
// levels; the movie's views are told and its contents rewritten. 0; 6 refused by the change
// check; 1004 empty name and 4 a name the movie has (each told); 1000 no memory.
Status level_template_make(ColumnEntry* level, char* name, int32_t by_structure,
                           SceneListDialog* dialog);
// Removes the movie's template `index` (in chain order); connected levels keep their
// connection. 0; 6 refused; 8 no such template.
Status level_template_remove(MovieRecord* movie, uint32_t index, ColumnEntry* level,
                             SceneListDialog* dialog);
// The scene of a level (through its x-sheet or its column), or none.
SceneRecord* level_scene(const ColumnEntry* level);
// The movie's views told of a change of its templates and the scene's movie contents written.
void templates_changed(MovieRecord* movie, SceneRecord* scene, SceneListDialog* dialog);
// The movie of a level's scene, or none.
MovieRecord* level_movie(const ColumnEntry* level);

// Asks about the level's changed shared settings (nothing when none differ or a notice for it is
// open). A notice that cannot be shown reverts the level and says so in a plain message.
void shared_level_notice(ColumnEntry* level, WindowRecord* parent);
// The dialog whose typed password lets "Update template" change a protected movie (the main
// window's scene list dialog); without one a protected movie refuses the update.
void shared_level_notice_guard(SceneListDialog* dialog);
// Closes every open notice as dismissed (each reverts its level).
void shared_level_notices_close();
