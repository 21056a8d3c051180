// The program's texts in another language: a translation of the base texts is put into the data
// tree's language folder and chosen in the preferences as a user chooses it (the program rebuilds
// its windows in that language); the Record panel and the x-sheet window then show the texts of
// that language, as do the picture window (its top bar, Record page, info line, menus and side
// panel, accented letters whole), the level window's item strip menu, the level groups dialog
// with the parameters of an effect, the shared level templates dialog and the printer dialog,
// which keeps a page range typed before the change. An x-sheet window open while the language
// changes keeps the texts of its side panel whole. Each case puts the language back and removes
// the file.
#include "tests/program/language_choosing.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "formats/printer_dialog.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/level/level_templates_dialog.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/side_panel.h"
#include "windows/xsheet/xsheet_window.h"
#include "foundation/tag.h"
#include "foundation/text_sets.h"
#include "gui/gadget_value.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kTextNoCapturePossible = 0x1001D4;
constexpr int kConfigurePegs = 4;  // the entry "Configure pegs" of the rotation menu
constexpr const char kRefusedInGerman[] = "Keine Aufnahme, solange Rotate die Stifte einrichtet.";
constexpr const char kUnselectedInGerman[] = "Nicht ausgewählt";
constexpr const char kDeleteUnusedInGerman[] = "Unbenutzte entfernen";
constexpr const char kUnifyInGerman[] = "Gleiche vereinen";
constexpr uint32_t kTextScenes = 32769;
constexpr const char kScenesInGerman[] = "Szenen...";

// A text of the picture window and its German form.
struct Translated {
  const char* key;
  const char* german;
};
constexpr Translated kPictureWindowGerman[] = {
    {"pic_digitize", "Aufnahme"},           {"pic_paint", "Malen"},
    {"pic_checkerboard", "Karierter Hintergrund"}, {"vdigi_reset", "Diesen zuruecksetzen"},
    {"vdigi_scan_expo", "Beim Aufnehmen scannen"}, {"vdigi_odd_field", "Ungerades Halbbild"},
    {"vdigi_configure_pegs", "Stifte einrichten"}, {"paint_new_palette", "Neue Palette"},
    {"paint_shadow", "Schattenmaske"},      {"paint_by_alpha", "Nach Alpha"},
    {"paint_set", "Setzen"},                {"paint_hard_edge", "Harte Kante"},
    {"paint_short_list", "Kurze Liste"},
    {"set_key_mark", "Schluesselmarke setzen"}, {"select_same_prefixes", "Gleiche Praefixe waehlen"},
    {"groups_select", "Eine Gruppe waehlen"}, {"groups_find_unused", "Unbenutzte finden"},
    {"groups_include", "Gewaehlte aufnehmen"}, {"groups_all_levels", "Alle Ebenen (Alle)"},
    {"groups_title", "Ebenengruppen"},
    {"groups_select_dependencies", "Abhaengige waehlen"}, {"groups_frame_steps", "Bildschritte:"},
    {"groups_begin", "Anfang:"},            {"groups_doubled_volume", "Doppelte Lautstaerke"},
    {"groups_compose", "Vorige Ebenen zusammensetzen"},
    {"templates_title", "Gemeinsame Ebenenvorlagen"}, {"templates_list", "Vorlagen:"},
    {"templates_sublayers", "Gemeinsame Unterebenen"}, {"templates_by_level", "Nach Ebene"},
    {"templates_connect", "Verbinden"},
    {"pic_show_tinted", "Getoente Farben"},  {"pic_show_mixed", "Mit dem Inhalt mischen"},
    {"resolution_x", "Bildgroesse %dx%d (%s)"},
    // The info line's form for a capture with a field of its own (an earlier case may leave one).
    {"vdigi_info_field", "Bildgroesse %dx%d Feld %dx%d (%s)"},
    {"print_command", "Druckbefehl"},
    {"print_postscript", "PostScript Stufe 2"}, {"paper_letter", "Brief (US)"},
    {"paper_legal", "Rechtsformat (US)"}, {"paper_a4", "DIN A4"},
    {"paper_a4_landscape", "DIN A4 quer"}, {"paper_a3", "DIN A3"},
    {"thumbnails", "Miniaturbilder der Ebenen in der Liste"},
    {"r_g_b_a", "Rot %d Gruen %d Blau %d Deckkraft %d"},
};

