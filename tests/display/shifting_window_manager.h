// A stand-in window manager in a thread of its own, on a connection of its own: it redirects the
// top-level windows, maps each one and moves it shifted by dx, dy, and answers every move with
// the window's synthetic ConfigureNotify, as window managers do (the real one comes only when
// the window actually moves). One that places windows itself puts each at 300, 300 when it maps
// it, whatever was asked before, and follows only the moves asked once it is mapped.
#pragma once
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "display/x11_types.h"

class ShiftingWindowManager {
 public:
  ShiftingWindowManager(const std::string& name, int dx, int dy, bool places_itself = false)
      : dx_(dx), dy_(dy), places_itself_(places_itself) {
    display_ = XOpenDisplay(name.c_str());
    XSelectInput(display_, DefaultRootWindow(display_),
                 SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~ShiftingWindowManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void configure(const XConfigureRequestEvent& r) {
    if (places_itself_ && !mapped_.count(r.window)) return;
    XWindowChanges changes{};
    changes.x = r.x + dx_;
    changes.y = r.y + dy_;
    changes.width = r.width;
    changes.height = r.height;
    XConfigureWindow(display_, r.window, unsigned(r.value_mask & (CWX | CWY | CWWidth | CWHeight)),
                     &changes);
    XEvent notify{};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.event = notify.xconfigure.window = r.window;
    notify.xconfigure.x = changes.x;
    notify.xconfigure.y = changes.y;
    notify.xconfigure.width = r.width;
    notify.xconfigure.height = r.height;
    XSendEvent(display_, r.window, False, StructureNotifyMask, &notify);
  }

  void run() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapRequest) {
          const Window window = event.xmaprequest.window;
          if (places_itself_) XMoveWindow(display_, window, 300, 300);
          mapped_.insert(window);
          XMapWindow(display_, window);
        } else if (event.type == ConfigureRequest) {
          configure(event.xconfigurerequest);
        }
        XSync(display_, False);
      }
      usleep(1000);
    }
  }

  Display* display_;
  int dx_, dy_;
  bool places_itself_;
  std::set<Window> mapped_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
