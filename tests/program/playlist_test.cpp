// The playlist window in the program as it is assembled, reached as a user reaches it: the main
// window's "Playlist", "Add" (the scene list opens), a scene's row, "Add" for each scene; then
// "Render" or "Load playlist", the folder and the file name typed into the file selector and its
// confirm button clicked.
#include "tests/program/xsheet_opening.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/playlist_opening.h"
#include "foundation/charmap.h"
#include "gui/list_view.h"
#include "player/playlist_entry.h"
#include "player/playlist_window.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"
#include "tests/support/disk_files.h"
#include "tests/support/gif_delays.h"
#include "windows/message/message_window.h"
#include "windows/selector/file_selector_window.h"

namespace {

// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kListBusyText = 0x100000;

class PlaylistProgram : public LockWaitSteps<XsheetOpeningProgram> {
 protected:
  static constexpr uint32_t kTextCannotCreate = 0x10000A, kTextRenderFailed = 0x10000E, kTextUnknownType = 0x10005E;

  static PlaylistWindow* playlist() { return &app_playlist_window(); }
  // A name between the quotes of the texts, as the active charmap gives them to the platform.
  static std::string quotes_shown(const char* name) {
    char open[16], close[16];
    text_encode_into("\\^\"", open, sizeof open, nullptr);
    text_encode_into("\\'\"", close, sizeof close, nullptr);
    return std::string(open) + name + close;
  }
  static SelectorWindowRecord* selector() { return selector_window_of(&playlist()->file_request); }

  // The steps that give a window the focus, the window found when the steps run.
  std::vector<Step> focused(std::function<WindowRecord*()> w) {
    return {{[this, w] {
               xtest_focus(observer_, xid(w()));
               return true;
             }},
            {[w] { return (w()->flags & WINDOW_ACTIVE) != 0; }, 10}};
  }

  // The steps that open the playlist and add scenes from the first one's row on (each "Add"
  // takes the scene list's current scene and moves it on).
  std::vector<Step> playlist_filling(const char* first, int adds = 2) {
    MainWindow* main = main_window();
    SceneListDialog* d = &main->scene_list;
    std::vector<Step> steps = activate(&main->window);
    steps.push_back({[this] {
                       click_main_button(3);  // "Playlist"
                       return true;
                     }});
    steps.push_back({[] { return (playlist()->window.flags & WINDOW_OPEN) && playlist()->built; }, 10});
    for (const Step& s : focused([] { return &playlist()->window; })) steps.push_back(s);
    steps.push_back({[this] {
                       click_gadget_of(&playlist()->window, playlist()->edit_buttons[0].gadget);  // "Add"
                       return true;
                     }});
    steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 10});
    for (const Step& s : focused([d] { return &d->window; })) steps.push_back(s);
    // The scene's row, scrolled into the list's view (the list holds the scenes of the cases
    // before too), clicked.
    steps.push_back({[this, d, first, passes = 0]() mutable {
                       const int32_t row = scene_row(d, first);
                       EXPECT_GE(row, 0) << first << " has a row in the scene list";
                       return list_row_click(&d->window, d->scene_list, row < 0 ? 0 : row, &passes);
                     }, 10});
    steps.push_back({[d, first] { return d->current_entry && std::strcmp(d->name_buffer, first) == 0; }, 5});
    for (const Step& s : focused([] { return &playlist()->window; })) steps.push_back(s);
    for (int i = 0; i < adds; ++i)
      steps.push_back({[this] {
                         click_gadget_of(&playlist()->window, playlist()->edit_buttons[0].gadget);
                         return true;
                       }, 10});
    steps.push_back({[adds] { return playlist()->row_count >= uint32_t(adds) + 1; }, 5});  // and the end row
    return steps;
  }

  // The steps of "Render" into a file, until the rendering has ended.
  std::vector<Step> rendering(const std::string& folder, const std::string& name) {
    std::vector<Step> steps = focused([] { return &playlist()->window; });
    steps.push_back({[this] {
                       click_gadget_of(&playlist()->window, playlist()->bottom_buttons[1].gadget);  // "Render"
                       return true;
                     }, 5});
    steps.push_back({[] { return selector() && selector()->built; }, 10});
    for (const Step& s : selector_confirming(selector, folder, name)) steps.push_back(s);
    steps.push_back({[] { return playlist()->jobs == nullptr; }, 10});
    return steps;
  }
};

