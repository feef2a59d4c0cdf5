#!/usr/bin/env python3
"""A loopback replica of the video site, for tests that run the real yt-dlp and its
own site extractor offline.

It listens on 127.0.0.1 at an ephemeral port as an HTTP proxy and prints that port,
alone on one line, once it accepts connections. yt-dlp is routed through it by a
user configuration holding `--proxy http://127.0.0.1:PORT` and
`--no-check-certificate` (see `write_ytdlp_config`). A CONNECT to one of the site's
hosts is answered by terminating TLS here, with a certificate made at start; every
request inside is answered from the catalogue below or refused. Nothing is ever
forwarded: other hosts, plain-HTTP proxy requests and unknown paths are refused.

What the site extractor asks for, and what it gets (the addresses and the rules are
in one place below, "The site's addresses and rules"):
  https://www.bilibili.com/video/<BV id or av id>[?p=N]
      the watch page with window.__playinfo__ (formats of part N, default 1) and
      window.__INITIAL_STATE__ (videoData: bvid, aid, title, cid, pages)
  https://api.bilibili.com/x/player/pagelist?bvid=<BV id>
      the parts: page, part (title), cid, duration
  https://api.bilibili.com/x/player/v2?aid=..&cid=..            (yt-dlp 2023.03.04)
  https://api.bilibili.com/x/player/wbi/v2?aid=..&cid=..        (current yt-dlp; not signed)
      no view points (no chapters), no subtitles
  https://api.bilibili.com/x/web-interface/nav                  (current yt-dlp, as a guest)
      the login state (code -101 and isLogin false for a guest, code 0 and isLogin
      true with the login cookie) and data.wbi_img.img_url / sub_url, whose file-name
      stems (random, made at start) give the signing key
  https://api.bilibili.com/x/player/wbi/playurl?bvid=..&cid=..&..&wts=..&w_rid=..
      (current yt-dlp, as a guest) the same play info as the watch page of that part,
      when the WBI signature holds: the parameters without w_rid, characters !'()*
      taken out of the values, sorted by name and URL-encoded, followed by the mixed
      key, MD5 in hex = w_rid, and wts no further than WBI_MAX_SKEW seconds from now;
      otherwise the site's refusal (code -403) and a "refused" line in the log
  https://upos-sz-mirrorcos.bilivideo.com/<BV id>/<part>/<cid>-1-<file id>.m4s?<signed>
      the DASH representations (whole files), with byte ranges, paced to --rate; the
      file id (30064, 30080, 30280) is what the current yt-dlp names its formats
      after (2023.03.04 numbers them 0, 1, 2)

Lists (see "lists" below; every entry of a flat listing is only a watch-page link):
  https://api.bilibili.com/x/polymer/space/seasons_archives_list?mid=..&season_id=..&page_num=..&page_size=..
      (yt-dlp 2023.03.04) a collection (合集) page by page: data.archives (bvid, aid,
      title, duration), data.meta.name, data.page (page_num, page_size, total)
  https://api.bilibili.com/x/polymer/web-space/seasons_archives_list?..   (current yt-dlp)
      the same
  https://api.bilibili.com/x/series/series?series_id=..       a series' data.meta.name
  https://api.bilibili.com/x/series/archives?mid=..&series_id=..&pn=..&ps=..
      a series page by page: data.archives, data.page (num, size, total)
  https://api.bilibili.com/x/v3/fav/resource/list?media_id=..&pn=..&ps=..
      a favourites folder's data.info.title and one page of data.medias
  https://api.bilibili.com/x/v3/fav/resource/ids?media_id=..
      every entry of the folder at once: data[] (id, type, bv_id, bvid)
  https://api.bilibili.com/x/space/arc/search?mid=..&pn=..     (yt-dlp 2023.03.04)
  https://api.bilibili.com/x/space/wbi/arc/search?mid=..&pn=..&ps=..&..&wts=..&w_rid=..
      (current yt-dlp; WBI-signed like playurl, else code -403 and a "refused" line)
      an uploader's videos page by page: data.list.vlist, data.page (pn, ps, count)
  https://api.bilibili.com/x/v2/history/toview/web
      watch-later: data.list with the login cookie or a session the login issued,
      else code -101 (账号未登录), which yt-dlp reports as a login required
  https://www.bilibili.com/medialist/detail/ml<id>, https://www.bilibili.com/watchlater/
  and https://space.bilibili.com/<UPLOADER_MID>/<anything>
      an HTML page without a list in it: what a yt-dlp that does not know the list
      falls back to (its generic extractor then says "Unsupported URL"); the space
      page's title names the uploader, as the current yt-dlp reads it
  Unknown list ids get code -404. The lists (ids in COLLECTIONS, SERIES, FAVOURITES,
  UPLOADS, all of uploader UPLOADER_MID): collection 5001 (BV1oNe4y1P7a, BV1L0g1nOnLy),
  collection 5002 and favourites 7002 (BIG_LIST: 1,000 synthetic ids without watch
  pages), collection 5003 (two videos of one title, BV1SaMeT1tL1 and BV1SaMeT1tL2),
  series 6001, favourites 7001, the uploads of 4000001 and WATCHLATER.

Catalogue (see CATALOGUE): a one-part video, a three-part video, the longest titles
(80 CJK characters, long part titles; 240 bytes of ASCII or of emoji; 75 CJK
characters, the longest that keeps its whole name; 80 CJK characters in two parts
" 上集" and " 下集"), a video whose best quality is listed but only
served with a login, a watch page answered with HTTP 412, and a 200-part video.

Bangumi seasons and courses (tests/support/site_replica_pgc.py, which documents
their pages and answers): season ss48001 (md28480001, "回环测试动画" 第二季) of
episodes ep480011, ep480012 and ep480013 (the last only with LOGIN_COOKIE, else
"for premium members only"); season ss48100 (md28481000) of 100 synthetic episodes,
ep481001 to ep481100, listed only but the first; course ss59001 of ep590011
(purchased) and ep590012 (not purchased). Their episodes' media are in the catalogue
under synthetic BV ids without watch pages (BV1Ep48001[1-3], BV1Ep4810011,
BV1Cs590011[12]).

Audio, play pages, an interactive video, live rooms, dynamic posts and short links
(tests/support/site_replica_more.py, which documents their ids and answers, on the
extra hosts b23.tv, bili2233.cn, live.bilibili.com, api.live.bilibili.com and
t.bilibili.com): audios au90001-au90003, album am9101, the audios of 4000001;
/list/ml7001 or ml7002, /list/4000001?sid=5001 or 6001, /list/watchlater,
/medialist/play/..; the interactive BV1St3inG4te of two parts by cid; live room 7734
(7735 not live); /opus/1000000000000000001 (the three-part video); b23.tv codes
velmo3p, velmoC1, velmoC0, velmoEx, velmoR1 (a chain) and velmo404.

Login: the best format of BV1L0g1nOnLy (quality 80, 640x360) is in the play info (of
the watch page and of playurl) only when the request carries the cookie LOGIN_COOKIE
(SESSDATA=velmo-test-login); it is always listed in support_formats, so yt-dlp says
the format is missing without it. yt-dlp sends the cookie with
`--add-header "Cookie:SESSDATA=velmo-test-login"` or a Netscape cookie file
(`--cookies`) for .bilibili.com; the current yt-dlp then skips nav and playurl.

QR code login, on the same hosts (each request is also answered over TLS straight
on the port, for a client that connects there by the host's name, given in SNI):
  https://passport.bilibili.com/x/passport-login/web/qrcode/generate
      a fresh qrcode_key each time; the key takes the next plan of the control file
  https://passport.bilibili.com/x/passport-login/web/qrcode/poll?qrcode_key=..
      one step of the key's plan per poll, the last step repeated: "not_scanned"
      (86101), "scanned" (86090), "expired" (86038), "confirmed" (0, with Set-Cookie
      of SESSDATA, bili_jct, DedeUserID, DedeUserID__ckMd5 and sid for .bilibili.com,
      a new session each time), "refused" (HTTP 412), {"code": N, "message": ".."}
      (any other code), {"hold": seconds} (answers "not_scanned" that late, after
      logging "held poll"). An
      unknown key is refused with code -400. A poll that arrives while another is
      answered logs "overlap poll".
  https://api.bilibili.com/x/web-interface/nav   (with a session the login issued)
      isLogin true, uname and vipStatus from the control file
  https://passport.bilibili.com/login/exit/v2     (POST, form biliCSRF)
      ends the session when biliCSRF is its bili_jct (code 0), else code -111
A session the login issued also unlocks the login-only format, like LOGIN_COOKIE.
The control file (--control, JSON read at every request, replaced whole by the
test): {"plans": [[step, ...], ...], "uname": "..", "vip_status": 0 or 1}; without
plans a key's plan is ["not_scanned", "scanned", "confirmed"].

Media are made with ffmpeg into --media (kept between runs; made atomically when
missing). The process ends after --lifetime seconds and, with --exit-on-stdin-eof,
as soon as its standard input closes; its temporary certificate goes with it.
Standard library, openssl and ffmpeg only.
"""

