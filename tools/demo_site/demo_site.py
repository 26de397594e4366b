#!/usr/bin/env python3
"""The demo avatar site: a loopback HTTP server that stands in for the real one.

    python3 tools/demo_site/demo_site.py [--port 8931] [--host 127.0.0.1]
        [--log FILE] [--faults NAME[=VALUE],...] [--stall-seconds S] [--set-pictures N]
        [--picture-pause S]
    python3 tools/demo_site/demo_site.py --catalogue      # prints the sets as JSON

It serves the seven category list pages (three numbered pages each), the set
pages, real JPEG pictures with byte ranges, a large generated file for
throughput benchmarks and a few faults for tests. Content is fixed: the same
titles, links and picture counts on every start (see catalogue.json and
README.md beside this file). Python 3 standard library only.
"""
import argparse
import json
import os
import re
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from demo_big_file import BIG_MAX, big_bytes
from demo_catalogue import (DEFAULT_PORT, LIST_PAGES, PICTURE_COUNT, PICTURE_DIR, build_catalogue,
                            catalogue_document, dumps_compact, picture_file)
# Tests and benchmarks ask the server module for the site's addresses.
from demo_catalogue import picture_path  # noqa: F401
from demo_pages import GREY_GIF, NOT_FOUND, home_html, list_page_html, set_page_html

FAULT_NAMES = ('picture-404', 'picture-stall', 'slow-list')
DEFAULT_SLOW_SECONDS = 3.0


def parse_faults(spec):
    """'a=1,b' -> {'a': '1', 'b': None}; unknown names raise ValueError."""
    faults = {}
    for item in (spec or '').split(','):
        item = item.strip()
        if not item:
            continue
        name, _, value = item.partition('=')
        if name not in FAULT_NAMES:
            raise ValueError('unknown fault %r (known: %s)' % (name, ', '.join(FAULT_NAMES)))
        faults[name] = value or None
    return faults


def parse_range(value, size):
    """One 'bytes=' range -> (first, last) inclusive, 'unsatisfiable', or None (serve whole)."""
    m = re.fullmatch(r'\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*', value or '')
    if not m or (m.group(1) == '' and m.group(2) == ''):
        return None
    if m.group(1) == '':
        n = int(m.group(2))
        if n == 0 or size == 0:
            return 'unsatisfiable'
        return max(0, size - n), size - 1
    first = int(m.group(1))
    if m.group(2) and int(m.group(2)) < first:
        return None  # not a valid range: ignored, the whole body is sent
    if first >= size:
        return 'unsatisfiable'
    last = int(m.group(2)) if m.group(2) else size - 1
    return first, min(last, size - 1)


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, log_path=None, faults=None, stall_seconds=300.0, public_origin=None,
                 picture_origin=None, set_pictures=None, picture_pause=0.0, list_pages=LIST_PAGES):
        super().__init__(('127.0.0.1', port), DemoHandler)
        # Behind a TLS proxy the pages name the proxy's origin, so pictures go through it too.
        self.origin = public_origin or 'http://127.0.0.1:%d' % self.server_address[1]
        # Set pages may name another server for the pictures (a benchmark serves them from nginx).
        self.picture_origin = picture_origin or self.origin
        self.stop_event = threading.Event()
        self.lock = threading.Lock()
        self.faults = dict(faults or {})
        self.stall_seconds = float(stall_seconds)
        # Each picture stops half-way for this long: a queue slow enough to be watched,
        # paused or killed with a part on disk.
        self.picture_pause = float(picture_pause)
        self.log_file = open(log_path, 'a', encoding='utf-8') if log_path else None
        self.catalogue = build_catalogue(set_pictures, list_pages)
        self.categories = {c['path']: c for c in self.catalogue}
        self.sets = {}
        self.sets_by_id = {}
        for cat in self.catalogue:
            flat = [s for page in cat['pages'] for s in page]
            for i, s in enumerate(flat):
                neighbours = (flat[i - 1] if i > 0 else None, flat[i + 1] if i + 1 < len(flat) else None)
                self.sets[s['link']] = (cat, s, neighbours)
                self.sets_by_id[s['id']] = s
        self.pictures = {}
        for i in range(1, PICTURE_COUNT + 1):
            with open(os.path.join(PICTURE_DIR, 'p%02d.jpg' % i), 'rb') as f:
                self.pictures['p%02d.jpg' % i] = f.read()

    def fault(self, name):
        """(on, value) of a fault."""
        with self.lock:
            return name in self.faults, self.faults.get(name)

    def state(self):
        with self.lock:
            return {'faults': dict(self.faults), 'stall_seconds': self.stall_seconds,
                    'picture_pause': self.picture_pause}

    def log_request_line(self, record):
        if not self.log_file:
            return
        line = json.dumps(record, ensure_ascii=False)
        with self.lock:
            self.log_file.write(line + '\n')
            self.log_file.flush()

    def stop(self):
        """Stops serving (from any thread but the one in serve_forever) and wakes stalled answers."""
        self.stop_event.set()
        self.shutdown()

    def server_close(self):
        self.stop_event.set()
        super().server_close()
        if self.log_file:
            with self.lock:
                self.log_file.close()
                self.log_file = None

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, TimeoutError, OSError)):
            return  # the client went away or timed out: nothing to report
        sys.stderr.write('demo_site: error answering %s: %r\n' % (client_address, exc))


