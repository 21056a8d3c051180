// The timelapse recording panel on a private X server, in a level window whose picture content
// is a recorder standing in for the picture window: a stand script steps through its key wait,
// prefix, suffix and shots, and one that does not compile is reported. (The countdown, the
// trigger streams, the refused socket and the settings run in the program:
// tests/program/timelapse_panel_test.cpp.)
#include "tests/windows/level/scene_dialog_fixture.h"

#include <sys/stat.h>

#include <fstream>

#include "compositor/fx_module.h"
#include "foundation/data_tree.h"
#include "gui/engine_module.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "paint/picture_window_state.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_files.h"
#include "scene/sheet_module.h"
#include "windows/level/level_window.h"
#include "windows/level/stand_scripts.h"
#include "windows/level/timelapse_panel.h"

namespace {

// Runs the panel's script steps against hooks that take the place of the picture window and log
// what they are asked. The panel presses through the hooks, picture_press logs the code in
// g_picture and writes its answer into the panel's script_op, and the cases compare the log at the
// end. g_picture and g_state are shared by plain functions and the fixture, so SetUp must fill
// them before the level window opens. While the GTEST_SKIP in SetUp stands, the case bodies do not
// run.
constexpr uint32_t kScriptErrorText = 0x100096;

// What the picture window was asked to do.
struct PictureSeen {
  // Codes in order of arrival, logged before any check, so presses that change nothing are here
  // too.
  std::vector<int32_t> presses;
  std::vector<std::string> names;  // the prefix and suffix in effect at each capture
  int info_updates = 0;
  std::vector<int32_t> eyes;
};
PictureSeen g_picture;

// The picture window's side of a capture: a capture filed during a recording without a script
// goes on with timelapse_control; with a script it answers the script's waits.
void picture_press(LevelWindow* level, int32_t code) {
  g_picture.presses.push_back(code);
  TimelapsePanel* p = timelapse_panel_of(level);
  // With no panel on the level the press is only logged.
  if (!p) return;
  // Codes other than the two shot buttons take no shot; a scan-in does end a grab wait, and only
  // that wait.
  if (code != kCaptureButton && code != kNextButton) {
    if (code == kPictureScanIn && p->script_op == kStandGrab) p->script_op = kScriptWaitDone;
    return;
  }
  // A position of 0 or more means a script is running; -1 means none.
  if (p->script_pos >= 0) {
    // The answer keeps which button was pressed, so the script can tell Capture from Next.
    if (p->script_op == kStandKey) {
      p->script_op = code == kCaptureButton ? kScriptKeyCapture : kScriptKeyNext;
    } else if (p->script_op == kStandShootFirst) {
      // The flags, not the texts, decide what is added: with both set, A_ and _z give "A_pic_z";
      // with neither, the name is "pic".
      std::string name;
      if (p->script_flags & kScriptPrefix) name += p->prefix;
      name += "pic";
      if (p->script_flags & kScriptSuffix) name += p->suffix;
      g_picture.names.push_back(name);
      // Zero ends the shoot wait, so a second press before the next shoot logs no further name.
      p->script_op = 0;
    } else {
      // The script is not waiting for a shot button, so it is left as it is and the window is not
      // added to the polled ones.
      return;
    }
    // Reached only after script_op was changed above.
    window_add_polled(&p->window);
    return;
  }
  // Without a script the next shot is timed by the panel's own delay, and only while the recording
  // runs.
  if (p->tl_flags & kTimelapseRunning) timelapse_control(p, p->delay, 0);
}

Status content_callback(LevelWindow*, int32_t) { return STATUS_OK; }
int content_hook(MessageRecord*) { return 0; }

// Global because the opener below captures nothing and can reach the state no other way; the
// fixture allocates and frees it.
PictureWindowState* g_state = nullptr;

const LevelContentOpeners kPictureOpener{
    [](LevelWindow* l, int32_t, int32_t) {
      l->content_callback = content_callback;
      l->command_hook = content_hook;
      l->content_state = g_state;
      return STATUS_OK;
    },
    nullptr, nullptr};

class TimelapsePanelTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // Leaves SetUp at this point: the members keep their null and zero initial values, and
    // TearDown still runs.
    GTEST_SKIP() << "the panel is driven through a picture content and picture hooks of the test's "
                    "own; in the started program it belongs to the picture window's record panel, "
                    "and the cases are to be moved there";
    ASSERT_EQ(init_fx(), STATUS_OK);
    messages_clear();
    // The log is global and would otherwise carry over from the case before.
    g_picture = PictureSeen{};
    TimelapsePictureHooks* h = timelapse_picture_hooks();
    *h = TimelapsePictureHooks{};
    h->press = picture_press;
    h->info_line_update = [](LevelWindow*) { ++g_picture.info_updates; };
    h->eye_select = [](LevelWindow*, int32_t eye) { g_picture.eyes.push_back(eye); };
    h->button_size = [](LevelWindow*, int32_t* w, int32_t* h) {
      *w = 80;
      *h = 36;
    };
    stand_script_control(nullptr, kStandModuleEnd);
    // The settings a panel starts from: no delay, no options, the loopback on any free port.
    fx_setting_access(0, 5);
    fx_setting_access(0, 7);
    fx_setting_access(uint32_t(-1), 2);
    char host[kTriggerTextMax] = "127.0.0.1", port[kTriggerTextMax] = "0";
    timelapse_trigger_address(host, port, 0);

