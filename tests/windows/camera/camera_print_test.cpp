// Printing the camera field view to a file through the printer device: the page is a document
// Ghostscript reads, the field printed 6 field units wide at 150 dots per inch measures 900 dots
// on the page rendered at the page's resolution whatever the view's zoom, the heading names the
// movie, scene, x-sheet and frame, and the view keeps its zoom and pan; the print dialog is
// worked with the real pointer and keys (a width of 0 becomes the smallest width; Return in a
// field prints).
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/class_registry.h"
#include "foundation/tag.h"
#include "formats/printer_device.h"
#include "scene/framebuffer_module.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/mover_mode_commands.h"

namespace {

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class CameraPrintTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "campr(i)nt"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 900;
    level_->window.height = 700;
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
    char folder[] = "/tmp/tamlo_camprint_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    std::system(("rm -rf " + folder_).c_str());
    level_window_close_if_open(level_, 0);
    CameraSceneFixture::TearDown();
  }
  CameraWindowState* state() { return camera_state_of(level_); }
  std::vector<Step> activation() {
    return {{[this] {
              xtest_focus(observer_, xid());
              return true;
            }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
            {[this] { return state() && (state()->flags & kCamViewCurrent); }, 10}};
  }
  std::string folder_;
};

TEST_F(CameraPrintTest, TheFieldIsPrintedAtTheChosenSizeUnderItsHeading) {
  ClassRecord* record = nullptr;
  ASSERT_NE(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record), nullptr)
      << "the display registers the printer device";
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const std::string path = folder_ + "/field.ps";
  ViewTransform before{};
  Status printed = STATUS_FAILED;
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    // A zoom of its own in the view: the page does not depend on it.
    s->view_transform = {0.1, -0.05, 0, 0.37};
    before = s->view_transform;
    s->print_field_width = 6 * 256;
    s->print_scale = 150;
    PrintRequest request{};
    request.flags = kPrintToFile;
    std::snprintf(request.command, sizeof request.command, "%s", path.c_str());
    request.paper = 2;
    printed = field_view_print_page(s, &request);
    EXPECT_EQ(s->view_transform.cos_part, before.cos_part) << "the view keeps its zoom";
    EXPECT_EQ(s->view_transform.tx, before.tx) << "and its pan";
    EXPECT_FALSE(s->flags & kCamPrinting);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(printed, STATUS_OK);
  // A document Ghostscript reads through.
  EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + path +
                         " >/dev/null 2>&1").c_str()),
            0);
  // The heading, names with their parentheses.
  const std::string text = command_output("ps2ascii " + path + " 2>/dev/null");
  EXPECT_NE(text.find("campr(i)nt"), std::string::npos) << text;
  EXPECT_NE(text.find("Fr: 1"), std::string::npos) << text;
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  // At the page's resolution (a dot is half a point) the field is 900 dots across.
  const std::string ppm = folder_ + "/field.ppm";
  ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r144 -sOutputFile=" +
                         ppm + " " + path + " >/dev/null 2>&1").c_str()),
            0);
  const ModelResults box = run_numpy_models(source_path("tests/windows/camera/print_measure.py"),
                                            "{\"ppm\":\"" + ppm + "\"}");
  const std::vector<double>& frame = box.at("box 0 frame");
  ASSERT_EQ(frame.size(), 2u);
  const double across = std::max(frame[0], frame[1]), up = std::min(frame[0], frame[1]);
  EXPECT_NEAR(across, 900, 3);
  EXPECT_NEAR(up, 900 * 3.0 / 4, 3) << "the field keeps its proportions";
}

TEST(PrintValuesTest, MarkerUnitsAndFieldWidths) {
  double x = 0, y = 0;
  print_marker_unit(2400, 1800, 32768, &x, &y);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 72);
  print_marker_unit(300, 200, 32768, &x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 16);
  struct Case {
    const char* text;
    uint32_t old_width, width;
  };
  const Case cases[] = {{"12", 5, 12 * 256}, {"0", 5, 1}, {"4.5", 5, 1152},
                        {"99999999999", 77, 77},     {"99999", 5, kPrintWidthMax},
                        {"200000", 5, kPrintWidthMax}};
  for (const Case& c : cases) EXPECT_EQ(print_field_width_read(c.text, c.old_width), c.width) << c.text;
}

TEST_F(CameraPrintTest, TheDialogTakesItsValuesFromThePointerAndKeys) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  FieldPrintDialog* d = nullptr;
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    field_view_print_dialog(s);
    d = s->print_dialog;
    return d != nullptr;
  }});
  steps.push_back({[&] { return d->window.flags & WINDOW_OPEN; }, 20});
  steps.push_back({[&] {
    xtest_focus(observer_, d->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(d->window.platform.x_window, "camera_print_dialog"), 0);
    click_gadget(d->window.platform.x_window, d->fixed_size.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return d->fixed_value.choice == 1; }, 5});
  // "0" typed as the width gives the smallest width; leaving the field for the scale keeps the
  // dialog, and Print prints with it.
  auto click_input = [&](const InputGadget& input) {
    const Rect& r = input.gadget.box.rect;
    xtest_move_to(observer_, d->window.platform.x_window, r.x2 - 3, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  };
  steps.push_back({[&] {
    click_input(d->width_input);
    return true;
  }, 5});
  steps.push_back({[&] {
    for (int i = 0; i < 8; ++i) key(XK_BackSpace);
    key(XK_0);
    click_input(d->scale_input);
    return true;
  }, 5});
  steps.push_back({[&] { return s->print_dialog && s->print_dialog->field_width == 1; }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(d->width_text, "0.004");
    click_gadget(d->window.platform.x_window, d->print.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return s->print_dialog == nullptr; }, 5});
  auto printer_cancel = [&] {
    // The printer settings dialog is next; cancelled, nothing is printed and nothing waits.
    EXPECT_NE(s->print_job, nullptr);
    if (!s->print_job) return;
    printer_dialog_cancel(&s->print_job->request);
    EXPECT_EQ(s->print_job->owner, nullptr);
  };
  steps.push_back({[&] {
    EXPECT_EQ(s->print_field_width, 1u);
    EXPECT_EQ(s->print_scale, 150u);
    printer_cancel();
    return true;
  }, 5});
  // Opened again: a width typed and ended with Return prints at once.
  steps.push_back({[&] {
    field_view_print_dialog(s);
    d = s->print_dialog;
    return d != nullptr;
  }});
  steps.push_back({[&] { return d->window.flags & WINDOW_OPEN; }, 20});
  steps.push_back({[&] {
    xtest_focus(observer_, d->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    if (d->fixed_value.choice == 0) click_gadget(d->window.platform.x_window, d->fixed_size.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return d->fixed_value.choice == 1; }, 5});
  steps.push_back({[&] {
    click_input(d->width_input);
    return true;
  }, 5});
  steps.push_back({[&] {
    for (int i = 0; i < 8; ++i) key(XK_BackSpace);
    key(XK_1);
    key(XK_2);
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back({[&] { return s->print_dialog == nullptr; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(s->print_field_width, 12u * 256);
    EXPECT_EQ(s->print_scale, 150u);
    printer_cancel();
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
