#!/usr/bin/env python3
"""The real pictavo.exe under wine64, driven as a user would with xdotool.

Usage: program_e2e.py PICTAVO_EXE WORK_DIR
Needs DISPLAY (an Xvfb screen) and WINEPREFIX in the environment. The program runs from
a folder whose name GBK cannot hold and is pointed at the demo site with --site, once over
http:// and once over https:// (nginx in front of it with a test CA). Prints
one 'NAME passed|failed' line per check and exits non-zero when any failed.
"""
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from e2e_driver import (BATCH, SAVED_NAME, WINE64, browse, check, check_list_and_preview,  # noqa: E402
                        choose_exit_from_tray, click, find_tray_icon, find_window, free_port, locale_env,
                        requested, results, start_demo_site, start_program, start_run, stop_program, stop_site,
                        unique_colours, wait_for, xdotool)

def geometry(wid):
    out = xdotool('getwindowgeometry', '--shell', wid)
    values = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
    return {k: int(v) for k, v in values.items() if v.lstrip('-').isdigit()}


def screenshot(path):
    subprocess.run(['/usr/bin/import', '-window', 'root', path], check=False)


def saved_set(folder):
    """The set folders beside the program, with the files in each."""
    return {name: sorted(os.listdir(os.path.join(folder, name))) for name in os.listdir(folder)
            if os.path.isdir(os.path.join(folder, name))}


def set_saved_fully(folder):
    """True when the one set folder holds the eight pictures of set 1045, byte for byte."""
    sets = saved_set(folder)
    if len(sets) != 1:
        return False
    path = os.path.join(folder, next(iter(sets)))
    for k in range(1, 9):
        try:
            with open(os.path.join(path, SAVED_NAME.format(k)), 'rb') as saved, \
                    open(os.path.join(ROOT, 'tools', 'demo_site', 'pictures', f'p{13 + k:02d}.jpg'), 'rb') as served:
                if saved.read() != served.read():
                    return False
        except OSError:
            return False
    return len(sets[next(iter(sets))]) == 8


def open_set_and_save(wid, log_path, folder, prefix):
    """"获取" on the first page, the first set, then "开始下载"; the set must arrive whole."""
    browse(wid, log_path, prefix, 20, (1.5, 1.5))
    click(wid, BATCH)
    check(f'{prefix}-set-saved-beside-program', wait_for(lambda: set_saved_fully(folder), 30), str(saved_set(folder)))


def save_whole_page(wid, folder, prefix):
    """A right-click on the listed page's first set, "下载本页全部套图" from its menu: every set
    of the page is saved, and the set saved before is not saved a second time."""
    catalogue = json.load(open(os.path.join(ROOT, 'tools', 'demo_site', 'catalogue.json'), encoding='utf-8'))
    expected = sum(entry['pictures'] for entry in catalogue['categories'][0]['pages'][0])

    def files():
        return [os.path.join(folder, name, f) for name, names in saved_set(folder).items() for f in names]

    def whole():
        names = files()
        if len(names) != expected:
            return False
        for name in names:
            with open(name, 'rb') as f:
                data = f.read()
            if name.endswith('.part') or data[:2] != b'\xff\xd8' or data[-2:] != b'\xff\xd9':
                return False
        return True

    xdotool('mousemove', '--window', wid, str(3 + 8 + 60), str(81 + 8 + 30))
    time.sleep(0.3)
    xdotool('click', '3')
    time.sleep(1.0)
    xdotool('key', 'Up')  # from the bottom: "下载本分类全部套图", then "下载本页全部套图"
    time.sleep(0.3)
    xdotool('key', 'Up')
    time.sleep(0.3)
    xdotool('key', 'Return')
    check(f'{prefix}-whole-page-saved-once', wait_for(whole, 90), f'{len(files())} of {expected} files')



def exit_from_tray_menu(app, folder, prefix):
    """"退出" from the notification-area icon's menu ends the program with exit code 0 and
    leaves the saved set as it was."""
    before = saved_set(folder)
    tray = wait_for(find_tray_icon, 10)
    check(f'{prefix}-tray-icon-shown', tray)
    if not tray:
        return
    code, seconds = choose_exit_from_tray(app, tray, (0.3, 1.0, 0.3), 15)
    print(f'{prefix}: the program ended {seconds:.2f} s after "退出"', flush=True)
    check(f'{prefix}-exit-from-tray-menu-code-0', code == 0, f'exit code {code}')
    check(f'{prefix}-saved-files-intact-after-exit', saved_set(folder) == before, str(saved_set(folder)))


