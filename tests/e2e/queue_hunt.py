#!/usr/bin/env python3
"""A hostile run of the download queue through the real pictavo.exe under wine64, outside
the test command: the queue killed (wineserver -k) at a chosen or random moment, started
again in the same folder, "继续" clicked in the queue window, and every set folder then
checked against the site: each picture once, byte for byte, under its own name, no "(1)",
no ".part".

Usage: queue_hunt.py PICTAVO_EXE WORK_DIR MODE [SEED] [--nginx RATE] [--category PAGES]
MODE: random | after-pause | during-continue | set-finished | kept-rewrite
Needs DISPLAY and WINEPREFIX. Prints what it saw, one line a finding, and exits 1 on any.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from e2e_driver import (finding, findings, say, FETCH, NEXT_PAGE, STATUS_LINE, choose_exit_from_tray, find_tray_icon, xdotool, QUEUE_CAPTION, QUEUE_PAUSE_ID, SAVED_NAME, choose_set_list_item,  # noqa: E402
                        click, find_window, free_port, locale_env, open_queue_window_from_menu, place_program,
                        press_control, queue_rows, read_window, requests, set_list_titles, start_demo_site,
                        start_program, stop_program, stop_site, wait_for, window_reader_of)
sys.path.insert(0, os.path.join(ROOT, 'tools', 'demo_site'))
from demo_catalogue import build_catalogue, picture_file, picture_path  # noqa: E402

PICTURES = os.path.join(ROOT, 'tools', 'demo_site', 'pictures')
NAME = re.compile(r'转载注明出处QQ：4827163950（(\d+)）\.jpg')


def served(set_id, k):
    with open(os.path.join(PICTURES, picture_file(set_id, k)), 'rb') as f:
        return f.read()


def kept_text(folder):
    try:
        with open(os.path.join(folder, 'pictavo_queue.txt'), encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return None


def pause_caption(reader, env):
    lines = read_window(reader, env, 'text', QUEUE_CAPTION, hex(QUEUE_PAUSE_ID))
    return lines[0] if lines else None


def check_folders(folder, sets, wanted_links, label):
    """Each set folder holds one set's pictures whole; every set in WANTED_LINKS is there."""
    by_class = {}
    for s in sets:
        key = tuple(served(s['id'], k) for k in range(1, s['pictures'] + 1))
        by_class.setdefault(key, []).append(s)
    found = {}
    bad = 0
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isdir(path):
            if name not in ('pictavo.exe', 'pictavo_archive.txt', 'pictavo_queue.txt', 'settings.ini'):
                say(f'{label}: file beside the program: {name}')
            continue
        got = {}
        for f in os.listdir(path):
            m = NAME.fullmatch(f)
            if not m:
                finding(f'{label}: {name}/{f}: not a picture name (part, copy or other)')
                bad += 1
                continue
            with open(os.path.join(path, f), 'rb') as file:
                got[int(m.group(1))] = file.read()
        if not got:
            finding(f'{label}: {name}: empty folder')
            continue
        key = tuple(got.get(k) for k in range(1, max(got) + 1))
        if key in by_class and sorted(got) == list(range(1, len(key) + 1)):
            found.setdefault(key, []).append(name)
        else:
            # Which picture is wrong: the one whose bytes no set of that count has there.
            finding(f'{label}: {name}: pictures {sorted(got)} do not make one set as served '
                    f'(sizes {[len(v) for _, v in sorted(got.items())]})')
            bad += 1
    # Sets wanted, counted by their content class.
    need = {}
    for s in sets:
        if s['link'] in wanted_links:
            key = tuple(served(s['id'], k) for k in range(1, s['pictures'] + 1))
            need[key] = need.get(key, 0) + 1
    missing = sum(max(0, n - len(found.get(key, []))) for key, n in need.items())
    extra = sum(max(0, len(names) - need.get(key, 0)) for key, names in found.items())
    if missing:
        finding(f'{label}: {missing} of {sum(need.values())} wanted sets not saved whole')
    if extra:
        finding(f'{label}: {extra} folders more than the wanted sets (saved twice?): '
                f'{[n for names in found.values() for n in names][:5]}')
    return sum(len(v) for v in found.values()), bad


COPY_NAME = re.compile(r'转载注明出处QQ：4827163950（(\d+)）(\(\d+\))?\.jpg')