// Writes every German text of the table into the language file.
void german_file_write(const std::string& path) {
  std::ofstream file(path);
  file << "/* GERM base */\n";
  for (const Translated& t : kPictureWindowGerman) file << t.key << " = \"" << t.german << "\"\n";
}
const char* german(const char* key) {
  for (const Translated& t : kPictureWindowGerman)
    if (std::string(t.key) == key) return t.german;
  return "";
}
const char* text_of(const GadgetValue& v) { return static_cast<const char*>(v.source); }

// With German chosen, the Record panel's device menu begins with the German
// "Not selected", its accented letter shown as the letter, and a capture asked for while "Rotate:" configures the pegs is refused with
// the message in German, from the German file; the panel then captures nothing.
// Faults: the entry and the message were English written in the code, shown in English whatever
// the language; the entry showed the accented letter as its escape ("ausgew\\:ahlt").
TEST_F(ChosenLanguageProgram, ARefusedCaptureIsToldInTheChosenLanguage) {
  std::ofstream(language_path()) << "/* GERM base */\nno_capture_possible = \"" << kRefusedInGerman
                                  << "\"\nvdigi_unselected = \"" << kUnselectedInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("refused", &w, &l, &p)));
  ASSERT_GE(p->record.page.device_count, 2) << "the program offers no capture device";
  EXPECT_STREQ(value_text(&p->record.device_value, 0), kUnselectedInGerman) << "the device menu's first entry";
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kConfigurePegs)));
  ASSERT_TRUE(run_steps({settled([&] { return p->capture.rotation == kConfigurePegs; })}));
  const std::vector<Step> capture = {
      {[&] {
         xtest_focus(observer_, xid(&l->window));
         key(XK_Return);  // the capture key
         return true;
       }, 5},
      settled([&] {
        MessageWindow* m = message_of(kTextNoCapturePossible);
        return m && m->built;
      }),
  };
  EXPECT_TRUE(run_steps(capture));
  MessageWindow* m = message_of(kTextNoCapturePossible);
  ASSERT_NE(m, nullptr) << "no message tells that the capture is refused";
  EXPECT_STREQ(m->text, kRefusedInGerman);
  EXPECT_EQ(l->strip_head, nullptr) << "an item was captured all the same";
  // The message gone, its window hands the focus back to the Record window; a press there
  // before that lost its menu to the hand-over.
  std::vector<Step> answer = message_answer(kTextNoCapturePossible, 0);
  answer.push_back({[] { return message_of(kTextNoCapturePossible) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(answer));
  // The rotation goes back to the first entry: the program keeps it for the level windows of
  // the cases after this one, whose captures it would refuse.
  std::vector<Step> back = activate(&l->window);
  for (const Step& s : menu_entry(&l->window, p->record.rotate, 0)) back.push_back(s);
  back.push_back({[&] { return p->capture.rotation == 0; }, 5});
  EXPECT_TRUE(run_steps(back)) << "\"Rotate:\" was not set back to \"None\"";
  EXPECT_TRUE(run_steps(closing(&w)));
}

// With German chosen, the menu of the x-sheet window's item "Delete" button offers "Delete
// unused" and "Unify identicals" in German.
// Fault: both entries were English written in the code, shown in English whatever the language.
TEST_F(ChosenLanguageProgram, TheItemDeleteMenuIsInTheChosenLanguage) {
  std::ofstream(language_path()) << "/* GERM base */\nside_delete_unused = \"" << kDeleteUnusedInGerman
                                  << "\"\nside_unify_identicals = \"" << kUnifyInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  EXPECT_NE(scene_made("menus", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("menus", 0, &w)));
  XsheetGadget* g = xsheet_gadget_entry(w, kXsDeleteItem);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->texts[2], nullptr);
  ASSERT_NE(g->texts[3], nullptr);
  EXPECT_STREQ(g->texts[2], kDeleteUnusedInGerman);
  EXPECT_STREQ(g->texts[3], kUnifyInGerman);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// German chosen, then its file taken away (a translator renames it): the preferences opened anew
// offer no German and show their default entry, which the user chooses to go back to the
// default language. The user configuration then names no language, the texts are English, and
// German comes back neither with its file nor after the preferences open again.
// Fault: the default entry was the menu's value already, so choosing it changed nothing: the
// German texts stayed, the configuration kept German, and with the file back the preferences
// showed German again.
TEST_F(ChosenLanguageProgram, TheDefaultEntryPutsTheLanguageBack) {
  std::ofstream(language_path()) << "/* GERM base */\nmain_scenes = \"" << kScenesInGerman << "\"\n";
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_STREQ(base_text_by_id(kTextScenes), kScenesInGerman);
  const std::vector<Step> closing_steps = {
      {[this] {
         click_gadget_of(&prefs()->window, prefs()->close_button.gadget);
         return true;
       }},
      {[] { return prefs() == nullptr; }, 5},
  };
  ASSERT_TRUE(run_steps(closing_steps));
  std::rename(language_path().c_str(), aside_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  ASSERT_EQ(language_entry(make_tag("GERM")), 0u);
  ASSERT_EQ(prefs()->row_values[kRowLanguage].choice, 0u);
  std::vector<Step> steps = {{[this] {
    for (Step& s : menu_entry(&prefs()->window, prefs()->rows[kRowLanguage], 0)) inner_.push_back(s);
    return true;
  }}};
  steps.push_back({[this] { return run_inner(); }});
  steps.push_back(settled([] { return std::strcmp(base_text_by_id(kTextScenes), "Scenes...") == 0; }));
  steps.push_back(handled());
  EXPECT_TRUE(run_steps(steps)) << "the program's texts stayed German";
  std::ifstream file(data_root() + "/var/ucnf");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nLANGUAGE default\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("deutsch"), std::string::npos) << text;
  ASSERT_TRUE(run_steps(closing_steps));
  std::rename(aside_path().c_str(), language_path().c_str());
  ASSERT_TRUE(run_steps(preferences_opening()));
  EXPECT_EQ(prefs()->row_values[kRowLanguage].choice, 0u) << "the preferences show German again";
  EXPECT_STREQ(base_text_by_id(kTextScenes), "Scenes...");
}

// With German chosen, the picture window shows its top bar, its Record page with their menus,
// its info line and the "Onion:" box's menu, and then the Paint variant's side panel with its
// choices and the colour tip of a pen slot in German.
// Fault: these buttons, check boxes, menu entries and the info line were English written in the
// code, shown in English whatever the language.
TEST_F(ChosenLanguageProgram, ThePictureWindowIsInTheChosenLanguage) {
  german_file_write(language_path());
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("picture", &w, &l, &p)));
  EXPECT_STREQ(text_of(p->top.record_value), german("pic_digitize"));
  EXPECT_STREQ(text_of(p->top.paint_value), german("pic_paint"));
  EXPECT_STREQ(text_of(p->top.checkerboard_value), german("pic_checkerboard"));
  EXPECT_STREQ(text_of(p->record.reset_this_value), german("vdigi_reset"));
  EXPECT_STREQ(text_of(p->record.scan_when_value), german("vdigi_scan_expo"));
  EXPECT_STREQ(p->record.deinterlace_entries[1], german("vdigi_odd_field"));
  EXPECT_STREQ(p->record.rotate_entries[4], german("vdigi_configure_pegs"));
  EXPECT_STREQ(p->record.deinterlace_entries[0], "Off") << "a text the file leaves out stays English";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(std::string(p->status_text).rfind("Bildgroesse ", 0), 0u) << "the info line: " << p->status_text;
  // The "Onion:" box's menu, opened with a right press.
  std::vector<Step> onion = context_menu_choose(xid(&l->window), [&](int* x, int* y) {
    hit_centre(p->top.onion.gadget, x, y);
  }, p->popup, 0);  // "Off", as it is
  ASSERT_TRUE(run_steps(onion));
  ASSERT_TRUE(wait_idle());
  const auto* onion_entries = static_cast<const char* const*>(p->popup_value.source);
  ASSERT_NE(onion_entries, nullptr);
  EXPECT_STREQ(onion_entries[1], german("pic_show_tinted"));

  ASSERT_TRUE(run_steps(paint_variant_choosing(l, &p)));
  const SidePanel& panel = p->panel;
  EXPECT_STREQ(text_of(panel.new_palette.value), german("paint_new_palette"));
  EXPECT_STREQ(text_of(panel.shadow.value), german("paint_shadow"));
  EXPECT_STREQ(text_of(panel.hard_edge.value), german("paint_hard_edge"));
  EXPECT_STREQ(text_of(panel.short_list.value), german("paint_short_list"));
  ASSERT_EQ(panel.select.value.source, static_cast<const void*>(panel.select_items));
  EXPECT_STREQ(panel.select_items[1], german("paint_by_alpha"));
  ASSERT_EQ(panel.action.value.source, static_cast<const void*>(panel.action_items));
  EXPECT_STREQ(panel.action_items[0], german("paint_set"));
  // The pointer rests on the first pen slot until its colour tip shows.
  const SlotSwatchLook& slot = p->colour_editor.swatches[0];
  std::vector<Step> resting = {
      {[&] {
         int x = 0, y = 0;
         hit_centre(panel.pens[0].gadget.gadget, &x, &y);
         xtest_move_to(observer_, xid(&l->window), x, y);
         return true;
       }, 5},
      {[&] { return (l->window.flags & WINDOW_OVERLAY) && slot.tip[0]; }, 40},
  };
  ASSERT_TRUE(run_steps(resting)) << "no tip on the pen slot";
  EXPECT_EQ(std::string(slot.tip).rfind("Rot ", 0), 0u) << slot.tip;
  EXPECT_TRUE(run_steps(closing(&w)));
}

