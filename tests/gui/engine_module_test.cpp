// Module start and end of the engine, graphics and gadget modules, and the GUI rebuild: every
// window gets one release and one build message, and a language change shows the new texts in
// a window that stays open.
#include "tests/gui/widget_test_support.h"

#include <string>
#include <vector>

#include "foundation/class_registry.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/label.h"

namespace {

// The parameter type accepts only arrays of five characters, that is four letters and the
// terminator. The record starts as null and the lookup's own answer is ignored, so a tag that is
// not found reads as false.
bool registered(const char (&tag)[5]) {
  ClassRecord* record = nullptr;
  class_handler_find(make_tag(tag), make_tag("BASE"), &record);
  return record != nullptr;
}

class EngineModules : public WidgetFixture {};

// The modules are already running when the body starts, so the extra starts here must only count.
// After the matching ends the classes are still registered and the display is still open.
TEST_F(EngineModules, StartsCountAndTheLastEndTearsDown) {
  EXPECT_TRUE(registered("BUTT"));
  EXPECT_TRUE(registered("ENGI"));
  EXPECT_TRUE(registered("GRAF"));
  ASSERT_EQ(init_butt(), STATUS_OK);
  ASSERT_EQ(init_eng(), STATUS_OK);
  exit_eng();
  exit_butt();
  EXPECT_TRUE(registered("BUTT"));
  EXPECT_TRUE(registered("ENGI"));
  EXPECT_NE(g_display.main.display, nullptr);
  // The class record carries the settings callbacks.
  ClassRecord* graf = nullptr;
  class_handler_find(make_tag("GRAF"), make_tag("BASE"), &graf);
  ASSERT_NE(graf, nullptr);
  // The class record keeps its handler under a general type, so it is cast back to the settings
  // callback type before the comparison.
  EXPECT_EQ(reinterpret_cast<SettingsChunkHandler>(graf->handler), graf_chunk);
}

// A chunk is a four-byte tag, a length byte at index 4 and the payload from index 5. The length
// byte holds the payload size less one, so eight bytes are stored as 7.
TEST_F(EngineModules, ButtSettingsChunkIsLengthSevenAndEightFF) {
  uint8_t* chunk = gadget_settings_chunk(nullptr, 8, 8);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk[4], 7);
  for (int i = 5; i < 13; ++i) EXPECT_EQ(chunk[i], 0xFF);
  EXPECT_EQ(chunk[4] + 6, 4 + 1 + 8);  // the file stores L + 6 bytes: tag, length, eight 0xFF
  uint8_t stored[14] = {'B', 'U', 'T', 'T', 7, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A chunk that already exists is handed back itself, with its bytes unchanged; the 0xFF default
  // is made only when there is none.
  EXPECT_EQ(gadget_settings_chunk(stored, 8, 8), stored);
  EXPECT_EQ(stored[5], 1);
}

struct RebuildWindow {
  TestWindow* window;
  LabelGadget label;
  GadgetValue value;
  bool built = false;
};

// The log outlives a single test, so a test that uses it clears it first.
std::vector<std::string>& passes() {
  static std::vector<std::string> log;
  return log;
}

// A closed window has to be rebuilt like an open one. Three windows with two messages each make
// the six entries expected at the end.
TEST_F(EngineModules, RebuildSendsOneReleaseAndOneBuildToEveryWindow) {
  passes().clear();
  TestWindow* a = open_window("A", 10, 10, 200, 100);
  TestWindow* b = make_window("B");  // closed, in list 1
  TestWindow* p = make_window("P", 2);
  for (TestWindow* t : {a, b, p}) {
    t->behaviour = [t](MessageRecord* m) {
      if (m->code == MSG_REBUILD)
        passes().push_back(t->name + ((m->flags & REBUILD_RELEASE) ? ":release" : ":build"));
      return 0;
    };
  }
  engine_rebuild(0);
  // The expected order: list 1's first marked window, then list 2's, over again.
  std::vector<std::string> order1, order2;
  // The order is read from the lists themselves, so the test does not depend on where a new window
  // is inserted. The cast relies on the WindowRecord being the first member of TestWindow.
  for (WindowRecord* w = window_list_head(1); w; w = w->next)
    order1.push_back(reinterpret_cast<TestWindow*>(w)->name);
  for (WindowRecord* w = window_list_head(2); w; w = w->next)
    order2.push_back(reinterpret_cast<TestWindow*>(w)->name);
  std::vector<std::string> want;
  // All releases come before the first build. With A and B in list 1 and P in list 2, each pass
  // goes A, P, B: the lists take turns, and the longer one finishes alone.
  for (const char* pass : {":release", ":build"}) {
    for (size_t i = 0; i < std::max(order1.size(), order2.size()); ++i) {
      if (i < order1.size()) want.push_back(order1[i] + pass);
      if (i < order2.size()) want.push_back(order2[i] + pass);
    }
  }
  EXPECT_EQ(passes(), want);
  EXPECT_EQ(passes().size(), 6u);
}

TEST_F(EngineModules, LanguageChangeRebuildsOpenWindowsWithTheNewTexts) {
  static const TextTableEntry kOther[] = {
      {kTextClose, 0, "Zumachen"}, {kTextDecimalPoint, 0, ","}, {0, 0, nullptr}};
  RebuildWindow rw;
  rw.window = open_window("R", 10, 10, 300, 100);
  // The first build and the one during the rebuild share this code. It looks the text up each
  // time, so the label shows whatever table is loaded at that moment.
  auto build = [&rw]() {
    const char* text = text_by_id(nullptr, kTextClose, nullptr);
    rw.value = GadgetValue{0, 0, VALUE_TEXT_RAW, text};
    label_init(&rw.label, &rw.value, &rw.window->window);
    rw.label.align = LABEL_LEFT | LABEL_TOP;
    place(&rw.label.gadget, rw.window, {10, 10, 290, 60});
    label_update(&rw.label);
    rw.built = true;
  };
  build();
  EXPECT_STREQ(value_text(&rw.value, 0), "Close");
  Window before = xid(rw.window);
  int releases = 0;
  rw.window->behaviour = [&](MessageRecord* m) {
    if (m->code != MSG_REBUILD) return 0;
    if (m->flags & REBUILD_RELEASE) {
      ++releases;
      label_release(&rw.label);
      // The window must not keep pointing at the released label until the build message places it
      // again.
      rw.window->window.gadgets = nullptr;
      rw.built = false;
    } else {
      build();
    }
    return 0;
  };
  // Exchanging the table alone does not alter the label; the rebuild with argument 1 has to reload
  // the texts once before the build message looks them up.
  widget_test::text_table() = kOther;
  int reloads = widget_test::texts_reloaded();
  engine_rebuild(1);
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(rw.built);
  EXPECT_EQ(widget_test::texts_reloaded(), reloads + 1);
  EXPECT_STREQ(value_text(&rw.value, 0), "Zumachen");
  EXPECT_TRUE(rw.window->window.flags & WINDOW_OPEN);
  EXPECT_NE(xid(rw.window), 0u);
  (void)before;
  // The new text is on the screen: dark ink where the label draws.
  int ink = 0;
  for (int y = 10; y < 60; ++y)
    for (int x = 10; x < 10 + rw.label.text_right; ++x)
      if (pixel(rw.window, x, y) == 0x000000) ++ink;
  EXPECT_GT(ink, 0);
  screenshot(rw.window, "language_rebuild");
}

// This test does not use the fixture, because it needs the moment before the modules first start.
// It therefore brings up the server, hooks, memory and registry itself, and takes them down at the
// end.
TEST(EngineModulesStart, FailedRegistrationReleasesWhatItStarted) {
  PrivateXServer server;
  ASSERT_TRUE(server.ok());
  gui_config_hooks_set(&widget_test::kHooks);
  ASSERT_EQ(init_mem(), STATUS_OK);
  ASSERT_EQ(registry_init(), STATUS_OK);
  static const uint32_t kForeign = 0;
  // A stranger takes the tag and base that init_butt wants to register, with a descriptor of its
  // own, which makes the start fail with STATUS_EXISTS.
  ClassRecord foreign{};
  foreign.tag = make_tag("BUTT");
  foreign.base = make_tag("BASE");
  foreign.descriptor = &kForeign;
  ASSERT_EQ(class_register(nullptr, &foreign), STATUS_OK);
  EXPECT_EQ(init_butt(), STATUS_EXISTS);
  // The failed start must take back the other classes and the display. BUTT is not checked here,
  // since the stranger still holds that tag.
  EXPECT_FALSE(registered("ENGI"));
  EXPECT_FALSE(registered("GRAF"));
  EXPECT_EQ(g_display.main.display, nullptr);
  class_unregister(&foreign);
  // Now it starts.
  ASSERT_EQ(init_butt(), STATUS_OK);
  EXPECT_TRUE(registered("BUTT"));
  // One end is enough to remove the classes, which shows that the failed start left no count
  // behind.
  exit_butt();
  EXPECT_FALSE(registered("BUTT"));
  EXPECT_FALSE(registered("ENGI"));
  registry_exit();
  exit_mem();
  gui_config_hooks_set(nullptr);
}

}  // namespace