// Fault: the GIF writer refused the playlist's scenes, the user was told the file could not be
// opened, and an empty file stayed behind.
TEST_F(PlaylistProgram, APlaylistRendersToAGifFile) {
  ASSERT_NE(scene_made("pla", {"main"}), nullptr);
  ASSERT_NE(scene_made("plb", {"main"}), nullptr);
  const std::string folder = data_root() + "/../renders";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = playlist_filling("pla");
  for (const Step& s : rendering(folder, "pl.gif")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  // Fault: the title showed the quotes' escapes, Playlist of movie \^"...\'".
  const std::string title = playlist()->window.title ? playlist()->window.title : "";
  EXPECT_EQ(title, "Playlist of movie " + quotes_shown(movie()->name)) << "the quotes as the charmap shows them";
  EXPECT_EQ(message_of(kTextCannotCreate), nullptr);
  EXPECT_EQ(message_of(kTextRenderFailed), nullptr);
  const std::string gif = text_file_read(folder + "/pl.gif");
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.empty() ? 0 : gif.back(), ';') << "the file is complete";
  // Fault: the render request starts with the bit the GIF writer reads as frame by frame, and
  // every image had a delay of 0.
  const std::vector<int> delays = gif_delays(std::vector<uint8_t>(gif.begin(), gif.end()));
  std::string shown;
  for (int v : delays) shown += std::to_string(v) + " ";
  EXPECT_FALSE(delays.empty());
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 0), 0) << "an image shown for no time: " << shown;
}

// "By extension" reads every writer's list with its marks. Fault: the DV writer's list
// "<dv/dv.avi/dvcam/avi" matched no name, and m8.dv was refused as an unknown type.
TEST_F(PlaylistProgram, ByExtensionFindsTheDvWriterForADvName) {
  ASSERT_NE(scene_made("pld", {"main"}), nullptr);
  const std::string folder = data_root() + "/../dv";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = playlist_filling("pld", 1);
  for (const Step& s : rendering(folder, "m8.dv")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextUnknownType), nullptr);
  EXPECT_GT(text_file_read(folder + "/m8.dv").size(), 0u) << "the DV writer wrote the file";
}

// A whole path typed as the file's name is the file rendered. Fault: it was put behind the
// selector's folder ("folder//path").
TEST_F(PlaylistProgram, AWholePathTypedAsTheNameIsTheFileRendered) {
  ASSERT_NE(scene_made("plp", {"main"}), nullptr);
  const std::string shown = data_root() + "/../shown", elsewhere = data_root() + "/../elsewhere";
  mkdir(shown.c_str(), 0775);
  mkdir(elsewhere.c_str(), 0775);
  std::vector<Step> steps = playlist_filling("plp", 1);
  for (const Step& s : rendering(shown, elsewhere + "/whole.avi")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextCannotCreate), nullptr);
  EXPECT_GT(text_file_read(elsewhere + "/whole.avi").size(), 0u);
}

