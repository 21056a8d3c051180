#!/usr/bin/env python3
"""The shared level templates dialog at its first opening of a run: opened from a level's
properties ("Templates..."), it shows its list of templates above its other rows, several rows
high, and a template made "By level" under a typed name is listed there. The screenshot of the
dialog shows the template's name inside the list. A name with accented letters is listed as it
was typed (the list showed the escaped form the program keeps texts in: "Tinte \\:u")."""
from steps import Journey

LIST_ROWS = 5  # rows of the list the dialog must show at its first size
ACCENTED = "Tinte \u00fc"


def templates_list(j, dialog):
    return next((g for g in j.current(dialog).gadgets if g.kind == "list"), None)


with Journey("level_templates") as j:
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "templated", 2)
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.popup_choose(xsheet, (table.rect[0] + 40, table.rect[1] + 12), "Level properties")
    properties = j.window("Level properties", timeout=10)
    j.click(properties, "Templates...")
    dialog = j.window("Shared level templates", timeout=10)

    shown = templates_list(j, dialog)
    j.check(shown is not None, f"the dialog at its first size ({dialog.width} x {dialog.height}) "
                               f"shows no list of templates: {j.current(dialog).texts()}")
    names = j.current(dialog).gadget("Template name:", "label")
    row = names.rect[3] - names.rect[1]
    j.check(shown.rect[3] - shown.rect[1] >= LIST_ROWS * row,
            f"the list of templates is {shown.rect[3] - shown.rect[1]} pixels high, "
            f"less than {LIST_ROWS} rows of {row}")
    j.check(shown.rect[3] <= names.rect[1], "the list of templates reaches over the name field")

    j.replace_text(dialog, j.field_after(dialog, "Template name:"), "ink\n")
    j.click(dialog, "By level")
    j.wait_for('the template "ink" listed', lambda m: any(
        g.kind == "list" and any(r.text == "ink" for r in g.rows) for g in m.get(dialog.id).gadgets),
        timeout=10)
    shot = j.screenshot(dialog, "made")
    listed = next(r for g in j.current(dialog).gadgets if g.kind == "list" for r in g.rows if r.text == "ink")
    j.check_drawn(shot, dialog, listed)

    j.replace_text(dialog, j.field_after(dialog, "Template name:"), ACCENTED + "\n")
    j.click(dialog, "By level")
    rows = j.wait_for("a second template listed", lambda m: next(
        ([r.text for r in g.rows] for g in m.get(dialog.id).gadgets if g.kind == "list" and
         len(g.rows) == 2), None), timeout=10)
    j.screenshot(dialog, "accented")
    j.check(ACCENTED in rows, f'the template "{ACCENTED}" is listed as {rows}')

    j.click(dialog, "Close")
    j.gone(dialog)
    j.close(properties)
    j.quit(main, answer="Don't save")
