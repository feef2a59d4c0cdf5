"""The site replica's bangumi (番剧) seasons and courses (课程), the site's "pgc" and
"pugv" kinds: their pages on www.bilibili.com and their answers on api.bilibili.com,
as both yt-dlp releases ask for them. site_replica.py routes these paths here and
adds VIDEOS (the episodes' media) to its catalogue, whose DASH play info and media
files the episodes reuse.

The catalogue:
  season ss48001 (media md28480001), "回环测试动画" 第二季 (season_number 2: the
  series' second season; its first, ss48000, is only named), episodes
      ep480011  第1话 "初次见面"
      ep480012  第2话 "雨中的约定"
      ep480013  第3话 "最后的夏天", only with LOGIN_COOKIE (a member's episode)
  season ss48100 (media md28481000), "百集测试动画", 100 synthetic episodes
      ep481001 .. ep481100 ("测试故事N"); only the first has a page and media (what
      2023.03.04 reads of the ss link), the others are listed only
  course ss59001 "回环测试课程：从零开始剪辑", by "课程测试讲师"
      ep590011  1 "课程先导片", purchased (playable)
      ep590012  2 "进阶剪辑技巧", not purchased

What each release asks for:
  https://www.bilibili.com/bangumi/play/ep<id>
      the play page: window.__playinfo__ (the DASH play info of the episode) and
      window.__INITIAL_STATE__ (h1Title, epInfo, mediaInfo) for yt-dlp 2023.03.04;
      a member's episode without the login has neither play info nor formats, and
      says "开通大会员观看"
  https://www.bilibili.com/bangumi/play/ss<id>
      the play page of the season's first episode (what 2023.03.04 reads, as one
      video) with the season's application/ld+json (what the current yt-dlp reads)
  https://www.bilibili.com/bangumi/media/md<id>
      window.__INITIAL_STATE__.mediaInfo (season_id, title, evaluate)
  https://api.bilibili.com/pgc/web/season/section?season_id=..
      result.main_section.episodes (id, aid, cid, title, long_title, share_url)
  https://api.bilibili.com/pgc/view/web/season?ep_id=..        (current yt-dlp)
      result: season_id, series (series_id, series_title), seasons, episodes
  https://api.bilibili.com/pgc/player/web/v2/playurl?ep_id=..  (current yt-dlp)
      result.video_info: the play info; a member's episode without the login gets
      code -10403, which yt-dlp reports as "for premium members only"
  https://api.bilibili.com/pugv/view/web/season?season_id=.. or ?ep_id=..
      (current yt-dlp) the course: data.title, up_info, episodes (id, aid, cid,
      index, title, playable, episode_can_view); the unpurchased episode is neither
  https://api.bilibili.com/pugv/player/web/playurl?avid=..&cid=..&ep_id=..
      data: the play info of a purchased episode; code -403 otherwise
  https://www.bilibili.com/cheese/play/ss<id> and ep<id>
      a page without a list or a player, what 2023.03.04 (which does not know
      courses) falls back to: its generic extractor says "Unsupported URL"
Unknown ids get the site's "nothing there" (code -404) or HTTP 404.
"""

import json

SEASON_PAGE_PATH = "/bangumi/play/ss"           # on www.bilibili.com
EPISODE_PAGE_PATH = "/bangumi/play/ep"
MEDIA_PAGE_PATH = "/bangumi/media/md"
COURSE_SEASON_PAGE_PATH = "/cheese/play/ss"
COURSE_EPISODE_PAGE_PATH = "/cheese/play/ep"
SECTION_PATH = "/pgc/web/season/section"       # on api.bilibili.com
SEASON_VIEW_PATH = "/pgc/view/web/season"
EPISODE_PLAYURL_PATH = "/pgc/player/web/v2/playurl"
COURSE_VIEW_PATH = "/pugv/view/web/season"
COURSE_PLAYURL_PATH = "/pugv/player/web/playurl"
PAGE_PREFIXES = (SEASON_PAGE_PATH, EPISODE_PAGE_PATH, MEDIA_PAGE_PATH, COURSE_SEASON_PAGE_PATH,
                 COURSE_EPISODE_PAGE_PATH)
