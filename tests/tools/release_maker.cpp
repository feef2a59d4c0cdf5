/*
 * Builds the release files that tests need, using real tools run as child processes. Python writes
 * the zips into temporary folders, and their bytes are read back before the folder goes.
 * signed_release hashes an asset into a checksum list and has a TestSigningKey sign that list, so
 * the signature vouches for the asset only through its digest. Most failures throw; a failed tmpfs
 * mount is reported by mounted() instead.
 */
#include "release_maker.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "platform/crypto.hpp"
#include "platform/process.hpp"
#include "support/script_server.hpp"
#include "text/hex.hpp"

namespace velmo::testing {
namespace {

// argv needs at least two elements, because the error message names the second as well as the
// program.
std::string run_or_throw(const std::vector<std::string>& argv) {
  auto run = platform::run_captured(argv, std::chrono::seconds(60), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  if (captured == nullptr || captured->exit_status != 0)
    throw std::runtime_error(argv.front() + " " + argv.at(1) + " failed: " + (captured ? captured->err : ""));
  return captured->out;
}

}  // namespace

TestSigningKey::TestSigningKey()
    : fingerprint_(gpg_.generate_key("Velmo Test Release <release@example.invalid>", "rsa2048", "sign")) {
  // The same exported text goes to the file and to the parser, so public_key_file() and key()
  // describe one key.
  const std::string exported = gpg_.export_key(fingerprint_, true);
  write_whole_file(public_key_file(), exported);
  auto key = openpgp::read_public_key(exported);
  if (!key) throw std::runtime_error("gpg's key did not read");
  key_ = std::move(*key);
}

std::string TestSigningKey::sign(const std::string& data) { return gpg_.sign(fingerprint_, data, {}); }

std::string zipapp_with_main(const std::string& main) {
  TempFolder folder;
  const auto zip = folder.path() / "app.zip";
  run_or_throw({test_python(), "-I", "-c",
                "import sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('__main__.py', sys.argv[2])\n",
                zip.string(), main});
  // Python finds a zip's directory from the end of the file, so the archive still opens with this
  // line in front.
  return "#!/usr/bin/env python3\n" + read_whole_file(zip);
}

std::string zipapp_of_version(const std::string& version) {
  // The version is pasted into a single-quoted Python literal, so it must hold no quote, backslash
  // or line break.
  return zipapp_with_main("import sys\nif '--version' in sys.argv:\n    print('" + version + "')\n");
}

std::string zip_of(const std::vector<ZipEntry>& entries) {
  TempFolder folder;
  const auto zip = folder.path() / "build.zip";
  std::vector<std::string> argv{test_python(), "-I", "-c",
                                "import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                "    for name, content, mode in zip(*[iter(sys.argv[2:])] * 3):\n"
                                "        info = zipfile.ZipInfo(name)\n"
                                "        info.external_attr = int(mode, 8) << 16\n"
                                "        z.writestr(info, content)\n",
                                zip.string()};
  // The script regroups its arguments in threes, so each entry must add exactly name, content and
  // mode, in that order. The octal mode lands in the upper 16 bits of external_attr, where zip
  // keeps Unix permissions.
  for (const auto& entry : entries) {
    argv.push_back(entry.name);
    argv.push_back(entry.content);
    argv.emplace_back(entry.executable ? "100755" : "100644");
  }
  run_or_throw(argv);
  return read_whole_file(zip);
}

SmallTmpfs::SmallTmpfs(std::filesystem::path folder, const std::string& size) : folder_(std::move(folder)) {
  auto run = platform::run_captured({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder_.string()},
                                    std::chrono::seconds(20), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  mounted_ = captured != nullptr && captured->exit_status == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // Unmounting only after a successful mount keeps this from touching a file system that something
  // else mounted there.
  if (mounted_) platform::run_captured({"umount", folder_.string()}, std::chrono::seconds(20), 0);
}

std::string sha256_hex(const std::string& bytes) {
  return encode_hex(platform::digest(platform::HashKind::sha256, bytes));
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing before the check brings out errors of buffered writes, which the destructor would
  // swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

ReleaseFiles signed_release(const std::string& asset, TestSigningKey& key) {
  ReleaseFiles files;
  files.asset = asset;
  files.sums = sha256_hex("a Windows build") + "  yt-dlp.exe\n" + sha256_hex(asset) + "  yt-dlp\n";
  // The list must be complete by now, as any later change to it would break the signature.
  files.signature = key.sign(files.sums);
  return files;
}

}  // namespace velmo::testing
