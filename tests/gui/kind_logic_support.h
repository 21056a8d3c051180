// Shared pieces of the widget tests: square pixels, a plain theme, the default key map, and
// messages built the way the input task delivers them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "gui/gadget.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

class KindLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    keymap_clear();
    ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
    theme_reset();
    gui_pixel_aspect_set(256, 256);
  }
  void TearDown() override {
    keymap_clear();
    gui_pixel_aspect_set(0, 0);
  }

  static MessageRecord message(uint32_t code, int32_t x = 0, int32_t y = 0, uint32_t flags = 0) {
    MessageRecord m{};
    m.code = code;
    m.x = x;
    m.y = y;
    m.flags = flags | MF_NO_WINDOW;
    return m;
  }

  // A wheel turn of count steps (negative: away from the user).
  static MessageRecord wheel(int16_t count) {
    MessageRecord m = message(MSG_KEY, 0, 0, MESSAGE_WHEEL);
    KeyPayload* k = key_payload(&m);
    k->key_code = kKeyWheel;
    k->count = count;
    return m;
  }

  // The action the default key map gives a wheel turn of count steps.
  static uint32_t wheel_action(int16_t count) {
    KeyInput input{kKeyWheel, 0, count, MESSAGE_WHEEL};
    return keymap_lookup(input, 0);
  }
};

// The value word a change notice carries.
inline uint32_t payload_u32_at(const MessageRecord& m, int at = 0) {
  uint32_t v;
  std::memcpy(&v, m.payload + at, sizeof v);
  return v;
}
