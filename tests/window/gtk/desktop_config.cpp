/*
 * Builds a private freedesktop configuration on disk, points the process at it through environment
 * variables and reads back what launched programs recorded. Everything is kept in files under one
 * root, so each step of a test process must be given the same root. The configuration is written
 * first, then put in use, and only then may something be opened. The launches folder must exist
 * before records are awaited or cleared, as listing a missing folder throws.
 */
#include "desktop_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <variant>

#include "platform/process.hpp"

namespace velmo::testing {
namespace fs = std::filesystem;
namespace {

// Both types are recognised by file name, but only the first is ever given a handler. The second
// makes "known type, no application" testable.
constexpr const char* kMimePackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-velmo-test">
    <comment>Velmo test file</comment>
    <glob pattern="*.velmotest"/>
  </mime-type>
  <mime-type type="application/x-velmo-unhandled">
    <comment>File type nothing handles</comment>
    <glob pattern="*.velmonone"/>
  </mime-type>
</mime-info>
)";

void write_file(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Streams report errors through their state, not by throwing. Flushing here brings out a failed
  // open or write while it can still be reported; the destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One argument of a desktop file's Exec key: quoted by its rules, then escaped as a string value.
std::string exec_argument(const std::string& text) {
  // Both passes are needed, in this order: a$b becomes "a\$b" after quoting and "a\\$b" after
  // escaping. A single backslash ends up as four.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void build_mime_database(const fs::path& mime_folder) {
  auto run = platform::run_captured({"update-mime-database", mime_folder.string()}, std::chrono::seconds(60), 0);
  // A run can fail in two ways: as a ProcessError with its own message, or as a finished run with
  // a non-zero status, explained by its error output.
  if (auto* error = std::get_if<platform::ProcessError>(&run)) {
    throw std::runtime_error("update-mime-database: " + error->message);
  }
  const auto& finished = std::get<platform::CapturedRun>(run);
  if (finished.exit_status != 0) throw std::runtime_error("update-mime-database failed: " + finished.err);
}

void register_test_handler(const fs::path& root) {
  fs::path script = root / "record_launch.sh";
  fs::copy_file(VELMO_RECORD_LAUNCH_SCRIPT, script, fs::copy_options::overwrite_existing);
  // Starting the script through /bin/sh means the copy needs no execute permission.
  write_file(root / "data" / "applications" / "velmo-test-handler.desktop",
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Velmo test handler\n"
             "Exec=/bin/sh " +
                 exec_argument(script.string()) +
                 " %u\n"
                 "MimeType=inode/directory;application/x-velmo-test;\n"
                 "NoDisplay=true\n");
  // The entries refer to the desktop file by its file name, so renaming one means renaming the
  // other.
  write_file(root / "config" / "mimeapps.list",
             "[Default Applications]\n"
             "inode/directory=velmo-test-handler.desktop\n"
             "application/x-velmo-test=velmo-test-handler.desktop\n");
}

}  // namespace

void write_desktop_config(const fs::path& root, bool register_handler) {
  for (const char* folder : {"data/applications", "data/mime/packages", "config", "system", "launches"}) {
    fs::create_directories(root / folder);
  }
  write_file(root / "data" / "mime" / "packages" / "velmo-test.xml", kMimePackage);
  // Must follow the write above: the tool builds the database from the XML files in packages/.
  build_mime_database(root / "data" / "mime");
  if (register_handler) register_test_handler(root);
}

void use_desktop_config(const fs::path& root) {
  const std::pair<const char*, fs::path> variables[] = {
      {"HOME", root},
      {"XDG_DATA_HOME", root / "data"},
      {"XDG_DATA_DIRS", root / "system"},
      {"XDG_CONFIG_HOME", root / "config"},
      {"XDG_CONFIG_DIRS", root / "system"},
      {"VELMO_TEST_LAUNCHES", root / "launches"},
  };
  // The final 1 replaces values inherited from the real session, which would otherwise win.
  for (const auto& [name, value] : variables) ::setenv(name, value.c_str(), 1);
}

std::vector<Launch> wait_for_launches(const fs::path& root, std::size_t count, std::chrono::milliseconds limit,
                                      std::chrono::milliseconds settle) {
  auto recorded = [&] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / "launches")) {
      if (entry.path().extension() == ".launch") files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting by path gives oldest first as long as the record
    // names sort by time.
    std::sort(files.begin(), files.end());
    return files;
  };
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (recorded().size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(settle);

  std::vector<Launch> launches;
  // Lists the folder again, so launches that arrived during the settle time are included.
  for (const auto& file : recorded()) {
    Launch arguments;
    std::string content = read_file(file);
    // Each argument ends with a NUL: "a\0b\0" gives "a" from 0 to 1, "b" from 2 to 3, then the
    // search from 4 finds nothing. Empty arguments are kept; bytes after the last NUL are dropped.
    for (std::size_t start = 0, end; (end = content.find('\0', start)) != std::string::npos; start = end + 1) {
      arguments.push_back(content.substr(start, end - start));
    }
    launches.push_back(std::move(arguments));
  }
  return launches;
}

void clear_launches(const fs::path& root) {
  // A launch still under way can record itself after this and be counted by the next wait.
  for (const auto& entry : fs::directory_iterator(root / "launches")) fs::remove(entry.path());
}

}  // namespace velmo::testing