// With German chosen from a translation whose texts hold accented letters, the picture window
// shows those letters on its top bar, its Record page with the rotation menu and the info line
// and, in the Paint variant, its side panel: the texts its gadgets draw are in the display's
// encoding.
// Fault: these gadgets drew their texts as they are kept, so each accented letter showed as its
// escape ("Karierter Hintergr\:und").
TEST_F(ChosenLanguageProgram, ThePictureWindowShowsTheAccentedLettersOfTheChosenLanguage) {
  const Translated accented[] = {
      {"pic_checkerboard", "Karierter Hintergr\xc3\xbcnd"},
      {"vdigi_reset", "Diesen zur\xc3\xbc" "cksetzen"},
      {"vdigi_configure_pegs", "Stifte ausw\xc3\xa4hlen"},
      {"paint_new_palette", "Neue Farbt\xc3\xb6ne"},
      {"resolution_x", "Bildgr\xc3\xb6\xc3\x9f" "e %dx%d (%s)"},
      {"vdigi_info_field", "Bildgr\xc3\xb6\xc3\x9f" "e %dx%d Feld %dx%d (%s)"},
  };
  {
    std::ofstream file(language_path());
    file << "/* GERM base */\n";
    for (const Translated& t : accented) file << t.key << " = \"" << t.german << "\"\n";
  }
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("accented", &w, &l, &p)));
  EXPECT_STREQ(value_text(&p->top.checkerboard_value, 0), accented[0].german);
  EXPECT_STREQ(value_text(&p->record.reset_this_value, 0), accented[1].german);
  EXPECT_STREQ(value_text(&p->record.rotate_value, kConfigurePegs), accented[2].german);
  ASSERT_TRUE(wait_idle());
  const std::string info = value_text(&p->record.info_value, 0);
  EXPECT_EQ(info.rfind("Bildgr\xc3\xb6\xc3\x9f" "e ", 0), 0u) << "the info line: " << info;
  ASSERT_TRUE(run_steps(paint_variant_choosing(l, &p)));
  EXPECT_STREQ(value_text(&p->panel.new_palette.value, 0), accented[3].german);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// With German chosen, the menu of a right press on the level window's item strip offers its