API_PATHS = (SECTION_PATH, SEASON_VIEW_PATH, EPISODE_PLAYURL_PATH, COURSE_VIEW_PATH, COURSE_PLAYURL_PATH)

EPISODE_LINK = "https://www.bilibili.com/bangumi/play/ep%d"
COVER = "https://upos-sz-mirrorcos.bilivideo.com/cover.jpg"
MEMBERS_ONLY_TEXT = "开通大会员观看"
# The site's answers: a member's episode to a guest, an unpurchased course episode, an unknown id.
MEMBERS_ONLY = {"code": -10403, "message": "大会员专享限制"}
NOT_PURCHASED = {"code": -403, "message": "访问权限不足"}
NOTHING_THERE = {"code": -404, "message": "啥都木有", "ttl": 1, "data": None}
RELEASED = 1700000000  # the first episode's release; one a week after it


def episode(ep_id, number, long_title, *, bvid=None, members_only=False):
    """An episode; `bvid` names its media (None: listed only)."""
    aid = ep_id * 10 + 1
    return {"id": ep_id, "aid": aid, "cid": aid * 1000 + 1, "bvid": bvid, "title": str(number),
            "long_title": long_title, "members_only": members_only, "pub_time": RELEASED + 604800 * (number - 1)}


def season(season_id, media_id, title, series, season_title, episodes, earlier=()):
    """A season; `series` is (id, title), `earlier` the series' seasons before this
    one as (season id, media id, title)."""
    return {"season_id": season_id, "media_id": media_id, "title": title, "series_id": series[0],
            "series_title": series[1], "season_title": season_title, "episodes": episodes,
            "seasons": [{"season_id": sid, "media_id": mid, "season_title": name}
                        for sid, mid, name in (*earlier, (season_id, media_id, season_title))]}


SEASONS = {s["season_id"]: s for s in (
    season(48001, 28480001, "回环测试动画 第二季", (4801, "回环测试动画"), "第二季", [
        episode(480011, 1, "初次见面", bvid="BV1Ep4800111"),
        episode(480012, 2, "雨中的约定", bvid="BV1Ep4800112"),
        episode(480013, 3, "最后的夏天", bvid="BV1Ep4800113", members_only=True),
    ], earlier=[(48000, 28480000, "第一季")]),
    season(48100, 28481000, "百集测试动画", (4810, "百集测试动画"), "正片", [
        episode(481000 + n, n, "测试故事%d" % n, bvid="BV1Ep4810011" if n == 1 else None) for n in range(1, 101)]),
)}
SEASON_OF_MEDIA = {s["media_id"]: s for s in SEASONS.values()}
SEASON_OF_EPISODE = {e["id"]: s for s in SEASONS.values() for e in s["episodes"]}
EPISODES = {e["id"]: e for s in SEASONS.values() for e in s["episodes"]}

COURSE_TEACHER = {"mid": 4000002, "uname": "课程测试讲师"}


def lesson(ep_id, index, title, bvid, purchased):
    aid = ep_id * 10 + 1
    return {"id": ep_id, "aid": aid, "cid": aid * 1000 + 1, "bvid": bvid, "index": index, "title": title,
            "subtitle": "视频课 · 0分03秒", "duration": 3, "cover": COVER, "release_date": RELEASED,
            "play": 100, "ep_status": 2, "status": 1, "playable": purchased, "episode_can_view": purchased}


COURSES = {59001: {
    "season_id": 59001, "title": "回环测试课程：从零开始剪辑", "subtitle": "两节课学会剪辑", "up_info": COURSE_TEACHER,
    "episodes": [lesson(590011, 1, "课程先导片", "BV1Cs5900111", True),
                 lesson(590012, 2, "进阶剪辑技巧", "BV1Cs5900112", False)]}}
COURSE_OF_EPISODE = {e["id"]: c for c in COURSES.values() for e in c["episodes"]}
LESSONS = {e["id"]: e for c in COURSES.values() for e in c["episodes"]}


