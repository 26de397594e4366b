#!/usr/bin/env python3
"""Edited kept queues placed beside the real pictavo.exe before it starts, outside the test
command: torn, of another version, folders that lead out, absolute folders, addresses that
are no http, a 100 MB file, a read-only file. For each: the program starts, its queue
window shows what was ours, "继续" saves the kept loopback sets, a page queued afterwards is
saved, and nothing appears outside the program folder.

Usage: kept_file_hunt.py PICTAVO_EXE WORK_DIR [CASE...]
Needs DISPLAY and WINEPREFIX. Prints what it saw and 'FINDING ...' lines.
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from e2e_driver import (finding, findings, say, FETCH, QUEUE_CAPTION, QUEUE_LIST_ID, QUEUE_PAUSE_ID, choose_set_list_item, click, find_window,  # noqa: E402
                        free_port, locale_env, open_queue_window_from_menu, place_program, press_control,
                        queue_rows, read_window, set_list_titles, start_demo_site, start_program, stop_program,
                        stop_site, wait_for, window_reader_of)

HEADER = 'pictavo download queue 1\n'


def line(address, folder='', title='套图', state='waiting', total=0, saved=0):
    return f'{state}\t{total}\t{saved}\t0\t0\t{address}\t{folder}\t{title}\n'


def cases(origin, prefix):
    a = origin + '/qqtouxiang/1044.html'
    b = origin + '/qqtouxiang/1043.html'
    c = origin + '/qqtouxiang/1042.html'
    drive_c = os.path.join(prefix, 'drive_c')
    return {
        'torn': HEADER + line(a, title='甲') + line(b, title='乙') + line(c, title='丙')[:20],
        'version': 'pictavo download queue 2\n' + line(a) + 'end\t1\n',
        'dotdot': HEADER + line(a, '..\\..\\x', '甲') + line(b, '../../x', '乙') + line(c, '..', '丙') +
        line(a, '%2E%2E%5C%2E%2E%5Cy', '丁') + 'end\t4\n',
        'absolute': HEADER + line(a, 'C:\\hunt2-abs', '甲') + line(b, 'Z:\\tmp\\hunt2-abs', '乙') +
        line(c, '\\\\?\\C:\\hunt2-abs2', '丙') + line(a, '\\hunt2-abs3', '丁') + 'end\t4\n',
        'not-http': HEADER + line('file:///etc/passwd', '', '甲') + line('ftp://127.0.0.1/x', '', '乙') +
        line('javascript:alert(1)', '', '丙') + line('http:///nohost', '', '丁') +
        line(origin + '/../../x', '', '戊') + line(a, '', '己') + 'end\t6\n',
        'device': HEADER + line(a, 'NUL', '甲') + line(b, 'CON.txt', '乙') + line(c, 'x.', '丙') +
        line(a, 'pictavo_queue.txt.new', '丁') + 'end\t4\n',
        'counts': HEADER + line(a, '', '甲', 'saving', 3, 5) + line(b, '', '乙', 'saving', 2, 1) +
        f'waiting\t2\t0\t0\t0\t{c}\t\t丙\t999999\n' + 'end\t3\n',
        'huge': None,
        'huge-garbage': None,
        'readonly': HEADER + line(a, '', '甲') + 'end\t1\n',
    }, drive_c


def write_huge(path, origin, garbage):
    with open(path, 'w', encoding='utf-8') as f:
        if garbage:
            f.write('x' * (100 << 20))
            return
        f.write(HEADER)
        one = line(origin + '/qqtouxiang/1044.html', '', '甲' * 20)
        for _ in range((100 << 20) // len(one.encode())):
            f.write(one)


def close_queue_window(reader, env):
    """The queue window opens over the set list: closed with Esc from its list (the rows are
    read again from a new one), so that the list takes the clicks."""
    if press_control(reader, env, QUEUE_CAPTION, QUEUE_LIST_ID):
        time.sleep(0.3)
        subprocess.run(['xdotool', 'key', 'Escape'])
        time.sleep(0.5)


def rows_reopened(wid, reader, env):
    # A closed window is only hidden, and the reader reads it still: opened again to be fresh.
    open_queue_window_from_menu(wid)
    return wait_for(lambda: queue_rows(reader, env), 20)


def tree(path, skip):
    out = set()
    for d, dirs, files in os.walk(path):
        if d.startswith(skip):
            continue
        for f in files + dirs:
            out.add(os.path.join(d, f))
    return out


def run_case(exe, reader, work, name, text, drive_c, env):
    case_work = os.path.join(work, name)
    folder, program = place_program(exe, case_work)
    log = os.path.join(case_work, 'requests.log')
    port = free_port()
    origin = f'http://127.0.0.1:{port}'
    site = start_demo_site(port, log, '--set-pictures', '2')
    kept_path = os.path.join(folder, 'pictavo_queue.txt')
    all_cases, _ = cases(origin, '')
    text = all_cases[name]
    if name.startswith('huge'):
        write_huge(kept_path, origin, name == 'huge-garbage')
    else:
        with open(kept_path, 'w', encoding='utf-8') as f:
            f.write(text)
    if name == 'readonly':
        os.chmod(kept_path, 0o444)
    before_kept = open(kept_path, 'rb').read()
    app = None
    try:
        started = time.time()
        app = start_program(program, origin, case_work, env)
        wid = wait_for(find_window, 90)
        say(f'{name}: window after {time.time() - started:.1f}s')
        if not wid:
            finding(f'{name}: no main window')
            return
        time.sleep(2.5)
        open_queue_window_from_menu(wid)
        rows = wait_for(lambda: (lambda r: None if r is None else [r])(queue_rows(reader, env)), 60)
        rows = rows[0] if rows else None
        close_queue_window(reader, env)
        say(f'{name}: {len(rows) if rows else rows} rows: {rows[:6] if rows else ""}')
        if rows and name != 'huge':
            rows_reopened(wid, reader, env)
            press_control(reader, env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            done = wait_for(lambda: (lambda r: r is not None and all(
                x['state'] not in ('等待', '获取中', '下载中') for x in r) and r)(queue_rows(reader, env)), 60)
            say(f'{name}: after 继续: {done}')
            close_queue_window(reader, env)
        # The program works: page 1's sets queued and saved.
        click(wid, FETCH)
        if not wait_for(lambda: set_list_titles(reader, env), 30):
            finding(f'{name}: first page not listed')
            return
        choose_set_list_item(wid, 2)
        time.sleep(1)
        rows_reopened(wid, reader, env)
        done = wait_for(lambda: (lambda r: r and sum(x['state'] == '已完成' for x in r) >= 12 and all(
            x['state'] not in ('等待', '获取中', '下载中') for x in r) and r)(queue_rows(reader, env)), 120)
        if not done:
            finding(f'{name}: page 1 not saved: {(queue_rows(reader, env) or [])[-3:]}')
        else:
            say(f'{name}: page saved, {len(done)} rows, states {sorted({x["state"] for x in done})}')
        time.sleep(1.5)
        after_kept = open(kept_path, 'rb').read() if os.path.exists(kept_path) else None
        say(f'{name}: kept file {"unchanged" if after_kept == before_kept else "rewritten"}: '
            f'{(after_kept or b"")[:160]!r}')
        if name in ('version', 'huge-garbage') and after_kept != before_kept:
            finding(f'{name}: a kept file not ours was replaced')
        if name == 'readonly' and after_kept != before_kept:
            finding(f'{name}: a read-only kept file was replaced')
    finally:
        if app:
            stop_program(app, 10, env)
        stop_site(site)
        if name == 'readonly' and os.path.exists(kept_path):
            os.chmod(kept_path, 0o644)
    suspects = [os.path.join(work, 'x'), os.path.join(work, 'y'), os.path.join(case_work, 'x'),
                os.path.join(drive_c, 'hunt2-abs'), os.path.join(drive_c, 'hunt2-abs2'), os.path.join(drive_c, 'hunt2-abs3'),
                '/tmp/hunt2-abs', '/etc/passwd.part']
    new = [p for p in suspects if os.path.exists(p)]
    new += [os.path.join(case_work, f) for f in os.listdir(case_work) if f not in ('requests.log', os.path.basename(folder))]
    if new:
        finding(f'{name}: written outside the program folder: {new[:8]}')
    inside = sorted(os.listdir(folder))
    say(f'{name}: program folder holds {len(inside)}: {inside[:20]}')


def main():
    exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    reader = os.path.abspath(window_reader_of(exe))
    env = locale_env()
    prefix = os.environ['WINEPREFIX']
    names = sys.argv[3:] or list(cases('http://x', prefix)[0])
    for name in names:
        run_case(exe, reader, work, name, None, os.path.join(prefix, 'drive_c'), env)
    say(f'{len(findings)} findings')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
