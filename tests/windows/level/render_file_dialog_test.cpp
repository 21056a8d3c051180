// The render-file dialog on a private X server, driven by real input: its first opening (empty
// folder, BMP, no soundtrack), "Save" with an empty folder doing nothing, a typed folder with the
// TGA type and the soundtrack box handed to the export by Return in the folder field with the two values, the choices offered
// again at the next opening, and a cancelled dialog remembering nothing. A screenshot is kept.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/message_codes.h"
#include "windows/level/render_file_dialog.h"

namespace {

struct ExportCall {
  XsheetRecord* xsheet;
  std::string path;
  uint32_t format, first, end;
};
std::vector<ExportCall> g_exports;
void export_recorder(XsheetRecord* x, const char* path, uint32_t format, uint32_t first, uint32_t end) {
  g_exports.push_back({x, path, format, first, end});
}

class RenderFileWindow : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    render_file_memory_reset();
    g_exports.clear();
  }
  void TearDown() override {
    render_file_close(dialog_.get(), 0);
    render_file_memory_reset();
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { render_file_close(dialog_.get(), 0); }
  Status open(TestWindow* owner) {
    dialog_ = std::make_unique<RenderFileDialog>();
    dialog_->export_frames = export_recorder;
    return render_file_open(dialog_.get(), &xsheet_, &owner->window, 7, 9, 0);
  }
  Window dialog_xid() const { return dialog_->window.platform.x_window; }
  long screenshot_of(Window window, const std::string& name) {
    XSync(g_display.main.display, False);
    return screenshot(window, name);
  }
  bool open_now() const { return dialog_ && (dialog_->window.flags & WINDOW_OPEN); }
  std::unique_ptr<RenderFileDialog> dialog_;
  XsheetRecord* xsheet_ = reinterpret_cast<XsheetRecord*>(0x1234);
};

TEST_F(RenderFileWindow, ChoicesGoToTheExportAndAreOfferedAgain) {
  TestWindow* owner = open_window("Owner", 60, 60, 500, 400);
  ASSERT_EQ(open(owner), STATUS_OK);
  RenderFileDialog* d = dialog_.get();
  EXPECT_STREQ(d->window.title, "Render file");
  EXPECT_STREQ(d->folder, "");
  EXPECT_EQ(d->type_value.choice, 0u);
  EXPECT_EQ(d->sound_value.choice, 0u);
  std::vector<Step> steps{{[&] {
                             xtest_focus(observer_, dialog_xid());
                             return true;
                           }},
                          {[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->save_button.gadget);
    return true;
  }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(open_now()) << "an empty folder neither closes nor exports";
    EXPECT_TRUE(g_exports.empty());
    return true;
  }});
  for (const Step& s : popup_choose(dialog_xid(), d->type_choice, 1)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->sound_box.gadget);
    return true;
  }, 20});
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->folder_input.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    for (KeySym k : {XK_o, XK_u, XK_t}) key(k);
    return true;
  }, 20});
  steps.push_back({[&] {
    EXPECT_STREQ(d->folder, "out");
    EXPECT_EQ(d->type_value.choice, 1u);
    EXPECT_EQ(d->sound_value.choice, 1u);
    EXPECT_GT(screenshot_of(dialog_xid(), "render_file_dialog"), 0);
    // Return in the folder field hands the text in: as "Save".
    key(XK_Return);
    return true;
  }, 20});
  steps.push_back({[&] { return !open_now(); }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(g_exports.size(), 1u);
  EXPECT_EQ(g_exports[0].xsheet, xsheet_);
  EXPECT_EQ(g_exports[0].path, "out");
  EXPECT_EQ(g_exports[0].format, 1u) << "TGA with soundtrack";
  EXPECT_EQ(g_exports[0].first, 7u);
  EXPECT_EQ(g_exports[0].end, 9u);
  EXPECT_EQ(render_file_remembered_type(), 1u);

  // The next opening offers the same; a cancelled change is not remembered. (The script's end
  // took the first owner away.)
  owner = open_window("Owner2", 60, 60, 500, 400);
  ASSERT_EQ(open(owner), STATUS_OK);
  d = dialog_.get();
  EXPECT_STREQ(d->folder, "out");
  EXPECT_EQ(d->type_value.choice, 1u);
  EXPECT_EQ(d->sound_value.choice, 1u);
  std::vector<Step> cancel{{[&] {
                              xtest_focus(observer_, dialog_xid());
                              return true;
                            }},
                           {[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  for (const Step& s : popup_choose(dialog_xid(), d->type_choice, 2)) cancel.push_back(s);
  cancel.push_back({[&] { return !(d->type_choice.button_flags & BUTTON_POPUP_OPEN); }, 20});
  cancel.push_back({[&] {
    EXPECT_EQ(d->type_value.choice, 2u);
    click_gadget(dialog_xid(), d->cancel_button.gadget);
    return true;
  }, 10});
  cancel.push_back({[&] { return !open_now(); }, 5});
  ASSERT_TRUE(run_steps(cancel));
  EXPECT_EQ(g_exports.size(), 1u);
  EXPECT_EQ(render_file_remembered_type(), 1u);
  EXPECT_STREQ(render_file_remembered_folder(), "out");
}

}  // namespace
