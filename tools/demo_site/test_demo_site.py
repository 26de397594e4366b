#!/usr/bin/env python3
"""Tests of the demo avatar site. Run: python3 tools/demo_site/test_demo_site.py

The pages are cut exactly as the program cuts them (list pages, set pages, the
request engine's UTF-8 rule): UTF-8 detection, conversion to GBK, then ExtractBetween with
GBK-aware searches, first occurrence case-sensitive, all occurrences ignoring
ASCII case. Ends with a line 'demo_site: N passed, N failed' and exits non-zero
on any failure.
"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import demo_site  # noqa: E402

CATALOGUE = json.load(open(os.path.join(HERE, 'catalogue.json'), encoding='utf-8'))


# ----------------------------------------------------------------------------- the program's cut

def find(text, marker, start=1, ignore_case=False):
    """Position (from 1) of marker at or after start, stepping over GBK double-byte characters; -1 if absent."""
    if ignore_case:
        text, marker = text.lower(), marker.lower()  # bytes.lower() touches ASCII letters only
    i = max(start, 1) - 1
    while i + len(marker) <= len(text):
        if text.startswith(marker, i):
            return i + 1
        i += 2 if text[i] >= 0x80 else 1
    return -1


def middle(text, start, n):
    if start < 1 or start > len(text) or n <= 0:
        return b''
    return text[start - 1:start - 1 + n]


def extract_first(text, start_marker, end_marker):
    p = find(text, start_marker)
    if p == -1 or find(text, end_marker) == -1:
        return b''
    rest = middle(text, p + len(start_marker), len(text))
    q = find(rest, end_marker)
    return rest[:q - 1] if q > 1 else b''


def extract_all(text, start_marker, end_marker):
    pieces = []
    d = find(text, start_marker, 1, True)
    while d != -1:
        e = find(text, end_marker, d + 1, True)
        if e == -1:
            break
        pieces.append(middle(text, d + len(start_marker), e - d - len(start_marker)))
        d = find(text, start_marker, e + 1, True)
    return pieces


def program_text(body, raw_headers):
    """The request engine's UTF-8 rule and WebFetch's cut at the first zero byte."""
    at = body.find(b'utf-8')
    if (0 <= at < 499) or 'utf-8' in raw_headers.lower():
        body = body.decode('utf-8').encode('gbk')
    return body.split(b'\0', 1)[0]


def list_rows(page):
    block = extract_first(page, '碰碰运气'.encode('gbk'), '<h5>分享</h5>'.encode('gbk'))
    return [(extract_first(p, b'arget="_blank">', b'</a></h5>'), extract_first(p, b'href="', b'" target='))
            for p in extract_all(block, b'<h5>', b'</div>')]


def set_addresses(page):
    return [extract_first(p, b'original="', b'!') for p in extract_all(page, b'<li><img src', b'</li>')]


# ----------------------------------------------------------------------------- fixtures

class SiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.log = os.path.join(cls.tmp.name, 'requests.log')
        cls.server = demo_site.make_server(0, log_path=cls.log, stall_seconds=30)
        cls.port = cls.server.server_address[1]
        cls.origin = 'http://127.0.0.1:%d' % cls.port
        cls.thread = threading.Thread(target=cls.server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.server_close()
        cls.thread.join(5)
        cls.tmp.cleanup()

    def get(self, path, headers=None, method='GET', timeout=10):
        conn = http.client.HTTPConnection('127.0.0.1', self.port, timeout=timeout)
        try:
            conn.request(method, path, headers=headers or {})
            resp = conn.getresponse()
            body = resp.read()
            raw = '\r\n'.join('%s: %s' % kv for kv in resp.getheaders())
            return resp.status, resp, raw, body
        finally:
            conn.close()

    def page(self, path):
        status, resp, raw, body = self.get(path)
        return status, resp, program_text(body, raw), body

    def picture_bytes(self, name):
        with open(os.path.join(HERE, 'pictures', name), 'rb') as f:
            return f.read()

    # -------------------------------------------------------------------------- tests

    def test_catalogue_file_is_current(self):
        self.assertEqual(CATALOGUE, json.loads(demo_site.dumps_compact(demo_site.catalogue_document())),
                         'catalogue.json is stale: python3 demo_site.py --catalogue > catalogue.json')

    def test_list_pages_cut_as_the_program_cuts_them(self):
        for cat in CATALOGUE['categories']:
            for n, sets in enumerate(cat['pages'], start=1):
                path = cat['path'] if n == 1 else '%slist_%d.html' % (cat['path'], n)
                with self.subTest(path=path, encoding=cat['encoding']):
                    status, resp, text, body = self.page(path)
                    self.assertEqual((status, resp.getheader('Content-Type')), (200, 'text/html'))
                    utf8_at = body.find(b'utf-8')
                    if cat['encoding'] == 'utf-8':
                        self.assertTrue(0 <= utf8_at < 499)
                    else:
                        self.assertEqual(utf8_at, -1)
                    expected = [(s['title'].encode('gbk'), s['link'].encode()) for s in sets]
                    self.assertEqual(list_rows(text), expected)
            status, _, text, _ = self.page(cat['path'] + 'list_%d.html' % (len(cat['pages']) + 1))
            self.assertEqual((status, list_rows(text)), (404, []))

    def test_fixed_sets_have_their_quirks(self):
        fixed = CATALOGUE['fixed']
        self.assertTrue(all(c < 0x80 for c in fixed['ascii']['title'].encode('gbk')))
        for role in ('gbk-trail', 'gbk-trail-utf8'):
            trails = [ch.encode('gbk')[1] for ch in fixed[role]['title'] if len(ch.encode('gbk')) == 2]
            self.assertTrue(any(0x40 <= b <= 0x7E for b in trails), role)
        upper = fixed['upper-h5']
        _, _, _, body = self.page('/qqtouxiang/%s/' % upper['category'])
        self.assertIn(('<H5><a href="%s"' % upper['link']).encode(), body)

    def test_set_pages(self):
        for role, count in (('twelve', 12), ('three', 3), ('empty', 0), ('hundred', 100), ('gbk-trail-utf8', 9)):
            s = CATALOGUE['fixed'][role]
            with self.subTest(role=role):
                status, _, text, _ = self.page(s['link'])
                self.assertEqual(status, 200)
                addresses = set_addresses(text)
                self.assertEqual(len(addresses), count)
                self.assertEqual(addresses, [(self.origin + p).encode() for p in s['picture_paths']])
        s = CATALOGUE['fixed']['twelve']
        for k, (path, name) in enumerate(zip(s['picture_paths'], s['picture_files']), start=1):
            status, resp, _, body = self.get(path)
            self.assertEqual((status, resp.getheader('Content-Type'), body), (200, 'image/jpeg', self.picture_bytes(name)))

    def test_set_pages_can_name_another_server_for_the_pictures(self):
        other = 'http://127.0.0.1:%d' % (self.port + 1)
        server = demo_site.make_server(0, picture_origin=other)
        thread = threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True)
        thread.start()
        try:
            s = CATALOGUE['fixed']['three']
            conn = http.client.HTTPConnection('127.0.0.1', server.server_address[1], timeout=10)
            conn.request('GET', s['link'])
            resp = conn.getresponse()
            text = program_text(resp.read(), '\r\n'.join('%s: %s' % kv for kv in resp.getheaders()))
            conn.close()
            self.assertEqual(set_addresses(text), [(other + p).encode() for p in s['picture_paths']])
        finally:
            server.stop()
            server.server_close()
            thread.join(5)
        with self.assertRaises(ValueError):
            demo_site.make_server(0, picture_origin='http://example.com:80')

    def test_every_set_can_have_the_same_number_of_pictures(self):
        server = demo_site.make_server(0, set_pictures=10)
        thread = threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True)
        thread.start()
        origin = 'http://127.0.0.1:%d' % server.server_address[1]

        def get(path):
            conn = http.client.HTTPConnection('127.0.0.1', server.server_address[1], timeout=10)
            try:
                conn.request('GET', path)
                resp = conn.getresponse()
                body = resp.read()
                return resp.status, program_text(body, '\r\n'.join('%s: %s' % kv for kv in resp.getheaders())), body
            finally:
                conn.close()
        try:
            cat = next(c for c in CATALOGUE['categories'] if c['key'] == 'katong')
            sets = cat['pages'][0]
            status, text, _ = get(cat['path'])
            # The same rows as without the option: only the counts change.
            self.assertEqual((status, list_rows(text)),
                             (200, [(s['title'].encode('gbk'), s['link'].encode()) for s in sets]))
            for s in (sets[0], sets[-1]):  # the 100-picture set, and another
                with self.subTest(set=s['id']):
                    self.assertEqual(set_addresses(get(s['link'])[1]),
                                     [(origin + demo_site.picture_path(s['id'], k)).encode() for k in range(1, 11)])
                    status, _, body = get(demo_site.picture_path(s['id'], 10))
                    self.assertEqual((status, body), (200, self.picture_bytes(demo_site.picture_file(s['id'], 10))))
                    self.assertEqual(get(demo_site.picture_path(s['id'], 11))[0], 404)
        finally:
            server.stop()
            server.server_close()
            thread.join(5)
        with self.assertRaises(ValueError):
            demo_site.make_server(0, set_pictures=-1)

    def test_a_category_can_have_more_list_pages(self):
        server = demo_site.make_server(0, list_pages=50)
        thread = threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True)
        thread.start()

        def get(path):
            conn = http.client.HTTPConnection('127.0.0.1', server.server_address[1], timeout=10)
            try:
                conn.request('GET', path)
                resp = conn.getresponse()
                body = resp.read()
                return resp.status, program_text(body, '\r\n'.join('%s: %s' % kv for kv in resp.getheaders()))
            finally:
                conn.close()
        try:
            cat = next(c for c in CATALOGUE['categories'] if c['key'] == 'katong')
            status, text = get(cat['path'])
            # The first pages keep their titles; every set, on every page, its own id.
            self.assertEqual((status, [t for t, _ in list_rows(text)]),
                             (200, [s['title'].encode('gbk') for s in cat['pages'][0]]))
            ids = [s['id'] for c in server.catalogue for page in c['pages'] for s in page]
            self.assertEqual(len(ids), len(set(ids)))
            status, text = get(cat['path'] + 'list_49.html')
            self.assertEqual(status, 200)
            self.assertIn('list_50.html">下一页'.encode('gbk'), text)
            status, text = get(cat['path'] + 'list_50.html')
            self.assertEqual(status, 200)
            self.assertGreaterEqual(len(list_rows(text)), 8)
            self.assertNotIn('下一页'.encode('gbk'), text)
            self.assertEqual(get(cat['path'] + 'list_51.html')[0], 404)
        finally:
            server.stop()
            server.server_close()
            thread.join(5)
        with self.assertRaises(ValueError):
            demo_site.make_server(0, list_pages=0)

    def test_picture_ranges(self):
        s = CATALOGUE['fixed']['three']
        path, data = s['picture_paths'][0], self.picture_bytes(s['picture_files'][0])
        status, resp, _, body = self.get(path)
        self.assertEqual((status, body, resp.getheader('Accept-Ranges'), resp.getheader('Content-Length')),
                         (200, data, 'bytes', str(len(data))))
        cases = [('bytes=1000-', 1000, len(data) - 1), ('bytes=10-19', 10, 19), ('bytes=-5', len(data) - 5, len(data) - 1)]
        for rng, first, last in cases:
            with self.subTest(rng=rng):
                status, resp, _, body = self.get(path, {'Range': rng})
                self.assertEqual((status, resp.getheader('Content-Range'), body),
                                 (206, 'bytes %d-%d/%d' % (first, last, len(data)), data[first:last + 1]))
        status, resp, _, body = self.get(path, {'Range': 'bytes=%d-' % len(data)})
        self.assertEqual((status, resp.getheader('Content-Range'), body), (416, 'bytes */%d' % len(data), b''))
        status, resp, _, body = self.get(path, method='HEAD')
        self.assertEqual((status, resp.getheader('Content-Length'), body), (200, str(len(data)), b''))
        status, resp, _, body = self.get('/big/3000000.bin', {'Range': 'bytes=2999000-'})
        self.assertEqual((status, body), (206, demo_site.big_bytes(2999000, 1000)))

    def test_pictures_are_baseline_three_component_jpegs(self):
        for i in range(1, 25):
            data = self.picture_bytes('p%02d.jpg' % i)
            with self.subTest(picture=i):
                self.assertEqual(data[:2], b'\xff\xd8')
                sof = data.find(b'\xff\xc0')  # SOF0: baseline
                self.assertGreater(sof, 0)
                h, w, comps = int.from_bytes(data[sof + 5:sof + 7], 'big'), int.from_bytes(data[sof + 7:sof + 9], 'big'), data[sof + 9]
                self.assertEqual(comps, 3)
                self.assertTrue(100 <= w <= 400 and 100 <= h <= 320, (w, h))
                self.assertNotIn(b'\xff\xc2', data[:sof])  # not progressive

    def test_faults(self):
        status, _, _, body = self.get('/faults/missing.jpg')
        self.assertEqual(status, 404)

        # The stall: headers and half of the body arrive, then nothing.
        with socket.create_connection(('127.0.0.1', self.port), timeout=1.0) as sock:
            sock.sendall(b'GET /faults/stall.jpg HTTP/1.1\r\nHost: x\r\n\r\n')
            got = b''
            with self.assertRaises(socket.timeout):
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    got += chunk
        head, _, body = got.partition(b'\r\n\r\n')
        length = int(re.search(rb'Content-Length: (\d+)', head).group(1))
        self.assertEqual((length, body), (len(self.picture_bytes('p01.jpg')), self.picture_bytes('p01.jpg')[:length // 2]))

        s = CATALOGUE['fixed']['three']
        try:
            self.assertEqual(self.get('/__control/fault?name=picture-404&on=1&value=2')[0], 200)
            self.assertEqual([self.get(p)[0] for p in s['picture_paths']], [200, 404, 200])
            self.get('/__control/fault?name=picture-404&on=0')
            self.assertEqual([self.get(p)[0] for p in s['picture_paths']], [200, 200, 200])
            self.get('/__control/fault?name=slow-list&on=1&value=0.6')
            t0 = time.monotonic()
            status, _, text, _ = self.page('/qqtouxiang/nansheng/')
            self.assertGreaterEqual(time.monotonic() - t0, 0.6)
            self.assertEqual(len(list_rows(text)), len(CATALOGUE['categories'][2]['pages'][0]))
        finally:
            self.get('/__control/reset')
        self.assertEqual(json.loads(self.get('/__control/state')[3])['faults'], {})

    def test_pictures_can_pause_half_way(self):
        s = CATALOGUE['fixed']['three']
        path, data = s['picture_paths'][0], self.picture_bytes(s['picture_files'][0])
        try:
            self.assertEqual(json.loads(self.get('/__control/set?picture_pause=1.5')[3])['picture_pause'], 1.5)
            self.assertEqual(self.get('/__control/set?picture_pause=x')[0], 400)
            # Half of the body, then a silence, then the rest: whole and in order.
            with socket.create_connection(('127.0.0.1', self.port), timeout=5) as sock:
                sock.sendall(('GET %s HTTP/1.1\r\nHost: x\r\n\r\n' % path).encode())
                got = b''
                while got.find(b'\r\n\r\n') < 0 or len(got) - got.find(b'\r\n\r\n') - 4 < len(data) // 2:
                    got += sock.recv(65536)
                self.assertEqual(got.partition(b'\r\n\r\n')[2], data[:len(data) // 2])
                sock.settimeout(0.5)
                with self.assertRaises(socket.timeout):
                    sock.recv(65536)
                sock.settimeout(5)
                while len(got.partition(b'\r\n\r\n')[2]) < len(data):
                    got += sock.recv(65536)
                self.assertEqual(got.partition(b'\r\n\r\n')[2], data)
            self.get('/__control/set?picture_pause=0.2')
            status, _, _, body = self.get(path, {'Range': 'bytes=100-'})
            self.assertEqual((status, body), (206, data[100:]))
        finally:
            self.get('/__control/set?picture_pause=0')
        with self.assertRaises(ValueError):
            demo_site.make_server(0, picture_pause=-1)

    def test_bad_requests_do_not_hurt(self):
        with socket.create_connection(('127.0.0.1', self.port), timeout=5) as sock:
            sock.sendall(b'\x16\x03\x01garbage\r\n\r\n')
            self.assertIn(b' 400 ', sock.recv(1000))
        self.assertEqual(self.get('/qqtouxiang/nvsheng/', method='POST')[0], 405)
        self.assertEqual(self.get('/qqtouxiang/')[0], 200)


class CommandLineTest(unittest.TestCase):
    def test_start_log_and_sigterm(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, 'log')
            refused = subprocess.run([sys.executable, os.path.join(HERE, 'demo_site.py'), '--host', '0.0.0.0'],
                                     capture_output=True, timeout=20)
            self.assertEqual(refused.returncode, 2)
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, 'demo_site.py'), '--port', '0', '--log', log,
                                     '--faults', 'picture-404'], stdout=subprocess.PIPE, text=True)
            try:
                line = proc.stdout.readline()
                port = int(re.search(r'127\.0\.0\.1:(\d+)', line).group(1))
                conn = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
                conn.request('GET', CATALOGUE['fixed']['three']['picture_paths'][0], headers={'Range': 'bytes=7-'})
                self.assertEqual(conn.getresponse().status, 404)  # the fault given on the command line
                conn.close()
                with open(log, encoding='utf-8') as f:
                    entry = json.loads(f.readline())
                self.assertEqual((entry['method'], entry['path']), ('GET', CATALOGUE['fixed']['three']['picture_paths'][0]))
                self.assertIn(['Range', 'bytes=7-'], entry['headers'])
            finally:
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(timeout=10), 0)
                proc.stdout.close()


if __name__ == '__main__':
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]))
    # A test counts once however many of its subtests failed.
    failed = len({getattr(t, 'test_case', t).id() for t, _ in result.failures + result.errors}) \
        + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print('demo_site: %d passed, %d failed%s' % (passed, failed, ', %d skipped' % skipped if skipped else ''))
    sys.exit(1 if failed or not result.testsRun else 0)
