#!/usr/bin/env python3
"""A camera-stand script drives a time-lapse recording: the script "OVS-key shot" in the data
tree's scripts folder shows the capture size in the info line, waits for a key and shoots one
frame named with the prefix "k". Chosen in the Timelapse panel's "Script mode:" menu with
"Single run", the recording started with the panel's "Next" waits at the key: the panel asks
for "Capture" or "Next" and the Record window's info line reads the size. The Record window's
"Next" answers the wait, and the run makes exactly one capture, "ka2", then stops.
Fault: the "Next" that answered the key wait captured a frame of its own before the script's
shoot, so every key press made two pictures."""
import os
import re

from steps import Journey, check_box_point, strip_rows, timelapse_status

os.environ["TAMLO_TEST_CAPTURE_DEVICE"] = "1"
KEY_WAIT = 'Press "Capture" or "Next"'
SCRIPT = 'inf "Size %W x %H"\nkey\npre "k" shoot\n'


with Journey("stand_script") as j:
    main = j.first_start()
    with open(os.path.join(j.data_root(), "var", "scripts", "OVS-key shot"), "w") as f:
        f.write(SCRIPT)
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: "), timeout=10)
    j.click(level, "Timelapse", "button")
    panel = j.window("Timelapse recording", timeout=10)
    j.choose(panel, j.field_after(panel, "Script mode:", "button"), "key shot")
    j.click(panel, check_box_point(j, panel, "Single run"))
    j.click(panel, "Next", "button")
    j.wait_for("the script's key wait", lambda m: timelapse_status(m, panel) == KEY_WAIT,
               timeout=30)
    j.idle()
    j.check(strip_rows(j.map, level) == [],
            f"before the key the strip holds {strip_rows(j.map, level)}")
    info = j.current(level).message()
    j.check(re.search(r"Size \d+ x \d+", info), f"the Record window's info line reads {info!r}")
    j.screenshot(panel, "key_wait")

    j.click(level, "Next", "button")
    j.wait_for("the run's end", lambda m: timelapse_status(m, panel) == "Stopped" and
               strip_rows(m, level), timeout=30)
    j.idle()
    j.check(strip_rows(j.map, level) == ["ka2"],
            f"the key and the script's shoot made the captures {strip_rows(j.map, level)}, "
            f'not the one "ka2"')
    j.screenshot(level, "captured")
    j.click(panel, "Close", "button")
    j.gone(panel)
    j.click(level, "Close", "button")
    j.gone(level)
    j.quit(main, answer="Don't save")
