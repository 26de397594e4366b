#!/usr/bin/env python3
"""The real 32-bit pictavo.exe under 32-bit Wine in the emulator, driven as a user would
with xdotool: the list, a set, a preview, the set's batch saved byte for byte, a batch
stopped with "停止下载", and "退出" from the notification-area menu.

Usage: program32_e2e.py PICTAVO_EXE WORK_DIR
Needs DISPLAY (an Xvfb screen) and WINEPREFIX (a win32 prefix) in the environment, and the
runtime scripts/win32/prepare makes. Prints one 'NAME passed|failed' line per check and
exits non-zero when any failed. Waits are long: under the emulator a click can take
seconds to show.
"""
import os
import shutil
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import e2e_driver  # noqa: E402
from e2e_driver import (BATCH, SAVED_NAME, browse, check, check_list_and_preview,  # noqa: E402
                        choose_exit_from_tray, find_tray_icon, find_window, requests, results, start_run,
                        stop_program, stop_site, wait_for, xdotool)

e2e_driver.poll_seconds = 0.3  # a click can take seconds to show under the emulator
WINE32 = os.path.join(ROOT, 'scripts', 'win32', 'wine32')
SET_PICTURES = 8  # set 1045, the first of the first list page


def click(wid, place):
    e2e_driver.click(wid, place, settle=0.3)


def served(k):
    with open(os.path.join(ROOT, 'tools', 'demo_site', 'pictures', f'p{13 + k:02d}.jpg'), 'rb') as f:
        return f.read()


def saved_sets(folder):
    return {name: sorted(os.listdir(os.path.join(folder, name))) for name in os.listdir(folder)
            if os.path.isdir(os.path.join(folder, name))}


def saved_pictures(folder):
    """The numbers of the set's pictures that some saved file in a set folder holds byte for
    byte (a later batch in the same run numbers its files on from the earlier ones)."""
    pictures = {served(k): k for k in range(1, SET_PICTURES + 1)}
    whole = set()
    for name in saved_sets(folder):
        for file in os.listdir(os.path.join(folder, name)):
            with open(os.path.join(folder, name, file), 'rb') as f:
                k = pictures.get(f.read())
            if k:
                whole.add(k)
    return whole


def first_set_saved_fully(folder):
    """The one set folder holds the set's pictures under their numbers, byte for byte."""
    sets = saved_sets(folder)
    if len(sets) != 1:
        return False
    path = os.path.join(folder, next(iter(sets)))
    for k in range(1, SET_PICTURES + 1):
        try:
            with open(os.path.join(path, SAVED_NAME.format(k)), 'rb') as f:
                if f.read() != served(k):
                    return False
        except OSError:
            return False
    return len(sets[next(iter(sets))]) == SET_PICTURES


def control(origin, query):
    urllib.request.urlopen(f'{origin}/__control/{query}', timeout=10).read()



def main():
    exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder, _, log_path, origin, site, _, app = start_run(exe, work, '--stall-seconds', '120', wine=WINE32,
                                                          stderr_name='wine.err')
    started = time.time()
    try:
        wid = wait_for(find_window, 240)
        check('e2e32-window-found-by-caption', wid)
        if not wid:
            return
        print(f'e2e32: window after {time.time() - started:.1f} s', flush=True)
        time.sleep(3)

        browse(wid, log_path, 'e2e32', 60, (4, 4, 5), settle=0.3)
        size = dict(line.split('=', 1) for line in xdotool('getwindowgeometry', '--shell', wid).splitlines()
                    if '=' in line)
        shot = os.path.join(work, 'browsed.png')
        subprocess.run(['/usr/bin/import', '-window', 'root', shot], check=False)
        check_list_and_preview(shot, int(size.get('X', 0)), int(size.get('Y', 0)), 'e2e32')

        # The whole set, one picture after the other on the batch's own thread.
        batch_started = time.time()
        click(wid, BATCH)
        check('e2e32-batch-saves-set-byte-identical', wait_for(lambda: first_set_saved_fully(folder), 180),
              f'{saved_sets(folder)}; whole: {sorted(saved_pictures(folder))}')
        print(f'e2e32: set of {SET_PICTURES} saved {time.time() - batch_started:.1f} s after the click', flush=True)

        # A batch stopped while its third picture hangs: nothing after it is asked for, the
        # pictures before it stay whole.
        time.sleep(3)
        for name in saved_sets(folder):
            shutil.rmtree(os.path.join(folder, name))
        control(origin, 'fault?name=picture-stall&value=3')
        third_asked = requests(log_path).count('/uploads/allimg/1045/3.jpg')
        click(wid, BATCH)
        third = wait_for(lambda: requests(log_path).count('/uploads/allimg/1045/3.jpg') > third_asked
                         and saved_pictures(folder) >= {1, 2}, 120)
        check('e2e32-second-batch-reaches-stalled-picture', third, str(sorted(saved_pictures(folder))))
        time.sleep(2)
        click(wid, BATCH)  # now "停止下载"
        time.sleep(5)
        asked = len([p for p in requests(log_path) if p.startswith('/uploads/')])
        # With the fault gone a batch still running would get its third picture and go on.
        control(origin, 'reset')
        time.sleep(20)
        later = [p for p in requests(log_path) if p.startswith('/uploads/')][asked:]
        check('e2e32-stop-ends-batch', not later, str(later))
        check('e2e32-stopped-batch-keeps-earlier-pictures', saved_pictures(folder) >= {1, 2},
              str(sorted(saved_pictures(folder))))
        check('e2e32-program-running-after-stop', app.poll() is None)

        # "退出" from the notification-area icon's menu: exit code 0, saved files as they were.
        before = saved_pictures(folder)
        tray = wait_for(find_tray_icon, 30)
        check('e2e32-tray-icon-shown', tray)
        if tray:
            code, _ = choose_exit_from_tray(app, tray, (0.5, 3, 1), 90)
            check('e2e32-exit-from-tray-menu-code-0', code == 0, f'exit code {code}')
            check('e2e32-saved-pictures-intact-after-exit', saved_pictures(folder) == before,
                  str(sorted(saved_pictures(folder))))
    finally:
        stop_program(app, 20)
        stop_site(site)
        print(f'e2e32: {time.time() - started:.1f} s in all', flush=True)


if __name__ == '__main__':
    main()
    sys.exit(0 if results and all(ok for _, ok in results) else 1)