// entries in German.
// Fault: the entries were English written in the code, shown in English whatever the language.
TEST_F(ChosenLanguageProgram, TheItemStripMenuIsInTheChosenLanguage) {
  german_file_write(language_path());
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(paint_strip_opening("strip", &w, {"a001", "a002"})));
  ASSERT_TRUE(wait_idle());
  LevelWindow* l = w->level_window;
  std::vector<Step> menu = context_menu_choose(xid(&l->window), [&](int* x, int* y) {
    const ListGadget& list = l->item_strip;
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + list.row_height / 2 - (int32_t(list.top_row) * list.row_height + list.top_offset);
  }, l->strip_menu, 0);  // "Set key mark"
  EXPECT_TRUE(run_steps(menu));
  ASSERT_TRUE(wait_idle());
  ASSERT_NE(l->context_entries[0], nullptr);
  EXPECT_STREQ(l->context_entries[0], german("set_key_mark"));
  ASSERT_NE(l->context_entries[5], nullptr);
  EXPECT_STREQ(l->context_entries[5], german("select_same_prefixes"));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("strip"));
}

// With German chosen, the level groups dialog opened from a level's properties shows its title,
// labels, buttons, its Inclusion menu and its first group row in German.
// Fault: they were English written in the code, shown in English whatever the language.
TEST_F(ChosenLanguageProgram, TheLevelGroupsDialogIsInTheChosenLanguage) {
  german_file_write(language_path());
  ASSERT_TRUE(run_steps(german_choosing()));
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("groups", &w, {"a001"});
  LevelPropertiesDialog* d = nullptr;
  LevelGroupsDialog* g = nullptr;
  for (const Step& s : level_groups_opening(&w, &d, &g)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  EXPECT_STREQ(g->window.title, german("groups_title"));
  EXPECT_STREQ(text_of(g->label_values[0]), german("groups_select"));
  EXPECT_STREQ(text_of(g->find_value), german("groups_find_unused"));
  EXPECT_STREQ(g->inclusion_texts[1], german("groups_include"));
  EXPECT_STREQ(g->group_texts[0], german("groups_all_levels"));
  EXPECT_TRUE(run_steps(level_groups_cancelling(g)));
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("groups"));
}

