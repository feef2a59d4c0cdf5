#pragma once
// The names this program's downloads hold in their folders for the program's run,
// so that no two downloads ever write one file: a name a running download holds is
// no other download's, nor is a name an earlier download wrote for another video.
//
// Threads: NameClaims::claim may be called from any thread, several at once. A Claim
// belongs to the job thread that made it; it may outlive its NameClaims.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/file_name.hpp"

namespace velmo {

class NameClaims;

// One download's hold on its name in its folder, released when it is destroyed;
// what it wrote stays taken for the program's run.
class Claim {
 public:
  Claim(Claim&& other) noexcept;
  Claim& operator=(Claim&&) = delete;
  Claim(const Claim&) = delete;
  ~Claim();

  const std::string& name() const { return name_; }
  // The download wrote its file as `written_name` (the name before its extension,
  // which yt-dlp may have made differently from name()).
  void wrote(std::string_view written_name);

 private:
  friend class NameClaims;
  Claim(std::shared_ptr<NameClaims> claims, std::string folder, std::string name, std::string video);

  std::shared_ptr<NameClaims> claims_;
  std::string folder_;
  std::string name_;
  std::string video_;
};

class NameClaims : public std::enable_shared_from_this<NameClaims> {
 public:
  // The name (fitted_name) a download of `video` (its normalised link and part or item,
  // see video_name_key) gets in `folder`: copy 1 unless a running download holds
  // it or another video wrote it; then the first free " (2)", " (3)" … .
  Claim claim(std::string_view folder, const NameParts& parts, const std::string& video);

 private:
  friend class Claim;
  struct Holder {
    std::string video;  // the video that wrote it, or that holds it
    int running = 0;    // downloads that hold it now
    bool written = false;
  };

  void release(const std::string& folder, const std::string& name);
  void note_written(const std::string& folder, const std::string& name, const std::string& video);

  std::mutex mutex_;
  // Folder, then name as written (as_literally_written: one file, whichever way it was named).
  std::map<std::string, std::map<std::string, Holder>> folders_;
};

// Folder text compared as one: its path made lexically normal, without a trailing separator.
std::string folder_key(std::string_view folder);
// Which video a download is of: its link made normal (see site_link.hpp) and its item.
std::string video_name_key(std::string_view link, int item);

}  // namespace velmo
