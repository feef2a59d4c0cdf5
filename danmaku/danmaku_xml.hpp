#pragma once
// Reads the site's danmaku XML (https://comment.bilibili.com/<cid>.xml, and what
// yt-dlp writes as <title>.danmaku.xml):
//   <i> ... <d p="seconds,mode,size,colour,sent,pool,user,id[,weight]">text</d> ... </i>
// A small tolerant scanner, not an XML parser: it reads the <d> elements wherever they
// stand and skips everything else. Untrusted input: it never throws (short of running
// out of memory), and a bad comment or broken markup costs only what it spoils.
// Pure function, safe on any thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "danmaku/comment.hpp"

namespace velmo::danmaku {

struct DanmakuList {
  std::vector<Comment> comments;  // in the file's order, which is not the order of time
  // <d> elements left out: a p attribute without four good leading fields (seconds
  // finite and from 0 to kMaxSeconds, mode and size whole numbers, size 1 to kMaxSize,
  // colour at most 0xFFFFFF), no text left once cleaned, or markup inside the text.
  std::size_t broken_comments = 0;
  // The document does not end with the closing </i> after its last comment, breaks
  // off inside markup, holds markup inside a comment's text or a comment, CDATA
  // section or processing instruction that never ends. The comments read up to the
  // break are kept, and after an unterminated one those that follow it too.
  bool broken_document = false;
};

// A hundred hours: past any video's length, still a short ASS time.
inline constexpr double kMaxSeconds = 360000;

DanmakuList read_danmaku_xml(std::string_view xml);

}  // namespace velmo::danmaku