// An x-sheet window open while German is chosen is made anew in German. Its side panel, which
// opened as wide as the English "Thumbnails" control needed, widens so that the longer German
// control is whole; a panel the animator sized with its sizer keeps that width.
// Fault: the panel kept the width it had opened with, so the German control was cut.
struct SidePanelCase {
  const char* scene;
  int drag;  // pixels the animator moves the side panel's sizer to the right first, 0 none
};
void PrintTo(const SidePanelCase& c, std::ostream* out) { *out << c.scene << ", sizer moved by " << c.drag; }
class ChosenLanguageSidePanel : public ChosenLanguageProgram,
                                public ::testing::WithParamInterface<SidePanelCase> {};

TEST_P(ChosenLanguageSidePanel, TheSidePanelFitsTheLongerTextsUnlessTheAnimatorSizedIt) {
  const SidePanelCase& c = GetParam();
  german_file_write(language_path());
  ASSERT_NE(scene_made(c.scene, {"main"}), nullptr);
  closed_window_layout_forget();
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening(c.scene, 0, &w)));
  ASSERT_TRUE(wait_idle());
  const int32_t opened = w->side_width;
  if (c.drag) {
    GadgetRecord* sizer = xsheet_window_gadget(w, kXsSideSizer);
    ASSERT_NE(sizer, nullptr);
    int x = 0, y = 0;
    hit_centre(*sizer, &x, &y);
    std::vector<Step> drag = button_held_through(3, [this, w, x, y, c](size_t i) {
      xtest_move_to(observer_, xid(&w->window), x + int(i) * c.drag / 2, y);
    });
    drag.push_back({[w, opened] { return w->side_width != opened; }, 10});
    ASSERT_TRUE(run_steps(drag)) << "the sizer did not move";
    ASSERT_TRUE(wait_idle());
  }
  const int32_t before = w->side_width;
  GadgetRecord* thumbs = xsheet_window_gadget(w, kXsThumbnails);
  ASSERT_NE(thumbs, nullptr);
  const int32_t english_need = thumbs->box.min_width;
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_TRUE(wait_idle());
  thumbs = xsheet_window_gadget(w, kXsThumbnails);
  ASSERT_NE(thumbs, nullptr);
  ASSERT_GT(thumbs->box.min_width, english_need) << "the German control is no wider";
  if (c.drag) {
    EXPECT_EQ(w->side_width, before) << "the width the animator set";
  } else {
    EXPECT_GT(w->side_width, before);
    EXPECT_GE(thumbs->box.rect.x2 - thumbs->box.rect.x1, thumbs->box.min_width) << "the control is cut";
  }
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed(c.scene));
}

INSTANTIATE_TEST_SUITE_P(Widths, ChosenLanguageSidePanel,
                         ::testing::Values(SidePanelCase{"sidefit", 0}, SidePanelCase{"sidesized", 12}),
                         [](const ::testing::TestParamInfo<SidePanelCase>& info) {
                           return std::string(info.param.drag ? "Sized" : "Untouched");
                         });

