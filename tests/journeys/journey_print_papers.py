#!/usr/bin/env python3
"""Printing the x-sheet on every paper the printer dialog offers: 120 frames exposed on level A,
"Print" with "50 rows/page" (and A4 landscape with "100 rows/page" too), the paper chosen in the
dialog, the job written "To file". Ghostscript renders every page on a sheet of the paper's size,
lying as the paper lies (A4 landscape wider than high), and each page's sheet is drawn whole: its
rules span the printable width, inside the sheet's margins, so no part of it is cut off."""
import os
import subprocess

from steps import Journey

RESOLUTION = 24  # dots per inch: enough to find the rules, quick to render
# The paper's sheet (width, height) and printable width in points, as the dialog names it.
PAPERS = {
    "Letter": ((612, 792), 516),
    "Legal": ((612, 1008), 516),
    "A4": ((595, 842), 499),
    "A4 (LS)": ((842, 595), 746),
    "A3": ((842, 1191), 746),
}


def dots(points):
    return points * RESOLUTION / 72


def rendered_pages(j, path):
    """Renders every page of the job in colour; answers the size of each page's image and the
    box (x, y, width, height) of what is drawn on it."""
    pages = os.path.join(j.folder, "pages")
    subprocess.run(["rm", "-rf", pages], check=True)
    os.makedirs(pages)
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                             f"-r{RESOLUTION}", "-o", os.path.join(pages, "page-%03d.png"), path],
                            capture_output=True, text=True, timeout=120)
    j.check(result.returncode == 0 and "Error" not in result.stdout + result.stderr,
            f"Ghostscript fails on {path}: {(result.stdout + result.stderr)[:300]}")
    found = []
    for name in sorted(os.listdir(pages)):
        shown = subprocess.run(["convert", os.path.join(pages, name), "-fuzz", "10%", "-format",
                                "%w %h %@", "info:"], capture_output=True, text=True,
                               check=True).stdout.split()
        width, height = int(shown[0]), int(shown[1])
        box, x, y = shown[2].replace("+", " ").split()
        box_width, box_height = (int(v) for v in box.split("x"))
        found.append(((width, height), (int(x), int(y), box_width, box_height)))
    return found


with Journey("print_papers") as j:
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "shot-1", 120)
    shown_paper = "Letter"
    for paper, rows in [(p, 50) for p in PAPERS] + [("A4 (LS)", 100)]:
        (sheet_width, sheet_height), printable = PAPERS[paper]
        j.choose(xsheet, "Print", f"{rows} rows/page")
        dialog = j.window("Printing...", timeout=10)
        if shown_paper != paper:
            j.choose(dialog, shown_paper, paper)
            shown_paper = paper
        job = os.path.join(j.folder, f"{paper.replace(' ', '').replace('(', '-').strip(')')}-{rows}.ps")
        j.print_to_file(job, rows=rows)
        pages = rendered_pages(j, job)
        wanted = 3 if rows == 50 else 2
        j.check(len(pages) == wanted, f"{paper} with {rows} rows prints {len(pages)} pages, not {wanted}")
        for number, ((width, height), (x, y, drawn_width, drawn_height)) in enumerate(pages, 1):
            where = f"page {number} on {paper} ({rows} rows)"
            j.check(abs(width - dots(sheet_width)) <= 1 and abs(height - dots(sheet_height)) <= 1,
                    f"{where} is rendered on a sheet of {width} x {height} dots, not "
                    f"{dots(sheet_width):.0f} x {dots(sheet_height):.0f}")
            j.check(x > 0 and y > 0 and x + drawn_width < width and y + drawn_height < height,
                    f"{where} is drawn to the sheet's edge ({drawn_width} x {drawn_height} at {x}, {y} "
                    f"on {width} x {height}): a part of it is cut off")
            j.check(abs(drawn_width - dots(printable)) <= 3,
                    f"{where} is drawn {drawn_width} dots wide, not the printable "
                    f"{dots(printable):.0f}")
    j.quit(main, answer="Don't save")
