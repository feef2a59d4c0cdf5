/*
 * Hands out file names so that downloads sharing a folder do not collide. A claim takes a name in
 * the shared table under the mutex, reports what was written, and gives the name back in its
 * destructor.
 */
#include "engine/name_claims.hpp"

#include <filesystem>
#include <utility>

#include "engine/site_link.hpp"
#include "platform/path_text.hpp"

namespace velmo {

Claim::Claim(std::shared_ptr<NameClaims> claims, std::string folder, std::string name, std::string video)
    : claims_(std::move(claims)), folder_(std::move(folder)), name_(std::move(name)), video_(std::move(video)) {}

// Moving empties the source's pointer, so its destructor releases nothing and the hold is given
// back once.
Claim::Claim(Claim&& other) noexcept
    : claims_(std::move(other.claims_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      video_(std::move(other.video_)) {}

Claim::~Claim() {
  if (claims_) claims_->release(folder_, name_);
}

void Claim::wrote(std::string_view written_name) { claims_->note_written(folder_, std::string(written_name), video_); }

Claim NameClaims::claim(std::string_view folder, const NameParts& parts, const std::string& video) {
  std::string key = folder_key(folder);
  std::lock_guard lock(mutex_);
  auto& names = folders_[key];
  // If a running download holds copy 1 and another video wrote copy 2, this one gets copy 3.
  for (int copy = 1;; ++copy) {
    std::string name = fitted_name(parts, copy);
    auto [at, added] = names.try_emplace(as_literally_written(name), Holder{video});
    Holder& holder = at->second;
    // The same video again may take the name it wrote: yt-dlp finds its file there.
    if (added || (holder.running == 0 && holder.video == video)) {
      ++holder.running;
      return Claim(shared_from_this(), std::move(key), std::move(name), video);
    }
  }
}

void NameClaims::release(const std::string& folder, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto& names = folders_[folder];
  auto at = names.find(as_literally_written(name));
  if (at == names.end()) return;
  // A written name stays with running at 0, which blocks other videos but lets the same one
  // return.
  if (--at->second.running == 0 && !at->second.written) names.erase(at);
}

void NameClaims::note_written(const std::string& folder, const std::string& name, const std::string& video) {
  std::lock_guard lock(mutex_);
  // yt-dlp may have written a name that was never claimed; operator[] then adds it with running at
  // 0.
  Holder& holder = folders_[folder][as_literally_written(name)];
  holder.video = video;
  holder.written = true;
}

std::string folder_key(std::string_view folder) {
  // "/a/b/../c/" and "/a/c" both become "/a/c"; a lone "/" is kept.
  std::filesystem::path path = platform::path_from_utf8(std::string(folder)).lexically_normal();
  std::string text = platform::path_to_utf8(path);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

std::string video_name_key(std::string_view link, int item) {
  const std::optional<SiteLink> site = classify_link(link);
  // The item number keeps entries that share their list's link apart.
  return (site ? site->link : std::string(link)) + "#" + std::to_string(item);
}

}  // namespace velmo
