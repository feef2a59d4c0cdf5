/*
 * Keeps unpacked ffmpeg copies on disk so that a reader finds either a whole copy or none. An
 * install goes through new_work_folder, seal, move_into_copies and switch_to in that order, so the
 * files come before their record, the record before the folder's final name, and that name before
 * the pointer. Reading runs the other way, from pointer to copy name to record to program file,
 * and gives nothing at the first check that fails. The object holds only the root and the test
 * hook; the rest of the state is in the folder itself.
 */
#include "tools/ffmpeg_store.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/durable_file.hpp"
#include "platform/folder_link.hpp"
#include "platform/path_text.hpp"
#include "platform/ytdlp_builds.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPointerName = "current.json";
constexpr const char* kRecordName = ".velmo-whole.json";
constexpr std::size_t kNameLength = 16;
// Records and pointers are a few hundred bytes; anything far longer is not ours.
constexpr std::uintmax_t kMaxRecordBytes = std::uintmax_t{64} << 10;

std::optional<nlohmann::json> read_object(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxRecordBytes) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string content(size, '\0');
  // Also fails when the file could not be opened or has shrunk since its size was taken.
  if (!file.read(content.data(), static_cast<std::streamsize>(content.size()))) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is not an object; an empty file
  // ends the same way.
  auto object = nlohmann::json::parse(content, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  return object;
}

// A missing field and one of another type both give "", which the name, hash and program checks
// refuse; only a version may be empty.
std::string text_field(const nlohmann::json& object, const char* name) {
  const auto field = object.find(name);
  if (field == object.end() || !field->is_string()) return {};
  return field->get<std::string>();
}

bool is_lower_hex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Unique among the installs of this process and, through the clock, of others.
std::string unique_name() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(now) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

std::string ffmpeg_copy_name(const std::string& sha256_hex) { return sha256_hex.substr(0, kNameLength); }

