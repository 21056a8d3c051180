// Message, question and progress windows in the program: each opens as an ordinary window, is answered with real pointer and key input
// through the engine's loop, and hands its answer to the completion callback once as it closes.
#include "tests/windows/program_windows_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "display/display_options.h"
#include "files/file_batch.h"
#include "files/file_handler.h"
#include "files/message_plan.h"
#include "files/file_module.h"
#include "files/stepped_transfer.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_tables.h"
#include "gui/engine_module.h"
#include "windows/message/message_window.h"

namespace {

// What the completion callbacks heard, in order.
std::vector<int32_t>& heard() {
  static std::vector<int32_t> answers;
  return answers;
}

void hear(MessageRequest*, int32_t answer) { heard().push_back(answer); }

// The caller of a question stores what the user answered in slot 1.
void hear_and_remember(MessageRequest* request, int32_t answer) {
  heard().push_back(answer);
  if (answer == 1 || answer == 2) message_remembered_answer(request, 1, answer);
}

class MessageWindows : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    heard().clear();
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    // The answers the user had the program remember stay the user's.
    answers_ = file_state()->answers;
    file_state()->answers = 0;
  }
  void TearDown() override {
    ProgramWindowsFixture::TearDown();
    file_state()->answers = answers_;
  }

  static Window xid_of(MessageRequest* request) {
    return request->window ? request->window->window.platform.x_window : 0;
  }

  // Real focus, then a click in the middle of a gadget of the message window.
  void click_gadget(MessageRequest* request, const GadgetRecord& g) {
    Window w = xid_of(request);
    xtest_move_to(observer_, w, (g.box.rect.x1 + g.box.rect.x2) / 2,
                  (g.box.rect.y1 + g.box.rect.y2) / 2);
    button(true);
    button(false);
  }

  // The steps that focus a message window and wait until it is active.
  void activate_message(std::vector<Step>& steps, MessageRequest** request) {
    steps.push_back({[this, request] {
      xtest_focus(observer_, xid_of(*request));
      return true;
    }});
    steps.push_back({[request] {
  return (*request)->window && ((*request)->window->window.flags & WINDOW_ACTIVE);
    }, 20});
  }


  MessageRequest* question(uint32_t remember_id) {
    static const uint32_t kButtons[] = {45093, 45095, 0};
    MessageRequest* q = message_request_new();
    q->text_id = 2097160;
    q->flags = MESSAGE_ICON_QUESTION;
    q->button_ids = kButtons;
    q->remember_id = remember_id;
    q->completion = hear_and_remember;
    q->parent = owner();
    return q;
  }

  uint32_t answers_ = 0;
};

// A background save's preview: the handler's preview operation draws the frame on the slider into
// the view's picture, which the window shows; a preview that fails shows opaque black, and a
// window without the preview flag has no picture to draw into.
bool g_preview_fails = false;
int32_t g_preview_frame = -1;
Status red_preview(FileTransfer*, uint32_t* pixels, int32_t width, int32_t height, uint32_t, int32_t frame) {
  g_preview_frame = frame;
  if (g_preview_fails) return STATUS_FAILED;
  for (int64_t i = 0; i < int64_t(width) * height; ++i) pixels[i] = 0xFFFF0000u;
  return STATUS_OK;
}
void preview_notices(MessageRequest* request, int32_t answer) {
  if (answer < 0) file_batch_progress(request, answer);
}

