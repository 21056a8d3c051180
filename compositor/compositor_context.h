// A compositor context turns x-sheets placed on an output timeline (a list of entries) into a
// stream of finished frames and a stream of mixed sound. The owner fills the entries,
// initialises the context on them, sets the range and its callbacks, then steps it: each step
// composes the next distinct picture or mixes the next chunk of sound. Watchers on the scenes,
// x-sheets and levels turn the context invalid when what it shows changes. Initialising,
// stepping and freeing a context are in renderer/compositor_step.h, beside the frame pipeline a
// step runs.
#pragma once
#include <cstdint>

#include "camera/column_layer.h"
#include "camera/similarity.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "scene/scene_record.h"
#include "sound/sound_player.h"

struct AttributeRecord;
struct CompositorContext;
struct CompositorEntry;
struct ScaledDecodeRequest;

using GroupSet = uint32_t[4];
using ValueTable = uint8_t[256];    // bytes 0-127 mixed value per group, 128-255 eased
using ChannelTable = uint8_t[768];  // the same for red, green and blue in turn

constexpr int kWorkMaps = 19;

// The effect sets and values an entry gathers for the current frame; each is valid only while
// the entry's presence bit of its kind is set.
struct EntryEffects {
  GroupSet fade_groups, focus_groups, colour_groups, mask_groups, path_groups, moved_groups,
      alpha_groups, cross_groups, cross_column_groups, dark_groups, hue_groups, hue_cut_groups,
      saturation_groups, quickfocus_groups, finefocus1_groups, finefocus2_groups,
      finefocus3_groups, invert_a_groups, invert_r_groups, invert_g_groups, invert_b_groups,
      threshold_groups, thres_pad_groups, hard_groups;
  uint8_t composition_groups[32];
  GroupSet ease_groups, comp_groups, linearfocus_groups, fraction_groups, multi_groups,
      amplify_groups, ampalpha_groups, peelfocus_groups, from_y_groups, from_r_groups,
      from_g_groups, from_b_groups;
  ValueTable fade_values, focus_values;
  ChannelTable colour_values;
  ValueTable alpha_values, cross_values;
  ChannelTable dark_values;
  ValueTable hue_values, hue_cut_values, saturation_values, threshold_values, thres_pad_values,
      hard_values;
  uint8_t composition_values[512];
  ValueTable ease_values, fraction_values, multi_values, amplify_values, ampalpha_values;
};

// Called before an entry of explicit length is measured; 41487 when it retimed the entries.
using EntryLengthFn = Status (*)(CompositorEntry* entry);

// One x-sheet placed on the output timeline; the caller allocates it and keeps it in place until
// the context is freed.
struct CompositorEntry {
  CompositorEntry* next;
  XsheetRecord* xsheet;
  ColumnLayer* layers;         // shown levels in column order
  ColumnLayer* hidden_layers;  // levels not shown (the player's own set-up only)
  MemHandle palette_chain;
  MemHandle layer_palette_chain;
  uint64_t flags;
  uint64_t flags2;
  uint32_t start;     // output frame at which the entry begins
  uint32_t in_point;  // x-sheet frame shown at start
  uint32_t length;    // 0 = as long as its exposure
  uint32_t end;       // computed end, exclusive
  int32_t width, height;
  uint64_t aspect;
  uint32_t background;
  const uint32_t* palette_tables[256];
  uint32_t transition_length;
  uint32_t transition_progress;  // 0-65535 through the transition, 0xFFFF outside it
  uint32_t transition_kind;
  uint8_t solo_group;
  EntryLengthFn length_callback;
  // Owner fields of a playlist item: the playlist window, the row index of its entry (the key by
  // which the window finds the item), the scene entry's key and id, and the x-sheet's frame
  // range last seen.
  void* playlist_owner;
  uint32_t playlist_row;
  uint32_t playlist_scene_key, playlist_scene_id;
  uint32_t range_first_seen, range_end_seen;
  XsheetWatcher xsheet_watch;
  SceneWatcher scene_watch;
  CompositorContext* context;
  ColumnLayer* comp_chain;  // first layer of the frame's Comp chain
  EntryEffects effects;
};

// What the sound consumer reads of a chunk.
struct MixView {
  uint32_t sample_rate;
  int32_t sample_count;
  int64_t* left_samples;
  int64_t* right_samples;
};