    ASSERT_EQ(movie_create("lapse", nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name("lapse");
    movie_load(movie_, 0);
    SceneEntry* entry = scene_register_in(movie_, "shot", {"x"});
    ASSERT_NE(entry, nullptr);
    scene_ = scene_load_registered(entry, movie_, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path("take1", &root, 'P', 0);
    ASSERT_NE(head, nullptr);
    // The head's size field holds the item's id together with modifier bits; the mask leaves the
    // bare id.
    item_ = head->size & ~kIdModifierMask;
    // Zeroed with calloc, so TearDown must give these records back with free.
    g_state = static_cast<PictureWindowState*>(std::calloc(1, sizeof(PictureWindowState)));
    panel_ = static_cast<TimelapsePanel*>(std::calloc(1, sizeof(TimelapsePanel)));
    // Linked before the level window opens, because the opener hands this state to the window.
    g_state->timelapse = panel_;
    level_content_openers_install(&kPictureOpener);
    level_ = static_cast<LevelWindow*>(std::calloc(1, sizeof(LevelWindow)));
    level_->strip_width = -1;
    level_->pane_height = -1;
    level_->window.width = 700;
    level_->window.height = 500;
    ASSERT_EQ(level_window_open(level_, nullptr, nullptr, scene_->xsheets, scene_, item_, kLevelModeChoose, 1, 0),
              STATUS_OK);
    // Opened in choose mode with a picture item, the window must have gone on to picture mode by
    // itself.
    ASSERT_EQ(level_->mode, kLevelModePicture);
    std::snprintf(level_->item_name, sizeof level_->item_name, "take1");
  }
  void TearDown() override {
    // Null when SetUp ended before creating the window, as it does at the skip; then only the base
    // has something to undo.
    if (!level_) {
      SceneDialogFixture::TearDown();
      return;
    }
    // The panel closes before its level window, and both before their memory is freed.
    if (panel_) timelapse_panel_close(panel_, 0);
    level_window_close_if_open(level_, 0);
    std::free(level_);
    std::free(panel_);
    std::free(g_state);
    g_state = nullptr;
    if (scene_) scene_release(scene_);
    level_content_openers_install(nullptr);
    *timelapse_picture_hooks() = TimelapsePictureHooks{};
    stand_script_control(nullptr, kStandModuleEnd);
    messages_clear();
    // Looked up by name again, so nothing is deleted if the movie was not created.
    if (MovieRecord* m = movie_find_by_name("lapse")) movie_delete(m->id);
    exit_fx();
    SceneDialogFixture::TearDown();
  }
  // Closes the windows but frees nothing; the records stay for TearDown.
  void script_ending() override {
    if (panel_->window.flags & WINDOW_OPEN) timelapse_panel_close(panel_, 0);
    level_window_close_if_open(level_, 0);
  }
  Window panel_xid() const { return panel_->window.platform.x_window; }
  // The first step asks for the focus; the second holds the run until the window is marked active.
  std::vector<Step> activate_panel() {
    return {{[this] {
               xtest_focus(observer_, panel_xid());
               return true;
             }},
            {[this] { return (panel_->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  }
  // The gadget is held by reference and its place read when the step runs, so it must outlive the
  // steps; the panel's gadgets do.
  Step click(GadgetRecord& g, int wait = 5) {
    return {[this, &g] {
              click_gadget(panel_xid(), g);
              return true;
            },
            wait};
  }
  // Calls the handler directly, so the change has been handled on return; the caller sets the new
  // value first.
  void changed(uint32_t id) {
    MessageRecord m{};
    m.target = &panel_->window;
    m.code = MSG_CHANGED;
    std::memcpy(m.payload, &id, sizeof id);
    timelapse_panel_handler(&m);
  }
  // Cuts the path at its last slash to make the folder first, as the stream creates no folders.
  // The stream is a temporary, so the text is written out and closed before the path is returned.
  std::string script_write(const std::string& name, const std::string& text) {
    char path[kPathSize];
    EXPECT_EQ(script_file_path(path, name.c_str()), STATUS_OK);
    std::string folder(path);
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(path) << text;
    return path;
  }

  MovieRecord* movie_ = nullptr;
  SceneRecord* scene_ = nullptr;
  ObjectId item_ = 0;
  LevelWindow* level_ = nullptr;
  TimelapsePanel* panel_ = nullptr;
};

TEST_F(TimelapsePanelTest, AStandScriptWaitsForItsKeyThenShootsWithItsPrefixAndSuffix) {
  script_write("OVS-rig", "inf \"rig %W\"\npre 'A_' suf _z\nkey\nshoot\nori\nshoot\n");
  ASSERT_EQ(timelapse_panel(level_, 0), STATUS_OK);
  ASSERT_EQ(stand_script_count(), 1);
  // The one script is at index 1, not 0, and the menu choice below uses the same number.
  EXPECT_STREQ(stand_script_names()[1], "rig");
  panel_->script_value.choice = 1;
  changed(kTimelapseScriptMenu);
  std::vector<Step> steps = activate_panel();
  // Started in a step, so that the panel is already active when the script reaches its key wait.
  steps.push_back({[this] {
    timelapse_start(level_, 1);
    return true;
  }});
  steps.push_back({[this] { return panel_->script_op == kStandKey; }});
  steps.push_back({[this] {
    EXPECT_STREQ(panel_->status_text, "Press \"Capture\" or \"Next\"") << panel_->status_text;
    EXPECT_TRUE(panel_->script_flags & kScriptInfoShown);
    EXPECT_GE(g_picture.info_updates, 1);
    EXPECT_TRUE(g_picture.presses.empty()) << "the key wait holds the shots";
    return true;
  }});
  // The panel's "Next" answers the key wait through the picture window's "Next".
  steps.push_back(click(panel_->next_button.gadget));
  // One click is enough for both shots: after the key's answer the script asks for them itself.
  steps.push_back({[] { return g_picture.names.size() >= 2; }});
  steps.push_back({[this] {
    // The key's answer, the first shot by the mode, the second shot always a Capture.
    EXPECT_EQ(g_picture.presses, (std::vector<int32_t>{kNextButton, kNextButton, kCaptureButton}));
    EXPECT_EQ(g_picture.names, (std::vector<std::string>{"A_pic_z", "pic"}));
    EXPECT_TRUE(panel_->tl_flags & kTimelapseNextMode);
    return true;
  }});
  steps.push_back(click(panel_->stop_button.gadget));
  steps.push_back({[this] {
    // Stopping puts the position back to -1, which picture_press reads as no script.
    EXPECT_EQ(panel_->script_pos, -1);
    EXPECT_EQ(panel_->script, nullptr);
    EXPECT_FALSE(panel_->tl_flags & kTimelapseRunning);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(TimelapsePanelTest, AScriptThatDoesNotCompileIsReportedAndStopsTheRecording) {
  // The path is kept because the message must name the file.
  const std::string path = script_write("ovs_bad", "wait\n\nfrac 2\n");
  ASSERT_EQ(timelapse_panel(level_, 0), STATUS_OK);
  panel_->script_value.choice = 1;
  changed(kTimelapseScriptMenu);
  // Called without running steps: the failure must show as soon as the call returns.
  timelapse_start(level_, 1);
  EXPECT_FALSE(panel_->tl_flags & kTimelapseRunning);
  EXPECT_EQ(panel_->script, nullptr);
  // Fatal on a mismatch, since the next line reads the first message.
  ASSERT_EQ(seen_ids(), std::vector<uint32_t>{kScriptErrorText});
  EXPECT_NE(seen_messages()[0].text.find(path), std::string::npos) << seen_messages()[0].text;
}

}  // namespace
