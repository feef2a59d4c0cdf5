#!/usr/bin/env python3
"""What the tools' own runs cannot show about the site replica: that nav tells a
guest from a logged-in user, and that a play-info request whose WBI signature does
not hold (altered, stale, missing, or a parameter changed after signing) gets the
site's refusal and is logged as refused.

Usage: site_replica_test.py MEDIA_FOLDER
"""

import json
import os
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from site_replica import (  # noqa: E402
    API_HOST, LOGIN_COOKIE, NAV_PATH, PLAYURL_PATH, RunningReplica, wbi_mixed_key, wbi_signature)

MEDIA = None
LOGIN_ONLY = ("BV1L0g1nOnLy", 170002001)
THREE_PARTS = ("BV1tHr4e3P7a", 170003001)


class SiteReplicaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.config = tempfile.TemporaryDirectory(prefix="velmo-replica-test-")
        cls.replica = RunningReplica(MEDIA, cls.config.name, lifetime=120).__enter__()
        cls.opener = cls.replica.opener()

    @classmethod
    def tearDownClass(cls):
        cls.replica.__exit__(None, None, None)
        cls.config.cleanup()

    def get(self, path, pairs=(), logged_in=False):
        url = "https://%s%s" % (API_HOST, path) + ("?" + urllib.parse.urlencode(list(pairs)) if pairs else "")
        request = urllib.request.Request(url)
        if logged_in:
            request.add_header("Cookie", "%s=%s" % LOGIN_COOKIE)
        with self.opener.open(request, timeout=30) as answer:
            return json.loads(answer.read().decode())

    def key(self):
        images = self.get(NAV_PATH)["data"]["wbi_img"]
        stems = [urllib.parse.urlsplit(images[name]).path.rpartition("/")[2].partition(".")[0]
                 for name in ("img_url", "sub_url")]
        for stem in stems:
            self.assertRegex(stem, "^[0-9a-f]{32}$")
        return wbi_mixed_key(*stems)

    def signed(self, bvid, cid, wts=None, key=None):
        pairs = [("bvid", bvid), ("cid", str(cid)), ("fnval", "4048"), ("try_look", "1"),
                 ("dm_img_inter", '{"ds":[],"wh":[5321,5647,41],"of":[306,612,153]}'),
                 ("wts", str(round(time.time()) if wts is None else wts))]
        return pairs + [("w_rid", wbi_signature(pairs, key or self.key()))]

    def video_ids(self, answer):
        return [video["id"] for video in answer["data"]["dash"]["video"]]

    def test_nav_tells_a_guest_from_a_logged_in_user(self):
        guest = self.get(NAV_PATH)
        self.assertEqual((guest["code"], guest["data"]["isLogin"]), (-101, False))
        member = self.get(NAV_PATH, logged_in=True)
        self.assertEqual((member["code"], member["data"]["isLogin"]), (0, True))
        self.assertEqual(member["data"]["wbi_img"], guest["data"]["wbi_img"])

    def test_signed_play_info_holds_the_login_only_format_only_with_the_cookie(self):
        guest = self.get(PLAYURL_PATH, self.signed(*LOGIN_ONLY))
        self.assertEqual((guest["code"], self.video_ids(guest)), (0, [64]))
        self.assertRegex(guest["data"]["dash"]["video"][0]["baseUrl"], r"/170002001-1-30064\.m4s\?")
        member = self.get(PLAYURL_PATH, self.signed(*LOGIN_ONLY), logged_in=True)
        self.assertEqual(self.video_ids(member), [80, 64])

    def test_a_signature_that_does_not_hold_is_refused(self):
        right = self.signed(*THREE_PARTS)
        altered = right[:-1] + [("w_rid", ("0" if right[-1][1][0] != "0" else "1") + right[-1][1][1:])]
        other_part = [("cid", "170003002") if name == "cid" else (name, value) for name, value in right]
        cases = {
            "altered": altered,
            "stale": self.signed(*THREE_PARTS, wts=round(time.time()) - 3600),
            "without w_rid": right[:-1],
            "without wts": [pair for pair in right if pair[0] != "wts"],
            "parameter changed after signing": other_part,
            "another key": self.signed(*THREE_PARTS, key="0" * 32),
        }
        before = [line for line in self.replica.requests() if line.startswith("refused ")]
        for name, pairs in cases.items():
            with self.subTest(name):
                self.assertEqual(self.get(PLAYURL_PATH, pairs), {"code": -403, "message": "访问权限不足", "ttl": 1})
        refused = [line for line in self.replica.requests() if line.startswith("refused ")]
        self.assertEqual(len(refused) - len(before), len(cases))
        self.assertEqual(self.get(PLAYURL_PATH, right)["code"], 0)

    def test_a_part_outside_the_video_is_not_there(self):
        self.assertEqual(self.get(PLAYURL_PATH, self.signed(THREE_PARTS[0], 170003009))["code"], -404)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    MEDIA = sys.argv.pop()
    unittest.main()