def episode_video(bvid, aid, title):
    # Shaped like site_replica's catalogue entries; a bangumi or course video has no
    # watch page of its own (status 404), only its media.
    return {"bvid": bvid, "aid": aid, "title": title, "parts": [title], "login_only": set(), "status": 404}


VIDEOS = {e["bvid"]: episode_video(e["bvid"], e["aid"], e["long_title"])
          for s in SEASONS.values() for e in s["episodes"] if e["bvid"]}
VIDEOS.update({e["bvid"]: episode_video(e["bvid"], e["aid"], e["title"])
               for c in COURSES.values() for e in c["episodes"]})


def serves(on_api_host, path):
    """Whether a request for `path` on the site's host (or on its API host) is this module's."""
    if on_api_host:
        return path in API_PATHS
    return path.startswith(PAGE_PREFIXES)


def number_after(path, prefix):
    rest = path[len(prefix):].strip("/")
    return int(rest) if rest.isdigit() else None


def number_in(query, name):
    value = query.get(name, [""])[-1]
    return int(value) if value.isdigit() else None


def h1_title(found, ep):
    return "%s：第%s话 %s" % (found["title"], ep["title"], ep["long_title"])


def listed_episode(ep):
    return {"id": ep["id"], "aid": ep["aid"], "cid": ep["cid"], "title": ep["title"], "long_title": ep["long_title"],
            "share_url": EPISODE_LINK % ep["id"], "cover": COVER, "status": 13 if ep["members_only"] else 2,
            "badge": "会员" if ep["members_only"] else "", "pub_time": ep["pub_time"], "duration": 3000}


def season_view(found):
    return {"code": 0, "message": "success", "result": {
        "season_id": found["season_id"], "media_id": found["media_id"], "season_title": found["season_title"],
        "title": found["title"], "square_cover": COVER, "evaluate": "回环测试用的番剧。",
        "series": {"series_id": found["series_id"], "series_title": found["series_title"]},
        "seasons": found["seasons"], "episodes": [listed_episode(ep) for ep in found["episodes"]], "section": []}}


def page(title, scripts, head="", shown=""):
    def script(name, value):
        return "<script>window.%s=%s</script>" % (name, json.dumps(value, ensure_ascii=False).replace("</", "<\\/"))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title>%s</head><body>%s%s</body></html>" % (
        title, head, shown, "".join(script(name, value) for name, value in scripts))).encode()


def episode_page(found, ep, logged_in, play_info, head=""):
    state = {"h1Title": h1_title(found, ep),
             "epInfo": listed_episode(ep),
             "mediaInfo": {"season_id": found["season_id"], "media_id": found["media_id"], "title": found["title"],
                           "season_title": found["season_title"], "series": found["series_title"],
                           "seasons": found["seasons"], "evaluate": "回环测试用的番剧。"}}
    scripts = [("__INITIAL_STATE__", state)]
    locked = ep["members_only"] and not logged_in
    if ep["bvid"] and not locked:
        scripts.insert(0, ("__playinfo__", play_info(VIDEOS[ep["bvid"]], 1, logged_in)))
    return page(h1_title(found, ep) + "_番剧_bilibili_哔哩哔哩", scripts, head,
                "<div class=\"paywall\">%s</div>" % MEMBERS_ONLY_TEXT if locked else "")


def season_ld_json(found):
    item = {"@type": "ListItem", "position": 1, "name": found["title"], "description": "回环测试用的番剧。",
            "url": "https://www.bilibili.com/bangumi/play/ss%d" % found["season_id"]}
    return "<script type=\"application/ld+json\">%s</script>" % json.dumps(
        {"@context": "https://schema.org", "@type": "ItemList", "itemListElement": [item]}, ensure_ascii=False)


