#pragma once
// Releases of yt-dlp made by a test: a signing key of its own (real gpg in a private
// home folder), small zipapps that answer --version, and a release folder signed as
// yt-dlp's workflow signs one. Linux only (gpg, python3).

#include <filesystem>
#include <string>
#include <vector>

#include "gpg_home.hpp"
#include "support/temp_folder.hpp"
#include "tools/openpgp.hpp"

namespace velmo::testing {

class TestSigningKey {
 public:
  TestSigningKey();
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  const openpgp::PublicKey& key() const { return key_; }
  // The public key, ASCII-armoured, for a process of its own.
  std::filesystem::path public_key_file() const { return folder_.path() / "public.asc"; }
  // A detached binary signature of `data`, as `gpg --detach-sign` makes it.
  std::string sign(const std::string& data);

 private:
  GpgHome gpg_;
  TempFolder folder_;
  std::string fingerprint_;
  openpgp::PublicKey key_;
};

// A zip whose __main__.py is `main`, as Python's zipfile writes it.
std::string zipapp_with_main(const std::string& main);
// A zipapp that prints `version` for --version, as yt-dlp does.
std::string zipapp_of_version(const std::string& version);

struct ZipEntry {
  std::string name;
  std::string content;
  bool executable = false;
};
// A zip of these entries, with their Unix permissions recorded as a build's are.
std::string zip_of(const std::vector<ZipEntry>& entries);

// A tmpfs of `size` ("1m") mounted on `folder` for as long as the object lives. Root only.
class SmallTmpfs {
 public:
  SmallTmpfs(std::filesystem::path folder, const std::string& size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

std::string sha256_hex(const std::string& bytes);
std::string read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, const std::string& bytes);

struct ReleaseFiles {
  std::string asset_name = "yt-dlp";
  std::string asset;
  std::string sums;       // SHA2-256SUMS as published
  std::string signature;  // SHA2-256SUMS.sig
};

// The files of a release whose checksum list names `asset` and a Windows build.
ReleaseFiles signed_release(const std::string& asset, TestSigningKey& key);

}  // namespace velmo::testing
