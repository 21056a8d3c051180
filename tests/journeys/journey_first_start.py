#!/usr/bin/env python3
"""First start: the first-run question with its text, accepted; the no-update question, accepted;
after the restart the main window shows the new movie "Unnamed" on its button 1, the data tree
and the movie list are on disk, and the first-run preferences lead on."""
from steps import MAIN_WINDOW, PREFERENCES, Journey

with Journey("first_start") as j:
    j.start()
    question = j.window("Attention!")
    shot = j.screenshot(question, "first_run_question")
    j.check(question.message().startswith(
        "The program seems to be running for the first time on this system. If you continue, "
        "some configuration files and directories will be created"),
        f'the first-run question reads "{question.message()}"')
    j.check(sorted(question.texts("button")) == ["Close", "Continue"],
            f"the first-run question offers {question.texts('button')}")
    for line in question.gadgets:
        if line.kind in ("label", "button"):
            j.check_drawn(shot, question, line)
    j.click(question, "Continue")
    j.gone(question)

    update = j.window("Attention!")
    j.screenshot(update, "no_update_question")
    j.check(update.message().startswith("No update file found."),
            f'the no-update question reads "{update.message()}"')
    j.click(update, "Continue")
    j.gone(update)

    main = j.main_window_with_movie("Unnamed")
    button = main.gadget("Unnamed", "button")
    others = [g for g in main.gadgets if g.kind == "button" and g is not button]
    j.check(all(button.rect[1] < g.rect[1] for g in others),
            "the movie's name is not on the main window's first (top) button")
    shot = j.screenshot(main, "main_window")
    j.check_drawn(shot, main, button)
    j.check(j.map.find(MAIN_WINDOW).title == "Tamlo Animation 26MAR",
            f'the main window is titled "{main.title}"')
    j.check("Unnamed" in j.file_text("var", "admin", "dfmv"),
            "the movie list var/admin/dfmv does not name the movie Unnamed")

    preferences = j.window(PREFERENCES)
    j.check('Set your initial preferences, then click "Continue".' in preferences.lines(),
            f"the first-run preferences show {preferences.lines()}")
    j.screenshot(preferences, "first_run_preferences")
    j.click(preferences, "Continue")
    j.gone(preferences)
    j.quit(j.main_window_with_movie("Unnamed"))