def answer_page(handler, path, send_body, play_info):
    logged_in = handler.logged_in()
    body = None
    if path.startswith(EPISODE_PAGE_PATH):
        ep = EPISODES.get(number_after(path, EPISODE_PAGE_PATH))
        if ep is not None and ep["bvid"]:
            body = episode_page(SEASON_OF_EPISODE[ep["id"]], ep, logged_in, play_info)
    elif path.startswith(SEASON_PAGE_PATH):
        found = SEASONS.get(number_after(path, SEASON_PAGE_PATH))
        if found is not None:
            body = episode_page(found, found["episodes"][0], logged_in, play_info, season_ld_json(found))
    elif path.startswith(MEDIA_PAGE_PATH):
        found = SEASON_OF_MEDIA.get(number_after(path, MEDIA_PAGE_PATH))
        if found is not None:
            body = page(found["title"] + "_番剧_bilibili_哔哩哔哩", [("__INITIAL_STATE__", {"mediaInfo": {
                "season_id": found["season_id"], "media_id": found["media_id"], "title": found["title"],
                "evaluate": "回环测试用的番剧。"}})])
    else:
        prefix = COURSE_SEASON_PAGE_PATH if path.startswith(COURSE_SEASON_PAGE_PATH) else COURSE_EPISODE_PAGE_PATH
        number = number_after(path, prefix)
        course = COURSES.get(number) if prefix == COURSE_SEASON_PAGE_PATH else COURSE_OF_EPISODE.get(number)
        if course is not None:
            # Drawn by the site's scripts: nothing in it for an extractor that does not know courses.
            body = page(course["title"] + "-哔哩哔哩课堂", [], shown="<div id=\"app\"></div>")
    if body is None:
        return handler.send_plain(404, b"not in the catalogue", send_body=send_body)
    return handler.send_plain(200, body, "text/html; charset=utf-8", send_body)


def api_answer(handler, path, query, play_info):
    if path == SECTION_PATH:
        found = SEASONS.get(number_in(query, "season_id"))
        return NOTHING_THERE if found is None else {"code": 0, "message": "success", "result": {
            "main_section": {"id": found["season_id"] * 10, "title": "正片", "type": 0,
                             "episodes": [listed_episode(ep) for ep in found["episodes"]]}, "section": []}}
    if path == SEASON_VIEW_PATH:
        found = SEASONS.get(number_in(query, "season_id")) or SEASON_OF_EPISODE.get(number_in(query, "ep_id"))
        return NOTHING_THERE if found is None else season_view(found)
    if path == EPISODE_PLAYURL_PATH:
        ep = EPISODES.get(number_in(query, "ep_id"))
        if ep is None or not ep["bvid"]:
            return NOTHING_THERE
        if ep["members_only"] and not handler.logged_in():
            return MEMBERS_ONLY
        info = play_info(VIDEOS[ep["bvid"]], 1, handler.logged_in())["data"]
        return {"code": 0, "message": "success", "result": {
            "video_info": info, "play_check": {"play_detail": "PLAY_WHOLE"}, "play_video_type": "whole"}}
    if path == COURSE_VIEW_PATH:
        course = COURSES.get(number_in(query, "season_id")) or COURSE_OF_EPISODE.get(number_in(query, "ep_id"))
        if course is None:
            return NOTHING_THERE
        # The media's BV id is the replica's own.
        episodes = [{k: v for k, v in e.items() if k != "bvid"} for e in course["episodes"]]
        return {"code": 0, "message": "success", "data": {**course, "episodes": episodes}}
    found = LESSONS.get(number_in(query, "ep_id"))
    if found is None or number_in(query, "cid") != found["cid"]:
        return NOTHING_THERE
    if not found["playable"]:
        return NOT_PURCHASED
    return play_info(VIDEOS[found["bvid"]], 1, handler.logged_in())


def answer(handler, on_api_host, path, query, send_body, play_info):
    """Answers a request `serves` said is this module's. `handler` is the replica's
    request handler (send_plain, logged_in); `play_info(video, part, logged_in)` is
    the replica's DASH play info of one of VIDEOS."""
    if not on_api_host:
        return answer_page(handler, path, send_body, play_info)
    body = json.dumps(api_answer(handler, path, query, play_info), ensure_ascii=False).encode()
    return handler.send_plain(200, body, "application/json; charset=utf-8", send_body)
