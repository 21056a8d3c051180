// Message requests below the windows: the request lists, the ready-made callbacks, and what the
// window calls answer while no message windows have filled their hooks.
#include "files/message_request.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "files/message_hooks.h"

namespace {

TEST(MessageRequests, WithoutWindowsNothingOpensAndNothingIsPaused) {
  ASSERT_EQ(message_hooks()->request_new, nullptr);
  EXPECT_EQ(message_request_new(), nullptr);
  MessageRequest request{};
  request.completion = message_no_reply;
  EXPECT_EQ(message_open(&request, 0), STATUS_DENIED);
  EXPECT_EQ(progress_paused(&request), STATUS_OK);
  EXPECT_EQ(progress_preview_position(&request, 5, 1), 0);
  EXPECT_EQ(progress_preview_pixmap(&request, 0), nullptr);
  // The calls that change a window leave the request as it was.
  request.flags = MESSAGE_PROGRESS | 40;
  progress_update(&request, 1);
  progress_toggle_button_set(&request, 0);
  message_window_close(&request, 0);
  EXPECT_EQ(request.flags, MESSAGE_PROGRESS | 40);
  message_show(0x100008);
  message_show_user("scene", "user", nullptr);
}

TEST(MessageRequests, ListsLinkAtTheHeadAndUnlinkFromAnyPlace) {
  MessageRequest a{}, b{}, c{};
  MessageRequest* list = nullptr;
  message_list_link(&a, &list);
  message_list_link(&b, &list);
  message_list_link(&c, &list);
  ASSERT_EQ(list, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(b.previous, &c);
  EXPECT_EQ(c.previous, nullptr);
  EXPECT_EQ(a.owner_link, &b.next);
  message_list_unlink(&b);
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.owner_link, &c.next);
  EXPECT_EQ(a.previous, &c);
  EXPECT_EQ(b.owner_link, nullptr);
  message_list_unlink(&b);  // not in a list: nothing happens
  message_list_unlink(&c);
  EXPECT_EQ(list, &a);
  EXPECT_EQ(a.owner_link, &list);
  EXPECT_EQ(a.previous, nullptr);
  message_list_unlink(&a);
  EXPECT_EQ(list, nullptr);
}

TEST(MessageRequests, DataIsFreedOnlyForAnAnswer) {
  MessageRequest request{};
  request.data = std::malloc(8);
  message_data_free(&request, kMessagePausePressed);
  message_data_free(&request, -1);
  ASSERT_NE(request.data, nullptr);
  message_data_release(&request, 2);
  EXPECT_EQ(request.data, nullptr);
}

}  // namespace
