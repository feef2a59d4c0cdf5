"""More of the site for the loopback replica (site_replica.py, which routes these
requests here): audio, play pages, an interactive video, live rooms, dynamic posts
and short links. Standard library only; the replica's own helpers (play info, WBI
signature, byte ranges) are taken from the module that serves the request.

Audio (the served file is the replica's audio.m4a, AAC, 3 s):
  https://www.bilibili.com/audio/au<id>         audios 90001, 90002, 90003 (AUDIOS)
      music-service-c/web/url?sid=.. (data.cdns, size), .../song/info?sid=..
  https://www.bilibili.com/audio/am9101         album of 90001, 90002 (ALBUMS)
      .../song/of-menu?sid=..&pn=..&ps=.. (data.data[].id), .../menu/info?sid=..
  https://space.bilibili.com/4000001/audio      the uploader's audios 90003, 90001
      api.bilibili.com/audio/music-service/web/song/upper?uid=..&pn=..&ps=..
      (data.data[].id, pageCount, pageSize)
  https://upos-sz-mirrorcos.bilivideo.com/audio/au<id>.m4a   the file, with byte ranges

Play pages (current yt-dlp; window.__INITIAL_STATE__ names the list's type and id,
api.bilibili.com/x/v2/medialist/resource/list?type=..&biz_id=..&oid=..&ps=.. pages
its data.media_list[] (id, bv_id) after oid, with has_more):
  https://www.bilibili.com/list/ml7001[?bvid=..]     favourites 7001 (type 3)
  https://www.bilibili.com/list/ml7002               favourites 7002 (1,000 entries)
  https://www.bilibili.com/list/4000001?sid=5001     collection 5001 (type 8)
  https://www.bilibili.com/list/4000001?sid=6001     series 6001 (type 5)
  https://www.bilibili.com/list/watchlater           watch-later (type 2) with a
      login; without one the page's error has trueCode -400
  https://www.bilibili.com/medialist/play/ml7001     302 to /list/ml7001 (likewise
      /medialist/play/watchlater)

Interactive video BV1St3inG4te (aid 170500, "互动测试视频"): its watch page has
videoData.rights.is_stein_gate 1 and the play info of its first part; wbi/v2 answers
data.interaction.graph_version 9001; x/stein/edgeinfo_v2?graph_version=..&edge_id=..
answers the story: edge 1 "开场" (cid 170500001) asks a question whose choices are
"继续" (edge 2, "结局", cid 170500002, no question) and "重来" (edge 3, "开场"
again, cid 170500001). So two parts by cid: "开场" and "结局", each with its own
play info (playurl, signed) and media links under /BV1St3inG4te/<1 or 2>/.

Live rooms, https://live.bilibili.com/<room> (api.live.bilibili.com
room/v1/Room/get_info?id=.. and xlive/web-room/v2/index/getRoomPlayInfo?room_id=..&qn=..):
  7734  live ("直播测试房间"), one format: qn 10000 (原画, flv), a stream that never
        ends, paced to LIVE_RATE, on the media host under /live-bvc/
  7735  not live (live_status 0)

Dynamic posts, https://www.bilibili.com/opus/<id> and https://t.bilibili.com/<id>
(api.bilibili.com/x/polymer/web-dynamic/v1/detail?id=..): 1000000000000000001, whose
major.archive.jump_url is the three-part video //www.bilibili.com/video/BV1tHr4e3P7a/.
Their pages are plain HTML without a video.

Short links, https://b23.tv/<code> and https://bili2233.cn/<code> (SHORT_LINKS):
  velmo3p  302 to the three-part video with the share parameters
           (?p=1&share_source=copy_web&vd_source=..)
  velmoC1  302 to collection 5001 as the site links it now (space.../lists/5001?type=season)
  velmoC0  302 to collection 5001 in its old form (space.../channel/collectiondetail?sid=5001)
  velmoEx  302 to https://example.com/
  velmoR1  302 to velmoR2, .. velmoR6 to velmoR7: six redirects between codes, then
           velmoR7 302 to the one-part video (seven redirects in all)
  velmo404 and any other code: 404
"""

