#!/usr/bin/env python3
"""The first start on a fresh data root with a new scene named on the command line (-k 3 and a
path where no file is): the x-sheet window of the new scene opens, and the first-run question
stays in front of it, where the user sees it (the screen is read at the question's middle); it is
answered with "Close", and the question about the unsaved new scene with "Don't save"."""
import os
import re

from steps import Journey

with Journey("first_start_scene_file") as j:
    j.start("-k", "3", os.path.join(j.folder, "f3.tks"))
    question = j.window("Attention!")
    xsheet = j.window(re.compile(r"f3\.tks \(X-sheet\)"))
    j.idle()
    middle = j.x.to_root(question.id, question.width // 2, question.height // 2)
    top = j.x.top_window_at(*middle)
    j.step(f"the window shown at {middle}: 0x{top:x}")
    j.screenshot(xsheet, "xsheet")
    j.check(top == question.id, f"the first-run question is covered by window 0x{top:x} "
                                f"(the x-sheet is 0x{xsheet.id:x})")
    j.click(question, "Close", "button")
    unsaved = j.window("Attention!", timeout=10)
    j.click(unsaved, "Don't save", "button")
    status = j.exited()
    j.check(status == 0, f"the program ended with status {status}")