import argparse
import email.utils
import hashlib
import hmac
import http.server
import json
import os
import secrets
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import site_replica_more
import site_replica_pgc

# ---------------------------------------------------------------- the site's addresses and rules

SITE_HOST = "www.bilibili.com"
API_HOST = "api.bilibili.com"
MEDIA_HOST = "upos-sz-mirrorcos.bilivideo.com"
PASSPORT_HOST = "passport.bilibili.com"
COMMENT_HOST = "comment.bilibili.com"  # the danmaku XML, /<cid>.xml
SPACE_HOST = "space.bilibili.com"
HOSTS = (SITE_HOST, API_HOST, MEDIA_HOST, PASSPORT_HOST, COMMENT_HOST, SPACE_HOST) + site_replica_more.HOSTS

WATCH_PATH = "/video/"                 # on SITE_HOST, followed by the BV or av id
PAGELIST_PATH = "/x/player/pagelist"   # the rest on API_HOST
PLAYER_V2_PATH = "/x/player/v2"
WBI_PLAYER_V2_PATH = "/x/player/wbi/v2"
NAV_PATH = "/x/web-interface/nav"
PLAYURL_PATH = "/x/player/wbi/playurl"
QR_GENERATE_PATH = "/x/passport-login/web/qrcode/generate"   # on PASSPORT_HOST
QR_POLL_PATH = "/x/passport-login/web/qrcode/poll"
LOGOUT_PATH = "/login/exit/v2"
# The lists, on API_HOST; the list pages themselves are on SITE_HOST and SPACE_HOST.
OLD_SEASON_PATH = "/x/polymer/space/seasons_archives_list"       # yt-dlp 2023.03.04
SEASON_PATH = "/x/polymer/web-space/seasons_archives_list"       # current yt-dlp
SERIES_PATH = "/x/series/series"
SERIES_ARCHIVES_PATH = "/x/series/archives"
FAV_LIST_PATH = "/x/v3/fav/resource/list"
FAV_IDS_PATH = "/x/v3/fav/resource/ids"
OLD_UPLOADS_PATH = "/x/space/arc/search"                          # yt-dlp 2023.03.04
UPLOADS_PATH = "/x/space/wbi/arc/search"                          # current yt-dlp; signed
WATCHLATER_PATH = "/x/v2/history/toview/web"
FAV_PAGE_PATH = "/medialist/detail/ml"                            # on SITE_HOST
WATCHLATER_PAGE_PATH = "/watchlater"
SESSION_COOKIE_NAMES = ("SESSDATA", "bili_jct", "DedeUserID", "DedeUserID__ckMd5", "sid")
SESSION_LIFETIME = 180 * 86400
QR_CODES = {"not_scanned": (86101, "未扫码"), "scanned": (86090, "二维码已扫码未确认"),
            "expired": (86038, "二维码已失效"), "confirmed": (0, "")}
DEFAULT_PLAN = ["not_scanned", "scanned", "confirmed"]
# Where nav says the two key images are; only their file-name stems matter.
WBI_IMAGE_URL = "https://i0.hdslb.com/bfs/wbi/%s.png"

LOGIN_COOKIE = ("SESSDATA", "velmo-test-login")

