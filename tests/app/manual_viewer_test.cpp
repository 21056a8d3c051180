// The manual viewer: topic number texts, the topic filter by rights and platform, the help
// mapping and the fallback when a topic is not listed, the history ring; and the window in the
// program, opened at a help number with the English manual it ships, stepped with "Next +" and
// closed with its button through real pointer input; "Save as HTML" writes the page to the file
// chosen in the file selector, and a cancelled selector writes nothing.
#include "tests/windows/program_windows_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/manual_viewer.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "foundation/help_manual.h"
#include "windows/selector/file_selector_window.h"

namespace {

constexpr uint32_t T(uint32_t chapter, uint32_t section = 0, uint32_t sub = 0) {
  return kManualTopicBase | (chapter << 8) | (section << 4) | sub;
}

TEST(ManualTopics, NumberTexts) {
  struct Case {
    uint32_t topic;
    const char* text;
  };
  for (const Case& c : {Case{T(0), ""}, Case{T(0, 1), "0.1."}, Case{T(6), "6."},
                        Case{T(6, 2, 1), "6.2.1."}, Case{T(10, 7), "10.7."},
                        Case{T(63), ""}, Case{T(63, 10), "A."}, Case{T(63, 10, 2), "A.2."},
                        Case{T(63, 13, 3), "D.3."}}) {
    char out[16];
    manual_topic_text(c.topic, out);
    EXPECT_STREQ(out, c.text) << std::hex << c.topic;
  }
}

TEST(ManualTopics, ListedByRightsAndPlatform) {
  uint32_t topics[kManualTopicCount];
  EXPECT_EQ(manual_topics_listed(0, false, topics), 105);
  EXPECT_EQ(topics[0], T(0));
  EXPECT_EQ(manual_topics_listed(0xFFFFFFFF, true, topics), 112);
  int32_t n = manual_topics_listed(0, false, topics);
  for (uint32_t hidden : {T(2, 1, 2), T(2, 2, 2), T(2, 2, 3), T(10, 3, 1), T(63, 13, 2)})
    EXPECT_EQ(std::count(topics, topics + n, hidden), 0) << std::hex << hidden;
  // Withholding drawing drops 7.2 with its subtopics and the appendix entry; 9.1 needs both
  // its bits clear.
  n = manual_topics_listed(0x200, false, topics);
  EXPECT_EQ(n, 105 - 5);
  EXPECT_EQ(std::count(topics, topics + manual_topics_listed(0x10, false, topics), T(9, 1)), 0);
}

TEST(ManualTopics, HelpNumbersAndFallbacks) {
  EXPECT_EQ(manual_help_topic(0x10080016), T(4));
  EXPECT_EQ(manual_help_topic(0x1008002C), T(3, 1, 4));
  EXPECT_EQ(manual_help_topic(0x10080099), 0u);
  EXPECT_EQ(manual_help_topic(T(6, 2)), T(6, 2));
  uint32_t topics[kManualTopicCount];
  int32_t n = manual_topics_listed(0x200, false, topics);
  // 7.2.3 and 7.2 are not listed: the chapter is.
  int32_t i = manual_topic_index(topics, n, T(7, 2, 3));
  EXPECT_EQ(topics[i], T(7));
  n = manual_topics_listed(0, false, topics);
  EXPECT_EQ(topics[manual_topic_index(topics, n, T(7, 2, 3))], T(7, 2, 3));
  EXPECT_EQ(topics[manual_topic_index(topics, n, T(2, 1, 2))], T(2, 1));
  EXPECT_EQ(manual_topic_index(topics, n, T(44)), 0);
}

TEST(ManualTopics, HistoryKeepsTheLast128) {
  ManualHistory h{};
  for (uint32_t i = 1; i <= 130; ++i) manual_history_push(&h, i, int32_t(i));
  EXPECT_EQ(h.count, 128);
  uint32_t topic;
  int32_t scroll;
  ASSERT_TRUE(manual_history_at(&h, 0, &topic, &scroll));
  EXPECT_EQ(topic, 130u);
  ASSERT_TRUE(manual_history_at(&h, 127, &topic, &scroll));
  EXPECT_EQ(topic, 3u);
  EXPECT_FALSE(manual_history_at(&h, 128, &topic, &scroll));
  // The same topic again is not a new visit.
  manual_history_push(&h, 130, 5);
  EXPECT_EQ(h.count, 128);
  manual_history_drop(&h, 2);
  ASSERT_TRUE(manual_history_at(&h, 0, &topic, &scroll));
  EXPECT_EQ(topic, 128u);
}

// Right-to-left text: the first run of a line starts at the right margin, an indented run keeps
// its indent from the right, and the runs of one line keep their order from the right.
TEST(ManualRuns, MirroredForRightToLeftLanguages) {
  ManualRun runs[] = {
      {"a", 1, 0, 0, 30, 0, 0},   // first run of line 0
      {"b", 1, 30, 0, 20, 0, 0},  // follows it on the same line
      {"c", 1, 20, 1, 50, 0, 0},  // an indented line
      {"d", 1, 0, 2, 200, 0, 0},  // a word as wide as the line
  };
  manual_runs_mirror(runs, 4, 200);
  EXPECT_EQ(runs[0].x, 170);  // right edge on the margin
  EXPECT_EQ(runs[1].x, 150);  // left of the first run
  EXPECT_EQ(runs[2].x, 130);  // 20 in from the right margin
  EXPECT_EQ(runs[3].x, 0);
}

TEST(ManualRuns, TitleLinesAreCentredInTheFreeWidth) {
  ManualRun runs[] = {
      {"6.", 2, 0, 0, 20, kRunNumber | kRunBold | kRunCentred, 0},  // number and title
      {"Title", 5, 30, 0, 50, kRunBold | kRunCentred, 0},
      {"wrapped", 7, 0, 1, 60, kRunBold | kRunCentred, 0},          // the title's second line
      {"text", 4, 0, 2, 40, 0, 0},                                  // a normal line
      {"mixed", 5, 0, 3, 40, kRunCentred, 0},
      {"link", 4, 40, 3, 40, kRunLink, 0},
      {"wide", 4, 0, 4, 300, kRunCentred, 0},                       // wider than the pane
  };
  manual_runs_centre(runs, 7, 200);
  EXPECT_EQ(runs[0].x, 60);  // the line of 80 pixels starts 60 in
  EXPECT_EQ(runs[1].x, 90);
  EXPECT_EQ(runs[2].x, 70);
  EXPECT_EQ(runs[3].x, 0);   // normal lines start at the margin
  EXPECT_EQ(runs[4].x, 0);   // a line that is not wholly title text stays
  EXPECT_EQ(runs[5].x, 40);
  EXPECT_EQ(runs[6].x, 0);
  // Mirrored afterwards for a right-to-left language, a centred line stays centred.
  manual_runs_mirror(runs, 2, 200);
  EXPECT_EQ(runs[0].x, 120);
  EXPECT_EQ(runs[1].x, 60);
}

class ManualWindowTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    home_ = case_folder_;
  }
  void click_gadget(const GadgetRecord& g) {
    xtest_move_to(observer_, manual_window()->window.platform.x_window,
                  (g.box.rect.x1 + g.box.rect.x2) / 2, (g.box.rect.y1 + g.box.rect.y2) / 2);
    button(true);
    button(false);
  }
  // A click in the middle of a gadget of the save request's selector.
  void click_selector(ManualWindow* w, const GadgetRecord& g) {
    const Rect& r = g.box.rect;
    xtest_move_to(observer_, selector_window_of(&w->save_request)->window.platform.x_window,
                  (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }
  // The page file named in the selector of "Save as HTML", typed into its name field; Return
  // confirms, else the Cancel button is clicked.
  void save_steps(std::vector<Step>& steps, const std::string& name, bool confirm) {
    ManualWindow* w = manual_window();
    steps.push_back({[this, w] {
      xtest_focus(observer_, w->window.platform.x_window);
      return true;
    }});
    steps.push_back({[w] { return (w->window.flags & WINDOW_ACTIVE) && w->shown == w->selected; }, 10});
    steps.push_back({[this, w] {
      std::strcpy(w->save_request.folder, home_.c_str());
      click_gadget(w->save_html.gadget);
      return true;
    }});
    steps.push_back({[w] { return selector_window_of(&w->save_request) != nullptr; }, 10});
    steps.push_back({[this, w] {
      SelectorWindowRecord* s = selector_window_of(&w->save_request);
      xtest_focus(observer_, s->window.platform.x_window);
      return true;
    }});
    steps.push_back({[w] {
      return (selector_window_of(&w->save_request)->window.flags & WINDOW_ACTIVE) != 0;
    }, 20});
    steps.push_back({[this, w] {
      click_selector(w, selector_window_of(&w->save_request)->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[this, w, name, confirm] {
      for (int i = 0; i < 40; ++i) key(XK_BackSpace);
      for (char c : name) key(c == '.' ? XK_period : XStringToKeysym(std::string(1, c).c_str()));
      if (confirm) {
        key(XK_Return);
        return true;
      }
      click_selector(w, selector_window_of(&w->save_request)->cancel.gadget);
      return true;
    }});
    steps.push_back({[w] { return w->save_request.selector == nullptr; }, 10});
  }

  std::string home_;
};

TEST_F(ManualWindowTest, SaveAsHtmlWritesThePageToTheChosenFile) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(open_manual(nullptr, nullptr, T(4), 1, 0), STATUS_OK);
  ManualWindow* w = manual_window();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->save_html.gadget.box.rect.x2, 0) << "full mode shows the button";
  const size_t listed = size_t(w->count);
  std::vector<Step> steps;
  save_steps(steps, "skipped.html", false);
  save_steps(steps, "guide.html", true);
  EXPECT_TRUE(run_steps(steps));
  struct stat st{};
  EXPECT_NE(stat((home_ + "/skipped.html").c_str(), &st), 0) << "a cancelled request writes nothing";
  std::string page;
  {
    std::ifstream in(home_ + "/guide.html", std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(page.rfind("<!DOCTYPE html><HTML>\n<HEAD>\n<META", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("User manual in English (US) for Tamlo"), std::string::npos);
  EXPECT_NE(page.find("</FONT>\n</BODY>\n</HTML>\n"), std::string::npos);
  ASSERT_EQ(stat((home_ + "/guide.html").c_str(), &st), 0);
  // Every listed topic is written.
  size_t anchors = 0;
  for (size_t at = page.find("<A NAME="); at != std::string::npos; at = page.find("<A NAME=", at + 1)) ++anchors;
  EXPECT_EQ(anchors, listed);
  std::string command = "xmllint --html --noout '" + home_ + "/guide.html' 2>&1";
  std::string complaints;
  FILE* p = popen(command.c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) complaints += line;
  if (p) pclose(p);
  EXPECT_EQ(complaints, "");
}

TEST_F(ManualWindowTest, OpensAtAHelpNumberStepsAndCloses) {
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(open_manual(nullptr, nullptr, 0x10080099, 0, 0), STATUS_FAILED);
  EXPECT_EQ(manual_window(), nullptr);
  ASSERT_EQ(open_manual(nullptr, nullptr, 0x10080016, 0, 0), STATUS_OK);
  ManualWindow* w = manual_window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->title, "User manual in English (US) for Tamlo");
  EXPECT_EQ(w->count, 105);
  EXPECT_EQ(w->topics[w->selected], T(4));
  EXPECT_STREQ(w->titles[0], "Introduction");
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, w->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) && w->shown == w->selected; }, 10});
  int32_t start = 0;
  steps.push_back({[&] {
    EXPECT_GT(w->run_count, 0);
    // The title run after the number text is the title's letters alone: no terminator is drawn
    // as a glyph after it.
    EXPECT_GT(w->run_count, 1);
    if (w->run_count > 1)
      EXPECT_EQ(std::string(w->runs[1].text, w->runs[1].length), w->titles[w->selected]);
    for (int32_t i = 0; i < w->run_count; ++i)
      EXPECT_EQ(std::memchr(w->runs[i].text, 0, w->runs[i].length), nullptr) << i;
    EXPECT_GT(screenshot(w->window.platform.x_window, "manual_viewer"), 0);
    start = w->selected;
    click_gadget(w->next.gadget);
    return true;
  }});
  steps.push_back({[&] { return w->selected == start + 1 && w->shown == w->selected; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->history.count, 2);
    click_gadget(w->previous.gadget);
    return true;
  }});
  steps.push_back({[&] { return w->selected == start && w->shown == start; }, 5});
  steps.push_back({[&] {
    click_gadget(w->close_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return manual_window() == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(manual_window(), nullptr);
  // The placement is remembered for the settings chunk.
  uint8_t* chunk = manual_settings_chunk(nullptr, 8, 8);
  EXPECT_EQ(chunk[4], 9);
  EXPECT_NE(chunk[9], 0xFF);
}

// Topic texts are measured in the window's font: a link has its width, is highlighted under the
// pointer, and a click on it shows its topic.
TEST_F(ManualWindowTest, LinkUnderThePointerIsHighlightedAndAClickFollowsIt) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(open_manual(nullptr, nullptr, T(0), 0, 0), STATUS_OK);
  ManualWindow* w = manual_window();
  ASSERT_NE(w, nullptr);
  int32_t link = -1, target = -1, k = 0;
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, w->window.platform.x_window);
    return true;
  }});
  // Through the topics to the first that shows a link to another topic.
  steps.push_back({[&] {
    if (!(w->window.flags & WINDOW_ACTIVE) || w->shown != w->selected) return false;
    for (int32_t i = 0; i < w->run_count && link < 0; ++i) {
      const ManualRun& r = w->runs[i];
      if ((r.kind & kRunLink) && manual_topic_index(w->topics, w->count, r.target) != w->selected)
        link = i;
    }
    if (link >= 0 || ++k >= w->count) return true;
    w->selected = k;
    w->shown = -1;
    window_add_polled(&w->window);
    return false;
  }});
  steps.push_back({[&] {
    EXPECT_GE(link, 0) << "no topic shows a link";
    if (link < 0) return true;
    const ManualRun& r = w->runs[link];
    EXPECT_GT(r.width, 20);
    target = manual_topic_index(w->topics, w->count, r.target);
    const Rect& pane = w->pane.gadget.box.rect;
    xtest_move_to(observer_, w->window.platform.x_window, pane.x1 + 4 + r.x + r.width / 2,
                  pane.y1 + 4 + (r.line - w->scroll) * w->line_height + w->line_height / 2);
    return true;
  }});
  steps.push_back({[&] { return link < 0 || w->hover_link == link; }, 5});
  steps.push_back({[&] {
    if (link >= 0) {
      EXPECT_GT(screenshot(w->window.platform.x_window, "manual_viewer_link"), 0);
      button(true);
      button(false);
    }
    return true;
  }});
  steps.push_back({[&] { return link < 0 || (w->selected == target && w->shown == target); }, 5});
  steps.push_back({[&] {
    click_gadget(w->close_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return manual_window() == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
