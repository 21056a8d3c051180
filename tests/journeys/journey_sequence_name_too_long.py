#!/usr/bin/env python3
"""A PNG sequence saved with the scene list's "Save to file" under a name of 255 characters: the
sequence goes into a folder of that name, whose frame files' names (the name and a number) are
longer than a file name may be. The program tells a write error and leaves nothing behind: the
folder it made for the sequence is removed again (it was left empty). A folder of that name the
user made before stays, with what it holds."""
import os

from steps import MAIN_WINDOW, WRITE_ERROR, Journey

NAME = "s" * 255


def refused(j, scenes, out):
    """Saves the scene into out under the long name; answers the write error with "OK."."""
    j.save_scene_to_file(scenes, out, NAME, "PNG sequence (PTX)", wait=False)
    message = j.wait_for("the write error", lambda m: next(
        (w for w in m.windows if WRITE_ERROR.match(w.message())), None), timeout=30)
    j.screenshot(message, "write_error")
    j.click(message, "OK.")
    j.gone(message)
    j.idle()


with Journey("sequence_name_too_long") as j:
    scenes = j.saved_picture_scene(j.first_start(), "shot", 2)
    out = os.path.join(j.folder, "out")
    os.makedirs(out)
    refused(j, scenes, out)
    j.check(os.listdir(out) == [], f"the failed save left {os.listdir(out)} in {out}")

    # The user's own folder of that name, with a file in it, is left as it was.
    own = os.path.join(out, NAME)
    os.makedirs(own)
    kept = os.path.join(own, "notes.txt")
    with open(kept, "w") as f:
        f.write("mine\n")
    refused(j, scenes, out)
    j.check(os.listdir(out) == [NAME] and os.listdir(own) == ["notes.txt"],
            f"the user's folder holds {os.listdir(own) if os.path.isdir(own) else 'nothing'}")
    j.quit(j.map.find(MAIN_WINDOW))
