"""What the end-to-end runs and the README's screenshot share: the program's caption and
folder names, places in its window, the result lines, starting the demo site and the
program, and driving the screen with xdotool."""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

CAPTION = 'Pictavo [Brumek专版  由Sarnet小组_By:Ondrel开发]'
# Korean letters, an umlaut and an emoji: none of them is in GBK.
PROGRAM_FOLDER = 'Pictavo 한글 Größe 😀'
SAVED_NAME = '转载注明出处QQ：4827163950（{}）.jpg'

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE64 = '/usr/lib/wine/wine64'

# Places in the window (the frame's layout): the page panel starts at (3, 81).
FETCH = (3 + 22 + 50, 81 + 324 + 11)         # "获取"
FIRST_ROW = (3 + 8 + 60, 81 + 8 + 30)        # the first set of the list
FIRST_PICTURE = (3 + 8 + 60, 81 + 184 + 8)   # the set's first picture address
BATCH = (3 + 397 + 50, 81 + 324 + 11)        # "开始下载" / "停止下载"
NEXT_PAGE = (3 + 271 + 50, 81 + 324 + 11)    # "下一页"
STATUS_LINE = (200, 473 - 13)                # the status line's text
# Areas (x, y, width, height) that are plain until the tab row is drawn, the list is filled
# or a picture previewed.
TABS_AREA = (5, 27, 60, 52)
LIST_AREA = (3 + 10, 81 + 30, 300, 100)
PREVIEW_AREA = (3 + 324, 81 + 107, 195, 195)

# The queue window and the controls the window reader reads there (app/main/queue_window.h),
# and the category page's set list (app/pages/category_page.cpp).
QUEUE_CAPTION = '下载队列'
QUEUE_LIST_ID = 0x7201
QUEUE_PAUSE_ID = 0x7106  # "暂停" / "继续"
SET_LIST_ID = 101
# The queue window's row: its cells as the window reader prints them.
QUEUE_COLUMNS = ('number', 'title', 'saved', 'skipped', 'failed', 'state')

# Every check's name and outcome, in order; a run fails when any failed.
results = []
# How often a wait looks again; the emulated 32-bit run looks less often.
poll_seconds = 0.2


# What a hunt (a run outside the test command) saw go wrong, in order; it fails on any.
findings = []


def say(text):
    print(text, flush=True)


def finding(text):
    findings.append(text)
    say('FINDING ' + text)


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


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def locale_env(locale='zh_CN.UTF-8'):
    # LANG alone leaves Wine on code page 1252.
    return dict(os.environ, LANG=locale, LC_ALL=locale)


def place_program(exe, work):
    """A fresh WORK_DIR with the program copied into a folder whose name GBK cannot hold.
    Returns (that folder, the copied program)."""
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, PROGRAM_FOLDER)
    os.makedirs(folder)
    program = os.path.join(folder, 'pictavo.exe')
    shutil.copy(exe, program)
    return folder, program


def start_demo_site(port, log_path, *options):
    return subprocess.Popen([sys.executable, os.path.join(ROOT, 'tools', 'demo_site', 'demo_site.py'),
                             '--port', str(port), '--log', log_path, *options],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_site(site):
    site.send_signal(signal.SIGTERM)
    try:
        site.wait(5)
    except subprocess.TimeoutExpired:
        site.kill()


def start_program(program, site, cwd, env, wine=WINE64, stderr=subprocess.DEVNULL):
    return subprocess.Popen([wine, program, '--site', site], cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=stderr)


def stop_program(app, seconds, env=None):
    """Ends the program with its Wine server, killing it when it outlives SECONDS."""
    if app.poll() is None:
        subprocess.run(['/usr/lib/wine/wineserver', '-k'], env=env, check=False)
        try:
            app.wait(seconds)
        except subprocess.TimeoutExpired:
            app.kill()


def start_run(exe, work, *site_options, wine=WINE64, stderr_name=None):
    """The program copied into a fresh WORK_DIR (see place_program), the demo site on a free
    port logging to WORK_DIR/requests.log, and the program started on it under the Chinese
    locale, its error output in WORK_DIR/STDERR_NAME if named. Returns (folder, program,
    request log, origin, site, env, program process)."""
    folder, program = place_program(exe, work)
    log_path = os.path.join(work, 'requests.log')
    port = free_port()
    origin = f'http://127.0.0.1:{port}'
    site = start_demo_site(port, log_path, *site_options)
    env = locale_env()
    stderr = open(os.path.join(work, stderr_name), 'wb') if stderr_name else subprocess.DEVNULL
    app = start_program(program, origin, work, env, wine=wine, stderr=stderr)
    return folder, program, log_path, origin, site, env, app


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True).stdout.strip()


def click(wid, place, settle=0.2):
    xdotool('mousemove', '--window', wid, str(place[0]), str(place[1]))
    time.sleep(settle)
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


