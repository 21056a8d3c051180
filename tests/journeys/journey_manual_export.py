#!/usr/bin/env python3
"""The user manual exported as HTML from the command line (-g langid name): on a data root that
was never started the manual shipped with the program is written, the same page as after the
first start; a page that cannot be written, and an installation without its manual, are told on
the output and end the run with a failure status, leaving no file. A run whose write of the
page over a good one fails half-way (its files limited to half the page's size) is told the same
way and leaves the good page whole, with nothing beside it. The pages are read with xmllint: every link of the contents reaches an anchor of the
page."""
import os
import subprocess

from steps import Journey

PAGE = "manual.html"


def anchors_and_links(j, path):
    """The anchor names and the link targets of the page, as xmllint reads them."""
    def values(attribute):
        result = subprocess.run(["xmllint", "--html", "--xpath", f"//a/@{attribute}", path],
                                capture_output=True, text=True, timeout=60)
        j.check(result.returncode == 0, f"xmllint finds no {attribute} in {path}: {result.stderr[:300]}")
        return [v.split("=", 1)[1].strip().strip('"') for v in result.stdout.split()]
    return set(values("name")), values("href")


def check_page(j, path):
    j.check(os.path.isfile(path), f"-g wrote no {path}")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    j.check(text.startswith("<!DOCTYPE html><HTML>\n<HEAD>\n"), f"{path} begins {text[:80]!r}")
    j.check("<TITLE>User manual in English" in text and text.endswith("</HTML>\n"),
            f"{path} is not a whole manual page: it ends {text[-80:]!r}")
    names, links = anchors_and_links(j, path)
    j.check(len(names) > 50, f"{path} holds {len(names)} topics")
    lost = [link for link in links if link.startswith("#") and link[1:] not in names]
    j.check(not lost, f"links of {path} lead nowhere: {lost[:10]}")
    return text


with Journey("manual_export") as j:
    # An installation that lacks its manual: nothing to export, and the run says so.
    j.install()
    os.remove(os.path.join(j.folder, "program", "var", "langs", "engldocs.lng"))
    status, output = j.command("-g", "ENGL", PAGE)
    j.check(status == 1, f"-g without a manual ended with status {status}, output {output!r}")
    j.check("no manual found" in output, f"-g without a manual printed {output!r}")
    j.check(not os.path.exists(os.path.join(j.folder, PAGE)), "-g without a manual left a page")

    # A data root never started: the shipped manual is exported.
    j.install()
    status, output = j.command("-g", "ENGL", PAGE)
    j.check(status == 0, f"-g ended with status {status}, output {output!r}")
    first = check_page(j, os.path.join(j.folder, PAGE))

    # The run that writes the page again fails half-way: the page exported before stays.
    limit = len(first.encode("utf-8")) // 2
    log = os.path.join(j.data_root(), "tamlodbg")
    j.check(os.path.getsize(log) < limit // 2, "the log is too large for the limit of the "
                                               "program's files")
    status, output = j.command("-g", "ENGL", PAGE, file_limit=limit)
    j.check(status == 1 and f"cannot write {PAGE}" in output,
            f"-g with its write cut short ended with status {status}, output {output!r}")
    with open(os.path.join(j.folder, PAGE), encoding="utf-8") as f:
        kept = f.read()
    j.check(kept == first, f"the page exported before is {len(kept)} bytes after the cut "
                           f"run, not the {len(first)} bytes it was")
    beside = [n for n in os.listdir(j.folder) if n.startswith(PAGE) and n != PAGE]
    j.check(not beside, f"the cut run left {beside} beside the page")

    # A page that cannot be created.
    missing = os.path.join(j.folder, "no such folder", PAGE)
    status, output = j.command("-g", "ENGL", missing)
    j.check(status == 1, f"-g into a missing folder ended with status {status}")
    j.check(f"cannot write {missing}" in output, f"-g into a missing folder printed {output!r}")
    j.check(not os.path.exists(missing), f"{missing} was made")

    # Only one argument after -g.
    status, output = j.command("-g", PAGE)
    j.check(status == 1 and "two args required" in output,
            f"-g with one argument ended with status {status}, output {output!r}")

    # After the first start the data tree's copy of the manual gives the same page.
    main = j.first_start()
    j.quit(main)
    status, output = j.command("-g", "ENGL", "again.html")
    j.check(status == 0, f"-g after the first start ended with status {status}, output {output!r}")
    again = check_page(j, os.path.join(j.folder, "again.html"))
    j.check(again == first, "the page of the started data root differs from the one exported before")