bool is_inner_path(const std::string& program) {
  // A backslash or a drive's colon has meaning in Windows paths, and the split at '/' below would
  // not see it.
  if (program.empty() || program.find_first_of("\\:") != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = program.find('/', start);
    // For "bin/ffmpeg.exe" the parts are "bin" (0 to 3) and, from 4, "ffmpeg.exe", where substr
    // clips the huge count. "bin/" leaves an empty last part and "/bin" an empty first one, so
    // both are refused.
    const std::string part = program.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

FfmpegStore::FfmpegStore(fs::path root, StoreStepHook step_reached)
    : root_(std::move(root)), step_reached_(std::move(step_reached)) {}

CopyFolders FfmpegStore::copy_folders() const {
  // The callback holds `this`, so the result must not outlive the store.
  return CopyFolders{root_ / "copies", root_ / "replaced",
                     [this](const std::string& name) { return whole_copy(name).has_value(); }, step_reached_};
}

fs::path FfmpegStore::copy_folder(const std::string& name) const {
  return root_ / "copies" / platform::path_from_utf8(name);
}

fs::path FfmpegStore::program_path(const FfmpegCopy& copy) const {
  return (copy_folder(copy.name) / platform::path_from_utf8(copy.program)).lexically_normal();
}

// Checks only the form of the name, not the copy behind it as current() does.
std::optional<std::string> FfmpegStore::pointed_name() const {
  const auto pointer = read_object(root_ / kPointerName);
  if (!pointer) return std::nullopt;
  std::string name = text_field(*pointer, "copy");
  if (!is_lower_hex(name, kNameLength)) return std::nullopt;
  return name;
}

std::optional<FfmpegCopy> FfmpegStore::whole_copy(const std::string& name) const {
  if (!is_lower_hex(name, kNameLength)) return std::nullopt;
  const auto record = read_object(copy_folder(name) / kRecordName);
  if (!record) return std::nullopt;
  FfmpegCopy copy{name, text_field(*record, "sha256"), text_field(*record, "program"), text_field(*record, "version")};
  // Ties the record to its folder: a record found under a name other than its own hash's first 16
  // digits does not count.
  if (!is_inner_path(copy.program) || !is_lower_hex(copy.sha256, 64) || ffmpeg_copy_name(copy.sha256) != name)
    return std::nullopt;
  std::error_code ec;
  // symlink_status does not follow a link standing in the program's place, so such a link is no
  // regular file and the copy is not whole.
  if (!fs::is_regular_file(fs::symlink_status(program_path(copy), ec))) return std::nullopt;
  return copy;
}

std::optional<FfmpegCopy> FfmpegStore::current() const {
  if (platform::is_link(root_)) return std::nullopt;
  const auto pointer = read_object(root_ / kPointerName);
  if (!pointer) return std::nullopt;
  auto copy = whole_copy(text_field(*pointer, "copy"));
  if (!copy || copy->program != text_field(*pointer, "program")) return std::nullopt;
  return copy;
}

void FfmpegStore::clean_leftovers() const {
  if (platform::is_link(root_)) return;
  // Comes before the sweep of copies/, so that a folder put back there is also held against the
  // pointer.
  finish_or_undo_replacements(copy_folders());
  std::error_code ec;
  fs::remove_all(root_ / "incoming", ec);
  const auto kept = pointed_name();
  for (const auto& entry : fs::directory_iterator(root_ / "copies", ec)) {
    std::error_code ignored;
    // Without a readable pointer every copy goes.
    if (!kept || platform::path_to_utf8(entry.path().filename()) != *kept) fs::remove_all(entry.path(), ignored);
  }
  // The final dot spares the pointer: "current.json" does not start with "current.json.".
  const std::string replacement_prefix = std::string(kPointerName) + ".";
  for (const auto& entry : fs::directory_iterator(root_, ec)) {
    std::error_code ignored;
    if (platform::path_to_utf8(entry.path().filename()).starts_with(replacement_prefix) &&
        entry.is_regular_file(ignored))
      fs::remove(entry.path(), ignored);
  }
}

std::optional<fs::path> FfmpegStore::new_work_folder(std::string& error) const {
  if (platform::is_link(root_)) {
    error = platform::linked_folder_refusal(root_);
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(root_ / "incoming", ec);
  if (!ec) fs::create_directories(root_ / "copies", ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  fs::path folder = root_ / "incoming" / unique_name();
  if (!fs::create_directory(folder, ec)) {
    // create_directory returns false without an error when the folder is already there.
    error = ec ? ec.message() : "the work folder exists already";
    return std::nullopt;
  }
  return folder;
}

bool FfmpegStore::seal(const fs::path& folder, const FfmpegCopy& copy, std::string& error) const {
  // Flushed before the record is written; otherwise a power cut could leave a record beside files
  // that never reached the disk.
  if (!platform::flush_file_system(folder)) {
    error = "the unpacked files could not be written to disk";
    return false;
  }
  const nlohmann::json record = {{"sha256", copy.sha256}, {"program", copy.program}, {"version", copy.version}};
  if (!platform::replace_file_durably(folder / kRecordName, record.dump())) {
    error = "the copy's record could not be written";
    return false;
  }
  return true;
}

bool FfmpegStore::move_into_copies(const fs::path& folder, const std::string& name, std::string& error) const {
  return move_in_keeping_replaced(copy_folders(), root_, folder, name, error);
}

bool FfmpegStore::switch_to(const FfmpegCopy& copy) const {
  const nlohmann::json pointer = {{"copy", copy.name}, {"program", copy.program}};
  // On failure the copies moved aside stay where they are, for clean_leftovers to settle.
  if (!platform::replace_file_durably(root_ / kPointerName, pointer.dump(2) + "\n")) return false;
  if (step_reached_) step_reached_("switched");
  remove_replaced(copy_folders());
  return true;
}

// Does not consult the pointer: once the copy it names is removed, current() gives nothing.
void FfmpegStore::remove_copy(const std::string& name) const {
  std::error_code ignored;
  fs::remove_all(copy_folder(name), ignored);
}

}  // namespace velmo
