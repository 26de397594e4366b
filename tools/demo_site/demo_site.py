#!/usr/bin/env python3
"""The demo avatar site: a loopback HTTP server that stands in for the real one.

    python3 tools/demo_site/demo_site.py [--port 8931] [--host 127.0.0.1]
        [--log FILE] [--faults NAME[=VALUE],...] [--stall-seconds S] [--set-pictures N]
    python3 tools/demo_site/demo_site.py --catalogue      # prints the sets as JSON

It serves the seven category list pages (three numbered pages each), the set
pages, real JPEG pictures with byte ranges, a large generated file for
throughput benchmarks and a few faults for tests. Content is fixed: the same
titles, links and picture counts on every start (see catalogue.json and
README.md beside this file). Python 3 standard library only.
"""
import argparse
import hashlib
import json
import os
import random
import re
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURE_DIR = os.path.join(HERE, 'pictures')
PICTURE_COUNT = 24
DEFAULT_PORT = 8931
LIST_PAGES = 3

# key, base path, page title, encoding of the category's list and set pages.
# GBK pages carry <meta ... charset=gb2312> and no "utf-8" anywhere; UTF-8 pages
# declare themselves only by <meta charset="utf-8"> in their first 499 bytes.
# No response of the site names a charset in its headers.
CATEGORIES = [
    ('all', '/qqtouxiang/', '全部头像', 'gbk'),
    ('nvsheng', '/qqtouxiang/nvsheng/', '女生头像', 'utf-8'),
    ('nansheng', '/qqtouxiang/nansheng/', '男生头像', 'gbk'),
    ('aiqing', '/qqtouxiang/aiqing/', '情侣头像', 'utf-8'),
    ('oumei', '/qqtouxiang/oumei/', '欧美头像', 'gbk'),
    ('wenzi', '/qqtouxiang/wenzi/', '文字头像', 'utf-8'),
    ('katong', '/qqtouxiang/katong/', '卡通头像', 'gbk'),
]

WORDS = {
    'all': ['个性头像', '非主流头像', '唯美头像', '伤感头像', '清新头像', '搞笑头像'],
    'nvsheng': ['女生头像', '可爱女生', '甜美女孩', '清新女生', '气质美女', '闺蜜头像'],
    'nansheng': ['男生头像', '帅气男生', '阳光男孩', '酷男头像', '霸气男生', '伤感男生'],
    'aiqing': ['情侣头像', '一左一右', '甜蜜情侣', '恋人头像', '爱情头像', '浪漫情侣'],
    'oumei': ['欧美头像', '欧美女生', '欧美街拍', '欧美范儿', '欧美男生', '复古欧美'],
    'wenzi': ['文字头像', '带字头像', '伤感文字', '个性签名', '励志文字', '字母头像'],
    'katong': ['卡通头像', '动漫头像', '可爱卡通', 'Q版头像', '萌系卡通', '手绘卡通'],
}
PREFIXES = ['', '', '［唯美］', '【精选】', '（新）', 'QQ']
MIXES = ['', ' Girl', ' Boy', ' Cute', ' Love', ' Style', ' 2012', ' 2013']
SUFFIXES = ['', '（{n}张）', ' {n}P', '_{n}张']

# Sets with fixed places and contents that tests can rely on:
# (category key, list page, position on the page from 1) -> (role, title, picture count, upper-case piece marker)
FIXED = {
    ('nvsheng', 1, 1): ('twelve', '［唯美］女生头像（12张）', 12, False),
    ('nansheng', 1, 1): ('ascii', 'Cool Boys 2012', 5, False),
    ('nansheng', 1, 2): ('three', '帅气男生 Boy（3张）', 3, False),
    ('nansheng', 1, 3): ('empty', '［已删除］伤感男生', 0, False),
    ('all', 1, 1): ('gbk-trail', '［繁體］好運頭像 圖片 Girl 2012', 8, False),
    ('wenzi', 1, 1): ('gbk-trail-utf8', '說說文字頭像（9张）', 9, False),
    ('oumei', 1, 2): ('upper-h5', '欧美 Style 头像（7张）', 7, True),
    ('katong', 1, 1): ('hundred', '卡通头像大全 100P', 100, False),
}