import json
import os
import sys
import time

SHORT_HOSTS = ("b23.tv", "bili2233.cn")
LIVE_HOST = "live.bilibili.com"
LIVE_API_HOST = "api.live.bilibili.com"
DYNAMIC_HOST = "t.bilibili.com"
HOSTS = SHORT_HOSTS + (LIVE_HOST, LIVE_API_HOST, DYNAMIC_HOST)

AUDIO_API_PATH = "/audio/music-service-c/web/"           # on www.bilibili.com
SPACE_AUDIO_PATH = "/audio/music-service/web/song/upper"  # on api.bilibili.com
MEDIALIST_PATH = "/x/v2/medialist/resource/list"
STEIN_PATH = "/x/stein/edgeinfo_v2"
DYNAMIC_PATH = "/x/polymer/web-dynamic/v1/detail"
LIVE_ROOM_PATH = "/room/v1/Room/get_info"
LIVE_PLAY_PATH = "/xlive/web-room/v2/index/getRoomPlayInfo"
AUDIO_FILE_PATH = "/audio/au"                             # on the media host
LIVE_STREAM_PATH = "/live-bvc/"

THREE_PARTS = "BV1tHr4e3P7a"
ONE_PART = "BV1oNe4y1P7a"
UPLOADER_MID = 4000001

AUDIOS = {90001: "回环测试音频一", 90002: "回环测试音频二", 90003: "回环测试音频三"}
ALBUMS = {9101: ("回环测试音单", [90001, 90002])}
UPLOADER_AUDIOS = {UPLOADER_MID: [90003, 90001]}
AUDIO_SECONDS = 3

# The play pages' lists, by the page's name: (type, list id) of the replica's lists.
PLAY_PAGES = {"ml7001": (3, 7001), "ml7002": (3, 7002), "%d?sid=5001" % UPLOADER_MID: (8, 5001),
              "%d?sid=6001" % UPLOADER_MID: (5, 6001)}
WATCHLATER_TYPE = 2
MEDIALIST_PAGE = 20

INTERACTIVE = {"bvid": "BV1St3inG4te", "aid": 170500, "title": "互动测试视频", "parts": ["开场", "结局"],
               "login_only": set(), "status": 200}
GRAPH_VERSION = 9001
# edge id: (title, part, [(choice text, edge id), ...]); the cid of part N is aid * 1000 + N.
STORY = {1: ("开场", 1, [("继续", 2), ("重来", 3)]), 2: ("结局", 2, []), 3: ("开场", 1, [("继续", 2), ("重来", 3)])}

LIVE_ROOMS = {7734: ("直播测试房间", 1), 7735: ("未开播的房间", 0)}
LIVE_QUALITY = 10000
LIVE_RATE = 32768  # bytes a second of the endless live stream

DYNAMIC_POSTS = {"1000000000000000001": "//www.bilibili.com/video/%s/" % THREE_PARTS}

SHARE_QUERY = "p=1&share_source=copy_web&vd_source=0123456789abcdef0123456789abcdef"
SHORT_LINKS = {
    "velmo3p": "https://www.bilibili.com/video/%s?%s" % (THREE_PARTS, SHARE_QUERY),
    "velmoC1": "https://space.bilibili.com/%d/lists/5001?type=season" % UPLOADER_MID,
    "velmoC0": "https://space.bilibili.com/%d/channel/collectiondetail?sid=5001" % UPLOADER_MID,
    "velmoEx": "https://example.com/",
    **{"velmoR%d" % n: "https://b23.tv/velmoR%d" % (n + 1) for n in range(1, 7)},
    "velmoR7": "https://www.bilibili.com/video/%s" % ONE_PART,
}

FINE = {"code": 0, "message": "0", "ttl": 1}