TEST_F(MessageWindows, ThePreviewShowsWhatTheHandlerDrawsOrBlack) {
  ASSERT_FALSE(HasFatalFailure());
  FileHandler handler{};
  handler.preview = red_preview;
  FileBatch batch{};
  batch.transfer.handler = &handler;
  batch.transfer.frame_aspect = 32768;
  MessageRequest* m = message_request_new();
  ASSERT_NE(m, nullptr);
  m->text_id = 2097206;
  m->flags = MESSAGE_PROGRESS | MESSAGE_PREVIEW | MESSAGE_PREVIEW_SLIDER;
  m->completion = preview_notices;
  m->data = &batch;
  m->parent = owner();
  ASSERT_EQ(message_open(m, 0), STATUS_OK);
  MessageWindow* w = m->window;
  auto centre = [&](int* x, int* y) {
    const Rect r = view_picture_rect(&w->preview_view);
    *x = (r.x1 + r.x2) / 2;
    *y = (r.y1 + r.y2) / 2;
  };
  std::vector<Step> steps;
  activate_message(steps, &m);
  steps.push_back({[&] {
    auto* picture = static_cast<ImageDescriptor*>(progress_preview_pixmap(m, 32768));
    EXPECT_NE(picture, nullptr);
    if (picture) {
      EXPECT_GT(picture->width, 0);
      EXPECT_EQ(picture->width, w->preview_view.device.head.width);
      EXPECT_EQ(w->preview_view.device.aspect, 32768);
    }
    progress_preview_position(m, 5, 2);  // five frames: the slider follows to the last
    m->completion(m, kMessageDrawPreview);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(g_preview_frame, 4);
    int x, y;
    centre(&x, &y);
    EXPECT_EQ(pixel(xid_of(m), x, y), 0xFF0000u) << "the handler's red frame";
    EXPECT_GT(screenshot(xid_of(m), "progress_preview"), 0);
    g_preview_fails = true;
    m->completion(m, kMessageDrawPreview);
    return true;
  }, 10});
  steps.push_back({[&] {
    int x, y;
    centre(&x, &y);
    EXPECT_EQ(pixel(xid_of(m), x, y), 0x000000u) << "a failed preview is black";
    message_window_close(m, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  g_preview_fails = false;
  // Without the preview flag there is nothing to draw into.
  MessageRequest* plain = message_request_new();
  ASSERT_NE(plain, nullptr);
  plain->text_id = 2097206;
  plain->flags = MESSAGE_PROGRESS;
  plain->completion = message_no_reply;
  plain->parent = owner();
  ASSERT_EQ(message_open(plain, 0), STATUS_OK);
  EXPECT_EQ(progress_preview_pixmap(plain, 32768), nullptr);
  message_window_close(plain, 0);
}

TEST_F(MessageWindows, AMessageAnswersThroughItsCallbackWhenItsButtonIsClicked) {
  ASSERT_FALSE(HasFatalFailure());
  MessageRequest* m = message_request_new();
  ASSERT_NE(m, nullptr);
  m->text_id = 1048586;
  static FormatItem path[1] = {format_text("/tmp/some/scene", true)};
  m->arguments = path;
  m->flags = MESSAGE_ICON_ATTENTION;
  m->completion = hear;
  m->parent = owner();
  ASSERT_EQ(message_open(m, 0), STATUS_OK);
  MessageWindow* w = m->window;
  EXPECT_STREQ(w->window.title, "Attention!");
  ASSERT_EQ(w->button_count, 1);
  EXPECT_STREQ(static_cast<const char*>(w->button_values[0].source), "OK.");
  // The text is formatted with its argument and wrapped into lines inside the window.
  std::string shown;
  for (const GadgetValue& line : w->line_values) shown += static_cast<const char*>(line.source);
  EXPECT_NE(shown.find("/tmp/some/scene"), std::string::npos) << shown;
  for (const LabelGadget& line : w->lines) {
    if (!(line.gadget.flags & GADGET_ACTIVE)) continue;
    EXPECT_GE(line.gadget.box.rect.x1, 0);
    EXPECT_LE(line.gadget.box.rect.x2, w->window.width);
  }
  std::vector<Step> steps;
  activate_message(steps, &m);
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid_of(m), "message_window"), 0);
    click_gadget(m, w->buttons[0].gadget);
    return true;
  }});
  steps.push_back({[] { return !heard().empty(); }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(heard(), std::vector<int32_t>({1}));
}

TEST_F(MessageWindows, AQuestionRemembersItsAnswerAndIsNotAskedAgain) {
  ASSERT_FALSE(HasFatalFailure());
  MessageRequest* q = question(kTextClose);
  ASSERT_EQ(message_open(q, 0), STATUS_OK);
  // Nothing remembered yet: the question stays open.
  EXPECT_EQ(message_remembered_answer(q, 1, -1), STATUS_NONE);
  ASSERT_NE(q->window, nullptr);
  MessageWindow* w = q->window;
  ASSERT_EQ(w->button_count, 2);
  std::vector<Step> steps;
  activate_message(steps, &q);
  steps.push_back({[&] {
    const CheckBoxGadget& box = w->remember_box;
    xtest_move_to(observer_, xid_of(q), box.gadget.box.rect.x1 + (box.box_x0 + box.box_x1) / 2,
                  box.gadget.box.rect.y1 + (box.box_y0 + box.box_y1) / 2);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[&] { return (q->flags & MESSAGE_REMEMBER_TICKED) != 0; }, 20});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid_of(q), "question_window"), 0);
    return true;
  }});
  steps.push_back({[&] {
    click_gadget(q, w->buttons[1].gadget);
    return true;
  }});
  steps.push_back({[] { return !heard().empty(); }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(heard(), std::vector<int32_t>({2}));
  // Slot 1: marked, second answer.
  EXPECT_EQ(file_state()->answers, 0xC);

  // Asked again, the question closes at once with the remembered answer.
  MessageRequest* again = question(kTextClose);
  ASSERT_EQ(message_open(again, 0), STATUS_OK);
  EXPECT_EQ(message_remembered_answer(again, 1, -1), STATUS_OK);
  EXPECT_EQ(heard(), std::vector<int32_t>({2, 2}));
  // Other slots are untouched.
  MessageRequest* other = question(kTextClose);
  ASSERT_EQ(message_open(other, 0), STATUS_OK);
  EXPECT_EQ(message_remembered_answer(other, 0, -1), STATUS_NONE);
  EXPECT_EQ(message_remembered_answer(other, 4, -1), STATUS_NONE);
  // Storing without the box ticked leaves the slot as it was.
  EXPECT_EQ(message_remembered_answer(other, 0, 2), STATUS_OK);
  EXPECT_EQ(file_state()->answers, 0xC);
  message_window_close(other, 0);
  EXPECT_EQ(heard(), std::vector<int32_t>({2, 2, 0}));
}

TEST_F(MessageWindows, KeysAnswerAfterAPressAndReleaseInTheWindow) {
  ASSERT_FALSE(HasFatalFailure());
  // "ok" chooses the first button, "cancel" answers 0, "opt1" (the digit 1) the first.
  struct Case {
    KeySym key;
    int32_t answer;
  } cases[] = {{XK_Return, 1}, {XK_Escape, 0}, {XK_1, 1}};
  for (const Case& c : cases) {
    heard().clear();
    MessageRequest* q = question(0);
    ASSERT_EQ(message_open(q, 0), STATUS_OK);
    std::vector<Step> steps;
    activate_message(steps, &q);
    steps.push_back({[&] {
      key(c.key);
      return true;
    }});
    steps.push_back({[] { return !heard().empty(); }});
    ASSERT_TRUE(run_steps(steps)) << c.key;
    EXPECT_EQ(heard(), std::vector<int32_t>({c.answer})) << c.key;
  }
}

TEST_F(MessageWindows, AGuiRebuildBuildsTheWindowAgainInPlace) {
  ASSERT_FALSE(HasFatalFailure());
  MessageRequest* q = question(kTextClose);
  q->flags |= MESSAGE_TELL_BUILD;
  q->completion = hear;
  ASSERT_EQ(message_open(q, 0), STATUS_OK);
  MessageWindow* w = q->window;
  int32_t width = w->window.width, height = w->window.height;
  engine_rebuild(0);
  // Told at the build, the release pass and the build pass; the window stays with its parts.
  EXPECT_EQ(heard(), std::vector<int32_t>({kMessageBuilt, kMessageBuilt, kMessageBuilt}));
  ASSERT_EQ(q->window, w);
  EXPECT_TRUE(w->window.flags & WINDOW_OPEN);
  EXPECT_TRUE(w->built);
  EXPECT_EQ(w->button_count, 2);
  EXPECT_EQ(w->window.width, width);
  EXPECT_EQ(w->window.height, height);
  EXPECT_NE(w->line_values[0].source, nullptr);
  EXPECT_STRNE(static_cast<const char*>(w->line_values[0].source), "");
  message_window_close(q, 0);
  EXPECT_EQ(heard().back(), 0);
}

TEST_F(MessageWindows, AProgressWindowPausesStopsAndShowsItsProgress) {
  ASSERT_FALSE(HasFatalFailure());
  MessageRequest* p = message_request_new();
  p->text_id = 2097204;
  p->flags = MESSAGE_PROGRESS;
  p->button_ids = file_state()->progress_buttons;
  p->completion = hear;
  p->parent = owner();
  ASSERT_EQ(message_open(p, 0), STATUS_OK);
  progress_toggle_button_set(p, 0);
  MessageWindow* w = p->window;
  EXPECT_STREQ(w->window.title, "Processing...");
  ASSERT_EQ(w->button_count, 2);
  EXPECT_STREQ(static_cast<const char*>(w->button_values[0].source), "Pause");
  EXPECT_STREQ(static_cast<const char*>(w->button_values[1].source), "Stop");
  // Three seconds in with a third done: about six seconds left, and the title tells the share.
  w->opened.second = w->opened.second >= 3 ? w->opened.second - 3 : w->opened.second;
  p->flags = (p->flags & ~MESSAGE_FRACTION) | 85;
  progress_update(p, 0);
  EXPECT_EQ(w->gauge_value.position, 85u);
  EXPECT_GT(w->estimate, 0u);
  EXPECT_STREQ(w->window.title, "33% processed");
  EXPECT_NE(std::string(w->time_text).find("seconds left"), std::string::npos) << w->time_text;
  std::vector<Step> steps;
  activate_message(steps, &p);
  steps.push_back({[&] {
    click_gadget(p, w->buttons[0].gadget);
    return true;
  }});
  steps.push_back({[&] { return heard().size() == 1; }});
  steps.push_back({[&] {
    EXPECT_EQ(progress_paused(p), Status(10));
    EXPECT_NE(std::string(w->time_text).find("(paused)"), std::string::npos) << w->time_text;
    EXPECT_GT(screenshot(xid_of(p), "progress_window"), 0);
    click_gadget(p, w->buttons[0].gadget);
    return true;
  }});
  steps.push_back({[&] { return heard().size() == 2; }});
  steps.push_back({[&] {
    EXPECT_EQ(progress_paused(p), STATUS_OK);
    click_gadget(p, w->buttons[1].gadget);
    return true;
  }});
  steps.push_back({[&] { return heard().size() == 3; }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(heard(), std::vector<int32_t>({kMessagePausePressed, kMessagePauseReleased, 2}));
}

// A format whose load takes three steps and looks at the progress window between them.
namespace stepped {

struct Seen {
  int windows = 0;
  uint32_t fraction = 0;
  std::string text;
  WindowRecord* owner = nullptr;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> list;
  return list;
}

MessageWindow* progress_window() {
  for (WindowRecord* w = window_list_head(1); w; w = w->next)
    if (w->handler == message_window_handler || w->handler == message_countdown_handler)
      return reinterpret_cast<MessageWindow*>(w);
  return nullptr;
}

Status create(FileTransfer*) { return STATUS_OK; }
Status destroy(FileTransfer*) { return STATUS_OK; }
int32_t probe(FileTransfer* t) { return t && std::memcmp(t->head, "STEPPEDSTEPS", 12) == 0 ? 900 : 0; }
Status run(FileTransfer* t) {
  Seen s;
  if (MessageWindow* w = progress_window()) {
    ++s.windows;
    s.fraction = w->request.flags & MESSAGE_FRACTION;
    for (const GadgetValue& line : w->line_values)
      s.text += static_cast<const char*>(line.source);
    s.owner = w->window.owner;
  }
  seen().push_back(s);
  switch (seen().size()) {
    case 1: t->progress = 85; return STATUS_CONTINUE;
    case 2: t->status_text = "Reading frame 2"; t->progress = 170; return STATUS_CONTINUE;
    default: return STATUS_OK;
  }
}
const FileHandler kHandler = {create, destroy, probe, run, nullptr, make_tag("STEP"),
                              kFileLevelItem | kFilePicture | kFileReads, "stp", nullptr,
                              nullptr};

}  // namespace stepped

TEST_F(MessageWindows, AForegroundLoadShowsItsProgressAndStatusText) {
  ASSERT_FALSE(HasFatalFailure());
  ClassRecord record{};
  ASSERT_EQ(file_handler_register(&record, &stepped::kHandler, "stepped"), STATUS_OK);
  std::string file = case_folder_ + "/steps.stp";
  std::ofstream(file) << "STEPPEDSTEPS and more";
  int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  stepped::seen().clear();
  file_progress_parent_set(owner());
  EXPECT_EQ(load_file_fd(fd, kFilePicture | kTransferProgress, 0, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            STATUS_OK);
  close(fd);
  class_unregister(&record);
  ASSERT_EQ(stepped::seen().size(), 3u);
  // One window over the parent: "Loading file..." first, the gauge following the steps, then
  // the handler's status text in place of the message.
  for (const stepped::Seen& s : stepped::seen()) {
    EXPECT_EQ(s.windows, 1);
    EXPECT_EQ(s.owner, owner());
  }
  EXPECT_EQ(stepped::seen()[0].text, "Loading file...");
  EXPECT_EQ(stepped::seen()[1].fraction, 85u);
  EXPECT_EQ(stepped::seen()[2].fraction, 170u);
  EXPECT_EQ(stepped::seen()[2].text, "Reading frame 2");
  // The window is gone and the parent served this one load.
  EXPECT_EQ(stepped::progress_window(), nullptr);
  EXPECT_EQ(file_state()->progress_parent, nullptr);
}

// The lock registry's object of the quit request, as the tests see it.
struct QuitObject {
  UserQuitRequest request{};
  std::vector<int32_t> codes;
};

void quit_heard(UserQuitRequest* self, int32_t code) {
  reinterpret_cast<QuitObject*>(self)->codes.push_back(code);
}

// Opens the quit question for the object; answers its window.
MessageWindow* quit_question(QuitObject& object) {
  object.request.callback = quit_heard;
  message_show_user("shot", "anna", &object.request);
  return stepped::progress_window();
}

TEST_F(MessageWindows, AQuitRequestLeftAloneQuitsAfterItsCountdown) {
  ASSERT_FALSE(HasFatalFailure());
  // Timers run ten times as fast, so the 43 seconds pass in about four.
  int32_t speed = g_display_options.speed;
  g_display_options.speed = 10;
  QuitObject object;
  MessageWindow* w = quit_question(object);
  ASSERT_NE(w, nullptr);
  MessageRequest* q = &w->request;
  EXPECT_STREQ(w->window.title, "Quit the Tamlo program");
  EXPECT_NE(object.request.arguments, nullptr);
  EXPECT_NE(std::string(w->time_text).find("40 seconds left"), std::string::npos) << w->time_text;
  uint32_t last_fraction = 0;
  std::vector<Step> steps;
  steps.push_back({[&] {
    if (stepped::progress_window()) last_fraction = q->flags & MESSAGE_FRACTION;
    return !object.codes.empty();
  }});
  EXPECT_TRUE(run_steps(steps));
  g_display_options.speed = speed;
  EXPECT_EQ(object.codes, std::vector<int32_t>({2}));
  EXPECT_EQ(last_fraction, 252u);
  EXPECT_EQ(object.request.arguments, nullptr);
}

TEST_F(MessageWindows, AQuitRequestCancelledDoesNotQuit) {
  ASSERT_FALSE(HasFatalFailure());
  QuitObject object;
  MessageWindow* w = quit_question(object);
  ASSERT_NE(w, nullptr);
  MessageRequest* q = &w->request;
  std::vector<Step> steps;
  activate_message(steps, &q);
  steps.push_back({[&] {
    click_gadget(q, w->buttons[1].gadget);
    return true;
  }});
  steps.push_back({[&] { return stepped::progress_window() == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(object.codes.empty());
  EXPECT_EQ(object.request.arguments, nullptr);
}

// Before the display is connected (the program's action options run without one) a message
// goes to the log.
TEST_F(MessageWindows, WithoutADisplayOpeningAnswers14AndClosingAnswers0) {
  MessageRequest* m = message_request_new();
  ASSERT_NE(m, nullptr);
  m->completion = hear;
  Display* connected = g_display.main.display;
  g_display.main.display = nullptr;
  const Status opened = message_open(m, 0);
  g_display.main.display = connected;
  EXPECT_EQ(opened, STATUS_DENIED);
  message_window_close(m, 0);
  EXPECT_EQ(heard(), std::vector<int32_t>({0}));
}

}  // namespace
