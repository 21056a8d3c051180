#!/usr/bin/env python3
"""Printing the camera field view: the x-sheet's mover level window, "Print" under its camera
view, the field-view dialog's "Print", the printer dialog's output "To file"; Ghostscript renders
the page and ps2ascii reads the header. A file in a folder that does not exist is told in a
message naming it, and nothing is written."""
import os

from steps import Journey

with Journey("print_field_view") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    camera = j.mover_window(xsheet)
    j.screenshot(camera, "camera_view")
    j.click(camera, "Print", "button")
    field_view = j.window("Printing the camera field view", timeout=10)
    j.screenshot(field_view, "field_view_dialog")
    j.click(field_view, "Print", "button")
    job = os.path.join(j.folder, "field_view.ps")
    j.print_to_file(job)
    pages, text = j.check_postscript(job, "Tamlo")
    j.check(pages == 1, f"the field view prints on {pages} pages")
    j.check("shot-1" in text, "the header does not name the scene")

    # A file in a folder that does not exist is told, not printed.
    j.click(camera, "Print", "button")
    field_view = j.window("Printing the camera field view", timeout=10)
    j.click(field_view, "Print", "button")
    j.print_to_file(os.path.join(j.folder, "missing-folder", "field_view.ps"), wait=False)
    j.print_refused(os.path.join(j.folder, "missing-folder", "field_view.ps"))
    j.quit(main)
