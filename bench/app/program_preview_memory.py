#!/usr/bin/env python3
"""The real pictavo.exe's resident size around previews of two picture bombs, under wine64.

Usage: program_preview_memory.py PICTAVO_EXE WORK_DIR
Needs DISPLAY (an Xvfb screen) and WINEPREFIX in the environment. The demo site serves the
pages; its first set's first three pictures come from a server of this script's: a JPEG
whose header claims 60000 x 60000 pixels, a PNG of 25000 x 25000 zero pixels and a real
picture. The program is driven with xdotool ("获取", the first set, then each picture in
turn) and its resident size (now and at its peak) is printed after each step; a
screenshot of the last preview is left in WORK_DIR.
"""
import http.server
import os
import struct
import subprocess
import sys
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
from e2e_driver import (CAPTION, FETCH, FIRST_PICTURE, FIRST_ROW, click, find_window,  # noqa: E402
                        free_port, locale_env, start_demo_site, start_program, wait_for, xdotool)


def bombs():
    real = open(os.path.join(ROOT, 'tools', 'demo_site', 'pictures', 'p01.jpg'), 'rb').read()
    jpeg = bytearray(real)
    at = 2
    while jpeg[at + 1] not in (0xC0, 0xC1, 0xC2):
        at += 2 + struct.unpack('>H', jpeg[at + 2:at + 4])[0]
    jpeg[at + 5:at + 9] = struct.pack('>HH', 60000, 60000)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    side = 25000
    packer = zlib.compressobj(9)
    row = bytes(side + 1)
    idat = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0))
    png += chunk(b'IDAT', idat) + chunk(b'IEND', b'')
    return {'/uploads/allimg/1045/1.jpg': bytes(jpeg), '/uploads/allimg/1045/2.jpg': png,
            '/uploads/allimg/1045/3.jpg': real}


def picture_server(files, asked):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            body = files.get(self.path)
            self.send_response(200 if body else 404)
            self.send_header('Content-Length', str(len(body or b'')))
            self.end_headers()
            self.wfile.write(body or b'')

        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', free_port()), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def resident(pid):
    fields = {}
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            key, _, value = line.partition(':')
            fields[key] = value.strip()
    return fields.get('VmRSS', '?'), fields.get('VmHWM', '?')


def report(pid, when):
    now, peak = resident(pid)
    print(f'{when:<40} resident {now:>12}, peak {peak:>12}', flush=True)


def main():
    exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    asked = []
    pictures = picture_server(bombs(), asked)
    picture_origin = f'http://127.0.0.1:{pictures.server_address[1]}'
    port = free_port()
    origin = f'http://127.0.0.1:{port}'
    site_log = os.path.join(work, 'requests.log')
    site = start_demo_site(port, site_log, '--picture-origin', picture_origin)
    app = start_program(exe, origin, work, locale_env())
    try:
        wid = wait_for(find_window, 60)
        if not wid:
            print('no window')
            return 1
        time.sleep(3)
        report(app.pid, 'started')
        click(wid, FETCH)
        time.sleep(3)
        click(wid, FIRST_ROW)
        if not wait_for(lambda: os.path.exists(site_log) and '1045.html' in open(site_log).read(), 20):
            print('the set was not opened')
            return 1
        time.sleep(3)
        report(app.pid, 'set listed, before any preview')
        steps = [('/uploads/allimg/1045/1.jpg', 'after the 60000 x 60000 JPEG'),
                 ('/uploads/allimg/1045/2.jpg', 'after the 25000 x 25000 PNG'),
                 ('/uploads/allimg/1045/3.jpg', 'after a real picture')]
        for i, (path, when) in enumerate(steps):
            if i == 0:
                click(wid, FIRST_PICTURE)
            else:
                xdotool('key', '--window', wid, 'Down')
            if not wait_for(lambda: path in asked, 20):
                print(f'{path} was not asked for')
                return 1
            time.sleep(4)
            report(app.pid, when)
        print('window answers' if xdotool('getwindowname', wid) == CAPTION else 'window gone')
        shot = os.path.join(work, 'last-preview.png')
        subprocess.run(['import', '-window', 'root', shot], check=False)
        print(f'screen after the last preview: {shot}')
        return 0
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        site.terminate()
        site.wait(10)
        pictures.shutdown()


if __name__ == '__main__':
    sys.exit(main())
