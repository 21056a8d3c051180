// The picture window's parts that are not built yet, answering "not available".
#include "windows/picture/picture_parts.h"

#include <cstring>

#include "capture/picture_settings_chunk.h"
#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/picture_window.h"
#include "windows/unavailable_notice.h"

namespace {

constexpr uint32_t kCommandMessage = MSG_CHANGED;
constexpr uint32_t kCreatePictureCommand = 359;  // "Create...": the Create new picture dialog anew

// The top bar's codes reach the dispatcher from either variant's hook.
int variant_hook(MessageRecord* m) {
  auto* l = reinterpret_cast<LevelWindow*>(m->target);
  if (m->code != kCommandMessage) return 0;
  const uint32_t code = payload_u32(m, 0);
  if (code == kCreatePictureCommand) {
    if (PictureWindow* w = picture_window_of(l)) new_picture_dialog_command(&l->window, &w->state, false);
    m->code = 0;
    return 1;
  }
  if (code < kTopSheetMode || code > kTopDisplaySettings) return 0;
  top_bar_command(l, code, m);
  m->code = 0;
  return 1;
}

}  // namespace

Status capture_panel_build(LevelWindow* l, int32_t) {
  l->command_hook = picture_window_command;
  return STATUS_OK;
}

int picture_window_command(MessageRecord* m) { return variant_hook(m); }


Status picture_panel_build(LevelWindow*, int32_t) { return kPartNotAvailable; }

int picture_panel_event(MessageRecord* m) { return variant_hook(m); }

Status top_bar_command(LevelWindow* l, uint32_t code, MessageRecord*) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  switch (code) {
    case kTopRecord:
      return picture_variant_switch(l, kVariantRecord);
    case kTopPaint:
      return picture_variant_switch(l, kVariantPaint);
    case kTopDisplaySettings:
      w->top.settings_value.choice = 0;
      w->top.display_settings.button_flags &= ~BUTTON_ON;
      button_update(&w->top.display_settings);
      unavailable_notice("The display settings of the picture window are not available yet.");
      return kPartNotAvailable;
    default:
      return kPartNotAvailable;
  }
}

int canvas_input_handler(MessageRecord* m, GadgetRecord* g) { return view_gadget_handler(m, g); }

Status picture_panel_layout(LevelWindow*, int32_t) { return STATUS_OK; }
void panel_gadgets_disable(PictureWindow*, int32_t) {}
void panel_gadgets_update(PictureWindow*, int32_t) {}