// The shared level templates dialog and the level groups dialog, open from a level's
// properties while German is chosen, are made anew in German: their titles as the window
// manager shows them, their labels, check boxes and buttons.
// Faults: the templates dialog's texts were English written in the code; neither dialog gave
// its window the title in the new language.
TEST_F(ChosenLanguageProgram, TheOpenTemplatesAndGroupsDialogsTakeTheChosenLanguage) {
  german_file_write(language_path());
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("templates", &w, {"a001"});
  LevelPropertiesDialog* d = nullptr;
  LevelGroupsDialog* g = nullptr;
  for (const Step& s : level_groups_opening(&w, &d, &g)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->templates_button.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return d->templates && d->templates->built && level_templates_is_open(d->templates); }, 10});
  ASSERT_TRUE(run_steps(steps));
  LevelTemplatesDialog* t = d->templates;
  ASSERT_EQ(shown_title(xid(&t->window)), "Shared level templates");
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(shown_title(xid(&t->window)), german("templates_title"));
  EXPECT_STREQ(text_of(t->templates_label_value), german("templates_list"));
  EXPECT_STREQ(text_of(t->share_values[0]), german("templates_sublayers"));
  EXPECT_STREQ(text_of(t->by_level_value), german("templates_by_level"));
  EXPECT_STREQ(text_of(t->connect_value), german("templates_connect"));
  EXPECT_EQ(shown_title(xid(&g->window)), german("groups_title"));
  EXPECT_STREQ(text_of(g->find_value), german("groups_find_unused"));
  // The preferences go first: they lie over the dialogs.
  EXPECT_TRUE(run_steps({{[this] {
                           click_gadget_of(&prefs()->window, prefs()->close_button.gadget);
                           return true;
                         }},
                         {[] { return prefs() == nullptr; }, 5},
                         {[&] {
                           click_gadget_of(&t->window, t->close.gadget);
                           return true;
                         }, 5},
                         {[&] { return !level_templates_is_open(t); }, 10},
                         {[&] {
                           click_gadget_of(&g->window, g->cancel.gadget);
                           return true;
                         }, 5},
                         {[&] { return !level_groups_is_open(g); }, 10}}));
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("templates"));
}

// With German chosen, "Adjust effect" in the menu of an effect row of the x-sheet's Effects page
// opens the level groups dialog with the parameters of that effect labelled in German.
// Fault: the parameter labels, check boxes and menus were English written in the code.
struct EffectParameterCase {
  const char* effect;
  int32_t row;      // the effect's row on the Effects page
  const char* key;  // the German text the dialog shows
  const char* (*shown)(const LevelGroupsDialog& d);
};
const EffectParameterCase kEffectParameterCases[] = {
    {"Fade", 0, "groups_frame_steps", [](const LevelGroupsDialog& d) { return text_of(d.parameter_label_value); }},
    {"Fade", 0, "groups_begin", [](const LevelGroupsDialog& d) { return text_of(d.range_label_values[0]); }},
    {"Volume", 22, "groups_doubled_volume", [](const LevelGroupsDialog& d) { return text_of(d.check_values[1]); }},
    {"Compose", 32, "groups_compose", [](const LevelGroupsDialog& d) { return d.parameter_texts[0]; }},
};

TEST_F(ChosenLanguageProgram, TheEffectParametersAreInTheChosenLanguage) {
  german_file_write(language_path());
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_NE(scene_made("effects", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("effects", 0, &w)));
  ASSERT_TRUE(run_steps({{[&] {
                           click_gadget_of(&w->window, xsheet_gadget_entry(w, kXsTabEffects)->button.gadget);
                           return true;
                         }, 5},
                         {[&] { return (w->state & kXsheetWindowEffectsTab) != 0; }, 10}}));
  for (const EffectParameterCase& c : kEffectParameterCases) {
    SCOPED_TRACE(std::string(c.effect) + " " + c.key);
    LevelGroupsDialog* d = &w->effect_edit.dialog;
    const ListGadget& list = xsheet_gadget_entry(w, kXsSideList)->list;
    int passes = 0;
    ASSERT_TRUE(run_steps({{[&] { return list_row_click_by_arrows(&w->window, list, c.row, &passes); }}, handled()}))
        << "the effect's row cannot be reached";
    std::vector<Step> steps = context_menu_choose(xid(&w->window), [&list, &c](int* x, int* y) {
      *x = (list.view.x1 + list.view.x2) / 2;
      *y = list.view.y1 + c.row * list.row_height + list.row_height / 2 -
           (int32_t(list.top_row) * list.row_height + list.top_offset);
    }, w->popup, 1);  // "Adjust effect"
    steps.push_back({[d] { return level_groups_is_open(d) && d->built; }, 20});
    ASSERT_TRUE(run_steps(steps));
    EXPECT_STREQ(c.shown(*d), german(c.key));
    ASSERT_TRUE(run_steps({{[&] {
                             click_gadget_of(&d->window, d->cancel.gadget);
                             return true;
                           }, 5},
                           {[d] { return !level_groups_is_open(d); }, 10}}));
  }
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("effects"));
}

