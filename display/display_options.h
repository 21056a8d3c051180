// Configuration option keywords: the parsers of the GUI configuration lines "workscreen",
// "playscreen", "printer", "audio", "capture" and "cammotor", and the option values they set.
// display_open resets the values before the configuration is read.
#pragma once
#include <cstdint>

// Display option flags.
constexpr uint32_t DISPLAY_XYIMAGE = 0x1;
constexpr uint32_t DISPLAY_ZIMAGE = 0x2;
constexpr uint32_t DISPLAY_NOSHARED = 0x4;
constexpr uint32_t DISPLAY_DITHER = 0x8;
constexpr uint32_t DISPLAY_RGB = 0x10;
constexpr uint32_t DISPLAY_GRAY = 0x20;
constexpr uint32_t DISPLAY_LOWTOHIGH = 0x40;
constexpr uint32_t DISPLAY_SLOW = 0x80;
constexpr uint32_t DISPLAY_VT_MASK = 0x3F00;
constexpr uint32_t DISPLAY_UTF8 = 0x10000;
constexpr uint32_t DISPLAY_XFT = 0x20000;
constexpr uint32_t DISPLAY_NOXINPUT = 0x40000;
constexpr uint32_t DISPLAY_FONT_CHOSEN = 0x100000;
constexpr uint32_t DISPLAY_OLDWHEEL = 0x1000000;
constexpr uint32_t DISPLAY_FLIPZOOM = 0x2000000;

// Audio flags.
constexpr uint32_t AUDIO_MONO = 0x1;
constexpr uint32_t AUDIO_OFF = 0x4;
constexpr uint32_t AUDIO_HIFI = 0x8;

// Capture flags.
constexpr uint32_t CAPTURE_GPHOTO2_RESET = 0x1;
constexpr uint32_t CAPTURE_GPHOTO2_NOGUI = 0x2;
constexpr uint32_t CAPTURE_NOGPHOTO2 = 0x2000;

constexpr int DISPLAY_UTF8_TEXT_SIZE = 40;  // at most 39 bytes and the terminator
constexpr int DISPLAY_PRINTER_DEVICES_SIZE = 256;

struct DisplayOptions {
  uint32_t flags;
  int32_t palette;       // colour count on displays of up to 8 bits, 0 the depth's default
  int32_t distortion;    // percent
  int32_t speed;         // percent
  int32_t guiscale;      // percent, 50 to 500
  char utf8_text[DISPLAY_UTF8_TEXT_SIZE];
  int32_t play_percent, play_shape, play_left, play_top, play_distortion;
  int32_t printer_distortion;
  uint32_t audio_flags;
  uint32_t capture_flags;
  int32_t qt_width, qt_height;
  char printer_devices[DISPLAY_PRINTER_DEVICES_SIZE];  // "device" paths, ':' between them
};

extern DisplayOptions g_display_options;

void display_options_parse(const char* line);
void window_options_parse(const char* line);
void printer_options_parse(const char* line);
void audio_options_parse(const char* line);
void capture_options_parse(const char* line);
void cammotor_options_parse(const char* line);

// The values display_open resets before each configuration read (palette and guiscale keep
// theirs; the option flags become 0x10000 at a first open).
void display_options_reset();
