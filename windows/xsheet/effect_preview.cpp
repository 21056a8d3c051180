// The ending of the level groups dialog opened on a table cell.
#include "windows/xsheet/effect_preview.h"

#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/xsheet_window.h"

void effect_preview_apply(LevelGroupsDialog* d, uint32_t value, int commit) {
  // The window record begins with its engine window, which the dialog knows as its owner.
  auto* w = d ? reinterpret_cast<XsheetWindow*>(d->owner_window) : nullptr;
  if (!w || !w->effect_edit.level || !w->xsheet || !w->xsheet->scene) return;
  EffectCellEdit& e = w->effect_edit;
  if (commit) {
    effect_cell_take_back(w);
    return;
  }
  EffectCellFields fields = effect_cell_fields(d);
  fields.group = value & 0x7F;
  const uint32_t code = effect_cell_code_to_write(e, fields);
  if (code && !(e.applied && code == e.applied_code)) effect_cell_write(w, code);
  e.level = nullptr;
}
