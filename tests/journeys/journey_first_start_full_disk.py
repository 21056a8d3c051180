#!/usr/bin/env python3
"""First start on a disk that is full past a few kilobytes: the set-up cannot write the shipped
English help and charmaps whole, the user is told which file failed, and nothing of the tree
stays to count as set up. The next start, with room, asks the first-run question again and makes
the whole tree: the help files as shipped, the GUI configuration and the movie "Unnamed"."""
import filecmp
import os

from steps import MAIN_WINDOW, PREFERENCES, Journey

LIMIT = 4096

with Journey("first_start_full_disk") as j:
    shipped = os.path.join(os.path.dirname(j.program), "var")
    j.start(file_limit=LIMIT)
    question = j.window("Attention!")
    j.click(question, "Continue")
    j.gone(question)

    told = j.window("Attention!")
    j.screenshot(told, "write_error")
    text = told.message()
    # The path wraps over the message's lines.
    path = text.replace(" ", "")
    j.check(text.startswith("Write error to file \"") and
            text.endswith("\". The result is damaged.") and
            any(f"{j.data_root()}/var/{sub}/{name}".replace(" ", "") in path
                for sub in ("charmaps", "langs") for name in os.listdir(os.path.join(shipped, sub))
                if os.path.getsize(os.path.join(shipped, sub, name)) > LIMIT),
            f'after the failed set-up the message reads "{text}", naming no file too big to write')
    j.check(not os.path.exists(os.path.join(j.data_root(), "var")),
            "the half-made data tree var/ stays, so the next start counts it as set up")
    j.click(told, "OK.")
    j.gone(told)
    main = j.window(MAIN_WINDOW)
    j.quit(main)

    j.start(fresh=False)
    question = j.window("Attention!")
    j.check(question.message().startswith(
        "The program seems to be running for the first time on this system."),
        f'the start with room asks "{question.message()}", not the first-run question')
    j.click(question, "Continue")
    j.gone(question)
    update = j.window("Attention!")
    j.click(update, "Continue")
    j.gone(update)
    j.main_window_with_movie("Unnamed")
    preferences = j.window(PREFERENCES)
    j.click(preferences, "Continue")
    j.gone(preferences)
    main = j.main_window_with_movie("Unnamed")
    for name in ("englhelp.lng", "engldocs.lng"):
        made = os.path.join(j.data_root(), "var", "langs", name)
        j.check(os.path.isfile(made) and
                filecmp.cmp(made, os.path.join(shipped, "langs", name), shallow=False),
                f"the help file {name} is not in the data tree as shipped")
    j.check("background AntiqueWhite3" in j.file_text("var", "gcnf"),
            "the default GUI configuration var/gcnf was not written")
    j.check("Unnamed" in j.file_text("var", "admin", "dfmv"),
            "the movie list var/admin/dfmv does not name the movie Unnamed")
    j.quit(main)