// A playlist text file edited by hand, loaded with "Load playlist": blanks around the numbers
// and before the kind are skipped. Fault: " 3 10#~ 2 " loaded as skip 0, end 3, transition 10
// with the marks lost, and the kind on the next line was missed.
TEST_F(PlaylistProgram, AHandEditedPlaylistLoadsWithItsTiming) {
  ASSERT_NE(scene_made("plt", {"main"}), nullptr);
  const std::string folder = data_root() + "/../lists";
  mkdir(folder.c_str(), 0775);
  text_file_write(folder + "/edited.txt", "TAMLO SHOWLIST\n\n$plt\nmain\n 3 10#~ 2 \nFOCUS\n");
  std::vector<Step> steps = playlist_filling("plt", 1);
  for (const Step& s : focused([] { return &playlist()->window; })) steps.push_back(s);
  steps.push_back({[this] {
                     click_gadget_of(&playlist()->window,
                                     playlist()->edit_buttons[kPlaylistLoad - kPlaylistAdd].gadget);
                     return true;
                   }, 5});
  steps.push_back({[] { return selector() && selector()->built; }, 10});
  for (const Step& s : focused([] { return &selector()->window; })) steps.push_back(s);
  for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::path_input, folder)) steps.push_back(s);
  for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::name_input, "edited.txt")) steps.push_back(s);
  steps.push_back({[this] {
                     if (selector()) click_gadget_of(&selector()->window, selector()->confirm.gadget);
                     return true;
                   }, 10});
  steps.push_back({[] { return selector() == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  uint8_t* entry = playlist_entry(playlist()->entries);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(playlist_entry(*playlist_entry_next(entry)), nullptr) << "the file's one entry";
  const PlaylistOptions o = playlist_entry_options(entry);
  EXPECT_EQ(o.skip, 3u);
  EXPECT_EQ(o.end_value, 10u);
  EXPECT_EQ(o.transition, 2u);
  EXPECT_EQ(o.options, kPlaylistEndLength | kPlaylistEase | 1u) << "Length, ease and the kind FOCUS";
}

// A render over a file of the same name keeps the old file whole until the new one is complete,
// then replaces it, with nothing left beside it. Fault: the file was emptied as the render began,
// so a render that failed or was given up lost the good file.
TEST_F(PlaylistProgram, ARenderReplacesAnOldFileOnlyWhenItIsComplete) {
  ASSERT_NE(scene_made("plk", {"main"}), nullptr);
  const std::string folder = data_root() + "/../kept";
  mkdir(folder.c_str(), 0775);
  const std::string path = folder + "/keep.avi", old = "the good file of before";
  text_file_write(path, old);
  std::vector<Step> steps = playlist_filling("plk", 3);
  std::vector<Step> render = rendering(folder, "keep.avi");
  // While the render runs, the name holds the old file: the steps from the selector's closing
  // on look at it on every pass.
  int seen_running = 0;
  render.pop_back();
  render.back() = {[&] {
                     if (playlist()->jobs) {
                       ++seen_running;
                       EXPECT_EQ(text_file_read(path), old) << "while the render runs";
                     }
                     return selector() == nullptr && playlist()->jobs == nullptr;
                   }, 10};
  for (const Step& s : render) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_GT(seen_running, 0) << "the render was seen running";
  EXPECT_EQ(message_of(kTextRenderFailed), nullptr);
  EXPECT_EQ(text_file_read(path).substr(0, 4), "RIFF") << "the complete render replaced it";
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"keep.avi"});
}

// A PNG sequence named by one of its frames' extension keeps its list under the list's own
// extension: "seq.png" gives the list seq.ptx, and every .png beside it is a frame. Fault: the
// list was written into seq.png, a text under a picture's name.
TEST_F(PlaylistProgram, ASequenceNamedLikeItsFramesKeepsItsListApart) {
  ASSERT_NE(scene_made("pls", {"main"}), nullptr);
  const std::string folder = data_root() + "/../sequence";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = playlist_filling("pls", 2);
  for (const Step& s : rendering(folder, "seq.png")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextRenderFailed), nullptr);
  const std::string list = text_file_read(folder + "/seq.ptx");
  EXPECT_NE(list.find("PNG"), std::string::npos) << "the list names its kind";
  int frames = 0;
  for (const std::string& name : folder_entries(folder)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png") continue;
    ++frames;
    EXPECT_EQ(text_file_read(folder + "/" + name).substr(0, 4), "\x89PNG") << name << " is a picture";
    EXPECT_NE(list.find(name), std::string::npos) << "the list names " << name;
  }
  EXPECT_GT(frames, 0);
  EXPECT_FALSE(path_exists(folder + "/seq.png"));
}

// A playlist of more entries than its list shows: the list's scroll bar brings the last entry's
// row into view, and a click there makes it the chosen row.
// Fault: the list went into the window without its scroll bars, so the entries below its view
// could not be reached with the pointer.
TEST_F(PlaylistProgram, TheListScrollsToItsLastRow) {
  constexpr int kScenes = 40;
  for (int i = 0; i < kScenes; ++i)
    ASSERT_NE(scene_made(("plm" + std::to_string(100 + i)).c_str(), {"main"}), nullptr);
  ASSERT_TRUE(run_steps(playlist_filling("plm100", kScenes), 40000));
  ASSERT_TRUE(wait_idle());
  ListGadget& list = playlist()->list;
  // The last entry's row; the shorter end row follows it.
  const int32_t last = int32_t(list_row_count(&list)) - 2;
  ASSERT_GT((last + 1) * list.row_height, list.view.y2 - list.view.y1) << "the list shows every row whole";
  // Each "Add" showed its entry: the wheel takes the list back to its first row, which is chosen.
  ASSERT_TRUE(run_steps({{[&, passes = 0]() mutable { return list_row_click(&playlist()->window, list, 0, &passes); }, 5},
                         settled([&] { return list.current_row == 0 && list.top_row == 0; })}));
  const std::vector<Step> steps = {
      list_row_reaching_by_arrows(&playlist()->window, list, last),
      settled([&] { return list.current_row == uint32_t(last); }),
  };
  EXPECT_TRUE(run_steps(steps)) << "the list's scroll bar does not bring its last row into view";
  EXPECT_EQ(list.current_row, uint32_t(last));
}

