// A stand-in for libgphoto2 that the capture tests load in place of the real library: it
// exports the same gp_* calls over cameras, files and a configuration tree the test describes,
// fails where the test asks it to, and counts what the program did.
#pragma once
#include <string>
#include <thread>
#include <vector>

struct StandInWidget {
  int type;  // 0 window, 1 section, 2 text, 3 range, 4 toggle, 5 radio, 6 menu, 7 button
  std::string name, label;
  int readonly = 0;
  float value = 0, minimum = 0, maximum = 0, step = 0;  // a range's
  int toggle = 0;
  std::string text;  // a radio's or menu's value
  std::vector<std::string> choices;
  std::vector<StandInWidget*> children;
};

struct StandInCamera {
  std::string model, port;
  bool openable = true;  // false: the model is not in the abilities list
};

struct StandInControl {
  std::vector<StandInCamera> cameras;
  std::vector<unsigned char> preview, full;
  bool preview_fails = false, capture_fails = false, download_fails = false,
       init_fails = false, config_fails = false, no_context = false;
  int previews = 0, captures = 0, downloads = 0, deletes = 0, inits = 0, exits = 0,
      camera_news = 0, camera_frees = 0, file_news = 0, file_frees = 0, file_unrefs = 0,
      set_configs = 0, get_configs = 0, context_news = 0;
  std::string deleted;  // folder/name of the last delete
  StandInWidget* config = nullptr;  // the tree gp_camera_get_config answers (not copied)
  std::vector<std::string> writes;  // "name=value" for every value the program set
  std::thread::id detected_on;      // the thread of the last camera list asked for
  void (*on_autodetect)() = nullptr;  // called first in every camera list asked for
};

// The control record of the loaded stand-in (the test reaches it with dlsym).
extern "C" StandInControl* gp_stand_in_control();
