// Message requests below the windows: the request lists, the ready-made callbacks, and what the
// requests while no message windows have filled their hooks.
#include "files/message_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/message_hooks.h"
#include "tests/support/log_capture.h"

namespace {

// Shared by the tests of this file, so a test sets it to 0 before the calls it counts.
int g_answers = 0;
void count_answer(MessageRequest*, int32_t) { ++g_answers; }

// Follows one request from creation to its end while the hooks are empty. The first check guards
// that condition: with windows installed the results below would not apply.
TEST(MessageRequests, WithoutWindowsAnOpenedMessageGoesToTheLogAndItsRequestIsFreedOnClose) {
  ASSERT_EQ(message_hooks()->request_new, nullptr);
  LogCapture log;
  MessageRequest* request = message_request_new();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->window, nullptr);
  char name[] = "pencil test";
  // The request points at this array, which therefore has to last until the message has been
  // opened and closed.
  FormatItem items[] = {format_text(name, true)};
  request->text_id = 2097250 + 6;  // the quit question: one argument
  request->arguments = items;
  request->completion = count_answer;
  g_answers = 0;
  EXPECT_EQ(message_open(request, 0), STATUS_DENIED);
  EXPECT_EQ(progress_paused(request), STATUS_OK);
  EXPECT_EQ(progress_preview_position(request, 5, 1), 0);
  // The flags now mark a progress message. The whole word is compared after the two calls, so
  // neither may change a single bit of it.
  request->flags = MESSAGE_PROGRESS | 40;
  progress_update(request, 1);
  progress_toggle_button_set(request, 0);
  EXPECT_EQ(request->flags, MESSAGE_PROGRESS | 40);
  message_window_close(request, 1);
  EXPECT_EQ(g_answers, 0) << "a kept request stays";
  // With 0 the request is freed after its completion has run, so it must not be touched from here
  // on.
  message_window_close(request, 0);
  EXPECT_EQ(g_answers, 1) << "the caller hears the end once; the leak check sees the free";
  const std::string text = log.text();
  EXPECT_NE(text.find("whose name is"), std::string::npos) << text;
  EXPECT_NE(text.find("pencil test"), std::string::npos) << text;
}

TEST(MessageRequests, WithoutWindowsTheOneCallMessagesLeaveTheirTextInTheLog) {
  LogCapture log;
  MessageRequest* list = nullptr;
  message_show_text_listed(1048698, "disk on fire", &list);
  EXPECT_EQ(list, nullptr) << "nothing open stays listed";
  message_show_user("shot 12", "maria", nullptr);
  // The request lives on the stack, so nothing may keep a pointer to it after message_show_user
  // returns. Its callback counts in g_answers, which would show a quit that nobody confirmed.
  UserQuitRequest quit{[](UserQuitRequest*, int32_t) { ++g_answers; }, nullptr};
  g_answers = 0;
  message_show_user("shot 12", "admin", &quit);
  EXPECT_EQ(quit.arguments, nullptr) << "the closed question lets go of the object";
  EXPECT_EQ(g_answers, 0) << "an unanswered question does not quit";
  const std::string text = log.text();
  EXPECT_NE(text.find("disk on fire"), std::string::npos) << text;
  EXPECT_NE(text.find("You are editing scene"), std::string::npos) << text;
  EXPECT_NE(text.find("shot 12"), std::string::npos) << text;
  EXPECT_NE(text.find("maria"), std::string::npos) << text;
  EXPECT_NE(text.find("admin"), std::string::npos) << text;
}

// owner_link holds the address of the pointer that leads to a request: the list head for the first
// one, the next field of the one before for the others. That is why unlinking needs no list
// argument.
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
  // Taking out the head moves the list on to a, whose owner_link changes from c.next to the list
  // variable itself.
  message_list_unlink(&c);
  EXPECT_EQ(list, &a);
  EXPECT_EQ(a.owner_link, &list);
  EXPECT_EQ(a.previous, nullptr);
  message_list_unlink(&a);
  EXPECT_EQ(list, nullptr);
}

// A pressed pause button and -1 are not answers, so the block survives both calls. The release
// with 2 frees it and clears the pointer, which leaves nothing to free twice.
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