// Fault: a disabled gadget of the playlist window was taken out of the window's drawing, so it
// kept what it last showed: after an entry was given a transition length, choosing an entry
// without one left the transition's menu and boxes drawn as usable, and at the opening they
// were not drawn at all. The gadgets show the chosen entry: greyed as before the edit.
TEST_F(PlaylistProgram, ChoosingAnEntryWithoutATransitionGreysTheTransitionsGadgets) {
  ASSERT_NE(scene_made("plg1", {"main"}), nullptr);
  ASSERT_NE(scene_made("plg2", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(playlist_filling("plg1")));
  ASSERT_TRUE(wait_idle());
  PlaylistWindow* w = playlist();
  const Window window = xid(&w->window);
  // The two entries just added stand before the current row.
  ASSERT_GE(w->current_row, 2u);
  const uint32_t first = w->current_row - 2, second = w->current_row - 1;
  struct Shown {
    const char* name;
    const GadgetRecord* gadget;
  };
  const Shown kShown[] = {{"the transition menu", &w->kind_menu.gadget},
                          {"Linear space transition", &w->linear_box.gadget},
                          {"Ease transition", &w->ease_box.gadget}};
  auto pixels = [&] {
    std::vector<std::vector<uint32_t>> out;
    for (const Shown& g : kShown) out.push_back(region_pixels(window, g.gadget->box.rect));
    return out;
  };
  auto choosing = [&](uint32_t row) {
    std::vector<Step> steps = focused([w] { return &w->window; });
    steps.push_back({[this, w, row, passes = 0]() mutable { return list_row_click(&w->window, w->list, int32_t(row), &passes); }, 10});
    steps.push_back(settled([w, row] { return w->current_row == row; }));
    steps.push_back(handled());
    return steps;
  };
  ASSERT_TRUE(run_steps(choosing(first)));
  ASSERT_EQ(playlist_entry_options(playlist_entry_at(w->entries, first)).transition, 0u);
  const std::vector<std::vector<uint32_t>> greyed = pixels();
  std::vector<Step> steps = field_typing([w] { return &w->window; }, [w] { return &w->transition_input; }, "5");
  steps.push_back(settled([w, first] { return playlist_entry_options(playlist_entry_at(w->entries, first)).transition == 5; }));
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps)) << "the transition length was not taken";
  const std::vector<std::vector<uint32_t>> usable = pixels();
  ASSERT_TRUE(run_steps(choosing(second)));
  ASSERT_EQ(playlist_entry_options(playlist_entry_at(w->entries, second)).transition, 0u);
  ASSERT_TRUE(wait_idle());
  screenshot(&w->window, "playlist_entry_without_transition");
  const std::vector<std::vector<uint32_t>> shown = pixels();
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(greyed[i], usable[i]) << kShown[i].name << " looks the same greyed and usable";
    EXPECT_EQ(shown[i], greyed[i]) << kShown[i].name << " is not drawn greyed for an entry without a transition";
  }
  // The first entry's transition goes again, so that the cases after this one find none.
  ASSERT_TRUE(run_steps(choosing(first)));
  steps = field_typing([w] { return &w->window; }, [w] { return &w->transition_input; }, "0");
  steps.push_back(settled([w, first] { return playlist_entry_options(playlist_entry_at(w->entries, first)).transition == 0; }));
  EXPECT_TRUE(run_steps(steps));
}

