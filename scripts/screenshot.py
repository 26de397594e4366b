#!/usr/bin/env python3
"""Drives a running Pictavo as a user would until its main window lists the first page of
the first category and previews the first picture of the first set, then saves the window
(and only the window) as a PNG, made smaller by optipng where it is installed.

Usage: screenshot.py FILE REQUEST_LOG [--queue FILE2 ORIGIN WINDOW_READER]
Needs DISPLAY; REQUEST_LOG is the demo site's --log, so that each click is known to have
reached the site. When a step does not show what it should it exits 1 and saves the whole
screen as FILE-failed.png instead.

With --queue it goes on: the page's sets queued from the set list's menu, "下载队列" opened
from the main menu, and, once the first set is saved and the second has its first eight
pictures (the demo site at ORIGIN holds every set's ninth picture back), "暂停"; then the
queue window alone is saved as FILE2. The window reader (tests/e2e/window_reader.cpp)
tells when the rows read so.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
import urllib.request  # noqa: E402

from e2e_driver import (FETCH, FIRST_PICTURE, FIRST_ROW, LIST_AREA, PREVIEW_AREA, QUEUE_CAPTION,  # noqa: E402
                        QUEUE_PAUSE_ID, TABS_AREA, choose_set_list_item, click, find_window,
                        open_queue_window_from_menu, press_control, queue_rows, read_window, requests,
                        unique_colours, wait_for, xdotool)


def capture(wid, path):
    # Quiet: a window found by its caption may not be viewable for a moment yet.
    subprocess.run(['/usr/bin/import', '-window', wid, path], stderr=subprocess.DEVNULL, check=False)
    return path


def shows(wid, scratch, area, colours):
    return unique_colours(capture(wid, scratch), *area) > colours


def save_png(scratch, out):
    # No time stamps or other text chunks: the same view gives the same file.
    subprocess.run(['/usr/bin/convert', scratch, '-strip', '-define', 'png:compression-level=9', out],
                   check=True)
    if shutil.which('optipng'):
        subprocess.run(['optipng', '-quiet', '-o5', '-strip', 'all', out], check=False)
    print(f'screenshot: {out} ({os.path.getsize(out)} bytes)')


def mouse_away():
    # Off the window, away from Wine's notification area: no hover mark in the picture.
    width, height = xdotool('getdisplaygeometry').split()
    xdotool('mousemove', str(int(width) - 1), str(int(height) - 1))
    time.sleep(1)


def fail(out, what):
    failed = os.path.splitext(out)[0] + '-failed.png'
    capture('root', failed)
    sys.exit(f'screenshot: {what}; the screen then: {failed}')


def queue_screenshot(wid, out, origin, reader, log, earlier, scratch):
    """The first page's sets queued and paused with the first set saved and eight pictures
    of the second: the queue window saved as OUT."""
    env = dict(os.environ)
    # Every set's ninth picture waits: the second set (30 pictures) stops at eight.
    with urllib.request.urlopen(f'{origin}/__control/fault?name=picture-stall&on=1&value=9', timeout=10) as answer:
        answer.read()
    first_set, second_set = '/qqtouxiang/1045.html', '/qqtouxiang/1044.html'
    choose_set_list_item(wid, 2)  # "下载本页全部套图"
    if not wait_for(lambda: first_set in requests(log)[earlier:], 30):
        fail(out, 'the page menu queued nothing')
    open_queue_window_from_menu(wid)
    if not wait_for(lambda: queue_rows(reader, env), 30):
        fail(out, 'the queue window did not open')

    def held():
        rows = queue_rows(reader, env) or []
        return (len(rows) == 12 and rows[0]['state'] == '已完成' and rows[1]['saved'] == '8/30'
                and second_set in requests(log)[earlier:] and '/uploads/allimg/1044/9.jpg' in requests(log)[earlier:])
    if not wait_for(held, 60):
        fail(out, f'the queue did not come to the second set\'s ninth picture: {queue_rows(reader, env)}')
    press_control(reader, env, QUEUE_CAPTION, QUEUE_PAUSE_ID)

    def paused():
        rows = queue_rows(reader, env) or []
        caption = read_window(reader, env, 'text', QUEUE_CAPTION, hex(QUEUE_PAUSE_ID))
        return rows and caption == ['继续'] and all(r['state'] == '已暂停' for r in rows[1:])
    if not wait_for(paused, 30):
        fail(out, f'"暂停" did not pause the queue: {queue_rows(reader, env)}')
    queue = next((w for w in xdotool('search', '--onlyvisible', '--name', f'^{QUEUE_CAPTION}$').split()), None)
    if not queue:
        fail(out, 'no queue window on the screen')
    mouse_away()
    capture(queue, scratch)
    save_png(scratch, out)


def main():
    out, log = os.path.abspath(sys.argv[1]), sys.argv[2]
    queue_out = None
    if len(sys.argv) == 7 and sys.argv[3] == '--queue':
        queue_out, origin, reader = os.path.abspath(sys.argv[4]), sys.argv[5], sys.argv[6]
    elif len(sys.argv) != 3:
        sys.exit('usage: screenshot.py FILE REQUEST_LOG [--queue FILE2 ORIGIN WINDOW_READER]')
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
                fail(out, f'{name} did not show')
            time.sleep(1.5)
        mouse_away()
        capture(wid, scratch)
        save_png(scratch, out)
        if queue_out:
            queue_screenshot(wid, queue_out, origin, reader, log, earlier, scratch)


if __name__ == '__main__':
    main()
