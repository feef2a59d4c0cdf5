#!/usr/bin/env python3
"""The replica's bangumi seasons and courses (tests/support/site_replica_pgc.py) as
both yt-dlp releases read them through their own site extractors: the listings of
a season by its ss and md links, the probe of an episode, the members' episode with
and without the login cookie, a course's listing, its purchased and unpurchased
episodes, and an episode downloaded and merged by ffmpeg. Debian's 2023.03.04 reads
an ss link as one video (its first episode) and does not know courses at all.

Usage: site_replica_pgc_test.py MEDIA_FOLDER DEBIAN_YT_DLP CURRENT_YT_DLP_MAIN_PY
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from site_replica import API_HOST, LOGIN_COOKIE, RunningReplica  # noqa: E402
from site_replica_pgc import COURSE_PLAYURL_PATH, EPISODE_PLAYURL_PATH  # noqa: E402

MEDIA = DEBIAN = CURRENT = None
SITE = "https://www.bilibili.com"
SEASON, SEASON_MEDIA = SITE + "/bangumi/play/ss48001", SITE + "/bangumi/media/md28480001"
BIG_SEASON, BIG_SEASON_MEDIA = SITE + "/bangumi/play/ss48100", SITE + "/bangumi/media/md28481000"
COURSE = SITE + "/cheese/play/ss59001"
PURCHASED, NOT_PURCHASED = SITE + "/cheese/play/ep590011", SITE + "/cheese/play/ep590012"
FIELDS = ("%(.{url,webpage_url,title,playlist_index,playlist_title,series,season_number,episode_number,episode,"
          "duration,resolution})j")
PREMIUM_ONLY = "This video is for premium members only"


def episode_link(ep_id):
    return SITE + "/bangumi/play/ep%d" % ep_id


class Release:
    """What both releases' cases share; a subclass gives tool() (its command) and
    season_titles (whether a season's listing names the season)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="velmo-replica-pgc-")
        cls.replica = RunningReplica(MEDIA, cls.folder.name, lifetime=230).__enter__()
        cls.cookies = os.path.join(cls.folder.name, "cookies.txt")
        with open(cls.cookies, "w", encoding="utf-8") as cookies:
            cookies.write("# Netscape HTTP Cookie File\n.bilibili.com\tTRUE\t/\tFALSE\t0\t%s\t%s\n" % LOGIN_COOKIE)

    @classmethod
    def tearDownClass(cls):
        cls.replica.__exit__(None, None, None)
        cls.folder.cleanup()

    def run_tool(self, *args, cwd=None):
        return subprocess.run(self.tool() + list(args), env=dict(os.environ, XDG_CONFIG_HOME=self.folder.name),
                              capture_output=True, text=True, timeout=120, cwd=cwd)

    def printed(self, *args):
        """The JSON lines the tool printed; fails the test when it did not succeed."""
        done = self.run_tool("--print", FIELDS, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def failure(self, *args):
        """The tool's last ERROR line; fails the test when it succeeded."""
        done = self.run_tool("--print", FIELDS, *args)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout, "")
        return [line for line in done.stderr.splitlines() if line.startswith("ERROR:")][-1]

    def assert_listed(self, entries, ep_ids, playlist_title):
        self.assertEqual([(e.get("url"), e.get("webpage_url"), e.get("playlist_index")) for e in entries],
                         [(episode_link(ep), episode_link(ep), n) for n, ep in enumerate(ep_ids, start=1)])
        # The site's season extractors name only each episode's link in a flat listing.
        for entry in entries:
            self.assertEqual({k for k in entry if k not in ("url", "webpage_url", "playlist_index", "playlist_title")},
                             set(), entry)
            self.assertEqual(entry.get("playlist_title"), playlist_title)

    def test_a_season_lists_its_episodes_by_its_media_link(self):
        self.assert_listed(self.printed("--flat-playlist", SEASON_MEDIA), [480011, 480012, 480013],
                           "回环测试动画 第二季" if self.season_titles else None)
        self.assert_listed(self.printed("--flat-playlist", BIG_SEASON_MEDIA), range(481001, 481101),
                           "百集测试动画" if self.season_titles else None)

    def test_the_members_episode_needs_the_login(self):
        link = episode_link(480013)
        self.assertRegex(self.failure(link), r"^ERROR: \[BiliBiliBangumi\] (ep)?480013: " + PREMIUM_ONLY + r"\. ")
        [member] = self.printed("--cookies", self.cookies, link)
        self.assertEqual((member["episode_number"], member["episode"], member["resolution"]),
                         (3, "最后的夏天", "640x360"))

    def test_an_episode_downloads_and_merges(self):
        with tempfile.TemporaryDirectory(prefix="velmo-pgc-download-") as target:
            done = self.run_tool("-o", "episode.%(ext)s", episode_link(480012), cwd=target)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(os.listdir(target), ["episode.mp4"])
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height",
                                    "-of", "json", os.path.join(target, "episode.mp4")],
                                   capture_output=True, text=True, timeout=60, check=True)
        streams = sorted((s["codec_type"], s.get("width"), s.get("height"))
                         for s in json.loads(probe.stdout)["streams"])
        self.assertEqual(streams, [("audio", None, None), ("video", 640, 360)])


