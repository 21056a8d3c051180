// Changes of a movie's own values while another station holds the database's lock: the Movies
// dialog's frame rate and extra gamma correction wait for the lock in steps, the program serving
// its windows meanwhile under the wait's progress window; the value is stored once the lock is
// let go, and a Cancel of the wait leaves the movie and its list file as they were, the dialog
// showing the movie's own value again.
#include <functional>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "image/gamma_record.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"
#include "tests/support/program_fixture.h"
#include "windows/level/movies_dialog.h"
#include "windows/message/message_window.h"

namespace {

// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kSettingsBusyText = 0x100000;

class MovieSettingsWaitProgram : public LockWaitSteps<ProgramFixture> {
 protected:
  MoviesDialog* dialog() { return &main_window()->movies; }

  // The movie of the case's own chosen in the Movies dialog, expanded with "More control".
  std::vector<Step> own_movie_in_dialog(const char* name) {
    EXPECT_EQ(movie_create(name, nullptr, nullptr, 0), STATUS_OK);
    MoviesDialog* d = dialog();
    std::vector<Step> steps = activate(&main_window()->window);
    for (const Step& s : movie_choosing(name)) steps.push_back(s);
    steps.push_back({[this, d] {
      if (d->link.collapsed) click_gadget_of(&d->window, d->more.gadget);
      return true;
    }});
    steps.push_back({[d] { return !d->link.collapsed && (d->rate_field.gadget.flags & GADGET_ACTIVE); }, 10});
    return steps;
  }

  // The movie of that name as the list file holds it now.
  static const MovieRecord* listed(const std::string& name) {
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    return movie_find_by_name(name.c_str());
  }

};

struct SettingCase {
  const char* name;
  bool gamma;   // the extra gamma box clicked, else a frame rate of 12 typed
  bool cancel;  // the wait cancelled, else the lock let go
};

// Fault: a change of the movie's frame rate or extra gamma correction met the lock held by
// another station and the program slept on its main thread between its tries, about ten
// seconds in all, with every window's input waiting.
TEST_F(MovieSettingsWaitProgram, SettingsWaitForTheLockInSteps) {
  const SettingCase cases[] = {
      {"frame rate, the lock let go", false, false},
      {"frame rate, the wait cancelled", false, true},
      {"extra gamma, the lock let go", true, false},
      {"extra gamma, the wait cancelled", true, true},
  };
  MoviesDialog* d = dialog();
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_steps(own_movie_in_dialog(c.name)));
    const uint32_t rate_before = movie()->frame_rate;
    const uint32_t gamma_before = movie()->gamma.flags & kGammaMovieOwn;
    ASSERT_NE(rate_before, 12u * 256);
    // The value the change stores, as the movie holds it.
    const std::function<bool(const MovieRecord*)> changed = [&c](const MovieRecord* m) {
      return c.gamma ? (m->gamma.flags & kGammaMovieOwn) != 0 : m->frame_rate == 12u * 256;
    };
    ASSERT_FALSE(changed(movie()));
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    std::vector<Step> steps;
    if (c.gamma) {
      steps.push_back({[this, d] {
        click_gadget_of(&d->window, d->gamma_box.gadget);
        return true;
      }});
    } else {
      steps = field_typing([d] { return &d->window; }, [d] { return &d->rate_field; }, "12", true);
    }
    steps.push_back(lock_wait_shown());
    steps.push_back({[&changed, &c] {
      const MovieRecord* m = listed(c.name);
      EXPECT_TRUE(m && !changed(m)) << "the value was stored under another's lock";
      return true;
    }});
    lock_wait_ended(&steps, &other, c.cancel);
    if (!c.cancel) steps.push_back({[&changed] { return changed(movie()); }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the value was not stored once the lock was free";
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(message_of(kSettingsBusyText), nullptr);
    const MovieRecord* m = listed(c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(changed(m), !c.cancel) << "the list file's value";
    EXPECT_EQ(changed(movie()), !c.cancel);
    if (c.cancel) {
      EXPECT_EQ(movie()->frame_rate, rate_before);
      EXPECT_EQ(movie()->gamma.flags & kGammaMovieOwn, gamma_before);
    }
    // The dialog shows what the movie holds.
    EXPECT_EQ((d->gamma_value.choice & 1) != 0, (movie()->gamma.flags & kGammaMovieOwn) != 0);
    uint32_t shown = 0;
    EXPECT_EQ(text_to_fixed(d->rate_text, &shown), STATUS_OK);
    EXPECT_EQ(shown, movie()->frame_rate) << d->rate_text;
  }
}

}  // namespace