// The context's sound part: where the next chunk begins and how long it is (x256 = 1/256 frame).
struct CompositorSound {
  CompositorEntry* sound_entries;
  SoundSource sound_source;  // owner: the context; words[0]: the MixView
  uint32_t sound_frame;
  uint32_t sound_fraction;  // x256
  uint32_t sound_mode;
  uint32_t sound_chunk;  // x256
  uint32_t sound_restart;
  uint32_t end_frame;
  uint32_t sound_lead_in;
  uint32_t frame_rate;  // x256
};

// Sound mode bits.
constexpr uint32_t kSoundStopAtEnd = 0x1;
constexpr uint32_t kSoundOneChunk = 0x2;
constexpr uint32_t kSoundMuteClasses = 0x1C;

using ContextFn = void (*)(CompositorContext* context);
using ContextStatusFn = Status (*)(CompositorContext* context);
using RendererFn = uint32_t (*)(CompositorContext* context, CompositorEntry* entry,
                                PixelMap* target, uint32_t background, int32_t width,
                                int32_t height, uint32_t aspect, uint32_t pass_flags,
                                int32_t group, uint32_t eye_mask);

struct CompositorContext {
  MovieRecord* movie;
  CompositorEntry* entries;
  CompositorEntry* current_entry;
  CompositorSound* sound_ref;
  FramebufferDevice* output;
  FramebufferDevice* view;
  uint32_t flags;
  uint32_t flags2;
  int32_t stereo_mode;
  uint32_t frame;
  int32_t pixel_aspect_x, pixel_aspect_y;
  MemHandle palette_chain;
  uint32_t frame_aspect, format_aspect;
  int32_t format_width, format_height;
  ContextFn poll_callback;
  // Asked before a picture data record is decoded at a reduced size, by an owner that decodes
  // big pictures ahead in steps of its own: answers the stored-row count of its decode of this
  // record for this request, written into destination, or -1 when the record is decoded here.
  int32_t (*decode_supply)(CompositorContext* context, AttributeRecord* record,
                           const ScaledDecodeRequest* scaled, uint32_t* destination);
  ContextFn cache_drop_callback;
  void* callback_data;
  ContextFn start_callback;
  ContextFn sound_item_callback;  // called once by rendering when it meets a sound layer
  CompositorEntry* start_entry;    // the entry whose start decided the last start callback
  RendererFn renderer;  // 16-bit renderer slot; null until the renderer installs itself
  // The renderer's tables, set when it is installed: the frame-blur level (0xFFFF none), the
  // grain amplitude and the response curve of its bilinear sampling (weight out of 1024 of the
  // farther sample for each fraction 0 ... 1023).
  int64_t frame_blur_level;
  int32_t grain_amplitude;
  int64_t response_curve[1024];
  int32_t checker_cell_x, checker_cell_y;
  uint32_t frame_rate_copy;
  MemHandle frame_cache;
  void* frame_cache_node;
  void* frame_cache_key;
  uint32_t frame_cache_first, frame_cache_node_first;
  MemHandle frame_cache_handle;
  uint32_t frame_cache_size;      // output size word the cache was made for
  MemHandle frame_cache_unpacked;  // the key frame a delta frame is stored against, 0 none
  uint32_t range_first, range_end;
  uint32_t bar_size;
  Similarity view_values;
  uint32_t display_type;
  uint8_t sublayer_mask;
  int32_t render_width, render_height;  // the size frames are composed at
  uint32_t size_stamp;                  // width << 16 | height of the current cached frame
  PixelMap work_maps[kWorkMaps];
  const uint32_t* palette_tables[256];
  CompositorSound sound;
  FramebufferDevice output_device;
  MixView mix_view;
  CompositorEntry* entry_list;
  uint64_t layer_count;
  uint32_t first_frame;
  uint32_t frame_count;  // 0 = up to the end of the list
  uint32_t last_hold;
  uint32_t hold;
  uint32_t sound_request;  // x256; 0 = the next step composes a picture
  void* user_data;
  int32_t sample_capacity;
  uint32_t sample_remainder;
  uint32_t state;
  ContextFn change_callback;
  // The owner's handler of a shown level's change in place of layer_level_changed (it may call
  // that for the changes it does not serve itself); none: the compositor's own.
  void (*layer_change_hook)(LevelWatcher* watcher);
  // The owner's handler of a change of contents in an entry's scene in place of the compositor's
  // (which makes the context invalid); none: the compositor's own.
  Status (*contents_hook)(SceneWatcher* watcher, ObjectId container);
  // The owner's level mark that switches a shown level's layer off (it keeps its row but is not
  // composed); 0: none.
  uint32_t level_off_mark;
  // With it set the layers are built for the hidden levels too, and a hidden level's changes go
  // to it; none: hidden levels get no layer.
  void (*hidden_change_hook)(LevelWatcher* watcher);
  ContextStatusFn render_callback;

