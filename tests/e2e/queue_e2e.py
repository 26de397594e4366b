#!/usr/bin/env python3
"""The download queue's window through the real pictavo.exe under wine64: a page's sets
queued from the set list's menu, the window opened from the main menu, its rows read as a
screen reader reads them (tests/e2e/window_reader.cpp), "暂停" and "继续" pressed with the
mouse; then the queue kept across a kill: killed while its second set is saving, started
again in the same folder, its sets back as "已暂停", "继续" from the window opened by a
click on the status line, and every picture there once, byte for byte.

Usage: queue_e2e.py PICTAVO_EXE WORK_DIR
Needs DISPLAY (an Xvfb screen) and WINEPREFIX in the environment, and the window reader
built beside the program (build/win64/tests/e2e/window_reader.exe). The demo site serves
every set with a few pictures, each of them stopping half-way for a moment, so that a
queue runs long enough to be watched and leaves part files when it is cut. Prints one
'NAME passed|failed' line per check and exits non-zero when any failed.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from e2e_driver import (FETCH, NEXT_PAGE, QUEUE_CAPTION, QUEUE_PAUSE_ID, SAVED_NAME, STATUS_LINE,  # noqa: E402
                        TABS_AREA, check, choose_set_list_item, click, find_window, open_queue_window_from_menu,
                        press_control, queue_rows, read_window, requested, requests, results, set_list_titles,
                        start_program, start_run, stop_program, stop_site, unique_colours, wait_for,
                        window_reader_of)
sys.path.insert(0, os.path.join(ROOT, 'tools', 'demo_site'))
from demo_catalogue import picture_file, picture_path  # noqa: E402

CATALOGUE = json.load(open(os.path.join(ROOT, 'tools', 'demo_site', 'catalogue.json'), encoding='utf-8'))
# 全部头像's second list page: fifteen sets whose titles give fifteen different folders.
PAGE = CATALOGUE['categories'][0]['pages'][1]
PAGE_PATH = '/qqtouxiang/list_2.html'
QUEUE_FILE = 'pictavo_queue.txt'
PICTURES = os.path.join(ROOT, 'tools', 'demo_site', 'pictures')


def served(set_id, k):
    with open(os.path.join(PICTURES, picture_file(set_id, k)), 'rb') as f:
        return f.read()


def set_folders(folder):
    return sorted(name for name in os.listdir(folder) if os.path.isdir(os.path.join(folder, name)))


def files_in(folder):
    return {name: sorted(os.listdir(os.path.join(folder, name))) for name in set_folders(folder)}


def part_files(folder):
    return [os.path.join(name, f) for name, names in files_in(folder).items() for f in names if f.endswith('.part')]


def check_saved_once(folder, per_set, prefix):
    """Every set of the page in a folder of its own, holding its pictures under their own
    numbers, each once and byte for byte as the site serves it: no part, no "(1)", nothing else."""
    wanted = {s['id']: {SAVED_NAME.format(k): served(s['id'], k) for k in range(1, per_set + 1)} for s in PAGE}
    found, problems = set(), []
    for name in set_folders(folder):
        path = os.path.join(folder, name)
        got = {}
        for f in os.listdir(path):
            with open(os.path.join(path, f), 'rb') as file:
                got[f] = file.read()
        match = [set_id for set_id, pictures in wanted.items() if pictures == got]
        if len(match) != 1 or match[0] in found:
            problems.append(f'{name}: {sorted(got)}')
        else:
            found.add(match[0])
    missing = [s['title'] for s in PAGE if s['id'] not in found]
    check(f'{prefix}-every-picture-saved-once-byte-for-byte', not problems and not missing,
          f'not as served: {problems[:3]}; sets missing: {missing[:3]}')


def kept_sets(folder):
    """The set lines of the kept queue as (state, saved, address), in order; None when there is no file."""
    try:
        with open(os.path.join(folder, QUEUE_FILE), encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    return [(cells[0], int(cells[2]), cells[5]) for cells in (line.split('\t') for line in lines[1:])
            if len(cells) >= 8]


def control(origin, **values):
    query = '&'.join(f'{k}={v}' for k, v in values.items())
    with urllib.request.urlopen(f'{origin}/__control/set?{query}', timeout=10) as answer:
        answer.read()


class Run:
    """One program started on the site, and what reads and drives it."""

    def __init__(self, exe, reader, app, env, log_path):
        self.exe, self.reader, self.app, self.env, self.log_path = exe, reader, app, env, log_path
        self.wid = None

    def rows(self):
        return queue_rows(self.reader, self.env)

    def pause_caption(self):
        lines = read_window(self.reader, self.env, 'text', QUEUE_CAPTION, hex(QUEUE_PAUSE_ID))
        return lines[0] if lines else None

    def window_up(self, prefix):
        """The main window found and painted: clicks before its first paint may be lost."""
        self.wid = wait_for(find_window, 60)
        check(f'{prefix}-window-found', self.wid)
        if not self.wid:
            return False
        with tempfile.TemporaryDirectory() as scratch:
            shot = os.path.join(scratch, 'window.png')

            def painted():
                subprocess.run(['/usr/bin/import', '-window', self.wid, shot], stderr=subprocess.DEVNULL, check=False)
                return unique_colours(shot, *TABS_AREA) > 20
            check(f'{prefix}-window-painted', wait_for(painted, 30))
        return True

    def list_second_page(self, prefix):
        """"获取", then "下一页": the set list shows the second page's titles."""
        titles = [s['title'] for s in PAGE]
        click(self.wid, FETCH)
        first = wait_for(lambda: (set_list_titles(self.reader, self.env) or []) and
                         requested(self.log_path, '/qqtouxiang/'), 30)
        check(f'{prefix}-first-page-listed', first)
        click(self.wid, NEXT_PAGE)
        listed = wait_for(lambda: set_list_titles(self.reader, self.env) == titles, 30)
        check(f'{prefix}-second-page-listed', listed, str(set_list_titles(self.reader, self.env)))
        return bool(listed)

    def queue_page_and_open_window(self, prefix):
        before = len(requests(self.log_path))
        choose_set_list_item(self.wid, 2)  # "下载本页全部套图"
        check(f'{prefix}-page-menu-starts-queue',
              wait_for(lambda: PAGE[0]['link'] in requests(self.log_path)[before:], 30))
        open_queue_window_from_menu(self.wid)
        opened = wait_for(lambda: self.rows() is not None, 30)
        check(f'{prefix}-menu-opens-queue-window', opened)
        return bool(opened)