FAULT_NAMES = ('picture-404', 'picture-stall', 'slow-list')
DEFAULT_SLOW_SECONDS = 3.0

# /big/<n>.bin: byte i of every such file is BIG_BLOCK[i % len(BIG_BLOCK)]. The period
# is the prime 65521, so a range put at a wrong power-of-two offset shows as wrong bytes.
BIG_PERIOD = 65521
BIG_MAX = 1 << 40


def _make_big_block():
    out = bytearray()
    h = hashlib.sha256(b'pictavo demo site big file').digest()
    while len(out) < BIG_PERIOD:
        out += h
        h = hashlib.sha256(h).digest()
    return bytes(out[:BIG_PERIOD])


BIG_BLOCK = _make_big_block()
_BIG_TWICE = BIG_BLOCK + BIG_BLOCK


def big_bytes(offset, length):
    """The bytes of any /big/<n>.bin file from offset, length bytes (within the file)."""
    out = bytearray()
    while length > 0:
        start = offset % BIG_PERIOD
        n = min(length, BIG_PERIOD)
        out += _BIG_TWICE[start:start + n]
        offset += n
        length -= n
    return bytes(out)


class _Rand:
    """Seeded choices that stay the same across Python versions (random() only)."""

    def __init__(self, seed):
        self.r = random.Random(int(hashlib.sha256(seed.encode()).hexdigest()[:16], 16))

    def pick(self, n):
        return int(self.r.random() * n)

    def choice(self, seq):
        return seq[self.pick(len(seq))]


def picture_file(set_id, k):
    """File name (in pictures/) of picture k (from 1) of a set."""
    return 'p%02d.jpg' % ((set_id + k - 1) % PICTURE_COUNT + 1)


def picture_path(set_id, k):
    return '/uploads/allimg/%d/%d.jpg' % (set_id, k)


def build_catalogue(set_pictures=None):
    """The site's fixed content: categories, list pages, sets (title, link, picture count).
    With set_pictures, every set has that many pictures (titles and places unchanged)."""
    cats = []
    for c, (key, base, title, enc) in enumerate(CATEGORIES):
        r = _Rand('category ' + key)
        sizes = [8 + r.pick(13) for _ in range(LIST_PAGES)]
        total = sum(sizes)
        seen = set()
        pages = []
        index = 0
        for p, size in enumerate(sizes, start=1):
            page = []
            for pos in range(1, size + 1):
                set_id = (c + 1) * 1000 + (total - index)
                index += 1
                fixed = FIXED.get((key, p, pos))
                if fixed:
                    role, set_title, count, upper = fixed
                else:
                    role, upper = None, False
                    count = 4 + r.pick(27)
                    while True:
                        set_title = (r.choice(PREFIXES) + r.choice(WORDS[key]) + r.choice(MIXES)
                                     + r.choice(SUFFIXES).format(n=count)).strip()
                        if set_title not in seen and set_title not in (f[1] for f in FIXED.values()):
                            break
                seen.add(set_title)
                if set_pictures is not None:
                    count = set_pictures
                assert not re.search(r'[<>&"!]', set_title), set_title
                entry = {'category': key, 'page': p, 'position': pos, 'id': set_id,
                         'title': set_title, 'link': '%s%d.html' % (base, set_id), 'pictures': count}
                if role:
                    entry['role'] = role
                if upper:
                    entry['upper_case_piece_marker'] = True
                page.append(entry)
            pages.append(page)
        cats.append({'key': key, 'path': base, 'title': title, 'encoding': enc, 'pages': pages})
    return cats


