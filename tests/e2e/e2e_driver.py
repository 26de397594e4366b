"""What the end-to-end runs and the README's screenshot share: the program's caption and
folder names, places in its window, the result lines, and driving the screen with xdotool."""
import json
import subprocess
import time

CAPTION = 'Pictavo [Brumek专版  由Sarnet小组_By:Ondrel开发]'
# Korean letters, an umlaut and an emoji: none of them is in GBK.
PROGRAM_FOLDER = 'Pictavo 한글 Größe 😀'
SAVED_NAME = '转载注明出处QQ：4827163950（{}）.jpg'

# Places in the window (the frame's layout): the page panel starts at (3, 81).
FETCH = (3 + 22 + 50, 81 + 324 + 11)         # "获取"
FIRST_ROW = (3 + 8 + 60, 81 + 8 + 30)        # the first set of the list
FIRST_PICTURE = (3 + 8 + 60, 81 + 184 + 8)   # the set's first picture address
BATCH = (3 + 397 + 50, 81 + 324 + 11)        # "开始下载" / "停止下载"
# Areas (x, y, width, height) that are plain until the tab row is drawn, the list is filled
# or a picture previewed.
TABS_AREA = (5, 27, 60, 52)
LIST_AREA = (3 + 10, 81 + 30, 300, 100)
PREVIEW_AREA = (3 + 324, 81 + 107, 195, 195)

# Every check's name and outcome, in order; a run fails when any failed.
results = []
# How often a wait looks again; the emulated 32-bit run looks less often.
poll_seconds = 0.2


def check(name, ok, detail=''):
    results.append((name, bool(ok)))
    print(f'{name} {"passed" if ok else "failed"}' + (f'  ({detail})' if detail and not ok else ''), flush=True)


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(poll_seconds)
    return predicate()


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True).stdout.strip()


def click(wid, xy):
    xdotool('mousemove', '--window', wid, str(xy[0]), str(xy[1]))
    time.sleep(0.3)
    xdotool('click', '1')


def find_window():
    for wid in xdotool('search', '--name', r'^Pictavo \[Brumek').split():
        if xdotool('getwindowname', wid) == CAPTION:
            return wid
    return None


def find_tray_icon():
    """The program's icon in Wine's own notification area (there is no other host under Xvfb)."""
    for name in ('Wine System Tray', ''):
        for wid in xdotool('search', '--onlyvisible', '--classname', 'explorer.exe').split():
            if not name or xdotool('getwindowname', wid) == name:
                return wid
    return None


def unique_colours(path, x, y, w, h):
    out = subprocess.run(['/usr/bin/convert', path, '-crop', f'{w}x{h}+{x}+{y}', '+repage', '-unique-colors',
                          '-format', '%w', 'info:'], capture_output=True, text=True).stdout.strip()
    return int(out or 0)


def requests(log_path):
    """The paths the demo site's request log names, in order."""
    try:
        with open(log_path, encoding='utf-8') as log:
            return [json.loads(line).get('path') for line in log if line.strip()]
    except OSError:
        return []


def requested(log_path, path):
    return path in requests(log_path)
