#!/usr/bin/env python3
"""Time-lapse: the x-sheet's Record with the capture layer's test device (offered because
TAMLO_TEST_CAPTURE_DEVICE asks for it) as the frame grabber; its "Timelapse" opens the panel. With
"Trigger server:" on at a free port of this station, a delay of 1 second and "Next", the panel
shows "Waiting"; one trigger sent by a TCP client ("[12+") makes exactly one new capture, named
with the trigger's number and stepped on by Next (a13), and the panel shows "Waiting" again."""
import os
import re
import socket

from steps import Journey, check_box_point, strip_rows, timelapse_status

os.environ["TAMLO_TEST_CAPTURE_DEVICE"] = "1"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


with Journey("time_lapse") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: "), timeout=10)
    j.click(level, "Timelapse", "button")
    panel = j.window("Timelapse recording", timeout=10)
    j.screenshot(panel, "opened")

    shown = j.map.get(panel.id)
    seconds = shown.gadget("seconds", "label")
    delay = max((g for g in shown.gadgets if g.kind == "input" and g.rect[2] <= seconds.rect[0] + 2
                 and g.rect[1] < seconds.rect[3] and seconds.rect[1] < g.rect[3]),
                key=lambda g: g.rect[0])
    j.replace_text(panel, delay, "1\n")
    # The port field, greyed while the trigger is off, takes typing once it is on.
    j.click(panel, check_box_point(j, panel, "Trigger server:"))
    j.check("on" in j.current(panel).gadget("Trigger server:", "check").flags,
            '"Trigger server:" is not on')
    port = free_port()
    j.replace_text(panel, j.field_after(panel, "Port:"), f"{port}\n")
    fields = [g for g in j.map.get(panel.id).gadgets if g.kind == "input"]
    j.check(not any("disabled" in g.flags for g in fields),
            f"with the trigger on, the panel's fields read {fields}")
    before = strip_rows(j.map, level)
    j.click(panel, "Next", "button")
    j.wait_for('"Waiting" in the panel', lambda m: timelapse_status(m, panel) == "Waiting",
               timeout=10)
    j.screenshot(panel, "waiting")

    j.step(f"send the trigger [12+ to port {port}")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
        client.sendall(b"[12+")
        j.wait_for("the trigger taken", lambda m: timelapse_status(m, panel) != "Waiting",
                   timeout=10)
        j.wait_for("one new capture and the panel waiting again",
                   lambda m: len(strip_rows(m, level)) > len(before) and
                   timelapse_status(m, panel) == "Waiting", timeout=30)
    after = strip_rows(j.map, level)
    new = [name for name in after if name not in before]
    j.check(new == ["a13"], f"the trigger made the captures {new}")
    j.screenshot(panel, "waiting_again")
    j.screenshot(level, "captured")
    # Waiting again, the recording makes no capture until the next trigger: the panel's
    # countdown does not run (a running one shows its seconds instead of "Waiting").
    j.current(panel)
    j.check(timelapse_status(j.map, panel) == "Waiting" and strip_rows(j.map, level) == after,
            f"after the capture the panel shows {timelapse_status(j.map, panel)!r}, the strip "
            f"{strip_rows(j.map, level)}")

    j.click(panel, "Stop", "button")
    j.wait_for('"Stopped" in the panel', lambda m: timelapse_status(m, panel) == "Stopped",
               timeout=10)
    j.click(panel, "Close", "button")
    j.gone(panel)
    j.click(level, "Close", "button")
    j.gone(level)
    j.quit(main, answer="Don't save")