class DemoHandler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    default_request_version = 'HTTP/1.1'  # so that even a garbled request gets a status line
    server_version = 'demo_site/1.0'
    sys_version = ''
    timeout = 120  # idle keep-alive connections and stuck writes end after this
    # The library's own error pages (400, 414, 501) must not name UTF-8 either.
    error_content_type = 'text/html'
    error_message_format = ('<html><head><title>%(code)d %(message)s</title></head>\n'
                            '<body><h1>%(code)d %(message)s</h1></body></html>\n')

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        pass

    # -- entry points

    def do_GET(self):
        self._dispatch(head=False)

    def do_HEAD(self):
        self._dispatch(head=True)

    def _not_allowed(self):
        self._log()
        self.head = False
        self._send(405, b'', 'text/html', [('Allow', 'GET, HEAD')])

    do_POST = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = _not_allowed

    def _log(self):
        self.server.log_request_line({
            't': round(time.time(), 3),
            'client': '%s:%d' % self.client_address[:2],
            'method': self.command,
            'path': self.path,
            'version': self.request_version,
            'headers': [[k, v] for k, v in self.headers.items()],
        })

    def _dispatch(self, head):
        self._log()
        self.head = head
        try:
            self._route()
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception as exc:  # never let a request take the server down
            sys.stderr.write('demo_site: %s %s failed: %r\n' % (self.command, self.path, exc))
            self.close_connection = True

    # -- helpers

    def _send(self, status, body, ctype, extra=()):
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if not self.head and body:
            self.wfile.write(body)

    def _not_found(self):
        self._send(404, NOT_FOUND, 'text/html')

    def _wait(self, seconds):
        """Waits, but wakes at once when the server stops."""
        self.server.stop_event.wait(max(0.0, seconds))

    def _blob(self, size, read, ctype, stall=False, pause=0.0):
        """Answers with a body of `size` bytes, read(offset, n) giving its bytes; honours Range.
        With stall, sends the headers and half of the body, then waits and drops the connection.
        With pause, sends half of the body, waits that many seconds, then sends the rest."""
        rng = parse_range(self.headers.get('Range'), size)
        if rng == 'unsatisfiable':
            self._send(416, b'', ctype, [('Content-Range', 'bytes */%d' % size), ('Accept-Ranges', 'bytes')])
            return
        if rng is None:
            status, first, last = 200, 0, size - 1
            extra = [('Accept-Ranges', 'bytes')]
        else:
            status, (first, last) = 206, rng
            extra = [('Accept-Ranges', 'bytes'), ('Content-Range', 'bytes %d-%d/%d' % (first, last, size))]
        length = last - first + 1 if size else 0
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.send_header('Last-Modified', 'Wed, 15 Aug 2012 08:00:00 GMT')
        self.end_headers()
        if self.head:
            return
        if stall:
            self.wfile.write(read(first, length // 2))
            self.wfile.flush()
            self._wait(self.server.stall_seconds)
            self.close_connection = True
            return
        offset, end = first, first + length
        if pause > 0 and length > 1:
            self.wfile.write(read(offset, length // 2))
            self.wfile.flush()
            offset += length // 2
            self._wait(pause)
            if self.server.stop_event.is_set():
                self.close_connection = True
                return
        while offset < end:
            n = min(65536, end - offset)
            self.wfile.write(read(offset, n))
            offset += n

    def _bytes_blob(self, data, ctype, stall=False, pause=0.0):
        self._blob(len(data), lambda off, n: data[off:off + n], ctype, stall, pause)

    # -- routes

    def _route(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        query = urllib.parse.parse_qs(url.query)
        srv = self.server

        if path.startswith('/__control/'):
            return self._control(path, query)
        if path == '/':
            return self._send(200, home_html(), 'text/html')
        if path == '/images/grey.gif':
            return self._send(200, GREY_GIF, 'image/gif')

        m = re.fullmatch(r'/uploads/allimg/(\d+)/(\d+)\.jpg(?:!.*)?', path)
        if m:
            return self._picture(int(m.group(1)), int(m.group(2)))
        m = re.fullmatch(r'/big/(\d+)\.bin', path)
        if m and int(m.group(1)) <= BIG_MAX:
            return self._blob(int(m.group(1)), big_bytes, 'application/octet-stream')
        if path.startswith('/faults/'):
            return self._fault_address(path, query)

        # list pages: base, base + list_N.html
        m = re.fullmatch(r'(/qqtouxiang/(?:[a-z]+/)?)(?:list_(\d+)\.html)?', path)
        if m and m.group(1) in srv.categories:
            page_no = int(m.group(2)) if m.group(2) else 1
            return self._list_page(srv.categories[m.group(1)], page_no)
        if path + '/' in srv.categories:
            return self._send(301, b'', 'text/html', [('Location', srv.origin + path + '/')])
        if path in srv.sets:
            cat, s, neighbours = srv.sets[path]
            return self._send(200, set_page_html(cat, s, neighbours, srv.picture_origin), 'text/html')
        return self._not_found()

    def _list_page(self, cat, page_no, delay=None):
        on, value = self.server.fault('slow-list')
        if delay is None and on:
            delay = float(value) if value else DEFAULT_SLOW_SECONDS
        if delay:
            self._wait(delay)
        if not 1 <= page_no <= len(cat['pages']):
            return self._not_found()
        self._send(200, list_page_html(cat, page_no, self.server.origin), 'text/html')

    def _picture(self, set_id, k):
        srv = self.server
        s = srv.sets_by_id.get(set_id)
        if not s or not 1 <= k <= s['pictures']:
            return self._not_found()
        for name in ('picture-404', 'picture-stall'):
            on, value = srv.fault(name)
            if on and (not value or value in ('all', str(k))):
                if name == 'picture-404':
                    return self._not_found()
                return self._bytes_blob(srv.pictures[picture_file(set_id, k)], 'image/jpeg', stall=True)
        with srv.lock:
            pause = srv.picture_pause
        self._bytes_blob(srv.pictures[picture_file(set_id, k)], 'image/jpeg', pause=pause)

    def _fault_address(self, path, query):
        if path == '/faults/missing.jpg':
            return self._not_found()
        if path == '/faults/stall.jpg':
            return self._bytes_blob(self.server.pictures['p01.jpg'], 'image/jpeg', stall=True)
        if path == '/faults/hang.jpg':
            self._wait(self.server.stall_seconds)
            self.close_connection = True
            return
        if path == '/faults/slow.html':
            try:
                delay = float(query.get('seconds', [DEFAULT_SLOW_SECONDS])[0])
            except ValueError:
                delay = DEFAULT_SLOW_SECONDS
            return self._list_page(self.server.catalogue[0], 1, delay=min(delay, 600.0))
        return self._not_found()

    def _control(self, path, query):
        srv = self.server
        one = {k: v[0] for k, v in query.items()}
        if path == '/__control/fault':
            name = one.get('name')
            if name not in FAULT_NAMES:
                return self._send(400, ('unknown fault %r; known: %s\n' % (name, ', '.join(FAULT_NAMES))).encode(),
                                  'text/plain')
            with srv.lock:
                if one.get('on', '1') not in ('0', 'off', 'false'):
                    srv.faults[name] = one.get('value') or None
                else:
                    srv.faults.pop(name, None)
        elif path == '/__control/reset':
            with srv.lock:
                srv.faults.clear()
        elif path == '/__control/set':
            if 'stall_seconds' in one:
                try:
                    seconds = float(one['stall_seconds'])
                except ValueError:
                    return self._send(400, b'stall_seconds must be a number\n', 'text/plain')
                with srv.lock:
                    srv.stall_seconds = seconds
            if 'picture_pause' in one:
                try:
                    seconds = float(one['picture_pause'])
                except ValueError:
                    return self._send(400, b'picture_pause must be a number\n', 'text/plain')
                with srv.lock:
                    srv.picture_pause = seconds
        elif path != '/__control/state':
            return self._not_found()
        self._send(200, (json.dumps(srv.state()) + '\n').encode(), 'application/json')


def make_server(port=DEFAULT_PORT, host='127.0.0.1', log_path=None, faults='', stall_seconds=300.0,
                public_origin=None, picture_origin=None, set_pictures=None, picture_pause=0.0,
                list_pages=LIST_PAGES):
    """A DemoServer bound to 127.0.0.1 (port 0 picks a free port); call serve_forever() on it."""
    if host not in ('127.0.0.1', 'localhost'):
        raise ValueError('the demo site binds 127.0.0.1 only, not %r' % host)
    if picture_origin is not None and not re.fullmatch(r'http://(127\.0\.0\.1|localhost):\d+', picture_origin):
        raise ValueError('the picture origin must be http://127.0.0.1:PORT or http://localhost:PORT, not %r'
                         % picture_origin)
    if set_pictures is not None and not 0 <= set_pictures <= 1000:
        raise ValueError('a set holds 0 to 1000 pictures, not %r' % set_pictures)
    if not 0 <= picture_pause <= 600:
        raise ValueError('a picture pauses 0 to 600 seconds, not %r' % picture_pause)
    if not 1 <= list_pages <= 1000:
        raise ValueError('a category has 1 to 1000 list pages, not %r' % list_pages)
    return DemoServer(port, log_path, parse_faults(faults) if isinstance(faults, str) else faults, stall_seconds,
                      public_origin, picture_origin, set_pictures, picture_pause, list_pages)


def main(argv=None):
    ap = argparse.ArgumentParser(description='The demo avatar site on loopback.')
    ap.add_argument('--port', type=int, default=DEFAULT_PORT, help='port (default %(default)s; 0 picks a free one)')
    ap.add_argument('--host', default='127.0.0.1', help='only 127.0.0.1 (or localhost) is accepted')
    ap.add_argument('--log', help='append one JSON line per request to this file')
    ap.add_argument('--faults', default='', help='faults on from the start: NAME[=VALUE],... of ' + ', '.join(FAULT_NAMES))
    ap.add_argument('--stall-seconds', type=float, default=300.0,
                    help='how long a stalled answer waits before it drops the connection (default %(default)s)')
    ap.add_argument('--public-origin',
                    help='the origin the pages name in their links, e.g. https://localhost:8443 behind a TLS proxy')
    ap.add_argument('--picture-origin', help='origin that set pages name for their pictures, such as '
                    'http://127.0.0.1:PORT of a server holding the same files (default: this site)')
    ap.add_argument('--set-pictures', type=int, metavar='N',
                    help='every set has N pictures, e.g. a whole list page of equal sets for a benchmark '
                    '(catalogue.json then no longer holds the counts)')
    ap.add_argument('--picture-pause', type=float, default=0.0, metavar='S',
                    help='every picture sends half of its bytes, waits S seconds, then the rest (default 0)')
    ap.add_argument('--list-pages', type=int, default=LIST_PAGES, metavar='N',
                    help='every category has N list pages (default %(default)s), e.g. a long category for the '
                    'program soak; the first three keep their sets\' titles, not their ids')
    ap.add_argument('--catalogue', action='store_true', help='print the site content as JSON and exit')
    args = ap.parse_args(argv)

    if args.catalogue:
        sys.stdout.write(dumps_compact(catalogue_document()) + '\n')
        return 0
    try:
        server = make_server(args.port, args.host, args.log, args.faults, args.stall_seconds, args.public_origin,
                             args.picture_origin, args.set_pictures, args.picture_pause, args.list_pages)
    except (ValueError, OSError) as exc:
        sys.stderr.write('demo_site: %s\n' % exc)
        return 2

    def on_signal(signum, frame):
        server.stop_event.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    print('demo_site: serving %s (faults: %s)' % (server.origin, server.state()['faults'] or 'none'), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    print('demo_site: stopped', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