# The order in which the signing key is mixed from the two stems (img, then sub);
# the first 32 characters are the key.
WBI_MIXIN_ORDER = (
    46, 47, 18, 2, 53, 8, 23, 32, 15, 50, 10, 31, 58, 3, 45, 35, 27, 43, 5, 49,
    33, 9, 42, 19, 29, 28, 14, 39, 12, 38, 41, 13, 37, 48, 7, 16, 24, 55, 40,
    61, 26, 17, 0, 1, 60, 51, 30, 4, 22, 25, 54, 21, 56, 59, 6, 63, 57, 62, 11,
    36, 20, 34, 44, 52,
)
WBI_DROPPED_CHARACTERS = "!'()*"
WBI_MAX_SKEW = 300  # seconds between wts and the replica's clock
# The site's answers: a guest's nav, a refused signature, an unknown video.
GUEST_NAV = {"code": -101, "message": "账号未登录", "ttl": 1}
REFUSED_SIGNATURE = {"code": -403, "message": "访问权限不足", "ttl": 1}
NOTHING_THERE = {"code": -404, "message": "啥都木有", "ttl": 1, "data": None}


def wbi_mixed_key(img_stem, sub_stem):
    lookup = img_stem + sub_stem
    return "".join(lookup[i] for i in WBI_MIXIN_ORDER)[:32]


def wbi_signature(pairs, key):
    """w_rid of the query `pairs` (name, value), w_rid itself left out."""
    cleaned = sorted((name, "".join(c for c in value if c not in WBI_DROPPED_CHARACTERS))
                     for name, value in pairs if name != "w_rid")
    return hashlib.md5((urllib.parse.urlencode(cleaned) + key).encode()).hexdigest()


def wbi_signed(pairs, key, now):
    """Whether the query carries a w_rid that matches it and a wts close to `now`."""
    given = [value for name, value in pairs if name == "w_rid"]
    stamps = [value for name, value in pairs if name == "wts"]
    if len(given) != 1 or len(stamps) != 1 or not stamps[0].isdigit():
        return False
    return abs(int(stamps[0]) - now) <= WBI_MAX_SKEW and hmac.compare_digest(given[0], wbi_signature(pairs, key))


# Format ids of the play info (quality) and the site's file ids in the media links.
VIDEO_FILE_IDS = {64: 30064, 80: 30080}

# The site's longest title: 80 CJK characters (240 bytes in UTF-8); the parts of the
# long video begin with one ASCII letter, so that a byte cut falls inside a character.
LONG_TITLE = ("超长标题测试" * 14)[:78] + "结束"
LONG_PART = ("很长的分集标题" * 6)[:40]

# Formats: id -> (quality name, media file, width, height, codecs)
VIDEO_FORMATS = {
    64: ("720P 高清", "video.mp4", 320, 240, "avc1.4D400D"),
    80: ("1080P 高清", "video_hq.mp4", 640, 360, "avc1.4D401E"),
}
AUDIO_FORMAT = (30280, "audio.m4a", "mp4a.40.2")


def video(bvid, aid, title, parts, *, login_only=(), status=200):
    return {"bvid": bvid, "aid": aid, "title": title, "parts": parts, "login_only": set(login_only),
            "status": status}


CATALOGUE = {v["bvid"]: v for v in (
    video("BV1oNe4y1P7a", 170001, "单集测试视频", ["单集测试视频"]),
    video("BV1tHr4e3P7a", 170003, "三集测试视频", ["第一集 开场", "第二集 中段", "第三集 结尾"]),
    video("BV1LoNg0T1tL", 170080, LONG_TITLE, [LONG_TITLE]),
    video("BV1LoNgP4rTs", 170081, "A" + LONG_TITLE[1:], [LONG_PART + "一", LONG_PART + "二", LONG_PART + "三"]),
    video("BV1AsC11T1tL", 170082, "A" * 240, ["A" * 240]),
    video("BV1EmOj1T1tL", 170083, "\U0001F600" * 60, ["\U0001F600" * 60]),
    video("BV1F1tsT1tL0", 170084, LONG_TITLE[:75], [LONG_TITLE[:75]]),
    video("BV1L0g1nOnLy", 170002, "需要登录的高清视频", ["需要登录的高清视频"], login_only=[80]),
    video("BV1Pr3c0nd12", 170412, "被拒绝的视频", ["被拒绝的视频"], status=412),
    video("BV1Tw0HuNdrd", 170200, "二百集测试视频", ["第%d集" % n for n in range(1, 201)]),
    video("BV1LoNgShXi1", 170090, ("上下两集超长标题" * 10)[:80], [" 上集", " 下集"]),
    video("BV1SaMeT1tL1", 170091, "同名测试视频", ["同名测试视频"]),
    video("BV1SaMeT1tL2", 170092, "同名测试视频", ["同名测试视频"]),
)}
CATALOGUE.update(site_replica_pgc.VIDEOS)  # the media of the bangumi and course episodes
BY_AID = {str(v["aid"]): v for v in CATALOGUE.values()}


def entry_of(ident):
    """The catalogue's video for a BV id or an av id, or None."""
    return CATALOGUE.get(ident) or (BY_AID.get(ident[2:]) if ident[:2].lower() == "av" else None)

SECONDS = 3  # every part lasts this long
PART_DURATION = SECONDS


# ---------------------------------------------------------------- lists

UPLOADER_MID = 4000001
UPLOADER_NAME = "列表测试者"
BIG_LIST_SIZE = 1000


def synthetic_bvid(n):
    """An id of the big lists; its watch page need not exist, as a flat listing never asks."""
    return "BV1Fav%06d" % n


BIG_LIST = [synthetic_bvid(n) for n in range(1, BIG_LIST_SIZE + 1)]
# id: (title, [BV id, ...]); every collection and series belongs to UPLOADER_MID.
COLLECTIONS = {5001: ("合集·回环测试合集", ["BV1oNe4y1P7a", "BV1L0g1nOnLy"]),
               5002: ("合集·千条合集", BIG_LIST),
               5003: ("合集·同名视频合集", ["BV1SaMeT1tL1", "BV1SaMeT1tL2"])}
SERIES = {6001: ("回环测试系列", ["BV1tHr4e3P7a", "BV1oNe4y1P7a"])}
FAVOURITES = {7001: ("回环测试收藏夹", ["BV1L0g1nOnLy", "BV1EmOj1T1tL", "BV1oNe4y1P7a"]),
              7002: ("千条收藏夹", BIG_LIST)}