class DebianRelease(Release, unittest.TestCase):
    season_titles = False  # a media link's listing has no title in 2023.03.04
    @staticmethod
    def tool():
        return [DEBIAN]

    def test_a_season_link_is_one_video_its_first_episode(self):
        cases = [(SEASON, "回环测试动画 第二季：第1话 初次见面", "回环测试动画", 2, "初次见面"),
                 (BIG_SEASON, "百集测试动画：第1话 测试故事1", "百集测试动画", 1, "测试故事1")]
        for link, title, series, season_number, episode in cases:
            with self.subTest(link):
                self.assertEqual(self.printed("--flat-playlist", link), [{
                    "webpage_url": link, "title": title, "series": series, "season_number": season_number,
                    "episode_number": 1, "episode": episode, "duration": 3.001, "resolution": "640x360"}])

    def test_an_episode_probes(self):
        [probed] = self.printed(episode_link(480011))
        self.assertEqual(probed, {"webpage_url": episode_link(480011), "title": "回环测试动画 第二季：第1话 初次见面",
                                  "series": "回环测试动画", "season_number": 2, "episode_number": 1, "episode": "初次见面",
                                  "duration": 3.001, "resolution": "640x360"})

    def test_courses_are_unsupported(self):
        for link in (COURSE, PURCHASED, NOT_PURCHASED):
            with self.subTest(link):
                self.assertEqual(self.failure(link), "ERROR: Unsupported URL: " + link)


class CurrentRelease(Release, unittest.TestCase):
    season_titles = True

    @staticmethod
    def tool():
        return [sys.executable, CURRENT]

    def test_a_season_lists_its_episodes_by_its_season_link(self):
        self.assert_listed(self.printed("--flat-playlist", SEASON), [480011, 480012, 480013], "回环测试动画 第二季")
        self.assert_listed(self.printed("--flat-playlist", BIG_SEASON), range(481001, 481101), "百集测试动画")

    def test_an_episode_probes(self):
        [probed] = self.printed(episode_link(480011))
        self.assertEqual(probed, {"webpage_url": episode_link(480011), "title": "1 初次见面", "series": "回环测试动画",
                                  "season_number": 2, "episode_number": 1, "episode": "初次见面", "duration": 3.001,
                                  "resolution": "640x360"})

    def test_a_course_lists_and_probes_only_its_purchased_episode(self):
        purchased = {"webpage_url": PURCHASED, "title": "1 - 课程先导片", "episode_number": 1, "episode": "课程先导片",
                     "duration": 3, "resolution": "640x360"}
        self.assertEqual(self.printed("--flat-playlist", COURSE), [{**purchased, "playlist_index": 1,
                                                                "playlist_title": "回环测试课程：从零开始剪辑"}])
        self.assertEqual(self.printed(PURCHASED), [purchased])
        self.assertRegex(self.failure(NOT_PURCHASED),
                         r"^ERROR: \[BilibiliCheese\] 590012: You need to purchase the course to download this episode\. ")


class ReplicaAnswers(unittest.TestCase):
    """What no release asks for: the play info the site keeps back, asked for directly."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="velmo-replica-pgc-")
        cls.replica = RunningReplica(MEDIA, cls.folder.name, lifetime=60).__enter__()
        cls.opener = cls.replica.opener()

    @classmethod
    def tearDownClass(cls):
        cls.replica.__exit__(None, None, None)
        cls.folder.cleanup()

    def code(self, path, pairs, logged_in=False):
        request = urllib.request.Request("https://%s%s?%s" % (API_HOST, path, urllib.parse.urlencode(pairs)))
        if logged_in:
            request.add_header("Cookie", "%s=%s" % LOGIN_COOKIE)
        with self.opener.open(request, timeout=30) as answer:
            return json.loads(answer.read().decode())["code"]

    def test_kept_back_play_info(self):
        lesson = [("avid", "5900121"), ("cid", "5900121001"), ("ep_id", "590012")]
        cases = [
            ("a member's episode to a guest", EPISODE_PLAYURL_PATH, [("ep_id", "480013")], False, -10403),
            ("a member's episode to a member", EPISODE_PLAYURL_PATH, [("ep_id", "480013")], True, 0),
            ("an episode listed only", EPISODE_PLAYURL_PATH, [("ep_id", "481002")], False, -404),
            ("an unpurchased lesson, even to a member", COURSE_PLAYURL_PATH, lesson, True, -403),
            ("a lesson by another lesson's cid", COURSE_PLAYURL_PATH,
             [("avid", "5900111"), ("cid", "5900121001"), ("ep_id", "590011")], False, -404),
            ("a purchased lesson", COURSE_PLAYURL_PATH,
             [("avid", "5900111"), ("cid", "5900111001"), ("ep_id", "590011")], False, 0),
        ]
        for name, path, pairs, logged_in, code in cases:
            with self.subTest(name):
                self.assertEqual(self.code(path, pairs, logged_in), code)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    MEDIA, DEBIAN, CURRENT = sys.argv[1:]
    del sys.argv[1:]
    unittest.main()
