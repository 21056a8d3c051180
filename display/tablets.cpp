// XInput tablets (see tablets.h).
#include "display/tablets.h"

#include <time.h>

#include <string_view>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/x11_entries.h"
#include "foundation/log.h"

namespace {

int32_t g_current;           // 1-based, 0 none
time_t g_last_search;
// Kept apart from the time, because a monotonic clock may itself be below ten seconds soon after
// boot.
bool g_searched;
// While set, it replaces the device query in tablet_pressure completely.
TabletSource g_source;

time_t seconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

bool tablets_usable() {
  return g_display.main.display && g_xi_library.handle &&
         !(g_display_options.flags & DISPLAY_NOXINPUT);
}

// Uses the connection and the XInput library, so callers check tablets_usable first. The event
// classes are cleared along with the slots they belong to.
void close_opened(Display* display) {
  for (int i = 0; i < g_display.tablet_count; ++i) {
    if (g_display.tablets[i].device) xi_call(XCloseDevice)(display, g_display.tablets[i].device);
    g_display.tablets[i].device = nullptr;
  }
  g_display.tablet_count = 0;
  g_display.tablet_class_count = 0;
}

// The proximity-in event type and event class of an open device; false without one.
bool proximity_of(XDevice* device, uint32_t* type, XEventClass* event_class) {
  for (int i = 0; i < device->num_classes; ++i) {
    // The class's base event type is the proximity-in event. The event class packs the device id
    // above the type: id 12 with type 80 gives 12 * 256 + 80 = 3152.
    if (device->classes[i].input_class != ProximityClass) continue;
    *type = uint32_t(device->classes[i].event_type_base);
    *event_class = XEventClass((device->device_id << 8) | *type);
    return true;
  }
  return false;
}

// The valuator range of the slot's pressure axis; the index becomes -1 without that axis.
void axis_range(TabletSlot& slot, const XDeviceInfo& info) {
  if (slot.pressure_axis < 0) return;
  // The class records vary in size and lie one after another, so each step advances by the
  // record's own length.
  auto* any = reinterpret_cast<XAnyClassPtr>(info.inputclassinfo);
  for (int c = 0; c < info.num_classes && any; ++c) {
    if (any->c_class == ValuatorClass) {
      auto* valuators = reinterpret_cast<XValuatorInfoPtr>(any);
      if (slot.pressure_axis < valuators->num_axes) {
        slot.axis_min = valuators->axes[slot.pressure_axis].min_value;
        slot.axis_max = valuators->axes[slot.pressure_axis].max_value;
        return;
      }
    }
    any = reinterpret_cast<XAnyClassPtr>(reinterpret_cast<char*>(any) + any->length);
  }
  slot.pressure_axis = -1;
}

}  // namespace

void xinput_find(int retry) {
  time_t now = seconds_now();
  // A retry is skipped while tablets are open or within ten seconds of the last search, since
  // pressure queries ask for one each time; retry 0 always searches again.
  if (retry && (g_display.tablet_count || (g_searched && now - g_last_search < 10))) return;
  Display* display = g_display.main.display;
  if (tablets_usable()) close_opened(display);
  g_display.tablet_count = 0;
  g_display.tablet_class_count = 0;
  g_last_search = now;
  g_searched = true;
  if (!tablets_usable()) return;
  g_xerror_setup_noted = 0;
  // Without a handler, Xlib ends the program on a protocol error, and a device may refuse to open.
  // The flag is cleared first so that it reports this search alone.
  auto previous = x11_call(XSetErrorHandler)(xerror_note_setup);
  int count = 0;
  XDeviceInfo* devices = xi_call(XListInputDevices)(display, &count);
  if (devices) log_remark("XInput devices:");
  for (int i = 0; devices && i < count && g_display.tablet_count < TABLET_SLOTS; ++i) {
    const XDeviceInfo& info = devices[i];
    if (info.use != IsXExtensionDevice && info.use != IsXExtensionKeyboard &&
        info.use != IsXExtensionPointer)
      continue;
    XDevice* device = xi_call(XOpenDevice)(display, info.id);
    // Errors arrive asynchronously; the sync brings any error from the open before the flag is
    // tested.
    x11_call(XSync)(display, False);
    if (g_xerror_setup_noted) {
      if (device) xi_call(XCloseDevice)(display, device);
      // One error abandons the whole search: the devices opened so far are closed and the tablet
      // count returns to 0.
      close_opened(display);
      break;
    }
    if (!device) continue;
    uint32_t type = 0;
    XEventClass event_class = 0;
    char* type_name = info.type ? x11_call(XGetAtomName)(display, info.type) : nullptr;
    bool pad = type_name && std::string_view(type_name) == "PAD";
    if (type_name) x11_call(XFree)(type_name);
    // Devices of type PAD and those without proximity events are closed again and take no slot.
    if (pad || !proximity_of(device, &type, &event_class)) {
      xi_call(XCloseDevice)(display, device);
      continue;
    }
    log_remark(info.name ? info.name : "<unknown>");
    TabletSlot& slot = g_display.tablets[g_display.tablet_count];
    slot.device_id = info.id;
    slot.proximity_type = type;
    // This default range holds when the slot has no pressure axis to look up; otherwise axis_range
    // replaces it or sets the axis to -1.
    slot.axis_min = 0;
    slot.axis_max = 1023;
    axis_range(slot, info);
    slot.device = device;
    g_display.tablet_classes[g_display.tablet_class_count++] = event_class;
    ++g_display.tablet_count;
  }
  // info and its name point into this list, so it is freed only after the loop; the slots keep
  // numbers from it, not pointers.
  if (devices) xi_call(XFreeDeviceList)(devices);
  x11_call(XSetErrorHandler)(previous);
  if (!retry && !g_display.tablet_count) log_remark("No matching XInput device found");
}

