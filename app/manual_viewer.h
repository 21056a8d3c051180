// The manual viewer (module "man"): one window that shows the compiled user manual, with a
// contents list of its topics, a text pane with section numbers, emphasis, indented and centred
// lines and links, buttons to step through the topics and back through the history, to save
// the manual as HTML and to close. Context help opens it at the topic of a help number. The
// module remembers the window's placement and the contents list width in its settings chunk.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/list_view.h"
#include "gui/scroller.h"

constexpr int32_t kManualTopicCount = 112;
constexpr int32_t kManualHistorySize = 128;
constexpr uint32_t kManualPlatform = 0x803;
constexpr uint32_t kManualTopicBase = 0x100000;

// A topic of the built-in table: listed when the rights word has none of the mask's bits and
// the platform class bits are among the platform's.
struct ManualTopic {
  uint32_t number;
  uint32_t rights_mask;
  uint32_t platform;
};
extern const ManualTopic kManualTopics[kManualTopicCount];

// The topic number's text ("6.", "6.2.1.", "A.2." in the appendix; topic 0 has none), into out
// (at least 8 bytes).
void manual_topic_text(uint32_t topic, char* out);
// The warning text a topic's chapter carries when it was written for another version of the
// manual than the topic number asks for (61460 older, 61462 newer; a chapter without a version
// counts as older); 0 when it matches.
uint32_t manual_version_warning(uint32_t topic, const struct ManualPiece* start);
// The listed topics, topic 0 first; every topic in full mode. Answers the count.
int32_t manual_topics_listed(uint32_t rights, bool full, uint32_t* out);
// The topic of a GUI help number; 0 when it has none. Topic numbers map to themselves.
uint32_t manual_help_topic(uint32_t number);
// The index of a topic in a list, falling back through the replacement table, then without its
// subsection (or section); 0 when nothing matches.
int32_t manual_topic_index(const uint32_t* topics, int32_t count, uint32_t topic);

struct ManualHistory {
  uint32_t topics[kManualHistorySize];
  int32_t scroll[kManualHistorySize];
  int32_t head;   // the slot the next visit takes
  int32_t count;  // visits kept
};
// Records a visit unless it is the last one recorded; the oldest goes when the ring is full.
void manual_history_push(ManualHistory* history, uint32_t topic, int32_t scroll);
// The visit k places back from the last (1: the one before it); false when there is none.
bool manual_history_at(const ManualHistory* history, int32_t k, uint32_t* topic, int32_t* scroll);
// Drops the last k visits.
void manual_history_drop(ManualHistory* history, int32_t k);

// One laid-out run of the text pane.
struct ManualRun {
  const char* text;
  uint32_t length;
  int32_t x, line;   // left edge in the pane and line number
  int32_t width;
  uint32_t kind;     // kRun* bits
  uint32_t target;   // a link's topic
};
constexpr uint32_t kRunBold = 0x1, kRunLink = 0x2, kRunNumber = 0x4, kRunCentred = 0x8;
// Centres each line whose runs are all centred runs (a topic's title) in a line `width` wide.
void manual_runs_centre(ManualRun* runs, int32_t count, int32_t width);
// Turns runs laid out from the left into runs laid out from the right of a line `width` wide:
// the text of a right-to-left language starts at the right margin and indents from there.
void manual_runs_mirror(ManualRun* runs, int32_t count, int32_t width);

struct ManualPane {
  GadgetRecord gadget;
  struct ManualWindow* owner;
};

struct ManualWindow {
  WindowRecord window;  // first: the engine's window is the record
  bool built, full, close_armed;
  uint32_t topics[kManualTopicCount];
  const char* titles[kManualTopicCount];
  const char* rows[kManualTopicCount + 1];
  char* row_texts;  // "number title" of every row, one block
  int32_t count;
  int32_t selected;
  int32_t shown;    // the topic index laid out, -1 none
  int32_t scroll;   // pane's top line
  int32_t line_height;
  int32_t line_count;
  int32_t hover_link;  // the run of the link under the pointer, -1 none
  int32_t list_width;
  ManualHistory history;
  ManualRun* runs;
  int32_t run_count, run_capacity;
  char title[104];
  ListGadget contents;
  ListRowDrawer contents_rows;  // number, title, bold chapters and indents (rich themes)
  GadgetValue contents_value;
  ManualPane pane;
  ScrollerGadget pane_scroll;
  RangeValue pane_scroll_value;
  ButtonGadget previous, next, history_button, save_html, close_button;
  GadgetValue previous_value, next_value, history_value, save_value, close_value;
  const char* history_texts[10];
  char history_caption[64];  // "< History" in the display's form, as the topics' titles are
  FileRequest save_request;  // "Save as HTML": its selector is open while request.selector is set
};

// Gadget values.
enum ManualGadget : uint32_t {
  kManualContents = 1,
  kManualPrevious = 2,
  kManualNext = 3,
  kManualHistoryChoice = 4,
  kManualSaveHtml = 5,
  kManualClose = 6,
  kManualPaneScroll = 7,
  kManualPaneLink = 8,
};

Status init_man();
void exit_man();
// Opens (or reuses) the manual window at a topic or help number: 0; 8 when the number maps to
// no topic or the manual cannot be loaded; 14 on a bad argument or when the window cannot
// open; 1000 without memory.
Status open_manual(ManualWindow* existing, WindowRecord* owner, uint32_t number, int full,
                   int rebuild);
// After a language change: without an open window the compiled manual is released.
void manual_texts_refresh();
// The open manual window, or null.
ManualWindow* manual_window();
void manual_close(ManualWindow* window);
// The 'MANU' settings chunk: built without a chunk, read with one.
uint8_t* manual_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);