// With German chosen, the printer dialog the x-sheet window's Print button opens offers the
// print command, the PostScript box and the papers in German.
// Faults: "Print cmd", "PostScript Level2" and the paper names were English written in the code.
TEST_F(ChosenLanguageProgram, ThePrinterDialogIsInTheChosenLanguage) {
  german_file_write(language_path());
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_NE(scene_made("printing", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  auto dialog = [&] { return w && w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr; };
  std::vector<Step> steps = xsheet_opening("printing", 0, &w);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsPrint));
    return true;
  }, 10});
  steps.push_back({[&] { return dialog() && (dialog()->window.flags & WINDOW_OPEN); }, 5});
  ASSERT_TRUE(run_steps(steps, 4000));
  EXPECT_STREQ(dialog()->output_texts[0], german("print_command"));
  EXPECT_STREQ(text_of(dialog()->postscript_value), german("print_postscript"));
  const char* const papers[] = {"paper_letter", "paper_legal", "paper_a4", "paper_a4_landscape", "paper_a3"};
  const auto* shown = static_cast<const char* const*>(dialog()->paper_value.source);
  for (size_t i = 0; i < std::size(papers); ++i) EXPECT_STREQ(shown[i], german(papers[i])) << "paper " << i;
  EXPECT_EQ(shown[std::size(papers)], nullptr) << "the paper menu offers more than the five papers";
  EXPECT_TRUE(run_steps({{[&] {
                           click_gadget_of(&dialog()->window, dialog()->cancel_button.gadget);
                           return true;
                         }},
                         {[&] { return dialog() == nullptr; }, 5}}));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("printing"));
}

// A page range typed into the open printer dialog of the x-sheet, then German chosen: the
// dialog, built again in German, shows the typed pages and the job prints them.
// Fault: the rebuilt dialog kept showing the typed pages while its request went back to the
// pages 1 to 1, so the job printed the first page.
TEST_F(ChosenLanguageProgram, APageRangeTypedBeforeTheLanguageChangeIsThePrintedRange) {
  german_file_write(language_path());
  ASSERT_NE(scene_made("range", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  auto dialog = [&] { return printer_dialog_of(w); };
  auto window = [&] { return &dialog()->window; };
  std::vector<Step> steps = xsheet_opening("range", 0, &w);
  for (const Step& s : print_range_opening(&w)) steps.push_back(s);
  for (const Step& s : field_typing(window, [&] { return &dialog()->last_input; }, "3", true)) steps.push_back(s);
  for (const Step& s : field_typing(window, [&] { return &dialog()->first_input; }, "2", true)) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps, 8000));
  ASSERT_EQ(dialog()->request->first_page, 2u);
  ASSERT_EQ(dialog()->request->last_page, 3u);
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_NE(dialog(), nullptr) << "the language change closed the printer dialog";
  EXPECT_STREQ(dialog()->output_texts[0], german("print_command")) << "the dialog was not built again";
  EXPECT_EQ(dialog()->first_value.magnitude, 2u);
  EXPECT_EQ(dialog()->last_value.magnitude, 3u);
  EXPECT_EQ(dialog()->request->first_page, 2u) << "the first page the job prints";
  EXPECT_EQ(dialog()->request->last_page, 3u) << "the last page the job prints";
  EXPECT_NE(dialog()->request->flags & kPrintPageRange, 0u);
  // The preferences are closed, and the dialog made active again for its Cancel.
  std::vector<Step> cancelling = preferences_closing();
  cancelling.push_back({[&] {
    xtest_focus(observer_, xid(window()));
    return true;
  }});
  cancelling.push_back({[&] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 10});
  cancelling.push_back({[&] {
    click_gadget_of(window(), dialog()->cancel_button.gadget);
    return true;
  }});
  cancelling.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(cancelling));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("range"));
}

}  // namespace
