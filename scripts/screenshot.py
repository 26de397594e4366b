#!/usr/bin/env python3
"""Drives a running Pictavo as a user would until its main window lists the first page of
the first category and previews the first picture of the first set, then saves the window
(and only the window) as a PNG, made smaller by optipng where it is installed.

Usage: screenshot.py FILE REQUEST_LOG
Needs DISPLAY; REQUEST_LOG is the demo site's --log, so that each click is known to have
reached the site. When a step does not show what it should it exits 1 and saves the whole
screen as FILE-failed.png instead.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
from e2e_driver import (FETCH, FIRST_PICTURE, FIRST_ROW, LIST_AREA, PREVIEW_AREA, TABS_AREA, click,  # noqa: E402
                        find_window, requests, unique_colours, wait_for, xdotool)


def capture(wid, path):
    # Quiet: a window found by its caption may not be viewable for a moment yet.
    subprocess.run(['/usr/bin/import', '-window', wid, path], stderr=subprocess.DEVNULL, check=False)
    return path


def shows(wid, scratch, area, colours):
    return unique_colours(capture(wid, scratch), *area) > colours


def main():
    out, log = os.path.abspath(sys.argv[1]), sys.argv[2]
    # The log is appended to across runs: only what this run asks counts.
    earlier = len(requests(log))

    def asked(path):
        return path in requests(log)[earlier:]

    wid = wait_for(find_window, 120)
    if not wid:
        sys.exit('screenshot: no main window')
    with tempfile.TemporaryDirectory() as scratch_dir:
        scratch = os.path.join(scratch_dir, 'window.png')
        # The tab row is drawn once the frame has painted; clicks before that may be lost.
        if not wait_for(lambda: shows(wid, scratch, TABS_AREA, 20), 30):
            sys.exit('screenshot: the window was not drawn')
        time.sleep(1)
        steps = (
            ('the list', FETCH, '/qqtouxiang/', lambda: shows(wid, scratch, LIST_AREA, 10)),
            ('the set', FIRST_ROW, '/qqtouxiang/1045.html', lambda: True),
            ('the preview', FIRST_PICTURE, '/uploads/allimg/1045/1.jpg',
             lambda: shows(wid, scratch, PREVIEW_AREA, 50)),
        )
        for name, place, path, drawn in steps:
            click(wid, place)
            if not wait_for(lambda: asked(path), 30) or not wait_for(drawn, 30):
                failed = os.path.splitext(out)[0] + '-failed.png'
                capture('root', failed)
                sys.exit(f'screenshot: {name} did not show; the screen then: {failed}')
            time.sleep(1.5)
        # Off the window, away from Wine's notification area: no hover mark in the picture.
        width, height = xdotool('getdisplaygeometry').split()
        xdotool('mousemove', str(int(width) - 1), str(int(height) - 1))
        time.sleep(1)
        capture(wid, scratch)
        # No time stamps or other text chunks: the same view gives the same file.
        subprocess.run(['/usr/bin/convert', scratch, '-strip', '-define', 'png:compression-level=9', out],
                       check=True)
    if shutil.which('optipng'):
        subprocess.run(['optipng', '-quiet', '-o5', '-strip', 'all', out], check=False)
    print(f'screenshot: {out} ({os.path.getsize(out)} bytes)')


if __name__ == '__main__':
    main()