def catalogue_document():
    cats = build_catalogue()
    fixed = {}
    for cat in cats:
        for page in cat['pages']:
            for s in page:
                if 'role' in s:
                    f = dict(s)
                    f['encoding'] = cat['encoding']
                    f['picture_paths'] = [picture_path(s['id'], k) for k in range(1, s['pictures'] + 1)]
                    f['picture_files'] = [picture_file(s['id'], k) for k in range(1, s['pictures'] + 1)]
                    fixed[s['role']] = f
    return {
        'about': 'Made by demo_site.py --catalogue; test_demo_site.py checks that it matches the site.',
        'default_origin': 'http://127.0.0.1:%d' % DEFAULT_PORT,
        'list_pages_per_category': LIST_PAGES,
        'after_last_list_page': '404 Not Found, a small ASCII HTML page without the markers',
        'picture_path': '/uploads/allimg/<set id>/<k>.jpg for k = 1 .. pictures',
        'picture_file': 'pictures/p%02d.jpg with the number (set id + k - 1) % 24 + 1',
        'fixed': fixed,
        'categories': cats,
    }


def dumps_compact(value, indent=0):
    """JSON with one line per flat object or list (a set, a list of paths), indented otherwise."""
    flat = lambda v: not isinstance(v, (dict, list)) or (
        isinstance(v, list) and all(not isinstance(x, (dict, list)) for x in v))
    pad = ' ' * (indent + 1)
    if isinstance(value, dict) and value:
        if all(not isinstance(v, (dict, list)) for v in value.values()):
            return json.dumps(value, ensure_ascii=False)
        items = ['%s%s: %s' % (pad, json.dumps(k, ensure_ascii=False), dumps_compact(v, indent + 1))
                 for k, v in value.items()]
        return '{\n' + ',\n'.join(items) + '\n' + ' ' * indent + '}'
    if isinstance(value, list) and value and not flat(value):
        items = [pad + dumps_compact(v, indent + 1) for v in value]
        return '[\n' + ',\n'.join(items) + '\n' + ' ' * indent + ']'
    return json.dumps(value, ensure_ascii=False)


# ----------------------------------------------------------------------------- pages

def _head(title, enc):
    if enc == 'utf-8':
        return ('<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
                '<title>%s</title>\n' % title)
    return ('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
            '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
            '<html xmlns="http://www.w3.org/1999/xhtml">\n<head>\n'
            '<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />\n'
            '<title>%s</title>\n' % title)


_HEAD_REST = ('<meta name="keywords" content="QQ头像,个性头像,头像大全" />\n'
              '<meta name="description" content="最新QQ头像大全，每日更新女生头像、男生头像、情侣头像。" />\n'
              '<link href="/style/main.css" rel="stylesheet" type="text/css" />\n'
              '<script type="text/javascript" src="/js/jquery.lazyload.js"></script>\n</head>\n')


def _nav(current_key):
    items = ['<li><a href="/">首页</a></li>']
    for key, base, title, _ in CATEGORIES:
        cls = ' class="on"' if key == current_key else ''
        items.append('<li%s><a href="%s">%s</a></li>' % (cls, base, title))
    return ('<body>\n<div id="top"><div class="logo"><a href="/">QQ头像大全</a></div>\n'
            '<div class="search"><form action="/plus/search.php" method="get">'
            '<input type="text" name="q" /><input type="submit" value="搜索" /></form></div></div>\n'
            '<div id="nav"><ul>%s</ul></div>\n' % ''.join(items))


_FOOT = ('<div id="foot"><p><a href="/about.html">关于我们</a> | <a href="/plus/rand.php">碰碰运气</a> | '
         '<a href="/sitemap.html">网站地图</a></p><p>Copyright 2012 QQ头像大全 All Rights Reserved</p></div>\n'
         '</body>\n</html>\n')