UPLOADS = {UPLOADER_MID: ["BV1EmOj1T1tL", "BV1tHr4e3P7a", "BV1oNe4y1P7a"]}
WATCHLATER = ["BV1tHr4e3P7a", "BV1oNe4y1P7a"]
LIST_PATHS = (OLD_SEASON_PATH, SEASON_PATH, SERIES_PATH, SERIES_ARCHIVES_PATH, FAV_LIST_PATH, FAV_IDS_PATH,
              OLD_UPLOADS_PATH, UPLOADS_PATH, WATCHLATER_PATH)
NOT_LOGGED_IN = {"code": -101, "message": "账号未登录", "ttl": 1}


def archive(bvid):
    """What the site's lists say of one video: a catalogue video as it is, a big
    list's entry with a made-up title and length."""
    entry = CATALOGUE.get(bvid)
    if entry is not None:
        return {"aid": entry["aid"], "bvid": bvid, "title": entry["title"],
                "duration": PART_DURATION * len(entry["parts"])}
    n = int(bvid[len("BV1Fav"):])
    return {"aid": 9000000 + n, "bvid": bvid, "title": "收藏的第%d个视频" % n, "duration": 60 + n % 600}


def page_of(items, number, size):
    """Items of page `number` (from 1) of `size` items each; none past the end."""
    number, size = max(1, number), max(1, min(size, 100))
    return items[(number - 1) * size:number * size]


def list_number(text):
    try:
        return int(text)
    except ValueError:
        return None


def cid_of(entry, page):
    return entry["aid"] * 1000 + page


# ---------------------------------------------------------------- media

def make_media(folder):
    """The media files every format points at; made once, atomically."""
    wanted = ["video.mp4", "video_hq.mp4", "audio.m4a", "cover.jpg"]
    if all(os.path.isfile(os.path.join(folder, name)) for name in wanted):
        return
    os.makedirs(folder, exist_ok=True)
    work = tempfile.mkdtemp(dir=folder, prefix=".making-")
    try:
        def ffmpeg(*args):
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)

        for name, size in (("video.mp4", "320x240"), ("video_hq.mp4", "640x360")):
            ffmpeg("-f", "lavfi", "-i", "testsrc=size=%s:rate=25:duration=%d" % (size, SECONDS),
                   "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-pix_fmt", "yuv420p",
                   "-g", "10", "-an", "-movflags", "+faststart", os.path.join(work, name))
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=%d" % SECONDS, "-c:a", "aac", "-b:a", "64k",
               "-vn", os.path.join(work, "audio.m4a"))
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:duration=1", "-frames:v", "1", os.path.join(work, "cover.jpg"))
        for name in wanted:
            os.replace(os.path.join(work, name), os.path.join(folder, name))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- site data

def media_url(entry, page, file_id):
    # The site's own form, "<cid>-1-<file id>.m4s?<signed query>", is where the
    # current yt-dlp takes its format ids from.
    return "https://%s/%s/%d/%d-1-%d.m4s?e=velmo&os=cosbv&og=cos" % (
        MEDIA_HOST, entry["bvid"], page, cid_of(entry, page), file_id)


def play_info(entry, page, logged_in):
    videos = []
    for quality, (name, _file, width, height, codecs) in sorted(VIDEO_FORMATS.items(), reverse=True):
        if quality in entry["login_only"] and not logged_in:
            continue
        videos.append({"id": quality, "baseUrl": media_url(entry, page, VIDEO_FILE_IDS[quality]),
                       "backupUrl": [], "mimeType": "video/mp4", "codecs": codecs, "width": width,
                       "height": height, "frameRate": "25", "bandwidth": 60000 * (2 if quality == 80 else 1)})
    audio_id, _file, audio_codecs = AUDIO_FORMAT
    return {"code": 0, "message": "0", "data": {
        "timelength": PART_DURATION * 1000 + 1,
        "accept_quality": sorted(VIDEO_FORMATS, reverse=True),
        "support_formats": [{"quality": q, "new_description": VIDEO_FORMATS[q][0], "display_desc": q}
                            for q in sorted(VIDEO_FORMATS, reverse=True)],
        "dash": {"duration": PART_DURATION, "video": videos,
                 "audio": [{"id": audio_id, "baseUrl": media_url(entry, page, audio_id),
                            "mimeType": "audio/mp4", "codecs": audio_codecs, "bandwidth": 70000}]},
    }}


def pages(entry):
    return [{"cid": cid_of(entry, n), "page": n, "part": part, "duration": PART_DURATION}
            for n, part in enumerate(entry["parts"], start=1)]


def initial_state(entry, page):
    return {"aid": entry["aid"], "bvid": entry["bvid"], "p": page, "videoData": {
        "bvid": entry["bvid"], "aid": entry["aid"], "title": entry["title"], "desc": "回环测试",
        "pic": "https://%s/cover.jpg" % MEDIA_HOST, "pubdate": 1600000000,
        "cid": cid_of(entry, page), "pages": pages(entry),
        "stat": {"view": 1, "like": 1, "reply": 0}}, "upData": {"name": "测试者", "mid": 1}, "tags": []}


def watch_page(entry, page, logged_in):
    def script(name, value):
        return "<script>window.%s=%s</script>" % (name, json.dumps(value, ensure_ascii=False).replace("</", "<\\/"))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>%s%s</body></html>" % (
        entry["title"], script("__playinfo__", play_info(entry, page, logged_in)),
        script("__INITIAL_STATE__", initial_state(entry, page)) )).encode()


# A few comments of each kind the site's player shows, one of them hostile to an ASS
# writer, in the order the site keeps them (not by time).
DANMAKU = [
    # time, mode (1 scrolling, 4 bottom, 5 top), size, colour, text
    (0.5, 1, 25, 0xFFFFFF, "第一条弹幕"),
    (0.2, 5, 25, 0xFF0000, "顶部红字"),
    (0.8, 4, 36, 0x00FF00, "底部大字"),
    (1.0, 1, 18, 0xFFFF00, "{\\alpha&HFF&}藏起来了吗"),
]