def site_of(handler):
    # The replica runs as a script (__main__) and is imported by tests: its helpers
    # are those of whichever module defines the handler, never a second copy.
    return sys.modules[type(handler).__module__]


def answer(handler, path, query, pairs, send_body):
    """Answers the request when it is one of this module's; False when it is not."""
    site = site_of(handler)
    host = handler.host
    if host in SHORT_HOSTS:
        return short_link(handler, path, send_body)
    if host == LIVE_API_HOST:
        return send_json(handler, live_answer(path, query), send_body)
    if host in (LIVE_HOST, DYNAMIC_HOST):
        return plain_page(handler, "哔哩哔哩", send_body)
    if host == site.SITE_HOST:
        return site_page(handler, site, path, query, send_body)
    if host == site.API_HOST:
        found = api_answer(handler, site, path, query, pairs)
        return found is not None and send_json(handler, found, send_body)
    if host == site.MEDIA_HOST:
        return media(handler, site, path, send_body)
    return False


def send_json(handler, found, send_body):
    handler.send_json(found, send_body=send_body)
    return True


def one(query, name):
    return query.get(name, [""])[-1]


def number(text):
    try:
        return int(text)
    except ValueError:
        return None


# ---------------------------------------------------------------- pages on www.bilibili.com

def site_page(handler, site, path, query, send_body):
    if path.startswith(AUDIO_API_PATH):
        return send_json(handler, audio_answer(path[len(AUDIO_API_PATH):], query), send_body)
    if path.startswith("/medialist/play/"):
        return redirect(handler, "https://%s/list/%s" % (site.SITE_HOST, path[len("/medialist/play/"):]), send_body)
    if path.startswith("/list/"):
        return play_page(handler, site, path[len("/list/"):].strip("/"), query, send_body)
    if path.startswith("/opus/"):
        return plain_page(handler, "哔哩哔哩动态", send_body)
    if path.strip("/") == site.WATCH_PATH.strip("/") + "/" + INTERACTIVE["bvid"]:
        return interactive_page(handler, site, send_body)
    return False


def plain_page(handler, title, send_body):
    body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body><div id=\"app\"></div></body></html>" % title).encode()
    handler.send_plain(200, body, "text/html; charset=utf-8", send_body)
    return True


def state_page(handler, title, state, play_info, send_body):
    def script(name, value):
        return "<script>window.%s=%s</script>" % (name, json.dumps(value, ensure_ascii=False).replace("</", "<\\/"))
    body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>%s%s</body></html>" % (
        title, script("__playinfo__", play_info) if play_info else "", script("__INITIAL_STATE__", state))
    handler.send_plain(200, body.encode(), "text/html; charset=utf-8", send_body)
    return True


def play_lists(handler, site):
    """(type, id, title, items) of every play page's list the request may see."""
    kinds = {3: site.FAVOURITES, 8: site.COLLECTIONS, 5: site.SERIES}
    found = [(kind, ident, *kinds[kind][ident]) for kind, ident in PLAY_PAGES.values()]
    return found + ([(WATCHLATER_TYPE, 1, "稍后再看", site.WATCHLATER)] if handler.logged_in() else [])


def play_list_of(handler, site, name, sid):
    """(type, id, title, items) of a play page, or an error code for its page."""
    if name == "watchlater":
        wanted = (WATCHLATER_TYPE, 1)
    else:
        wanted = PLAY_PAGES.get(name if not sid else "%s?sid=%s" % (name, sid))
    found = next((found for found in play_lists(handler, site) if found[:2] == wanted), None)
    if found is None:
        return -400 if name == "watchlater" else -404
    return found