def list_page_html(cat, page_no, origin):
    key, base, title = cat['key'], cat['path'], cat['title']
    sets = cat['pages'][page_no - 1]
    out = [_head('%s_QQ头像大全 - 第%d页' % (title, page_no), cat['encoding']), _HEAD_REST, _nav(key)]
    # A box with an <h5> before the list stretch: the program cuts from the first "碰碰运气".
    out.append('<div class="hot"><h5>热门标签</h5><a href="/tags/keai.html">可爱</a> '
               '<a href="/tags/shanggan.html">伤感</a> <a href="/tags/weimei.html">唯美</a></div>\n')
    out.append('<div class="main">\n<div class="crumb">当前位置：<a href="/">首页</a> &gt; '
               '<a href="/qqtouxiang/">QQ头像</a> &gt; %s</div>\n' % title)
    out.append('<div class="tools"><span>共%d组</span> <a href="/plus/rand.php" class="rand">碰碰运气</a></div>\n'
               % len(sets))
    out.append('<div class="list">\n')
    for s in sets:
        thumb = ('%s%s!s120' % (origin, picture_path(s['id'], 1))) if s['pictures'] else '/images/nopic.gif'
        h5, div = ('<H5>', '</DIV>') if s.get('upper_case_piece_marker') else ('<h5>', '</div>')
        out.append('<div class="item"><a href="%s" target="_blank" class="img"><img src="%s" alt="%s" /></a>\n'
                   '%s<a href="%s" target="_blank">%s</a></h5>\n<p>%d张 · %02d-%02d</p>%s\n'
                   % (s['link'], thumb, s['title'], h5, s['link'], s['title'], s['pictures'],
                      s['id'] % 12 + 1, s['id'] % 28 + 1, div))
    out.append('</div>\n<div class="pages">')
    if page_no > 1:
        prev = base if page_no == 2 else '%slist_%d.html' % (base, page_no - 1)
        out.append('<a href="%s">上一页</a> ' % prev)
    for n in range(1, LIST_PAGES + 1):
        href = base if n == 1 else '%slist_%d.html' % (base, n)
        out.append('<span class="cur">%d</span> ' % n if n == page_no else '<a href="%s">%d</a> ' % (href, n))
    if page_no < LIST_PAGES:
        out.append('<a href="%slist_%d.html">下一页</a>' % (base, page_no + 1))
    out.append('</div>\n</div>\n')
    out.append('<div class="side"><h5>分享</h5><div class="share"><a href="#" class="qzone">QQ空间</a> '
               '<a href="#" class="weibo">新浪微博</a></div>\n<h5>最新更新</h5><ul>')
    for s in sets[:5]:
        out.append('<li><a href="%s">%s</a></li>' % (s['link'], s['title']))
    out.append('</ul></div>\n')
    out.append(_FOOT)
    return ''.join(out).encode(cat['encoding'])


def set_page_html(cat, s, neighbours, origin):
    out = [_head('%s_%s_QQ头像大全' % (s['title'], cat['title']), cat['encoding']), _HEAD_REST, _nav(cat['key'])]
    out.append('<div class="main">\n<div class="crumb">当前位置：<a href="/">首页</a> &gt; '
               '<a href="%s">%s</a> &gt; 正文</div>\n' % (cat['path'], cat['title']))
    out.append('<h1>%s</h1>\n<div class="info">共%d张 · 来源：网络 · 点击：%d</div>\n'
               % (s['title'], s['pictures'], s['id'] * 7 % 9973))
    if s['pictures']:
        out.append('<ul class="piclist">\n')
        for k in range(1, s['pictures'] + 1):
            out.append('<li><img src="/images/grey.gif" original="%s%s!300x300" alt="%s" /></li>\n'
                       % (origin, picture_path(s['id'], k), s['title']))
        out.append('</ul>\n')
    else:
        out.append('<div class="empty">该组头像已删除。</div>\n')
    prev_s, next_s = neighbours
    out.append('<div class="prevnext">')
    out.append('<a href="%s">上一组：%s</a> ' % (prev_s['link'], prev_s['title']) if prev_s else '<span>上一组：没有了</span> ')
    out.append('<a href="%s">下一组：%s</a>' % (next_s['link'], next_s['title']) if next_s else '<span>下一组：没有了</span>')
    out.append('</div>\n</div>\n<div class="side"><h5>分享</h5><h5>相关头像</h5><ul>')
    for other in [n for n in neighbours if n]:
        out.append('<li><a href="%s"><img src="/images/nopic.gif" alt="" />%s</a></li>' % (other['link'], other['title']))
    out.append('</ul></div>\n')
    out.append(_FOOT)
    return ''.join(out).encode(cat['encoding'])


