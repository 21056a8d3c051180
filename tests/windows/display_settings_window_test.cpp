// The display settings window in the program, driven with real pointer input through its loop: it opens for the display on the film set with its boxes and sliders, the
// enable box toggles the film bit, a slider dragged to its end is written and labelled 255, "Reset all" answered with "Reset" restores the defaults, values
// saved to a monitor settings file load back, and Close closes. The test image is checked alone.
#include "tests/windows/program_windows_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/view_colour.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/settings_records.h"
#include "gui/window_list.h"
#include "windows/display_settings_window.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"
#include "windows/settings_record_files.h"

namespace {

TEST(DisplayTestImage, RampBandsStripesAndBars) {
  const int32_t w = 100, h = 48;
  std::vector<uint32_t> p(size_t(w) * h);
  display_test_image(p.data(), w, h);
  // s = 8: the ramp covers 96 pixels, climbing from 0 to just below 255; 4 black pixels follow.
  EXPECT_EQ(p[0], 0xFF000000u);
  EXPECT_EQ(p[95] & 0xFF, uint32_t((95u * (0xFF0000u / 96u)) >> 16));
  EXPECT_LT(p[95] & 0xFF, 255u);
  EXPECT_GT(p[95] & 0xFF, 250u);
  for (int x = 96; x < 100; ++x) EXPECT_EQ(p[size_t(x)], 0xFF000000u) << x;
  // Rows 12-23 alternate black and white, black first.
  EXPECT_EQ(p[size_t(12 * w)], 0xFF000000u);
  EXPECT_EQ(p[size_t(13 * w)], 0xFFFFFFFFu);
  // Stripes: the first segment white and black four pixels wide; the next row swapped.
  EXPECT_EQ(p[size_t(24 * w)], 0xFFFFFFFFu);
  EXPECT_EQ(p[size_t(24 * w + 4)], 0xFF000000u);
  EXPECT_EQ(p[size_t(25 * w)], 0xFF000000u);
  EXPECT_EQ(p[size_t(24 * w + 24)], 0xFF0000FFu);  // blue from segment 3
  // Bars of 24 pixels: grey, blue, green, red.
  EXPECT_EQ(p[size_t(40 * w)], 0xFFBBBBBBu);
  EXPECT_EQ(p[size_t(40 * w + 30)], 0xFF0000BBu);
  EXPECT_EQ(p[size_t(40 * w + 50)], 0xFF00BB00u);
  EXPECT_EQ(p[size_t(40 * w + 80)], 0xFFBB0000u);
}

class DisplaySettingsTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    // The program's own display settings and remembered width come back when the case ends.
    kept_ = display_record();
    kept_width_ = file_state()->settings_width;
    std::memcpy(kept_name_, file_state()->settings_name, sizeof kept_name_);
    std::memcpy(kept_path_, file_state()->settings_path, sizeof kept_path_);
    file_state()->settings_width = -1;
    GammaRecord defaults;
    gamma_record_init(&defaults);
    view_colour_tables(&defaults, kColourTablesSet, nullptr);
  }
  void TearDown() override {
    ProgramWindowsFixture::TearDown();
    view_colour_tables(&kept_, kColourTablesSet, nullptr);
    file_state()->settings_width = kept_width_;
    std::memcpy(file_state()->settings_name, kept_name_, sizeof kept_name_);
    std::memcpy(file_state()->settings_path, kept_path_, sizeof kept_path_);
  }

  Window xid() const { return window_->window.platform.x_window; }
  void click_gadget(const GadgetRecord& g) { XTestDriver::click_gadget(xid(), g); }
  static GammaRecord display_record() {
    GammaRecord g;
    view_colour_tables(&g, kColourTablesRead, nullptr);
    return g;
  }
  static MessageWindow* question() {
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if (w->handler == message_window_handler &&
            reinterpret_cast<MessageWindow*>(w)->request.text_id == 0x200060)
          return reinterpret_cast<MessageWindow*>(w);
    return nullptr;
  }
  void activate(std::vector<Step>& steps) {
    steps.push_back({[this] {
      xtest_focus(observer_, xid());
      return true;
    }});
    steps.push_back({[this] { return (window_->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  }

  DisplaySettingsWindow* window_ = nullptr;
  GammaRecord kept_{};
  int32_t kept_width_ = -1;
  char kept_name_[sizeof FileModuleState::settings_name]{};
  char kept_path_[sizeof FileModuleState::settings_path]{};
};

TEST_F(DisplaySettingsTest, TargetEnableSliderResetAndClose) {
  ASSERT_EQ(display_settings_open(nullptr, nullptr, nullptr, nullptr, 0, 0), STATUS_DENIED);
  ASSERT_EQ(display_settings_open(nullptr, nullptr, &window_, nullptr, 3, 0), STATUS_OK);
  DisplaySettingsWindow* w = window_;
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->window.title, "Display settings");
  EXPECT_EQ(w->window.width, 1280 * 70 / 150);
  EXPECT_EQ(w->window.height, 1024 * 70 / 100);
  EXPECT_STREQ(w->slider_texts[1], "Middle: 128");
  EXPECT_STREQ(w->slider_texts[2], "Max.: 255");
  EXPECT_TRUE(w->view.gadget.flags & kViewShown);
  std::vector<Step> steps;
  activate(steps);
  steps.push_back({[&] {
    EXPECT_EQ(w->enable_value.choice, 0u);
    click_gadget(w->enable_box.gadget);
    return true;
  }});
  steps.push_back({[&] { return (display_record().flags & 0x10) != 0; }, 5});
  // Drag the first slider's knob past the end of its track.
  steps.push_back({[&] {
    EXPECT_EQ(w->enable_value.choice, 1u);
    const ScrollerGadget& s = w->sliders[0];
    int y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
    xtest_move_to(observer_, xid(), s.knob_start + s.knob_length / 2, y);  // window coordinates
    button(true);
    return true;
  }, 3});
  steps.push_back({[&] {
    const ScrollerGadget& s = w->sliders[0];
    int y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
    xtest_move_to(observer_, xid(), (s.gadget.box.rect.x1 + s.gadget.box.rect.x2) / 2, y);
    return true;
  }, 3});
  steps.push_back({[&] {
    const ScrollerGadget& s = w->sliders[0];
    int y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
    xtest_move_to(observer_, xid(), s.gadget.box.rect.x2 + 40, y);
    return true;
  }, 3});
  steps.push_back({[&] {
    button(false);
    return true;
  }});
  steps.push_back({[&] { return display_record().curves[3][0] == 255; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(w->slider_texts[0], "Min.: 255");
    EXPECT_EQ(display_record().curves[0][0], 0);  // the window set is untouched
    EXPECT_GT(screenshot(xid(), "display_settings"), 0);
    click_gadget(w->reset_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return question() != nullptr; }, 10});
  steps.push_back({[&] {
    MessageWindow* q = question();
    for (int i = 0; i < q->button_count; ++i)
      if (q->button_values[i].value == 1)
        XTestDriver::click_gadget(q->window.platform.x_window, q->buttons[i].gadget);
    return true;
  }});
  steps.push_back({[&] { return question() == nullptr && display_record().curves[3][0] == 0; }, 5});
  steps.push_back({[&] {
    GammaRecord g = display_record(), defaults;
    gamma_record_init(&defaults);
    EXPECT_EQ(std::memcmp(g.curves, defaults.curves, sizeof g.curves), 0);
    EXPECT_EQ(g.flags & 0x1F, 0u);
    EXPECT_STREQ(w->slider_texts[0], "Min.: 0");
    click_gadget(w->close_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return window_ == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(window_, nullptr);
  EXPECT_EQ(file_state()->settings_width, 1280 * 70 / 150);
}

TEST_F(DisplaySettingsTest, MonitorSettingsRoundTripThroughTheirFile) {
  ASSERT_EQ(display_settings_open(nullptr, nullptr, &window_, nullptr, 2, 0), STATUS_OK);
  GammaRecord g = display_record();
  g.flags = 0x08;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 10; ++k) g.curves[c][k] = uint8_t(7 * c + k);
  view_colour_tables(&g, kColourTablesSet, nullptr);
  FileRequest request;
  file_request_init(&request);
  std::strcpy(request.folder, case_folder_.c_str());
  std::strcpy(request.name, "monitor.zemb");
  request.data = window_;
  monitor_settings_save(&request, 0);
  // Back to the defaults, then loaded from the file.
  GammaRecord defaults;
  gamma_record_init(&defaults);
  view_colour_tables(&defaults, kColourTablesSet, nullptr);
  monitor_settings_load(&request, 0);
  GammaRecord back = display_record();
  EXPECT_EQ(std::memcmp(back.curves, g.curves, sizeof g.curves), 0);
  EXPECT_EQ(back.flags & 0x1F, 0x08u);
  EXPECT_EQ(window_->slider_values[0].position, 14u);  // the video set, shown at once
  // A head length of 40 is ignored without a message.
  FILE* f = std::fopen((case_folder_ + "/monitor.zemb").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 11, SEEK_SET);
  std::fputc(40, f);
  std::fclose(f);
  view_colour_tables(&defaults, kColourTablesSet, nullptr);
  monitor_settings_load(&request, 0);
  EXPECT_EQ(display_record().curves[1][0], 0);
  EXPECT_EQ(file_state()->settings_name, std::string("monitor.zemb"));
}

// At its default size, opened alone or from a parent window, every gadget of the top row shows
// its whole text inside the window.
TEST_F(DisplaySettingsTest, TheTopRowFitsItsTextsAtTheDefaultSize) {
  for (WindowRecord* owner : {static_cast<WindowRecord*>(nullptr), ProgramWindowsFixture::owner()}) {
    SCOPED_TRACE(owner ? "from a parent" : "alone");
    file_state()->settings_width = -1;
    ASSERT_EQ(display_settings_open(nullptr, owner, &window_, nullptr, 0, 0), STATUS_OK);
    DisplaySettingsWindow* w = window_;
    const GadgetRecord* row[] = {&w->target_label.gadget, &w->target_menu.gadget,
                                 &w->enable_box.gadget, &w->external_box.gadget};
    for (const GadgetRecord* g : row) {
      EXPECT_GE(g->box.rect.x2 - g->box.rect.x1, g->box.min_width);
      EXPECT_GE(g->box.rect.x1, 0);
      EXPECT_LE(g->box.rect.x2, w->window.width);
      // The test image starts below the row.
      EXPECT_LE(g->box.rect.y2, w->view.gadget.box.rect.y1);
    }
    EXPECT_GT(screenshot(xid(), owner ? "display_settings_child" : "display_settings_alone"), 0);
    display_settings_close_if_open(window_);
    ASSERT_EQ(window_, nullptr);
  }
}

}  // namespace