def play_page(handler, site, name, query, send_body):
    found = play_list_of(handler, site, name, one(query, "sid"))
    if isinstance(found, int):
        state = {"error": {"code": 404 if found == -404 else 400, "trueCode": found, "message": "啥都木有"}}
        return state_page(handler, "哔哩哔哩播放列表", state, None, send_body)
    kind, ident, title, items = found
    state = {"playlist": {"type": kind, "id": ident}, "tid": 0, "sortFiled": 1, "desc": True,
             "mediaListInfo": {"title": title, "ctime": 1600000000, "cover": "https://%s/cover.jpg" % site.MEDIA_HOST,
                               "upper": {"name": site.UPLOADER_NAME, "mid": site.UPLOADER_MID},
                               "media_count": len(items)}}
    return state_page(handler, title + "-哔哩哔哩播放列表", state, None, send_body)


def interactive_page(handler, site, send_body):
    state = site.initial_state(INTERACTIVE, 1)
    state["videoData"]["rights"] = {"is_stein_gate": 1}
    state["videoData"]["pages"] = site.pages(INTERACTIVE)[:1]
    state["videoData"]["duration"] = site.PART_DURATION
    return state_page(handler, INTERACTIVE["title"], state, site.play_info(INTERACTIVE, 1, handler.logged_in()),
                      send_body)


# ---------------------------------------------------------------- answers of api.bilibili.com

def audio_answer(name, query):
    sid = number(one(query, "sid"))
    if name == "url" and sid in AUDIOS:
        return {**FINE, "data": {"sid": sid, "type": 1, "cdns": [audio_link(sid)], "size": None, "timeout": 10800}}
    if name == "song/info" and sid in AUDIOS:
        return {**FINE, "data": {"id": sid, "title": AUDIOS[sid], "author": "回环歌手", "uname": "回环测试者",
                                 "intro": "回环测试音频", "duration": AUDIO_SECONDS, "passtime": 1600000000,
                                 "cover": "https://upos-sz-mirrorcos.bilivideo.com/cover.jpg", "lyric": "",
                                 "statistic": {"play": 1, "comment": 0}}}
    if name == "song/of-menu" and sid in ALBUMS:
        return {**FINE, "data": {"curPage": 1, "pageCount": 1, "totalSize": len(ALBUMS[sid][1]),
                                 "pageSize": 100, "data": [song(au) for au in ALBUMS[sid][1]]}}
    if name == "menu/info" and sid in ALBUMS:
        return {**FINE, "data": {"menuId": sid, "title": ALBUMS[sid][0], "intro": "回环测试音单简介"}}
    return {"code": 72000000, "msg": "歌曲不存在", "data": None}


def song(au):
    return {"id": au, "title": AUDIOS[au], "duration": AUDIO_SECONDS}


def audio_link(au):
    return "https://upos-sz-mirrorcos.bilivideo.com%s%d.m4a?deadline=1900000000" % (AUDIO_FILE_PATH, au)


