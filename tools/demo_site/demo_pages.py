"""The demo site's HTML: the home page, the category list pages and the set pages, in each
category's encoding, shaped like the real site's."""
from demo_catalogue import CATEGORIES, picture_path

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
    pages = len(cat['pages'])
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
    for n in range(1, pages + 1):
        href = base if n == 1 else '%slist_%d.html' % (base, n)
        out.append('<span class="cur">%d</span> ' % n if n == page_no else '<a href="%s">%d</a> ' % (href, n))
    if page_no < pages:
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