def danmaku_xml(cid):
    rows = "".join('<d p="%.3f,%d,%d,%d,1600000000,0,abcdef,%d,11">%s</d>' % (
        at, mode, size, colour, n, text.replace("&", "&amp;").replace("<", "&lt;"))
        for n, (at, mode, size, colour, text) in enumerate(DANMAKU, start=1))
    return ('<?xml version="1.0" encoding="UTF-8"?><i><chatserver>chat.bilibili.com</chatserver>'
            "<chatid>%d</chatid><mission>0</mission><maxlimit>1000</maxlimit><state>0</state>"
            "<real_name>0</real_name><source>k-v</source>%s</i>" % (cid, rows)).encode()


def subtitle_list(cid):
    """The CC subtitles of a part, as the player's v2 answer lists them."""
    return [{"id": cid, "lan": "zh-CN", "lan_doc": "中文（中国）", "is_lock": False,
             "subtitle_url": "https://%s/subtitle/%d.json" % (MEDIA_HOST, cid)}]


def subtitle_body(cid):
    return json.dumps({"font_size": 0.4, "body": [
        {"from": 0.0, "to": 1.5, "location": 2, "content": "字幕第一句 %d" % cid},
        {"from": 1.5, "to": 3.0, "location": 2, "content": "字幕第二句"}]}, ensure_ascii=False).encode()


# ---------------------------------------------------------------- serving