def pause_and_continue(exe, reader, work):
    """The page queued, watched in the window, paused, continued and saved whole."""
    per_set = 2
    folder, _, log_path, origin, site, env, app = start_run(exe, work, '--set-pictures', str(per_set),
                                                            '--picture-pause', '0.5')
    run = Run(exe, reader, app, env, log_path)
    try:
        if not run.window_up('queue') or not run.list_second_page('queue') or \
                not run.queue_page_and_open_window('queue'):
            return
        titles = [s['title'] for s in PAGE]
        check('queue-rows-name-the-listed-sets',
              wait_for(lambda: [r['title'] for r in run.rows() or []] == titles, 20),
              str([r['title'] for r in run.rows() or []]))
        check('queue-rows-numbered-in-order',
              [r['number'] for r in run.rows() or []] == [str(n) for n in range(1, len(PAGE) + 1)])
        check('queue-pause-button-reads-pause', run.pause_caption() == '暂停', str(run.pause_caption()))

        # Two sets done, a third on its way with a picture half there: "暂停".
        def two_done_one_cut():
            rows = run.rows() or []
            done = [r for r in rows if r['state'] == '已完成']
            return len(done) >= 2 and any(r['state'] == '下载中' for r in rows) and part_files(folder) and rows
        rows = wait_for(two_done_one_cut, 60)
        check('queue-sets-progress-to-done', rows, str(run.rows()))
        if not rows:
            return
        check('queue-done-rows-read-all-saved',
              all(r['saved'] == f'{per_set}/{per_set}' for r in rows if r['state'] == '已完成'), str(rows))
        check('queue-waiting-rows-read-waiting', rows[-1]['state'] == '等待', str(rows[-1]))
        cut = part_files(folder)
        check('queue-pause-button-pressed', press_control(reader, env, QUEUE_CAPTION, QUEUE_PAUSE_ID))
        check('queue-pause-button-then-reads-continue', wait_for(lambda: run.pause_caption() == '继续', 20),
              str(run.pause_caption()))
        paused = wait_for(lambda: (lambda rows: rows and all(r['state'] in ('已完成', '已暂停') for r in rows)
                                   and rows)(run.rows()), 20)
        check('queue-paused-rows-read-paused', paused and sum(r['state'] == '已暂停' for r in paused) >= 1,
              str(run.rows()))
        # Nothing more is asked for while paused, and the picture cut keeps its part.
        asked = len(requests(log_path))
        time.sleep(2)
        check('queue-nothing-fetched-while-paused', len(requests(log_path)) == asked,
              str(requests(log_path)[asked:]))
        check('queue-rows-still-while-paused', run.rows() == paused, str(run.rows()))
        check('queue-pause-keeps-parts', part_files(folder), f'parts before the pause: {cut}')

        check('queue-continue-button-pressed', press_control(reader, env, QUEUE_CAPTION, QUEUE_PAUSE_ID))
        check('queue-continue-button-then-reads-pause', wait_for(lambda: run.pause_caption() == '暂停', 20),
              str(run.pause_caption()))
        done = wait_for(lambda: (lambda rows: rows and len(rows) == len(PAGE) and
                                 all(r['state'] == '已完成' for r in rows) and rows)(run.rows()), 120)
        check('queue-all-done-after-continue', done, str(run.rows()))
        check('queue-all-rows-read-all-saved',
              done and all((r['saved'], r['skipped'], r['failed']) == (f'{per_set}/{per_set}', '0', '0')
                           for r in done), str(done))
        check_saved_once(folder, per_set, 'queue')
        # The paused picture went on from where it stopped, not from its first byte.
        ranged = [r for r in _log_records(log_path)[asked:] if dict(r.get('headers', [])).get('Range')]
        check('queue-continue-goes-on-by-range', ranged, 'no ranged request after "继续"')
        check('queue-kept-file-empties-when-done', wait_for(lambda: kept_sets(folder) == [], 10),
              str(kept_sets(folder)))
    finally:
        stop_program(app, 10, env)
        stop_site(site)