def choose_exit_from_tray(app, tray, waits, exit_seconds):
    """Right-clicks the notification-area icon and picks its menu's last item, "退出",
    pausing WAITS (after the move, the click and the key) for the menu to follow. Returns the
    program's exit code (None when it has not ended within EXIT_SECONDS) and the seconds
    it took after the choice."""
    after_move, after_click, after_key = waits
    xdotool('mousemove', '--window', tray, '8', '8')
    time.sleep(after_move)
    xdotool('click', '3')
    time.sleep(after_click)
    xdotool('key', 'Up')  # the last item, "退出"
    time.sleep(after_key)
    asked = time.time()
    xdotool('key', 'Return')
    try:
        code = app.wait(exit_seconds)
    except subprocess.TimeoutExpired:
        code = None
    return code, time.time() - asked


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


def browse(wid, log_path, prefix, seconds, pauses, settle=0.2):
    """"获取" on the first page, then the first set, then its first picture, as many of these
    as PAUSES has pauses: a check each that the site was asked, then the pause for the
    window to show it."""
    steps = ((FETCH, 'fetch-requests-list', '/qqtouxiang/'),
             (FIRST_ROW, 'row-opens-set', '/qqtouxiang/1045.html'),
             (FIRST_PICTURE, 'address-previewed', '/uploads/allimg/1045/1.jpg'))
    for (place, name, path), pause in zip(steps, pauses):
        click(wid, place, settle)
        check(f'{prefix}-{name}', wait_for(lambda: requested(log_path, path), seconds))
        time.sleep(pause)


def check_list_and_preview(shot, left, top, prefix):
    """The screenshot SHOT of the window at (LEFT, TOP) shows a filled list and a picture."""
    check(f'{prefix}-list-filled',
          unique_colours(shot, left + LIST_AREA[0], top + LIST_AREA[1], *LIST_AREA[2:]) > 10)
    check(f'{prefix}-preview-shows-picture',
          unique_colours(shot, left + PREVIEW_AREA[0], top + PREVIEW_AREA[1], *PREVIEW_AREA[2:]) > 50)


def window_reader_of(exe):
    """The window reader built beside the program of the win64 tree."""
    return os.path.join(os.path.dirname(exe), '..', '..', 'tests', 'e2e', 'window_reader.exe')


def read_window(reader, env, *args):
    """Runs the window reader (tests/e2e/window_reader.cpp) under wine64 in the program's
    prefix and display. Returns its lines, or None when it found nothing or failed."""
    try:
        done = subprocess.run([WINE64, reader, *args], env=env, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        return None
    return done.stdout.decode('utf-8').splitlines()


def queue_rows(reader, env):
    """The queue window's rows as dicts of QUEUE_COLUMNS; None while it is not there."""
    lines = read_window(reader, env, 'rows', QUEUE_CAPTION, hex(QUEUE_LIST_ID))
    if lines is None:
        return None
    return [dict(zip(QUEUE_COLUMNS, line.split('\t'))) for line in lines]


def set_list_titles(reader, env):
    """The titles the main window's shown set list lists (its second column)."""
    lines = read_window(reader, env, 'rows', CAPTION, str(SET_LIST_ID))
    return None if lines is None else [line.split('\t')[1] for line in lines if '\t' in line]


def press_control(reader, env, caption, control_id):
    """A real click in the middle of a control of a top-level window; False when it is not there."""
    rect = read_window(reader, env, 'rect', caption, hex(control_id))
    if not rect:
        return False
    x, y, w, h = (int(v) for v in rect[0].split())
    xdotool('mousemove', str(x + w // 2), str(y + h // 2))
    time.sleep(0.2)
    xdotool('click', '1')
    return True


def choose_set_list_item(wid, ups, settle=0.3):
    """A right-click on the set list's first row, then its menu's item UPS from the bottom
    ("下载本分类全部套图" is 1, "下载本页全部套图" 2, "下载此套图" 3)."""
    xdotool('mousemove', '--window', wid, str(FIRST_ROW[0]), str(FIRST_ROW[1]))
    time.sleep(settle)
    xdotool('click', '3')
    time.sleep(1.0)
    for _ in range(ups):
        xdotool('key', 'Up')
        time.sleep(settle)
    xdotool('key', 'Return')


def open_queue_window_from_menu(wid, settle=0.3):
    """"下载队列" from the main menu, popped up by a right-click on the status line: from
    the bottom "退出", "显示程序", "访问官网", then "下载队列"."""
    xdotool('mousemove', '--window', wid, str(STATUS_LINE[0]), str(STATUS_LINE[1]))
    time.sleep(settle)
    xdotool('click', '3')
    time.sleep(1.0)
    for _ in range(4):
        xdotool('key', 'Up')
        time.sleep(settle)
    xdotool('key', 'Return')
