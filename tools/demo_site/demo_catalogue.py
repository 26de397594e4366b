"""The demo site's fixed content: categories, list pages and sets with their titles, links
and picture counts, the same on every start (catalogue.json is its printed form)."""
import hashlib
import json
import os
import random
import re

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


def build_catalogue(set_pictures=None, list_pages=LIST_PAGES):
    """The site's fixed content: categories, list pages, sets (title, link, picture count).
    With set_pictures, every set has that many pictures (titles and places unchanged).
    With more list_pages, each category has that many; its first three keep their titles,
    and its set ids are numbered in a wider range of their own, so that none is shared."""
    cats = []
    for c, (key, base, title, enc) in enumerate(CATEGORIES):
        r = _Rand('category ' + key)
        sizes = [8 + r.pick(13) for _ in range(min(list_pages, LIST_PAGES))]
        # Further pages' sizes from a sequence of their own: the titles stay as they were.
        more = _Rand('category %s pages' % key)
        sizes += [8 + more.pick(13) for _ in range(list_pages - len(sizes))]
        total = sum(sizes)
        stride = 1000 if list_pages <= LIST_PAGES else 100000
        seen = set()
        pages = []
        index = 0
        for p, size in enumerate(sizes, start=1):
            page = []
            for pos in range(1, size + 1):
                set_id = (c + 1) * stride + (total - index)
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