  // Frame rendering's state between calls.
  int32_t selected_item;    // item picked under the probe point; kept undimmed in highlight mode
  uint8_t dim_opacity;      // opacity of dimmed layers in highlight mode
  int32_t probe_x, probe_y;                    // the probe point given by the caller
  int32_t probe_x_adjusted, probe_y_adjusted;  // the probe point in the frame's layout
  const char** layer_names;  // optional walk-order names, ended by a null pointer
  uint8_t* layer_records;    // optional 32-byte records, one a listed name
  int32_t layer_list_capacity;  // entries the two arrays hold, the ending null included
  int32_t info_frame_offset;
  // The blend stack: base map 13, levels in maps 14-17.
  int32_t blend_depth;
  uint32_t blend_mode;
  uint32_t blend_saved_modes[4];
  // The mask cache: the last mask applied, by groups and size.
  int32_t mask_cache_width, mask_cache_height;
  uint32_t mask_cache_groups[4];
  uint32_t mask_cache_aspect;
  uint32_t mask_cache_focus;
  // A column layer the 16-bit renderer left to be composed alone after the entries.
  ColumnLayer* pending_layer;
  // The size the edge-smoothing cache (map 18) was made for.
  int32_t smooth_width, smooth_height;
};

void compositor_entry_init(CompositorEntry* entry);
// 0, or 1000 when a layer record cannot be had.
Status compositor_entries_setup(CompositorContext* context);
void compositor_entries_release(CompositorContext* context);
void compositor_entry_release(CompositorEntry* entry);
// 1 when it released a picture held in use, else 0.
int compositor_proxies_drop(CompositorContext* context);
// Computes every entry's end; answers the largest (0 for an empty list).
uint32_t entry_list_length(CompositorEntry* entry_list);
// The first entry of the list that shows an x-sheet (it gives the list's rate and format), or
// null.
CompositorEntry* entry_list_first_placed(CompositorEntry* entry_list);
// The frame rate (x256) the list's time runs at: its first placed entry's movie rate when the
// entry asks for it, else that entry's x-sheet rate; 0 without a placed entry.
uint32_t entry_list_frame_rate(CompositorEntry* entry_list);
// The same ends; answers the largest and writes the smallest start through first (0 when empty).
uint32_t layer_list_frame_range(CompositorEntry* entry_list, uint32_t* first);

// Watcher slots installed by the entry set-up.
void entry_scene_destroyed(SceneWatcher* watcher);
void entry_scene_object_changed(SceneWatcher* watcher, ObjectId id);
Status entry_scene_contents_changed(SceneWatcher* watcher, ObjectId container);
Status entry_scene_message(SceneWatcher* watcher, int32_t flags, void* object, uint8_t tag,
                           uint8_t subtag);
void entry_xsheet_changed(XsheetWatcher* watcher, ColumnEntry* level, const uint32_t* groups);
void entry_xsheet_destroyed(XsheetWatcher* watcher);
void layer_level_destroyed(LevelWatcher* watcher);
// A level of a layer is going away: the layer leaves its entry's list and is freed with what it
// owns (its picture in use let go), without touching the context.
void column_layer_destroyed(ColumnLayer* layer);
void layer_level_changed(LevelWatcher* watcher);

// The level's bytes as the compositor reads them.
inline uint8_t level_own_group(const ColumnEntry* level) {
  return level->settings[kLevelOwnGroupByte] & 0x7F;
}
inline int32_t level_kind(const ColumnEntry* level) { return level->settings[6] & 0x1F; }
// The level's own colour (settings bytes 2 to 4) as 0xRRGGBB.
inline uint32_t level_tint(const ColumnEntry* level) {
  return uint32_t(level->settings[2]) << 16 | uint32_t(level->settings[3]) << 8 | level->settings[4];
}
inline uint8_t level_sublayer_byte(const ColumnEntry* level) { return level->settings[5]; }
inline uint32_t level_channel_mode(const ColumnEntry* level) { return (level->flags >> 8) & 7; }
constexpr uint32_t kLevelColumnFlag10 = 0x10;