def api_answer(handler, site, path, query, pairs):
    """The JSON answer to one of this module's API requests, or None."""
    if path == SPACE_AUDIO_PATH:
        items = UPLOADER_AUDIOS.get(number(one(query, "uid")))
        if items is None:
            return site.NOTHING_THERE
        page, size = number(one(query, "pn")) or 1, number(one(query, "ps")) or 30
        return {**FINE, "data": {"curPage": page, "pageCount": -(-len(items) // size), "pageSize": size,
                                 "totalSize": len(items), "data": [song(au) for au in site.page_of(items, page, size)]}}
    if path == MEDIALIST_PATH:
        return medialist_answer(handler, site, query)
    if path == DYNAMIC_PATH:
        jump = DYNAMIC_POSTS.get(one(query, "id"))
        if jump is None:
            return {"code": 4101131, "message": "内容不存在", "ttl": 1, "data": None}
        return {**FINE, "data": {"item": {"id_str": one(query, "id"), "type": "DYNAMIC_TYPE_AV", "modules": {
            "module_dynamic": {"major": {"type": "MAJOR_TYPE_ARCHIVE", "archive": {
                "bvid": THREE_PARTS, "title": site.CATALOGUE[THREE_PARTS]["title"], "jump_url": jump}}}}}}}
    bvid = one(query, "bvid")
    if bvid != INTERACTIVE["bvid"]:
        return None
    if path == site.PAGELIST_PATH:
        return {**FINE, "data": site.pages(INTERACTIVE)[:1]}
    if path == site.WBI_PLAYER_V2_PATH:
        return {**FINE, "data": {"view_points": [], "subtitle": {"subtitles": []},
                                 "interaction": {"graph_version": GRAPH_VERSION, "msg": ""}}}
    if path == STEIN_PATH:
        return story_answer(site, query)
    if path == site.PLAYURL_PATH:
        if not site.wbi_signed(pairs, handler.options.wbi_key, time.time()):
            handler.options.record("refused", handler.host + handler.path)
            return site.REFUSED_SIGNATURE
        part = next((n for n in (1, 2) if str(site.cid_of(INTERACTIVE, n)) == one(query, "cid")), None)
        return site.play_info(INTERACTIVE, part, handler.logged_in()) if part else site.NOTHING_THERE
    return None


def story_answer(site, query):
    edge = number(one(query, "edge_id"))
    if number(one(query, "graph_version")) != GRAPH_VERSION or edge not in STORY:
        return site.NOTHING_THERE
    title, part, choices = STORY[edge]
    questions = [{"id": edge, "type": 0, "title": "怎么办", "choices": [
        {"id": target, "option": text, "cid": site.cid_of(INTERACTIVE, STORY[target][1])}
        for text, target in choices]}] if choices else []
    return {**FINE, "data": {"title": title, "edge_id": edge, "story_list": [
        {"edge_id": edge, "title": title, "cid": site.cid_of(INTERACTIVE, part), "is_current": 1}],
        "edges": {"questions": questions}}}


def medialist_answer(handler, site, query):
    kind, biz = number(one(query, "type")), number(one(query, "biz_id"))
    found = next((items for k, ident, _title, items in play_lists(handler, site) if (k, ident) == (kind, biz)), None)
    if found is None:
        return site.NOT_LOGGED_IN if kind == WATCHLATER_TYPE else site.NOTHING_THERE
    archives = [site.archive(bvid) for bvid in found]
    after = number(one(query, "oid"))
    start = next((n + 1 for n, a in enumerate(archives) if a["aid"] == after), 0) if after else 0
    size = max(1, min(number(one(query, "ps")) or MEDIALIST_PAGE, 100))
    chosen = archives[start:start + size]
    return {**FINE, "data": {"total_count": len(archives), "has_more": start + size < len(archives), "media_list": [
        {"id": a["aid"], "type": 2, "bv_id": a["bvid"], "bvid": a["bvid"], "title": a["title"],
         "duration": a["duration"], "page": 1} for a in chosen]}}


# ---------------------------------------------------------------- live rooms

def live_answer(path, query):
    room = number(one(query, "id") or one(query, "room_id"))
    if room not in LIVE_ROOMS:
        return {"code": 1, "msg": "房间不存在", "message": "房间不存在", "data": None}
    title, status = LIVE_ROOMS[room]
    if path == LIVE_ROOM_PATH:
        return {**FINE, "data": {"room_id": room, "live_status": status, "title": title, "description": "直播测试",
                                 "user_cover": "https://upos-sz-mirrorcos.bilivideo.com/cover.jpg",
                                 "live_time": "2026-01-01 00:00:00"}}
    if path != LIVE_PLAY_PATH:
        return {"code": -404, "message": "啥都木有", "data": None}
    codec = {"codec_name": "avc", "current_qn": LIVE_QUALITY, "accept_qn": [LIVE_QUALITY],
             "base_url": "%s%d.flv" % (LIVE_STREAM_PATH, room),
             "url_info": [{"host": "https://upos-sz-mirrorcos.bilivideo.com", "extra": "?expires=1900000000"}]}
    stream = {"protocol_name": "http_stream", "format": [{"format_name": "flv", "codec": [codec]}]}
    return {**FINE, "data": {"room_id": room, "live_status": status, "live_time": 1767225600,
                             "playurl_info": {"playurl": {"stream": [stream]}}}}


# ---------------------------------------------------------------- media

def media(handler, site, path, send_body):
    if path.startswith("/%s/" % INTERACTIVE["bvid"]):
        return serve_interactive_media(handler, site, path, send_body)
    if path.startswith(AUDIO_FILE_PATH) and path.endswith(".m4a"):
        if number(path[len(AUDIO_FILE_PATH):-len(".m4a")]) not in AUDIOS or not handler.options.media:
            handler.send_plain(404, b"no such audio", send_body=send_body)
            return True
        return serve_file(handler, site, os.path.join(handler.options.media, site.AUDIO_FORMAT[1]), "audio/mp4",
                          send_body)
    if path.startswith(LIVE_STREAM_PATH) and path.endswith(".flv"):
        room = number(path[len(LIVE_STREAM_PATH):-len(".flv")])
        if LIVE_ROOMS.get(room, ("", 0))[1] != 1 or not handler.options.media:
            handler.send_plain(404, b"not live", send_body=send_body)
            return True
        return serve_live(handler, os.path.join(handler.options.media, "video.mp4"), send_body)
    return False


def serve_interactive_media(handler, site, path, send_body):
    parts = path.strip("/").split("/")
    name = None
    if len(parts) == 3 and parts[1] in ("1", "2") and parts[2].endswith(".m4s"):
        cid, _, file_id = parts[2][:-len(".m4s")].partition("-1-")
        if cid == str(site.cid_of(INTERACTIVE, int(parts[1]))):
            name = next((site.VIDEO_FORMATS[q][1] for q, f in site.VIDEO_FILE_IDS.items() if str(f) == file_id),
                        site.AUDIO_FORMAT[1] if file_id == str(site.AUDIO_FORMAT[0]) else None)
    if name is None or not handler.options.media:
        handler.send_plain(403, b"refused", send_body=send_body)
        return True
    return serve_file(handler, site, os.path.join(handler.options.media, name),
                      "audio/mp4" if name.endswith(".m4a") else "video/mp4", send_body)


def serve_file(handler, site, full, content_type, send_body):
    size = os.path.getsize(full)
    ranged = site.parse_range(handler.headers.get("Range"), size)
    start, end = ranged or (0, size)
    handler.send_response(206 if ranged else 200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Accept-Ranges", "bytes")
    handler.send_header("Content-Length", str(end - start))
    if ranged:
        handler.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.close_connection = True
    if send_body:
        handler.send_paced(full, start, end)
    return True


def serve_live(handler, full, send_body):
    """A stream without a length that goes on until the client leaves (or the replica ends)."""
    handler.send_response(200)
    handler.send_header("Content-Type", "video/x-flv")
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.close_connection = True
    if not send_body:
        return True
    with open(full, "rb") as source:
        data = source.read()
    chunk = LIVE_RATE // 8
    try:
        while True:
            for at in range(0, len(data), chunk):
                handler.wfile.write(data[at:at + chunk])
                handler.wfile.flush()
                time.sleep(chunk / LIVE_RATE)
    except OSError:
        pass
    return True


# ---------------------------------------------------------------- short links

def short_link(handler, path, send_body):
    target = SHORT_LINKS.get(path.strip("/"))
    if target is None:
        handler.send_plain(404, b"<html><body>404 Not Found</body></html>", "text/html; charset=utf-8", send_body)
        return True
    return redirect(handler, target, send_body)


def redirect(handler, target, send_body):
    body = ("<a href=\"%s\">Found</a>." % target.replace("&", "&amp;")).encode()
    handler.send_response(302)
    handler.send_header("Location", target)
    handler.send_header("Content-Type", "text/html; charset=utf-8")
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.close_connection = True
    if send_body:
        handler.wfile.write(body)
    return True
