// A camera configuration tree for the stand-in libgphoto2, shared by the settings tests and the
// dialog tests: sections nested deeper than the reader follows, settings whose names share nine
// characters, a range of two values, a range without a usable step, a toggle, menus of one, 20
// and 25 choices, and read-only and text widgets that are no settings.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tests/capture/stand_in/gphoto2_stand_in.h"

class SettingsTree {
 public:
  SettingsTree() {
    root_ = add(nullptr, 0, "main", "Camera");
    StandInWidget* image = add(root_, 1, "imgsettings", "Image settings");
    radio_ = add(image, 5, "whitebalance", "White balance");
    radio_->choices = {"Auto", "Daylight", "Shade"};
    radio_->text = "Daylight";
    range_ = add(image, 3, "exposurecomp", "Exposure compensation");
    range_->minimum = 0;
    range_->maximum = 1;
    range_->step = 1;
    add(image, 6, "onechoice", "One choice")->choices = {"Only"};
    add(image, 2, "artist", "Artist")->text = "nobody";
    StandInWidget* flash = add(image, 4, "flash", "Flash");
    flash->readonly = 1;
    StandInWidget* other = add(root_, 1, "other", "Other");
    StandInWidget* adjust = add(other, 6, "whitebalanceadjust", "White balance adjust");
    adjust->choices = {"-1", "0", "+1"};
    adjust->text = "0";
    stepless_ = add(other, 3, "zoomstep0", "Zoom");
    stepless_->minimum = 10;
    stepless_->maximum = 20;
    stepless_->step = 0;
    stepless_->value = 14;
    toggle_ = add(other, 4, "autofocus", "Autofocus");
    toggle_->toggle = 1;
    // Sections nested nine deep below the root: the eighth level of the stack is the last read.
    StandInWidget* section = root_;
    for (int level = 1; level <= 8; ++level) {
      section = add(section, 1, "level" + std::to_string(level), "Level");
      if (level == 7) add(section, 4, "visible", "Visible");
      if (level == 8) add(section, 4, "hidden", "Hidden");
    }
    StandInWidget* lists = add(root_, 1, "lists", "Lists");
    iso_ = add(lists, 6, "iso", "ISO");
    for (int i = 0; i < 25; ++i) iso_->choices.push_back("c" + std::to_string(i));
    iso_->text = "c12";
    aperture_ = add(lists, 5, "aperture", "Aperture");
    for (int i = 0; i < 20; ++i) aperture_->choices.push_back("f" + std::to_string(i));
    aperture_->text = "f3";
  }
  StandInWidget* root() { return root_; }
  StandInWidget *radio_, *range_, *stepless_, *toggle_, *iso_, *aperture_;

 private:
  StandInWidget* add(StandInWidget* parent, int type, std::string name, std::string label) {
    widgets_.push_back(std::make_unique<StandInWidget>());
    StandInWidget* w = widgets_.back().get();
    w->type = type;
    w->name = std::move(name);
    w->label = std::move(label);
    if (parent) parent->children.push_back(w);
    return w;
  }
  std::vector<std::unique_ptr<StandInWidget>> widgets_;
  StandInWidget* root_;
};