// The whole playlist played in a cycle: the player's list names the scene of the frame on
// screen as it plays. Fault: the list was built only for a frame shown while stopped, so while
// the playlist played it named the first scene alone, whatever scene was on screen.
TEST_F(PlaylistProgram, ThePlayersListNamesTheSceneItPlays) {
  constexpr int kStop = 2;  // of the transport buttons "-", "P", "S", "C", "+"
  ASSERT_NE(scene_made("plw1", {"main"}), nullptr);
  ASSERT_NE(scene_made("plw2", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(playlist_filling("plw1")));
  ASSERT_TRUE(wait_idle());
  PlaylistWindow* w = playlist();
  PlayerWindow* p = &w->player;
  std::vector<Step> steps = focused([w] { return &w->window; });
  steps.push_back(acted([&] { click_gadget_of(&w->window, w->edit_buttons[kPlaylistSelectAll - kPlaylistAdd].gadget); }));
  steps.push_back(acted([&] { click_gadget_of(&w->window, w->bottom_buttons[0].gadget); }));  // "Play"
  steps.push_back(settled([p] { return p->open && p->built && !(p->play.flags & kPlayPlaying); }));
  for (const Step& s : focused([p] { return &p->window; })) steps.push_back(s);
  steps.push_back(acted([&] { click_gadget_of(&p->window, p->cycle_box.gadget); }));
  steps.push_back(settled([p] { return p->options.cycle; }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // The two entries of the case follow each other on the player's timeline.
  const CompositorEntry* second = nullptr;
  for (const CompositorEntry* e = p->context.entries; e; e = e->next)
    if (e->xsheet && e->xsheet->scene && e->xsheet->scene->name && std::strcmp(e->xsheet->scene->name, "plw2") == 0)
      second = e;
  ASSERT_NE(second, nullptr);
  ASSERT_GT(p->row_count, 0u);
  const ListGadget& list = p->layer_list;
  const Rect first_row{list.view.x1, list.view.y1, list.view.x2, list.view.y1 + list.row_height};
  const std::vector<uint32_t> stopped = region_pixels(xid(&p->window), first_row);
  // Playing: each pass looks at the list while the second scene is on screen.
  std::string named;
  std::vector<uint32_t> shown;
  steps = {{[&] {
             click_gadget_of(&p->window, p->transport[1].gadget);  // "P"
             return true;
           }, 5},
           {[&] {
             if (!(p->play.flags & kPlayPlaying)) return false;
             if (p->shown_frame < second->start || p->shown_frame >= second->end) return false;
             named = p->row_count ? p->row_texts[0] : "";
             if (named == "plw2") shown = region_pixels(xid(&p->window), first_row);
             return named == "plw2";
           }, 2000}};
  EXPECT_TRUE(run_steps(steps)) << "while plw2 played the list named " << named;
  EXPECT_FALSE(shown.empty());
  EXPECT_NE(shown, stopped) << "the list's first row is drawn as it was for plw1";
  steps = {acted([&] { click_gadget_of(&p->window, p->transport[kStop].gadget); }),
           settled([p] { return !(p->play.flags & kPlayPlaying); }),
           acted([&] { click_gadget_of(&p->window, p->cycle_box.gadget); }),
           settled([p] { return !p->options.cycle; })};
  EXPECT_TRUE(run_steps(steps)) << "the playback was not stopped and the cycle left off";
}

// Fault: the playlist closing wrote its list into the movie under the database lock, and while
// another station held the lock the program slept on its main thread between its tries, about
// ten seconds in all, with every window's input waiting. The list now waits for the lock in
// steps, the window closed meanwhile and the movie's playlist file untouched; the list as it was
// at the close is written once the lock is let go, and a Cancel of the wait leaves the file as
// it was.
TEST_F(PlaylistProgram, TheListWrittenAtTheCloseWaitsForTheLock) {
  ASSERT_NE(scene_made("plscene", {"plwait"}), nullptr);
  char path[kMoviePathSize];
  ASSERT_EQ(object_file_path(path, movie()->directory, (movie()->id & ~0xFFu) | 1, 0, 0), STATUS_OK);
  // The entries of the scene's x-sheet the file holds (an earlier case may have left a list of its
  // own).
  const auto listed = [&path] {
    const std::string bytes = text_file_read(path);
    size_t n = 0;
    for (size_t at = bytes.find("plwait"); at != std::string::npos; at = bytes.find("plwait", at + 1)) ++n;
    return n;
  };
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "the wait cancelled" : "the lock let go");
    ASSERT_TRUE(run_steps(playlist_filling("plscene", 1)));
    const std::string before = text_file_read(path);
    const size_t before_listed = listed();
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    std::vector<Step> steps = focused([] { return &playlist()->window; });
    steps.push_back({[this] {
      click_gadget_of(&playlist()->window, playlist()->bottom_buttons[kPlaylistClose - kPlaylistPlay].gadget);
      return true;
    }});
    steps.push_back(lock_wait_shown());
    steps.push_back({[&path, before] {
      EXPECT_FALSE(playlist()->window.flags & WINDOW_OPEN) << "the playlist stayed open";
      EXPECT_EQ(text_file_read(path), before) << "the list was written under another's lock";
      return true;
    }});
    lock_wait_ended(&steps, &other, cancel);
    steps.push_back({[&, cancel] { return cancel || listed() == before_listed + 1; }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the list was not written once the lock was free";
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(message_of(kListBusyText), nullptr);
    if (cancel) EXPECT_EQ(text_file_read(path), before);
    else EXPECT_EQ(listed(), before_listed + 1);
  }
}

}  // namespace