def check_pictures_once(folder, sets, wanted_links, label):
    """Sets of one title share a folder (the later one's names take "(1)"): over all folders,
    the pictures saved are those of the wanted sets, each once, and nothing else."""
    from collections import Counter
    want = Counter()
    for s in sets:
        if s['link'] in wanted_links:
            for k in range(1, s['pictures'] + 1):
                want[served(s['id'], k)] += 1
    got = Counter()
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isdir(path):
            continue
        for f in os.listdir(path):
            if not COPY_NAME.fullmatch(f):
                finding(f'{label}: {name}/{f}: not a picture name')
                continue
            with open(os.path.join(path, f), 'rb') as file:
                data = file.read()
            if data not in want:
                finding(f'{label}: {name}/{f}: {len(data)} bytes that are no served picture (partial or wrong)')
            got[data] += 1
    more = sum((got - want).values())
    fewer = sum((want - got).values())
    say(f'{label}: {sum(got.values())} pictures saved, {sum(want.values())} wanted; {more} more, {fewer} fewer')
    if more:
        finding(f'{label}: {more} pictures saved more often than the wanted sets hold them')
    if fewer:
        finding(f'{label}: {fewer} pictures of the wanted sets missing')


class Hunt:
    def __init__(self, args):
        self.args = args
        self.exe = os.path.abspath(args.exe)
        self.reader = os.path.abspath(window_reader_of(self.exe))
        self.env = locale_env()
        self.rand = random.Random(args.seed)
        self.work = os.path.abspath(args.work)
        self.nginx = None

    def rows(self):
        return queue_rows(self.reader, self.env)

    def start_sites(self):
        self.folder, self.program = place_program(self.exe, self.work)
        self.log = os.path.join(self.work, 'requests.log')
        port = free_port()
        self.origin = f'http://127.0.0.1:{port}'
        options = ['--set-pictures', str(self.args.pictures)]
        if self.args.category:
            options += ['--list-pages', str(self.args.category)]
        if self.args.nginx:
            options += ['--picture-origin', self.start_nginx()]
        else:
            options += ['--picture-pause', str(self.args.pause)]
        self.site = start_demo_site(port, self.log, *options)
        self.catalogue = build_catalogue(self.args.pictures, self.args.category or 3)
        wait_for(lambda: subprocess.run(['curl', '-s', '-o', '/dev/null', self.origin + '/qqtouxiang/']).returncode == 0,
                 10)

    def start_nginx(self):
        site = os.path.join(self.work + '-nginx', 'site')
        shutil.rmtree(self.work + '-nginx', ignore_errors=True)
        for c in build_catalogue(self.args.pictures, self.args.category or 3):
            for page in c['pages']:
                for s in page:
                    for k in range(1, s['pictures'] + 1):
                        target = site + picture_path(s['id'], k)
                        os.makedirs(os.path.dirname(target), exist_ok=True)
                        if not os.path.exists(target):
                            os.link(os.path.join(PICTURES, picture_file(s['id'], k)), target)
        port = free_port()
        conf_dir = self.work + '-nginx'
        os.makedirs(conf_dir + '/temp', exist_ok=True)
        with open(conf_dir + '/nginx.conf', 'w') as conf:
            conf.write(f'''worker_processes 1; error_log {conf_dir}/error.log; pid {conf_dir}/nginx.pid;
events {{ worker_connections 256; }}
http {{ client_body_temp_path {conf_dir}/temp/body; proxy_temp_path {conf_dir}/temp/proxy;
  fastcgi_temp_path {conf_dir}/temp/f; uwsgi_temp_path {conf_dir}/temp/u; scgi_temp_path {conf_dir}/temp/s;
  default_type image/jpeg; access_log {conf_dir}/access.log;
  server {{ listen 127.0.0.1:{port}; root {site}; limit_rate {self.args.nginx}; location ~ "!" {{ rewrite "^(.*)!.*$" $1 break; }} }}
}}
''')
        subprocess.run(['chmod', '-R', 'a+rX', conf_dir])
        self.nginx = subprocess.Popen(['/usr/sbin/nginx', '-p', conf_dir, '-c', conf_dir + '/nginx.conf', '-g',
                                       'daemon off;'], stderr=subprocess.DEVNULL)
        return f'http://127.0.0.1:{port}'

    def start(self):
        # A Wine server still going down after a kill must not take the new start with it.
        subprocess.run(['/usr/lib/wine/wineserver', '-w'], env=self.env, check=False)
        self.starts = getattr(self, 'starts', 0) + 1
        err = open(os.path.join(self.work, f'stderr-{self.starts}.txt'), 'wb')
        self.app = start_program(self.program, self.origin, self.work, self.env, stderr=err)
        self.wid = wait_for(find_window, 60)
        if not self.wid:
            finding(f'main window not found (start {self.starts}, exit code {self.app.poll()})')
            return False
        time.sleep(2.5)  # first paint
        return True

    def queue(self):
        click(self.wid, FETCH)
        if not wait_for(lambda: set_list_titles(self.reader, self.env), 30):
            finding('first page not listed')
            return False
        if not self.args.category:
            before = set_list_titles(self.reader, self.env)
            click(self.wid, NEXT_PAGE)
            wait_for(lambda: (set_list_titles(self.reader, self.env) or before) != before, 30)
        choose_set_list_item(self.wid, 1 if self.args.category else 2)
        time.sleep(1)
        open_queue_window_from_menu(self.wid)
        return bool(wait_for(self.rows, 30))

    def kill(self, why):
        kept = kept_text(self.folder)
        new = os.path.exists(os.path.join(self.folder, 'pictavo_queue.txt.new'))
        stop_program(self.app, 10, self.env)
        parts = [os.path.join(d, f) for d, _, fs in os.walk(self.folder) for f in fs if f.endswith('.part')]
        lines = kept.count('\n') - 2 if kept else None
        say(f'killed {why}: kept sets {lines}, .new there {new}, parts {len(parts)}')

    def moment(self, mode):
        """Waits for the chosen moment; the kill follows."""
        rows = wait_for(lambda: (lambda r: r and any(x['state'] == '下载中' for x in r) and r)(self.rows()), 60)
        if mode == 'random':
            time.sleep(self.rand.uniform(0.5, 12))
        elif mode == 'after-pause':
            time.sleep(self.rand.uniform(0.5, 6))
            press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            time.sleep(self.rand.uniform(0.0, 0.6))
        elif mode == 'during-continue':
            time.sleep(self.rand.uniform(0.5, 6))
            press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            wait_for(lambda: pause_caption(self.reader, self.env) == '继续', 10)
            time.sleep(self.rand.uniform(0.2, 1.5))
            press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            time.sleep(self.rand.uniform(0.0, 0.4))
        elif mode == 'set-finished':
            done = sum(r['state'] == '已完成' for r in rows or [])
            wait_for(lambda: sum(r['state'] == '已完成' for r in self.rows() or []) > done, 60)
            time.sleep(self.rand.uniform(0.0, 0.3))
        elif mode == 'kept-rewrite':
            time.sleep(self.rand.uniform(1, 8))
            new = os.path.join(self.folder, 'pictavo_queue.txt.new')
            end = time.time() + 20
            while time.time() < end and not os.path.exists(new):
                time.sleep(0.001)
            say(f'.new seen: {os.path.exists(new)}')

    def interact(self, mode):
        """The user's moves instead of a kill; True when the program is still running after them."""
        wait_for(lambda: (lambda r: r and any(x['state'] == '下载中' for x in r) and r)(self.rows()), 60)
        time.sleep(self.rand.uniform(0.5, 4))
        if mode == 'flip20':
            rect = read_window(self.reader, self.env, 'rect', QUEUE_CAPTION, hex(QUEUE_PAUSE_ID))
            x, y, w, h = (int(v) for v in rect[0].split())
            xdotool('mousemove', str(x + w // 2), str(y + h // 2))
            for _ in range(20):
                xdotool('click', '1')
                time.sleep(self.rand.uniform(0.02, 0.12))
            time.sleep(2)
            caption = pause_caption(self.reader, self.env)
            rows = self.rows()
            say(f'after 20 clicks: caption {caption!r}, states {sorted({r["state"] for r in rows or []})}')
            if caption is None or rows is None:
                finding('flip20: the queue window does not answer after 20 fast clicks')
            running = any(r['state'] in ('下载中', '获取中') for r in rows or [])
            if (caption == '暂停') != running and any(r['state'] != '已完成' for r in rows or []):
                time.sleep(3)
                rows = self.rows()
                running = any(r['state'] in ('下载中', '获取中', '等待') for r in rows or [])
                if (pause_caption(self.reader, self.env) == '暂停') != running:
                    finding(f'flip20: button reads {pause_caption(self.reader, self.env)!r} but rows '
                            f'{sorted({r["state"] for r in rows or []})}')
            if pause_caption(self.reader, self.env) == '继续':
                press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            return True
        if mode == 'window-spam':
            for i in range(12):
                if i % 2:
                    click(self.wid, STATUS_LINE, 0.05)
                else:
                    open_queue_window_from_menu(self.wid, 0.1)
                time.sleep(0.1)
            time.sleep(1)
            windows = xdotool('search', '--name', '^下载队列$').split()
            say(f'queue windows after 12 opens: {len(windows)}')
            if len(windows) != 1:
                finding(f'window-spam: {len(windows)} queue windows')
            if self.rows() is None:
                finding('window-spam: queue window does not answer')
            return True
        if mode in ('second-same', 'second-same-paused'):
            if mode == 'second-same-paused':
                press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
                time.sleep(1)
            before = kept_text(self.folder)
            started = time.time()
            second = start_program(self.program, self.origin, self.work, self.env)
            try:
                code = second.wait(30)
            except subprocess.TimeoutExpired:
                code = None
                finding(f'{mode}: the second copy from the same folder is still running after 30 s')
            say(f'{mode}: second copy ended with {code} after {time.time() - started:.1f}s')
            if code not in (0, None):
                finding(f'{mode}: second copy exit code {code}')
            wins = [w for w in xdotool('search', '--name', r'^Pictavo \[Brumek').split()]
            say(f'{mode}: main windows now {len(wins)}')
            if mode == 'second-same-paused':
                after = kept_text(self.folder)
                if after != before:
                    finding(f'{mode}: kept file changed while paused by the second start')
                press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            return True
        if mode == 'second-other':
            other = os.path.join(self.work, 'other')
            os.makedirs(other, exist_ok=True)
            shutil.copy(self.program, os.path.join(other, 'pictavo.exe'))
            second = start_program(os.path.join(other, 'pictavo.exe'), self.origin, self.work, self.env)
            time.sleep(8)
            say(f'second-other: running {second.poll() is None}; its folder {sorted(os.listdir(other))}')
            if second.poll() is not None:
                finding(f'second-other: the copy in another folder ended ({second.poll()})')
            if os.path.exists(os.path.join(other, 'pictavo_queue.txt')) and kept_text(other).count('\n') > 2:
                finding(f'second-other: its own kept queue names sets: {kept_text(other)[:200]!r}')
            self.other = other
            return True
        if mode == 'tray-exit':
            # Without a window manager the queue window opens over Wine's tray: dragged aside
            # by its caption, as a user would.
            rect = read_window(self.reader, self.env, 'rect', QUEUE_CAPTION)
            x, y, w, h = (int(v) for v in rect[0].split())
            xdotool('mousemove', str(x + w // 2), str(y + 10))
            xdotool('mousedown', '1')
            for step in range(1, 11):
                xdotool('mousemove', str(x + w // 2 + 50 * step), str(y + 10 + 40 * step))
                time.sleep(0.05)
            xdotool('mouseup', '1')
            time.sleep(0.5)
            say(f'queue window now at {read_window(self.reader, self.env, "rect", QUEUE_CAPTION)}')
            tray = wait_for(find_tray_icon, 10)
            # A picture arriving: the site holds each one half-way.
            code, seconds = choose_exit_from_tray(self.app, tray, (0.3, 1.0, 0.3), 30)
            say(f'tray-exit: exit code {code} after {seconds:.1f}s; kept {kept_text(self.folder)[:100]!r}')
            if code is None:
                finding('tray-exit: "退出" did not end the program within 30 s')
            elif code != 0:
                finding(f'tray-exit: exit code {code}')
            return False
        raise ValueError(mode)

    def continue_to_end(self, label, seconds):
        if not self.start():
            return False
        open_queue_window_from_menu(self.wid)
        rows = wait_for(self.rows, 30)
        if rows is None:
            finding(f'{label}: queue window did not open after restart')
            return False
        states = sorted({r['state'] for r in rows})
        say(f'{label}: {len(rows)} rows after restart, states {states}')
        if any(r['state'] not in ('已暂停', '已完成') for r in rows):
            finding(f'{label}: rows after restart not paused: {[r for r in rows if r["state"] != "已暂停"][:3]}')
        if not wait_for(lambda: pause_caption(self.reader, self.env) == '继续', 10) and rows:
            finding(f'{label}: button reads {pause_caption(self.reader, self.env)!r}, not 继续, after restart')
        press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
        done = wait_for(lambda: (lambda r: [r] if r is not None and all(x['state'] in ('已完成', '失败') for x in r)
                                 else None)(self.rows()), seconds)
        done = done[0] if done else None
        if done is None:
            r = self.rows() or []
            finding(f'{label}: not done in {seconds}s: {sorted({x["state"] for x in r})} '
                    f'{[x for x in r if x["state"] != "已完成"][:2]}')
        elif any(x['state'] == '失败' or x['failed'] != '0' for x in done or []):
            finding(f'{label}: failed rows {[x for x in done if x["failed"] != "0" or x["state"] == "失败"][:3]}')
        return True

    def wanted_links(self):
        """The sets the queue was given: every set of the listed pages asked for."""
        asked = set(requests(self.log))
        links = set()
        for c in self.catalogue:
            for n, page in enumerate(c['pages'], 1):
                list_path = c['path'] if n == 1 else f"{c['path']}list_{n}.html"
                if c['key'] == 'all' and list_path in asked:
                    if self.args.category or n == 2:
                        links.update(s['link'] for s in page)
        return links

    def run(self):
        self.start_sites()
        try:
            if not self.start() or not self.queue():
                finding('queue did not start')
                return
            kills = self.args.kills
            if self.args.mode in ('flip20', 'window-spam', 'second-same', 'second-same-paused', 'second-other',
                                  'tray-exit'):
                wanted = self.wanted_links()
                if self.interact(self.args.mode):
                    done = wait_for(lambda: (lambda r: r and all(x['state'] in ('已完成', '失败') for x in r) and r)(
                        self.rows()), self.args.finish)
                    if not done:
                        finding(f'not done after the moves: {sorted({x["state"] for x in self.rows() or []})}')
                    stop_program(self.app, 10, self.env)
                else:
                    self.continue_to_end('restart', self.args.finish)
                    stop_program(self.app, 10, self.env)
                if getattr(self, 'other', None):
                    say(f'other folder after: {sorted(os.listdir(self.other))}; kept {kept_text(self.other)!r}')
                check_folders(self.folder, [s for c in self.catalogue if c['key'] == 'all'
                                            for p in c['pages'] for s in p], wanted, 'folders')
                return
            for round_ in range(kills):
                self.moment(self.args.mode)
                self.kill(f'{self.args.mode} #{round_ + 1}')
                wanted = self.wanted_links() if round_ == 0 else wanted
                if round_ + 1 < kills:
                    if not self.start():
                        return
                    open_queue_window_from_menu(self.wid)
                    wait_for(self.rows, 30)
                    press_control(self.reader, self.env, QUEUE_CAPTION, QUEUE_PAUSE_ID)
            self.continue_to_end('restart', self.args.finish)
            kept = kept_text(self.folder)
            if kept is not None and kept.count('\n') != 2:
                finding(f'kept file not empty at the end: {kept[:200]!r}')
            stop_program(self.app, 10, self.env)
            if self.args.category:
                # The category's later pages are not kept: only the sets listed before the kill.
                wanted = {s for s in wanted if s in set(requests(self.log))}
            if self.args.category:
                check_pictures_once(self.folder, [s for c in self.catalogue if c['key'] == 'all'
                                                  for p in c['pages'] for s in p], wanted, 'category')
                return
            whole, bad = check_folders(self.folder, [s for c in self.catalogue if c['key'] == 'all'
                                                     for p in c['pages'] for s in p], wanted, 'folders')
            say(f'folders whole: {whole}, wanted {len(wanted)}, bad {bad}')
        finally:
            stop_program(self.app, 10, self.env)
            stop_site(self.site)
            if self.nginx:
                self.nginx.terminate()
                self.nginx.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('exe')
    ap.add_argument('work')
    ap.add_argument('mode')
    ap.add_argument('seed', type=int, nargs='?', default=1)
    ap.add_argument('--nginx', help='limit_rate of a real nginx serving the pictures, e.g. 8k')
    ap.add_argument('--category', type=int, help='a whole category of this many list pages')
    ap.add_argument('--pictures', type=int, default=3)
    ap.add_argument('--pause', type=float, default=0.6)
    ap.add_argument('--kills', type=int, default=1)
    ap.add_argument('--finish', type=int, default=180)
    Hunt(ap.parse_args()).run()
    say(f'{len(findings)} findings')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