def _log_records(log_path):
    with open(log_path, encoding='utf-8') as log:
        return [json.loads(line) for line in log if line.strip()]


def kept_over_a_kill(exe, reader, work):
    """The page queued; killed once the first set is saved and the second is saving with a
    picture half there; started again in the same folder: the sets are there, paused, and
    "继续" saves each picture once."""
    per_set = 3
    folder, program, log_path, origin, site, env, app = start_run(exe, work, '--set-pictures', str(per_set),
                                                                  '--picture-pause', '0.8')
    run = Run(exe, reader, app, env, log_path)
    try:
        if not run.window_up('kept') or not run.list_second_page('kept') or \
                not run.queue_page_and_open_window('kept'):
            return
        second = PAGE[1]

        # The chosen moment: the first set saved and no longer kept, the second saving,
        # one of its pictures half there, and the kept file saying so.
        def moment():
            rows = run.rows() or []
            kept = kept_sets(folder) or []
            # Two of its pictures still to come: it cannot end before the kill.
            return (len(rows) == len(PAGE) and rows[0]['state'] == '已完成' and rows[1]['state'] == '下载中'
                    and int(rows[1]['saved'].split('/')[0]) < per_set - 1 and part_files(folder) and kept and kept[0][0] == 'saving' and
                    kept[0][2].endswith(second['link']) and len(kept) == len(PAGE) - 1 and kept)
        kept = wait_for(moment, 60)
        check('kept-moment-reached', kept, f'{run.rows()} {kept_sets(folder)} {part_files(folder)}')
        if not kept:
            return
        stop_program(app, 10, env)  # wineserver -k: no leaving, no last write
        kept = kept_sets(folder)
        parts = part_files(folder)
        check('kept-file-lists-unfinished-sets-after-kill',
              kept and [k[2][len(origin):] for k in kept] == [s['link'] for s in PAGE[1:]], str(kept))
        check('kept-part-left-by-kill', parts)

        control(origin, picture_pause='0.2')
        app = start_program(program, origin, work, env)
        run = Run(exe, reader, app, env, log_path)
        if not run.window_up('kept-again'):
            return
        check('kept-no-queue-window-before-asked', run.rows() is None)
        # The status line tells of the kept sets; a click on it opens the window.
        click(run.wid, STATUS_LINE)
        rows = wait_for(run.rows, 30)
        check('kept-status-line-click-opens-queue-window', rows)
        if not rows:
            return
        check('kept-rows-are-the-unfinished-sets', [r['title'] for r in rows] == [s['title'] for s in PAGE[1:]],
              str(rows))
        check('kept-rows-read-paused', all(r['state'] == '已暂停' for r in rows), str(rows))
        check('kept-second-set-counts-kept', rows[0]['saved'] == f'{kept[0][1]}/{per_set}', f'{rows[0]} {kept[0]}')
        check('kept-button-reads-continue', wait_for(lambda: run.pause_caption() == '继续', 10),
              str(run.pause_caption()))
        asked = len(requests(log_path))
        check('kept-continue-pressed', press_control(reader, env, QUEUE_CAPTION, QUEUE_PAUSE_ID))
        done = wait_for(lambda: (lambda rows: rows and all(r['state'] == '已完成' for r in rows) and rows)(run.rows()),
                        120)
        check('kept-all-done-after-continue', done, str(run.rows()))
        # A picture saved after the last write of the kept file is skipped, the record knowing it.
        check('kept-all-rows-read-all-saved-or-skipped',
              done and all(r['saved'].endswith(f'/{per_set}') and r['failed'] == '0' and
                           int(r['saved'].split('/')[0]) + int(r['skipped']) == per_set for r in done), str(done))
        check('kept-unstarted-sets-read-all-saved',
              done and all((r['saved'], r['skipped']) == (f'{per_set}/{per_set}', '0') for r in done[1:]), str(done))
        check_saved_once(folder, per_set, 'kept')
        after = requests(log_path)[asked:]
        # The first set is not asked for again, nor any picture that was saved before the kill.
        check('kept-finished-set-not-fetched-again',
              not any(p in after for p in [PAGE[0]['link']] + [picture_path(PAGE[0]['id'], k)
                                                                for k in range(1, per_set + 1)]), str(after[:5]))
        ranged = [r for r in _log_records(log_path)[asked:] if dict(r.get('headers', [])).get('Range')]
        check('kept-part-continued-by-range', ranged, f'parts at the kill: {parts}')
        check('kept-file-empties-when-done', wait_for(lambda: kept_sets(folder) == [], 10), str(kept_sets(folder)))
    finally:
        stop_program(app, 10, env)
        stop_site(site)


def main():
    exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    reader = os.path.abspath(window_reader_of(exe))
    check('queue-window-reader-built', os.path.exists(reader), reader)
    if not os.path.exists(reader):
        return
    pause_and_continue(exe, reader, os.path.join(work, 'pause'))
    kept_over_a_kill(exe, reader, os.path.join(work, 'kept'))


if __name__ == '__main__':
    main()
    sys.exit(0 if results and all(ok for _, ok in results) else 1)
