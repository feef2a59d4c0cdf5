#!/usr/bin/env python3
"""The replica's audio, play pages, interactive video, live rooms, dynamic posts and
short links as both yt-dlp releases read them (their own site extractors, through
the replica), and the short links' redirects as a plain HTTP client sees them.

Usage: site_replica_more_test.py MEDIA_FOLDER DEBIAN_YT_DLP CURRENT_YT_DLP_MAIN
(the current release as the program runs its managed copy: python3 <folder>/__main__.py)
"""

import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from site_replica import RunningReplica  # noqa: E402

MEDIA = None
RELEASES = {}  # name: the command that starts it
OLD, CURRENT = "2023.03.04", "2026.08.19"
ENTRY = "%(.{url,webpage_url,playlist_index,title,playlist_title,id})j"
RUN_LIMIT = 120  # seconds for one yt-dlp run; the live probe is bounded by it too

SITE = "https://www.bilibili.com"
THREE_PARTS = "BV1tHr4e3P7a"
INTERACTIVE = "BV1St3inG4te"
SHARE = "?p=1&share_source=copy_web&vd_source=0123456789abcdef0123456789abcdef"


def watch(bvid):
    return "%s/video/%s" % (SITE, bvid)


def audio(au):
    return "%s/audio/au%d" % (SITE, au)


class SiteReplicaMoreTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="velmo-replica-more-")
        cls.replica = RunningReplica(MEDIA, cls.folder.name, lifetime=600).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.replica.__exit__(None, None, None)
        cls.folder.cleanup()

    def ytdlp(self, release, *args, cwd=None):
        run = subprocess.run([*RELEASES[release], "--no-update", *args], capture_output=True, text=True,
                             timeout=RUN_LIMIT, cwd=cwd, env={**os.environ, "XDG_CONFIG_HOME": self.folder.name})
        return run.returncode, run.stdout, run.stderr

    def flat(self, release, link):
        """The entries of the link's flat listing, or the error when the listing failed."""
        status, out, err = self.ytdlp(release, "--flat-playlist", "--print", ENTRY, link)
        if status != 0:
            return [line for line in err.splitlines() if line.startswith("ERROR:")]
        return [json.loads(line) for line in out.splitlines()]

    def assert_list(self, entries, links, title):
        self.assertEqual([(e.get("url"), e.get("webpage_url"), e.get("playlist_index")) for e in entries],
                         [(link, link, n) for n, link in enumerate(links, start=1)], entries)
        for entry in entries:
            self.assertEqual((entry.get("title"), entry.get("playlist_title")), (None, title))

    def test_audio_lists_name_each_track_by_its_page(self):
        cases = [
            ("%s/audio/am9101" % SITE, [audio(90001), audio(90002)], "回环测试音单"),
            ("https://space.bilibili.com/4000001/audio", [audio(90003), audio(90001)], None),
        ]
        for release in RELEASES:
            for link, links, title in cases:
                with self.subTest(release=release, link=link):
                    self.assert_list(self.flat(release, link), links, title)

    def test_play_pages_list_their_videos_with_the_current_release_only(self):
        favourites = [watch("BV1L0g1nOnLy"), watch("BV1EmOj1T1tL"), watch("BV1oNe4y1P7a")]
        cases = [
            ("%s/list/ml7001" % SITE, favourites, "回环测试收藏夹"),
            ("%s/list/ml7001?bvid=BV1EmOj1T1tL" % SITE, favourites, "回环测试收藏夹"),
            ("%s/medialist/play/ml7001" % SITE, favourites, "回环测试收藏夹"),
            ("%s/list/4000001?sid=5001" % SITE, [watch("BV1oNe4y1P7a"), watch("BV1L0g1nOnLy")], "合集·回环测试合集"),
            ("%s/list/4000001?sid=6001" % SITE, [watch(THREE_PARTS), watch("BV1oNe4y1P7a")], "回环测试系列"),
        ]
        for link, links, title in cases:
            with self.subTest(link=link):
                self.assert_list(self.flat(CURRENT, link), links, title)
                (failure,) = self.flat(OLD, link)
                self.assertIn("Unsupported URL", failure)
        # A thousand entries come in pages of 20, each after the last entry seen.
        big = self.flat(CURRENT, "%s/list/ml7002" % SITE)
        self.assert_list(big, [watch("BV1Fav%06d" % n) for n in range(1, 1001)], "千条收藏夹")

    def test_watch_later_play_page_needs_the_login(self):
        link = "%s/list/watchlater" % SITE
        self.assertIn("You need to login", self.flat(CURRENT, link)[0])
        cookies = os.path.join(self.folder.name, "cookies.txt")
        with open(cookies, "w", encoding="utf-8") as out:
            out.write("# Netscape HTTP Cookie File\n"
                      ".bilibili.com\tTRUE\t/\tFALSE\t1900000000\tSESSDATA\tvelmo-test-login\n")
        status, out, err = self.ytdlp(CURRENT, "--flat-playlist", "--print", ENTRY, "--cookies", cookies, link)
        self.assertEqual(status, 0, err)
        self.assert_list([json.loads(line) for line in out.splitlines()], [watch(THREE_PARTS), watch("BV1oNe4y1P7a")],
                         "稍后再看")

    def test_play_page_answers_come_in_pages_after_the_last_entry_seen(self):
        first = self.api("/x/v2/medialist/resource/list?type=3&biz_id=7001&ps=2")["data"]
        self.assertEqual(([m["bv_id"] for m in first["media_list"]], first["has_more"]),
                         (["BV1L0g1nOnLy", "BV1EmOj1T1tL"], True))
        rest = self.api("/x/v2/medialist/resource/list?type=3&biz_id=7001&ps=2&oid=%d" % first["media_list"][-1]["id"])
        self.assertEqual(([m["bv_id"] for m in rest["data"]["media_list"]], rest["data"]["has_more"]),
                         (["BV1oNe4y1P7a"], False))
        self.assertEqual(self.api("/x/v2/medialist/resource/list?type=2&biz_id=1&ps=20")["code"], -101)

    def test_interactive_video_is_one_entry_per_branch_with_the_current_release(self):
        status, out, err = self.ytdlp(CURRENT, "--flat-playlist", "-J", watch(INTERACTIVE))
        self.assertEqual(status, 0, err)
        entries = json.loads(out)["entries"]
        self.assertEqual([(e["id"], e["title"]) for e in entries],
                         [(INTERACTIVE + "_170500001", "互动测试视频 - 开场"),
                          (INTERACTIVE + "_170500002", "互动测试视频 - 结局")])
        for branch, entry in enumerate(entries, start=1):
            links = {f["url"] for f in entry["formats"]}
            self.assertEqual(len(links), 3)
            for link in links:
                self.assertIn("/%s/%d/17050000%d-1-" % (INTERACTIVE, branch, branch), link)
        (old,) = self.flat(OLD, watch(INTERACTIVE))
        self.assertEqual((old["id"], old["title"], old.get("playlist_index")), (INTERACTIVE, "互动测试视频", None))

    def test_audio_probe_and_download(self):
        for release in RELEASES:
            with self.subTest(release=release), tempfile.TemporaryDirectory() as out:
                status, printed, err = self.ytdlp(release, "--print", "%(.{id,title,ext,duration,vcodec})j",
                                                  "--no-simulate", "-o", "%(id)s.%(ext)s", audio(90002), cwd=out)
                self.assertEqual(status, 0, err)
                self.assertEqual(json.loads(printed), {"id": "90002", "title": "回环测试音频二", "ext": "m4a",
                                                       "duration": 3, "vcodec": "none"})
                probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name",
                                        "-of", "csv=p=0", os.path.join(out, "90002.m4a")],
                                       capture_output=True, text=True, timeout=30)
                self.assertEqual(probe.stdout.split(), ["aac,audio"])

    def test_live_room_is_live_and_a_closed_one_is_not(self):
        for release in RELEASES:
            with self.subTest(release=release):
                status, out, err = self.ytdlp(release, "--print", "%(.{id,is_live,ext,format_id})j",
                                              "https://live.bilibili.com/7734")
                self.assertEqual((status, json.loads(out or "null")),
                                 (0, {"id": "7734", "is_live": True, "ext": "flv", "format_id": "source"}), err)
                status, _out, err = self.ytdlp(release, "--print", "id", "https://live.bilibili.com/7735")
                self.assertNotEqual(status, 0)
                self.assertIn("Streamer is not live", err)

    def test_dynamic_post_resolves_to_the_three_part_video(self):
        parts = [watch(THREE_PARTS) + "?p=%d" % n for n in (1, 2, 3)]
        for link in ("%s/opus/1000000000000000001" % SITE, "https://t.bilibili.com/1000000000000000001"):
            with self.subTest(link=link):
                self.assert_list(self.flat(CURRENT, link), parts, "三集测试视频")

    def test_short_links_redirect(self):
        chain = {"velmoR%d" % n: "https://b23.tv/velmoR%d" % (n + 1) for n in range(1, 7)}
        cases = {
            "velmo3p": (302, watch(THREE_PARTS) + SHARE),
            "velmoC1": (302, "https://space.bilibili.com/4000001/lists/5001?type=season"),
            "velmoC0": (302, "https://space.bilibili.com/4000001/channel/collectiondetail?sid=5001"),
            "velmoEx": (302, "https://example.com/"),
            **{code: (302, target) for code, target in chain.items()},
            "velmoR7": (302, watch("BV1oNe4y1P7a")),
            "velmo404": (404, None),
            "nothing": (404, None),
        }
        for host in ("b23.tv", "bili2233.cn"):
            for code, expected in cases.items():
                with self.subTest(host=host, code=code):
                    self.assertEqual(self.fetch(host, "/" + code), expected)
        off_site = self.tunnel("example.com")
        with self.assertRaisesRegex(OSError, "Tunnel connection failed: 403"):
            off_site.request("GET", "/")
        off_site.close()
        self.assertIn("refused example.com:443", self.replica.requests())

    def test_a_shared_short_link_keeps_its_part_and_share_parameters(self):
        for release in RELEASES:
            with self.subTest(release=release):
                (entry,) = self.flat(release, "https://b23.tv/velmo3p")
                self.assertEqual((entry["id"], entry["webpage_url"]), (THREE_PARTS + "_p1", watch(THREE_PARTS) + SHARE))

    def tunnel(self, host):
        connection = http.client.HTTPSConnection("127.0.0.1", self.replica.port, timeout=30,
                                                 context=ssl._create_unverified_context())
        connection.set_tunnel(host, 443)
        return connection

    def fetch(self, host, path):
        connection = self.tunnel(host)
        try:
            connection.request("GET", path)
            answer = connection.getresponse()
            answer.read()
            return answer.status, answer.getheader("Location")
        finally:
            connection.close()

    def api(self, path_and_query):
        connection = self.tunnel("api.bilibili.com")
        try:
            connection.request("GET", path_and_query)
            return json.loads(connection.getresponse().read().decode())
        finally:
            connection.close()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    MEDIA, debian, current = sys.argv[1:]
    del sys.argv[1:]
    RELEASES.update({OLD: [debian], CURRENT: [sys.executable, current]})
    unittest.main()