void tablets_close() {
  if (tablets_usable()) close_opened(g_display.main.display);
  // When the display or library is already gone, nothing was closed above and the count still
  // stands, so the stale pointers are dropped here.
  for (int i = 0; i < g_display.tablet_count; ++i) g_display.tablets[i].device = nullptr;
  g_display.tablet_count = 0;
  g_display.tablet_class_count = 0;
  g_current = 0;
}

// Answers 0 to 1000 from the hardest pressed tablet in proximity, or the default when none gives a
// positive value. An installed source is asked instead and its value is passed on unscaled.
uint16_t tablet_pressure(Display* display, uint16_t default_pressure) {
  if (g_source) {
    uint16_t pressure = 0;
    int32_t tablet = 0;
    if (!g_source(&pressure, &tablet)) return default_pressure;
    g_current = tablet;
    return pressure;
  }
  xinput_find(1);
  if (!g_display.tablet_count || !display) return default_pressure;
  g_xerror_noted = 0;
  auto previous = x11_call(XSetErrorHandler)(xerror_note);
  int32_t best = -1, best_tablet = 0, candidate = 0;
  bool failed = false;
  for (int i = 0; i < g_display.tablet_count; ++i) {
    TabletSlot& slot = g_display.tablets[i];
    if (slot.pressure_axis < 0 || !slot.device) continue;
    XDeviceState* state = xi_call(XQueryDeviceState)(display, slot.device);
    x11_call(XSync)(display, False);
    if (g_xerror_noted) {
      if (state) xi_call(XFreeDeviceState)(state);
      failed = true;
      break;
    }
    if (!state) continue;
    auto* any = reinterpret_cast<XInputClass*>(state->data);
    for (int c = 0; c < state->num_classes && any; ++c) {
      if (any->c_class == ValuatorClass) {
        auto* valuators = reinterpret_cast<XValuatorState*>(any);
        // Requiring min below max also protects the division below from a zero range.
        if (!(valuators->mode & OutOfProximity) && slot.pressure_axis < valuators->num_valuators &&
            slot.axis_min < slot.axis_max) {
          int64_t v = int64_t(valuators->valuators[slot.pressure_axis]) - slot.axis_min;
          // Remembers the first tablet in proximity even when it is not pressed, for the choice of
          // the current tablet at the end.
          if (!candidate) candidate = i + 1;
          // Up to 8 device units above the minimum count as no pressure. With a range of 0 to
          // 1023, a raw 512 becomes 512000 / 1023 = 500.
          if (v > 8) {
            int32_t pressure = int32_t(v * 1000 / (int64_t(slot.axis_max) - slot.axis_min));
            if (pressure > 1000) pressure = 1000;
            if (pressure > best) {
              best = pressure;
              best_tablet = i + 1;
            }
          }
        }
        break;
      }
      any = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(any) + any->length);
    }
    xi_call(XFreeDeviceState)(state);
  }
  // Restored before the new search, because xinput_find installs and restores a handler of its
  // own.
  x11_call(XSetErrorHandler)(previous);
  if (failed) xinput_find(0);
  // The hardest pressed tablet wins, then the first one in proximity; with neither, the previous
  // choice stays.
  if (best_tablet)
    g_current = best_tablet;
  else if (candidate)
    g_current = candidate;
  return best > 0 ? uint16_t(best) : default_pressure;
}

int32_t tablet_current() { return g_current; }

void tablet_source_install(TabletSource source) {
  g_source = source;
  // Removing the source also clears the tablet number it may have reported.
  if (!source) g_current = 0;
}

void tablet_current_clear() { g_current = 0; }

bool tablet_proximity_event(const XEvent* event) {
  for (int i = 0; i < g_display.tablet_count; ++i) {
    const TabletSlot& slot = g_display.tablets[i];
    // The type is compared first because the event has a device id only if it is a proximity
    // event; the id is needed since several tablets can share one type.
    if (slot.proximity_type && uint32_t(event->type) == slot.proximity_type &&
        reinterpret_cast<const XProximityNotifyEvent*>(event)->deviceid == slot.device_id) {
      g_current = i + 1;
      return true;
    }
  }
  return false;
}