def start_tls_site(work, log_path):
    """The demo site behind nginx over TLS on localhost, with a certificate from a test CA
    made now. Returns (origin, processes, the CA's DER file)."""
    certs = os.path.join(work, 'certs')
    subprocess.run(['bash', os.path.join(ROOT, 'tests', 'web', 'transfer', 'tls', 'make_test_certs.sh'), certs],
                   check=True)
    site_port, tls_port = free_port(), free_port()
    origin = f'https://localhost:{tls_port}'
    site = start_demo_site(site_port, log_path, '--public-origin', origin)
    nginx_dir = os.path.join(work, 'nginx')
    os.makedirs(os.path.join(nginx_dir, 'temp'))
    with open(os.path.join(nginx_dir, 'nginx.conf'), 'w') as conf:
        conf.write(f"""worker_processes 1;
error_log {nginx_dir}/error.log;
pid {nginx_dir}/nginx.pid;
events {{ worker_connections 64; }}
http {{
  client_body_temp_path {nginx_dir}/temp/body;
  proxy_temp_path {nginx_dir}/temp/proxy;
  fastcgi_temp_path {nginx_dir}/temp/fastcgi;
  uwsgi_temp_path {nginx_dir}/temp/uwsgi;
  scgi_temp_path {nginx_dir}/temp/scgi;
  access_log {nginx_dir}/access.log;
  server {{
    listen 127.0.0.1:{tls_port} ssl;
    ssl_certificate {certs}/good.pem;
    ssl_certificate_key {certs}/good.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    location / {{
      proxy_pass http://127.0.0.1:{site_port};
      proxy_buffering off;
      proxy_set_header Range $http_range;
    }}
  }}
}}
""")
    nginx = subprocess.Popen([shutil.which('nginx') or '/usr/sbin/nginx', '-p', nginx_dir, '-c',
                              os.path.join(nginx_dir, 'nginx.conf'), '-g', 'daemon off;'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ca = os.path.join(certs, 'ca.pem')
    wait_for(lambda: subprocess.run(['curl', '-s', '-f', '-o', '/dev/null', '--cacert', ca, origin + '/qqtouxiang/'],
                                    check=False).returncode == 0, 20)
    return origin, [site, nginx], os.path.join(certs, 'ca.der')


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def main():
    exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder, program, log_path, origin, site, env, app = start_run(exe, work)
    try:
        wid = wait_for(find_window, 60)
        check('e2e-window-found-by-caption', wid)
        if not wid:
            return
        time.sleep(2)
        size = geometry(wid)
        check('e2e-window-529x473', size.get('WIDTH') == 529 and size.get('HEIGHT') == 473, str(size))
        left, top = size.get('X', 0), size.get('Y', 0)

        shot = os.path.join(work, 'start.png')
        screenshot(shot)
        # Banner with its picture, the tab row, a plain page panel and the status line.
        check('e2e-banner-shows-picture', unique_colours(shot, left + 250, top + 1, 200, 24) > 20)
        check('e2e-tabs-drawn', unique_colours(shot, left + 5, top + 27, 60, 52) > 20)
        check('e2e-status-line-drawn', unique_colours(shot, left + 60, top + 473 - 22, 300, 18) > 2)

        # A real double-click on the banner (above the tab row) maximizes the window, a second
        # one restores it.
        before = geometry(wid)
        xdotool('mousemove', '--window', wid, '150', '12')
        time.sleep(0.3)
        xdotool('click', '--repeat', '2', '--delay', '80', '1')
        # Maximized, the window covers the screen (the work area, with no taskbar under Xvfb);
        # restored, it is back where it was at its own size.
        screen_w, screen_h = (int(v) for v in xdotool('getdisplaygeometry').split())
        grown = wait_for(lambda: geometry(wid).get('WIDTH') == screen_w and geometry(wid).get('HEIGHT') == screen_h
                         and (geometry(wid).get('X'), geometry(wid).get('Y')) == (0, 0), 10)
        check('e2e-banner-double-click-maximizes', grown, str(geometry(wid)))
        time.sleep(1)
        xdotool('mousemove', '--window', wid, '150', '12')
        time.sleep(0.3)
        xdotool('click', '--repeat', '2', '--delay', '80', '1')
        restored = wait_for(lambda: geometry(wid) == before, 10)
        check('e2e-banner-double-click-restores', restored, str(geometry(wid)))
        time.sleep(1)
        size = geometry(wid)
        left, top = size.get('X', 0), size.get('Y', 0)

        browse(wid, log_path, 'e2e', 20, (1.5, 1.5, 2))
        shot = os.path.join(work, 'browsed.png')
        screenshot(shot)
        check_list_and_preview(shot, left, top, 'e2e')

        # The frame's close button hides the window; the program keeps running.
        click(wid, (529 - 45 + 20, 10))
        hidden = wait_for(lambda: not xdotool('search', '--onlyvisible', '--name', r'^Pictavo \[Brumek'), 10)
        check('e2e-close-hides-window', hidden)
        time.sleep(1)
        check('e2e-program-still-running', app.poll() is None)

        # Saving the set, under the Chinese locale and once more under an English one.
        stop_program(app, 10, env)
        for locale, prefix in (('zh_CN.UTF-8', 'e2e-zh'), ('en_US.UTF-8', 'e2e-en')):
            for name in saved_set(folder):
                shutil.rmtree(os.path.join(folder, name))
            run_env = locale_env(locale)
            app = start_program(program, origin, work, run_env)
            wid = wait_for(find_window, 60)
            check(f'{prefix}-window-found', wid)
            if not wid:
                break
            time.sleep(2)
            open_set_and_save(wid, log_path, folder, prefix)
            if prefix == 'e2e-zh':
                save_whole_page(wid, folder, prefix)
                exit_from_tray_menu(app, folder, prefix)
            stop_program(app, 10, run_env)

        # The same over TLS: the site behind nginx with a certificate from a test CA, which
        # only this prefix trusts, and only while the program runs.
        https_log = os.path.join(work, 'requests-https.log')
        origin_tls, tls_processes, ca_der = start_tls_site(work, https_log)
        trust = os.path.join(os.path.dirname(exe), '..', '..', 'tests', 'web', 'transfer', 'trust_test_ca.exe')
        try:
            added = subprocess.run([WINE64, trust, 'add', windows_path(ca_der)], env=env,
                                   check=False).returncode == 0
            check('e2e-https-test-ca-trusted-in-prefix', added)
            for name in saved_set(folder):
                shutil.rmtree(os.path.join(folder, name))
            app = start_program(program, origin_tls, work, env)
            wid = wait_for(find_window, 60)
            check('e2e-https-window-found', wid)
            if wid:
                time.sleep(2)
                open_set_and_save(wid, https_log, folder, 'e2e-https')
                check('e2e-https-pictures-came-over-tls',
                      requested(https_log, '/uploads/allimg/1045/8.jpg'))
            stop_program(app, 10, env)
        finally:
            subprocess.run([WINE64, trust, 'remove', windows_path(ca_der)], env=env, check=False)
            for process in tls_processes:
                process.terminate()
                process.wait(10)

        # A value that is no http:// or https:// origin: a message box naming the form, then exit code 2.
        for n, value in enumerate(('ftp://127.0.0.1', 'http://127.0.0.1/path'), 1):
            app = start_program(program, value, work, env)
            box = wait_for(lambda: xdotool('search', '--name', '^Pictavo$').split(), 30)
            check(f'e2e-bad-site-{n}-message-box', box, value)
            for wid in box or []:
                xdotool('windowactivate', '--sync', wid)
                xdotool('key', '--window', wid, 'Return')
            try:
                code = app.wait(20)
            except subprocess.TimeoutExpired:
                code = None
            check(f'e2e-bad-site-{n}-exit-code-2', code == 2, f'{value}: exit code {code}')
            stop_program(app, 10, env)
    finally:
        stop_program(app, 10, env)
        stop_site(site)


if __name__ == '__main__':
    main()
    sys.exit(0 if results and all(ok for _, ok in results) else 1)