def home_html():
    out = [_head('QQ头像大全', 'gbk'), _HEAD_REST, _nav(None), '<div class="main"><ul class="cats">']
    for key, base, title, _ in CATEGORIES:
        out.append('<li><a href="%s">%s</a></li>' % (base, title))
    out.append('</ul></div>\n')
    out.append(_FOOT)
    return ''.join(out).encode('gbk')


NOT_FOUND = (b'<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n'
             b'<center><h1>404 Not Found</h1></center>\r\n<hr><center>demo_site</center>\r\n</body>\r\n</html>\r\n')

# 1x1 grey GIF, the lazy-load placeholder of the set pages.
GREY_GIF = bytes.fromhex('47494638396101000100800000c0c0c000000021f90401000000002c00000000010001000002024401003b')


# ----------------------------------------------------------------------------- server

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
                 picture_origin=None, set_pictures=None):
        super().__init__(('127.0.0.1', port), DemoHandler)
        # Behind a TLS proxy the pages name the proxy's origin, so pictures go through it too.
        self.origin = public_origin or 'http://127.0.0.1:%d' % self.server_address[1]
        # Set pages may name another server for the pictures (a benchmark serves them from nginx).
        self.picture_origin = picture_origin or self.origin
        self.stop_event = threading.Event()
        self.lock = threading.Lock()
        self.faults = dict(faults or {})
        self.stall_seconds = float(stall_seconds)
        self.log_file = open(log_path, 'a', encoding='utf-8') if log_path else None
        self.catalogue = build_catalogue(set_pictures)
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
            return {'faults': dict(self.faults), 'stall_seconds': self.stall_seconds}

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

    def _blob(self, size, read, ctype, stall=False):
        """Answers with a body of `size` bytes, read(offset, n) giving its bytes; honours Range.
        With stall, sends the headers and half of the body, then waits and drops the connection."""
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
        while offset < end:
            n = min(65536, end - offset)
            self.wfile.write(read(offset, n))
            offset += n

    def _bytes_blob(self, data, ctype, stall=False):
        self._blob(len(data), lambda off, n: data[off:off + n], ctype, stall)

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
        if not 1 <= page_no <= LIST_PAGES:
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
        self._bytes_blob(srv.pictures[picture_file(set_id, k)], 'image/jpeg')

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
        elif path != '/__control/state':
            return self._not_found()
        self._send(200, (json.dumps(srv.state()) + '\n').encode(), 'application/json')


def make_server(port=DEFAULT_PORT, host='127.0.0.1', log_path=None, faults='', stall_seconds=300.0,
                public_origin=None, picture_origin=None, set_pictures=None):
    """A DemoServer bound to 127.0.0.1 (port 0 picks a free port); call serve_forever() on it."""
    if host not in ('127.0.0.1', 'localhost'):
        raise ValueError('the demo site binds 127.0.0.1 only, not %r' % host)
    if picture_origin is not None and not re.fullmatch(r'http://(127\.0\.0\.1|localhost):\d+', picture_origin):
        raise ValueError('the picture origin must be http://127.0.0.1:PORT or http://localhost:PORT, not %r'
                         % picture_origin)
    if set_pictures is not None and not 0 <= set_pictures <= 1000:
        raise ValueError('a set holds 0 to 1000 pictures, not %r' % set_pictures)
    return DemoServer(port, log_path, parse_faults(faults) if isinstance(faults, str) else faults, stall_seconds,
                      public_origin, picture_origin, set_pictures)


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
    ap.add_argument('--catalogue', action='store_true', help='print the site content as JSON and exit')
    args = ap.parse_args(argv)

    if args.catalogue:
        sys.stdout.write(dumps_compact(catalogue_document()) + '\n')
        return 0
    try:
        server = make_server(args.port, args.host, args.log, args.faults, args.stall_seconds, args.public_origin,
                             args.picture_origin, args.set_pictures)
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
