#pragma once
// A probe entry's fields as facts for the page. Pure; safe on any thread.

#include "engine/reports.hpp"
#include "engine/video_parts.hpp"

namespace velmo {

// The title as it is; the duration only when it is a number of seconds; the
// resolution unless the probe had none ("?", or yt-dlp's "NA").
VideoFacts video_facts(const ProbeEntry& entry);

}  // namespace velmo