def parse_range(header, size):
    """(start, end) of a single "bytes=" range, end exclusive; None when absent."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[len("bytes="):].strip().partition("-")
    try:
        if first == "":
            return max(0, size - int(last)), size
        start = int(first)
        end = size if last == "" else min(size, int(last) + 1)
    except ValueError:
        return None
    return (start, end) if start < end else None


class SiteHandler(http.server.BaseHTTPRequestHandler):
    """Answers the requests that arrive inside one terminated TLS tunnel."""

    protocol_version = "HTTP/1.1"
    server_version = "VelmoSiteReplica/1"
    host = ""
    options = None

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def send_plain(self, status, body, content_type="text/plain; charset=utf-8", send_body=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if send_body:
            self.wfile.write(body)

    def cookies(self):
        cookies = {}
        for header in self.headers.get_all("Cookie") or []:
            for pair in header.split(";"):
                name, _, value = pair.strip().partition("=")
                cookies[name] = value
        return cookies

    def logged_in(self):
        value = self.cookies().get(LOGIN_COOKIE[0])
        return value == LOGIN_COOKIE[1] or self.options.session_of(value) is not None

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        self.options.record(self.host, self.path)
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8", "replace")) if length else {}
        if self.host != PASSPORT_HOST or url.path != LOGOUT_PATH:
            return self.send_plain(404, b"not in the catalogue")
        sessdata = self.cookies().get("SESSDATA")
        if self.options.end_session(sessdata, form.get("biliCSRF", [""])[-1]):
            answer = {"code": 0, "status": True, "ts": int(time.time()), "data": {"redirectUrl": "https://www.bilibili.com/"}}
        else:
            answer = {"code": -111, "message": "csrf 校验失败", "ttl": 1}
        return self.send_json(answer)

    def send_json(self, answer, cookies=(), send_body=True):
        body = json.dumps(answer, ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        for cookie in cookies:
            self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if send_body:
            self.wfile.write(body)

    def answer_passport(self, path, query, send_body):
        if path == QR_GENERATE_PATH:
            key = self.options.new_qr_key()
            return self.send_json({"code": 0, "message": "0", "ttl": 1, "data": {
                "url": "https://account.bilibili.com/h5/account-h5/auth/scan-web?qrcode_key=" + key,
                "qrcode_key": key}}, send_body=send_body)
        if path != QR_POLL_PATH:
            return self.send_plain(404, b"not in the catalogue", send_body=send_body)
        with self.options.poll_guard():
            step = self.options.next_step(query.get("qrcode_key", [""])[-1])
            if step is None:
                return self.send_json({"code": -400, "message": "请求错误", "ttl": 1}, send_body=send_body)
            if step == "refused":
                return self.send_plain(412, b"refused", send_body=send_body)
            if isinstance(step, dict) and "hold" in step:
                time.sleep(float(step["hold"]))
                self.options.record("held", "poll")
                step = "not_scanned"
            cookies = ()
            if isinstance(step, dict):
                code, message = int(step.get("code", -1)), str(step.get("message", ""))
            else:
                code, message = QR_CODES[step]
            data = {"url": "", "refresh_token": "", "timestamp": int(time.time() * 1000), "code": code,
                    "message": message}
            if step == "confirmed":
                cookies = self.options.new_session()
                data["url"] = "https://passport.biligame.com/crossDomain?DedeUserID=1"
            return self.send_json({"code": 0, "message": "0", "ttl": 1, "data": data}, cookies, send_body)

    def answer(self, send_body):
        url = urllib.parse.urlsplit(self.path)
        pairs = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        query = {}
        for name, value in pairs:
            query.setdefault(name, []).append(value)
        self.options.record(self.host, self.path)
        if self.host in (SITE_HOST, API_HOST) and site_replica_pgc.serves(self.host == API_HOST, url.path):
            return site_replica_pgc.answer(self, self.host == API_HOST, url.path, query, send_body, play_info)
        if site_replica_more.answer(self, url.path, query, pairs, send_body):
            return None
        if self.host == SITE_HOST and (url.path.startswith(FAV_PAGE_PATH) or
                                       url.path.rstrip("/") == WATCHLATER_PAGE_PATH):
            return self.answer_list_page("稍后再看" if url.path.startswith(WATCHLATER_PAGE_PATH) else "收藏夹",
                                         send_body)
        if self.host == SITE_HOST:
            return self.answer_watch_page(url.path, query, send_body)
        if self.host == SPACE_HOST:
            mid = list_number(url.path.strip("/").partition("/")[0])
            if mid not in UPLOADS:
                return self.send_plain(404, b"not in the catalogue", send_body=send_body)
            return self.answer_list_page("%s的个人空间-%s个人主页-哔哩哔哩视频" % (UPLOADER_NAME, UPLOADER_NAME), send_body)
        if self.host == API_HOST:
            return self.answer_api(url.path, query, pairs, send_body)
        if self.host == PASSPORT_HOST:
            return self.answer_passport(url.path, query, send_body)
        if self.host == COMMENT_HOST:
            return self.answer_danmaku(url.path, send_body)
        return self.answer_media(url.path, send_body)

    def answer_danmaku(self, path, send_body):
        stem = path.strip("/")[:-len(".xml")] if path.endswith(".xml") else ""
        if not stem.isdigit():
            return self.send_plain(404, b"no such danmaku", send_body=send_body)
        return self.send_plain(200, danmaku_xml(int(stem)), "text/xml; charset=utf-8", send_body)

    def answer_watch_page(self, path, query, send_body):
        entry = None
        if path.startswith(WATCH_PATH) and "/" not in path[len(WATCH_PATH):].strip("/"):
            entry = entry_of(path[len(WATCH_PATH):].strip("/"))
        if entry is None:
            return self.send_plain(404, b"not in the catalogue", send_body=send_body)
        if entry["status"] != 200:
            return self.send_plain(entry["status"], b"refused", send_body=send_body)
        try:
            page = int(query.get("p", ["1"])[-1])
        except ValueError:
            page = 1
        if not 1 <= page <= len(entry["parts"]):
            page = 1
        body = watch_page(entry, page, self.logged_in())
        return self.send_plain(200, body, "text/html; charset=utf-8", send_body)

    def answer_api(self, path, query, pairs, send_body):
        def one(name):
            return query.get(name, [""])[-1]

        if path == PAGELIST_PATH:
            entry = CATALOGUE.get(one("bvid"))
            answer = {"code": 0, "message": "0", "data": pages(entry)} if entry else NOTHING_THERE
        elif path in (PLAYER_V2_PATH, WBI_PLAYER_V2_PATH):
            try:
                cid = int(one("cid"))
            except ValueError:
                cid = 0
            answer = {"code": 0, "message": "0", "data": {"view_points": [],
                                                          "subtitle": {"subtitles": subtitle_list(cid) if cid else []}}}
        elif path == NAV_PATH:
            answer = self.nav_answer()
        elif path == PLAYURL_PATH:
            answer = self.playurl_answer(one("bvid"), one("cid"), pairs)
        elif path in LIST_PATHS:
            answer = self.list_answer(path, one, pairs)
        else:
            return self.send_plain(404, b"not in the catalogue", send_body=send_body)
        body = json.dumps(answer, ensure_ascii=False).encode()
        return self.send_plain(200, body, "application/json; charset=utf-8", send_body)

    def answer_list_page(self, title, send_body):
        # The list pages are drawn by the site's scripts; a page without them is what
        # an extractor that does not know the list falls back to (yt-dlp's generic one).
        body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                "<body><div id=\"app\"></div></body></html>" % title).encode()
        return self.send_plain(200, body, "text/html; charset=utf-8", send_body)

    def list_answer(self, path, one, pairs):
        mid = list_number(one("mid"))
        if path in (OLD_SEASON_PATH, SEASON_PATH):
            sid = list_number(one("season_id"))
            found = COLLECTIONS.get(sid) if mid == UPLOADER_MID else None
            if found is None:
                return NOTHING_THERE
            (title, items), number, size = found, list_number(one("page_num")) or 1, list_number(one("page_size")) or 30
            archives = [archive(bvid) for bvid in page_of(items, number, size)]
            return {"code": 0, "message": "0", "ttl": 1, "data": {
                "aids": [a["aid"] for a in archives], "archives": archives,
                "meta": {"name": title, "description": "", "mid": mid, "season_id": sid, "total": len(items),
                         "ptime": 1600000000, "cover": "https://%s/cover.jpg" % MEDIA_HOST},
                "page": {"page_num": number, "page_size": size, "total": len(items)}}}
        if path == SERIES_PATH:
            sid = list_number(one("series_id"))
            if sid not in SERIES:
                return NOTHING_THERE
            title, items = SERIES[sid]
            return {"code": 0, "message": "0", "ttl": 1, "data": {"recent_aids": [], "meta": {
                "series_id": sid, "mid": UPLOADER_MID, "name": title, "description": "", "mtime": 1600000000,
                "total": len(items)}}}
        if path == SERIES_ARCHIVES_PATH:
            found = SERIES.get(list_number(one("series_id"))) if mid == UPLOADER_MID else None
            if found is None:
                return NOTHING_THERE
            (_title, items), number, size = found, list_number(one("pn")) or 1, list_number(one("ps")) or 30
            archives = [archive(bvid) for bvid in page_of(items, number, size)]
            return {"code": 0, "message": "0", "ttl": 1, "data": {
                "aids": [a["aid"] for a in archives], "archives": archives,
                "page": {"num": number, "size": size, "total": len(items)}}}
        if path in (FAV_LIST_PATH, FAV_IDS_PATH):
            fid = list_number(one("media_id"))
            if fid not in FAVOURITES:
                return NOTHING_THERE
            title, items = FAVOURITES[fid]
            if path == FAV_IDS_PATH:
                return {"code": 0, "message": "0", "ttl": 1, "data": [
                    {"id": archive(bvid)["aid"], "type": 2, "bv_id": bvid, "bvid": bvid} for bvid in items]}
            number, size = list_number(one("pn")) or 1, list_number(one("ps")) or 20
            return {"code": 0, "message": "0", "ttl": 1, "data": {
                "info": {"id": fid, "title": title, "mtime": 1600000000, "media_count": len(items),
                         "upper": {"mid": UPLOADER_MID, "name": UPLOADER_NAME}},
                "medias": [archive(bvid) for bvid in page_of(items, number, size)],
                "has_more": number * size < len(items)}}
        if path in (OLD_UPLOADS_PATH, UPLOADS_PATH):
            if path == UPLOADS_PATH and not wbi_signed(pairs, self.options.wbi_key, time.time()):
                self.options.record("refused", self.host + self.path)
                return REFUSED_SIGNATURE
            items = UPLOADS.get(mid)
            if items is None:
                return NOTHING_THERE
            number, size = list_number(one("pn")) or 1, list_number(one("ps")) or 30
            vlist = [{**archive(bvid), "mid": mid, "author": UPLOADER_NAME, "meta": None,
                      "length": "%02d:%02d" % divmod(archive(bvid)["duration"], 60)}
                     for bvid in page_of(items, number, size)]
            return {"code": 0, "message": "0", "ttl": 1, "data": {
                "list": {"vlist": vlist}, "page": {"pn": number, "ps": size, "count": len(items)}}}
        if not self.logged_in():
            return NOT_LOGGED_IN
        return {"code": 0, "message": "0", "ttl": 1, "data": {
            "count": len(WATCHLATER), "list": [archive(bvid) for bvid in WATCHLATER]}}

    def nav_answer(self):
        images = {"img_url": WBI_IMAGE_URL % self.options.wbi_img_stem,
                  "sub_url": WBI_IMAGE_URL % self.options.wbi_sub_stem}
        session = self.options.session_of(self.cookies().get("SESSDATA"))
        if session is not None:
            control = self.options.control()
            return {"code": 0, "message": "0", "ttl": 1,
                    "data": {"isLogin": True, "mid": 1, "uname": control.get("uname", "测试者"),
                             "vipStatus": int(control.get("vip_status", 0)), "wbi_img": images}}
        if self.logged_in():
            return {"code": 0, "message": "0", "ttl": 1,
                    "data": {"isLogin": True, "mid": 1, "uname": "测试者", "wbi_img": images}}
        return {**GUEST_NAV, "data": {"isLogin": False, "wbi_img": images}}

    def playurl_answer(self, bvid, cid, pairs):
        if not wbi_signed(pairs, self.options.wbi_key, time.time()):
            self.options.record("refused", self.host + self.path)
            return REFUSED_SIGNATURE
        entry = CATALOGUE.get(bvid)
        page = next((n for n in range(1, len(entry["parts"]) + 1) if str(cid_of(entry, n)) == cid), None) \
            if entry else None
        if page is None:
            return NOTHING_THERE
        return play_info(entry, page, self.logged_in())

    def media_file(self, path):
        parts = path.strip("/").split("/")
        if len(parts) != 3 or parts[0] not in CATALOGUE or not parts[2].endswith(".m4s"):
            return None
        cid, _, file_id = parts[2][:-len(".m4s")].partition("-1-")
        entry = CATALOGUE[parts[0]]
        try:
            page, cid, file_id = int(parts[1]), int(cid), int(file_id)
        except ValueError:
            return None
        if not 1 <= page <= len(entry["parts"]) or cid != cid_of(entry, page):
            return None
        if file_id == AUDIO_FORMAT[0]:
            return AUDIO_FORMAT[1]
        # The site's media links are signed and carry no cookie (the media host is
        # another domain): the login gates only what the play info hands out.
        for quality, video_file_id in VIDEO_FILE_IDS.items():
            if file_id == video_file_id:
                return VIDEO_FORMATS[quality][1]
        return None

    def answer_media(self, path, send_body):
        if path.startswith("/subtitle/") and path.endswith(".json") and path[len("/subtitle/"):-5].isdigit():
            return self.send_plain(200, subtitle_body(int(path[len("/subtitle/"):-5])),
                                   "application/json; charset=utf-8", send_body)
        if path == "/cover.jpg" and self.options.media:
            with open(os.path.join(self.options.media, "cover.jpg"), "rb") as cover:
                return self.send_plain(200, cover.read(), "image/jpeg", send_body)
        name = self.media_file(path) if self.options.media else None
        if name is None:
            return self.send_plain(404 if not path.endswith(".m4s") else 403, b"refused", send_body=send_body)
        full = os.path.join(self.options.media, name)
        size = os.path.getsize(full)
        ranged = parse_range(self.headers.get("Range"), size)
        start, end = ranged or (0, size)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", "video/mp4" if name.endswith(".mp4") else "audio/mp4")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start))
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if send_body:
            self.send_paced(full, start, end)

    def send_paced(self, full, start, end):
        rate = self.options.rate
        chunk = 65536 if rate <= 0 else max(512, min(65536, rate // 20))
        began, sent = time.monotonic(), 0
        try:
            with open(full, "rb") as source:
                source.seek(start)
                while start + sent < end:
                    data = source.read(min(chunk, end - start - sent))
                    if not data:
                        break
                    if rate > 0:
                        pause = began + sent / rate - time.monotonic()
                        if pause > 0:
                            time.sleep(pause)
                    self.wfile.write(data)
                    self.wfile.flush()
                    sent += len(data)
        except OSError:
            pass


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    """The proxy side: CONNECT to one of the site's hosts becomes a TLS tunnel that
    this process ends itself; everything else is refused."""

    protocol_version = "HTTP/1.1"
    server_version = "VelmoSiteReplica/1"
    options = None
    tls = None

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def refuse(self):
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def handle(self):
        # A TLS handshake's first byte: a client that came straight here by a host's name.
        try:
            first = self.connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if first == b"\x16":
            self.close_connection = True
            return self.serve_tunnel(None)
        return super().handle()

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        if host not in HOSTS or port != "443":
            self.options.record("refused", self.path)
            return self.refuse()
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        self.serve_tunnel(host)

    def serve_tunnel(self, host):
        """Ends TLS here and answers inside it as `host`, or as the host the client
        named in SNI when `host` is None."""
        try:
            tunnel = self.tls.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError):
            return
        if host is None:
            host = getattr(SNI_SEEN, "name", None)
            if host not in HOSTS:
                self.options.record("refused", "tls %s" % host)
                tunnel.close()
                return
        handler = type("TunnelHandler", (SiteHandler,), {"host": host, "options": self.options})
        try:
            handler(tunnel, self.client_address, self.server)
        except OSError:
            pass
        finally:
            try:
                tunnel.close()
            except OSError:
                pass

    def refuse_plain(self):
        self.options.record("refused", self.path)
        self.refuse()

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = refuse_plain


class Options:
    def __init__(self, args):
        self.media = args.media
        self.rate = args.rate
        # The site changes its key images from time to time; a fresh pair each start.
        self.wbi_img_stem, self.wbi_sub_stem = secrets.token_hex(16), secrets.token_hex(16)
        self.wbi_key = wbi_mixed_key(self.wbi_img_stem, self.wbi_sub_stem)
        self._log = args.log
        self._lock = threading.Lock()
        self._control = getattr(args, "control", None)
        self._plans_taken = 0
        self._keys = {}        # qrcode_key: [steps left]
        self._sessions = {}    # SESSDATA: bili_jct, while the session lasts
        self._polls = 0

    def control(self):
        try:
            with open(self._control, encoding="utf-8") as control:
                found = json.load(control)
            return found if isinstance(found, dict) else {}
        except (TypeError, OSError, ValueError):
            return {}

    def new_qr_key(self):
        plans = self.control().get("plans") or []
        with self._lock:
            plan = plans[self._plans_taken] if self._plans_taken < len(plans) else DEFAULT_PLAN
            self._plans_taken += 1
            key = secrets.token_hex(16)
            self._keys[key] = list(plan)
        return key

    def next_step(self, key):
        with self._lock:
            steps = self._keys.get(key)
            if not steps:
                return None
            return steps.pop(0) if len(steps) > 1 else steps[0]

    def poll_guard(self):
        options = self

        class Guard:
            def __enter__(self):
                with options._lock:
                    options._polls += 1
                    overlapping = options._polls > 1
                if overlapping:
                    options.record("overlap", "poll")

            def __exit__(self, *exc):
                with options._lock:
                    options._polls -= 1
                return False

        return Guard()

    def new_session(self):
        # Shaped like the site's: hex, then its own percent-encoded commas and a tail.
        sessdata, csrf = secrets.token_hex(16) + "%2C1790000000%2Cab12c*71", secrets.token_hex(16)
        with self._lock:
            self._sessions[sessdata] = csrf
        expires = email.utils.formatdate(time.time() + SESSION_LIFETIME, usegmt=True)
        values = {"SESSDATA": sessdata, "bili_jct": csrf, "DedeUserID": "1",
                  "DedeUserID__ckMd5": secrets.token_hex(8), "sid": secrets.token_hex(4)}
        return ["%s=%s; Path=/; Domain=.bilibili.com; Expires=%s%s" %
                (name, values[name], expires, "; HttpOnly; Secure" if name == "SESSDATA" else "")
                for name in SESSION_COOKIE_NAMES]

    def session_of(self, sessdata):
        with self._lock:
            return self._sessions.get(sessdata)

    def end_session(self, sessdata, csrf):
        with self._lock:
            if sessdata is None or self._sessions.get(sessdata) != csrf:
                return False
            del self._sessions[sessdata]
            return True

    def record(self, host, path):
        """Appends every request to the log file, when there is one (for tests that
        check what was, or was not, fetched)."""
        if not self._log:
            return
        with self._lock, open(self._log, "a", encoding="utf-8") as log:
            log.write("%s %s\n" % (host, path))


# The host name the client named in its TLS handshake, per handler thread.
SNI_SEEN = threading.local()


def remember_sni(_connection, server_name, _context):
    SNI_SEEN.name = server_name


def make_certificate(folder, ca_copy=None):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1", "-subj", "/CN=" + SITE_HOST,
                    "-addext", "subjectAltName=" + ",".join("DNS:" + h for h in HOSTS),
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if ca_copy:
        shutil.copyfile(cert, ca_copy)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.sni_callback = remember_sni
    return context


def write_ytdlp_config(config_home, port):
    """The yt-dlp user configuration that routes it through the replica at `port`;
    a child started with XDG_CONFIG_HOME=config_home reads it."""
    folder = os.path.join(config_home, "yt-dlp")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config"), "w", encoding="utf-8") as config:
        config.write("--proxy http://127.0.0.1:%d\n--no-check-certificate\n" % port)


class RunningReplica:
    """The replica as a Python test uses it: `with RunningReplica(media, config_home)
    as replica:` starts this script as a child that writes yt-dlp's user
    configuration into `config_home`, and stops it (and removes its request log) on
    leaving. `replica.requests()` lists "<host> <path>" of every request so far."""

    def __init__(self, media, config_home, rate=0, lifetime=300):
        self.media, self.config_home, self.rate, self.lifetime = str(media), str(config_home), rate, lifetime
        self.process = None
        self.port = None
        self._folder = None

    def opener(self):
        """A urllib opener that reaches the site's hosts through this replica, taking
        its certificate (made at start) as it is."""
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        return urllib.request.build_opener(
            urllib.request.ProxyHandler({"https": "http://127.0.0.1:%d" % self.port}),
            urllib.request.HTTPSHandler(context=context))

    def __enter__(self):
        import select
        self._folder = tempfile.mkdtemp(prefix="velmo-replica-log-")
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--media", self.media, "--config-home", self.config_home,
             "--rate", str(self.rate), "--log", os.path.join(self._folder, "requests"),
             "--lifetime", str(self.lifetime), "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        line = self.process.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            self.__exit__(None, None, None)
            raise RuntimeError("the site replica named no port: %r" % line)
        self.port = int(line)
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            for stream in (self.process.stdin, self.process.stdout):
                stream.close()
            self.process = None
        if self._folder is not None:
            shutil.rmtree(self._folder, ignore_errors=True)
            self._folder = None
        return False

    def requests(self):
        try:
            with open(os.path.join(self._folder, "requests"), encoding="utf-8") as log:
                return log.read().splitlines()
        except OSError:
            return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--media", help="folder of the media files (made when missing); none served without it")
    parser.add_argument("--ca-file", help="where to write the certificate, for a client that checks it")
    parser.add_argument("--control", help="JSON file of the login's plans and account (see above)")
    parser.add_argument("--rate", type=int, default=0, help="media bytes per second per connection; 0: no limit")
    parser.add_argument("--log", help="file to append every request to")
    parser.add_argument("--config-home", help="also write yt-dlp's user configuration into this folder")
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds after which the replica exits")
    parser.add_argument("--exit-on-stdin-eof", action="store_true", help="exit when standard input closes")
    args = parser.parse_args()

    # Ends the whole process, whatever its threads are doing.
    deadline = threading.Timer(args.lifetime, os._exit, args=(3,))
    deadline.daemon = True
    deadline.start()
    if args.exit_on_stdin_eof:
        def exit_at_eof():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)

        threading.Thread(target=exit_at_eof, daemon=True).start()

    if args.media:
        make_media(args.media)
    options = Options(args)
    with tempfile.TemporaryDirectory(prefix="velmo-replica-") as secrets:
        tls = make_certificate(secrets, args.ca_file)
    ProxyHandler.options = options
    ProxyHandler.tls = tls
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), ProxyHandler)
    server.daemon_threads = True
    port = server.server_address[1]
    if args.config_home:
        write_ytdlp_config(args.config_home, port)
    print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
