/*
 * Keeps program copies in one folder per version below a root, with a small JSON pointer naming
 * the current and the previous one. An install goes through new_work_folder, seal,
 * move_into_versions and switch_to in that order, so the pointer is written only after the copy it
 * names is in place. Reading goes the other way: usable_pointer takes the pointer, then lets
 * whole_copy check the folder behind it. Nothing is cached between calls; the disk is the only
 * state, and text read from it that does not parse or fit counts as absent.
 */
#include "tools/ytdlp_store.hpp"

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
#include "tools/ytdlp_release.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPointerName = "current.json";
constexpr const char* kRecordName = ".velmo-whole.json";
// Records and pointers are a few hundred bytes; anything far longer is not ours.
constexpr std::uintmax_t kMaxRecordBytes = std::uintmax_t{64} << 10;

// These words are stored on disk and read back by kind_from_name, so the two functions must change
// together; a renamed word makes existing records and pointers unreadable.
const char* kind_name(CopyKind kind) { return kind == CopyKind::zipapp ? "zipapp" : "self_contained"; }

std::optional<CopyKind> kind_from_name(const std::string& name) {
  if (name == "zipapp") return CopyKind::zipapp;
  if (name == "self_contained") return CopyKind::self_contained;
  return std::nullopt;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is checked before the buffer is allocated, so an oversized file costs no memory. An
  // empty file passes here and fails later as JSON.
  if (ec || size > kMaxRecordBytes) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string content(size, '\0');
  if (!file.read(content.data(), static_cast<std::streamsize>(content.size()))) return std::nullopt;
  return content;
}

// A missing field and one of another type both give an empty string, so callers need only check
// the value itself.
std::string text_field(const nlohmann::json& object, const char* name) {
  const auto field = object.find(name);
  if (field == object.end() || !field->is_string()) return {};
  return field->get<std::string>();
}

// A name of one file inside the copy's folder, never a way out of it.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

// Unique among the installs of this process and, through the clock, of others.
std::string unique_name() {
  static std::atomic<unsigned> counter{0};
  // Two calls within one clock tick still differ through the counter, as in "500-0" and "500-1".
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(now) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

YtdlpStore::YtdlpStore(fs::path root, StoreStepHook step_reached)
    : root_(std::move(root)), step_reached_(std::move(step_reached)) {}

CopyFolders YtdlpStore::copy_folders() const {
  // The callback captures this store, so the result must not outlive it.
  return CopyFolders{root_ / "versions", root_ / "replaced",
                     [this](const std::string& version) { return whole_copy(version).has_value(); }, step_reached_};
}

// Joins `version` to the path unchecked; whole_copy runs is_ytdlp_version before it calls this.
fs::path YtdlpStore::version_folder(const std::string& version) const {
  return root_ / "versions" / platform::path_from_utf8(version);
}

std::optional<StorePointer> YtdlpStore::pointer() const {
  const auto text = read_small_file(root_ / kPointerName);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value, which is_object then
  // rejects.
  const auto object = nlohmann::json::parse(*text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  StorePointer pointer;
  pointer.current.version = text_field(object, "version");
  pointer.previous = text_field(object, "previous");
  pointer.current.python = text_field(object, "python");
  const auto kind = kind_from_name(text_field(object, "kind"));
  if (!kind || !is_ytdlp_version(pointer.current.version)) return std::nullopt;
  // A bad previous version is dropped instead of failing the read: going back is lost, but the
  // current copy stays usable.
  if (!pointer.previous.empty() && !is_ytdlp_version(pointer.previous)) pointer.previous.clear();
  pointer.current.kind = *kind;
  return pointer;
}

std::optional<CopyRecord> YtdlpStore::whole_copy(const std::string& version) const {
  if (!is_ytdlp_version(version)) return std::nullopt;
  const fs::path folder = version_folder(version);
  const auto text = read_small_file(folder / kRecordName);
  if (!text) return std::nullopt;
  const auto object = nlohmann::json::parse(*text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  CopyRecord copy;
  copy.version = text_field(object, "version");
  copy.program = text_field(object, "program");
  copy.python = text_field(object, "python");
  const auto kind = kind_from_name(text_field(object, "kind"));
  // The record must name the version that was asked for, so a folder renamed to another version
  // does not count as whole.
  if (!kind || copy.version != version || !is_plain_file_name(copy.program)) return std::nullopt;
  copy.kind = *kind;
  if (!is_file(folder / platform::path_from_utf8(copy.program))) return std::nullopt;
  if (copy.kind == CopyKind::zipapp) {
    const fs::path python = platform::path_from_utf8(copy.python);
    // The interpreter lies outside the copy and can disappear later. "/usr/bin/python3" can pass
    // while the file exists; a bare "python3" fails, since it would depend on the working
    // directory.
    if (!python.is_absolute() || !is_file(python)) return std::nullopt;
  }
  return copy;
}

std::optional<StorePointer> YtdlpStore::usable_pointer() const {
  if (platform::is_link(root_)) return std::nullopt;
  auto pointer = this->pointer();
  if (!pointer) return std::nullopt;
  auto copy = whole_copy(pointer->current.version);
  // A version installed again with another interpreter may be in place before the pointer is
  // switched. The two then disagree, and the copy is not offered under the old pointer.
  if (!copy || copy->kind != pointer->current.kind || copy->python != pointer->current.python) return std::nullopt;
  // The pointer file holds no program name; taking over the copy's record fills it in.
  pointer->current = std::move(*copy);
  return pointer;
}

ToolCommand YtdlpStore::command_for(const CopyRecord& copy) const {
  const std::string program =
      platform::path_to_utf8(version_folder(copy.version) / platform::path_from_utf8(copy.program));
  if (copy.kind == CopyKind::zipapp) return ToolCommand(std::vector<std::string>{copy.python, program});
  return ToolCommand(program);
}

void YtdlpStore::clean_leftovers() const {
  if (platform::is_link(root_)) return;
  // Interrupted replacements are settled first, because the loop below judges folders by what then
  // lies in versions/.
  finish_or_undo_replacements(copy_folders());
  std::error_code ec;
  fs::remove_all(root_ / "incoming", ec);
  const auto pointer = this->pointer();
  for (const auto& entry : fs::directory_iterator(root_ / "versions", ec)) {
    const std::string name = platform::path_to_utf8(entry.path().filename());
    // Without a readable pointer no folder is kept. An empty `previous` matches nothing, as no
    // entry has an empty name.
    const bool kept = pointer && (name == pointer->current.version || name == pointer->previous);
    std::error_code ignored;
    if (!kept) fs::remove_all(entry.path(), ignored);
  }
  // The trailing dot keeps the pointer itself out: "current.json.x" matches, "current.json" does
  // not.
  const std::string replacement_prefix = std::string(kPointerName) + ".";
  for (const auto& entry : fs::directory_iterator(root_, ec)) {
    std::error_code ignored;
    if (platform::path_to_utf8(entry.path().filename()).starts_with(replacement_prefix) &&
        entry.is_regular_file(ignored))
      fs::remove(entry.path(), ignored);
  }
}

std::optional<fs::path> YtdlpStore::new_work_folder(std::string& error) const {
  if (platform::is_link(root_)) {
    error = platform::linked_folder_refusal(root_);
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(root_ / "incoming", ec);
  fs::create_directories(root_ / "versions", ec);
  if (ec) {
    error = error_text(ec);
    return std::nullopt;
  }
  fs::path folder = root_ / "incoming" / unique_name();
  // create_directory answers false without an error when the folder exists already, hence the
  // separate text. Taking over an existing folder would mix two installs.
  if (!fs::create_directory(folder, ec)) {
    error = ec ? error_text(ec) : "the work folder exists already";
    return std::nullopt;
  }
  return folder;
}

bool YtdlpStore::seal(const fs::path& folder, const CopyRecord& copy, std::string& error) const {
  // The contents must reach the disk before the record does. In the other order a power cut could
  // leave a record that vouches for files never written.
  if (!platform::flush_file_system(folder)) {
    error = "the unpacked files could not be written to disk";
    return false;
  }
  const nlohmann::json record = {
      {"version", copy.version}, {"kind", kind_name(copy.kind)}, {"program", copy.program}, {"python", copy.python}};
  if (!platform::replace_file_durably(folder / kRecordName, record.dump())) {
    error = "the copy's record could not be written";
    return false;
  }
  return true;
}

bool YtdlpStore::move_into_versions(const fs::path& folder, const std::string& version, std::string& error) const {
  return move_in_keeping_replaced(copy_folders(), root_, folder, version, error);
}

bool YtdlpStore::switch_to(const CopyRecord& current, const std::string& previous) const {
  const nlohmann::json pointer = {{"version", current.version},
                                  {"previous", previous},
                                  {"kind", kind_name(current.kind)},
                                  {"python", current.python}};
  // The copies moved aside are removed only once the new pointer is durable; if writing it fails,
  // they stay where they are.
  if (!platform::replace_file_durably(root_ / kPointerName, pointer.dump(2) + "\n")) return false;
  if (step_reached_) step_reached_("switched");
  remove_replaced(copy_folders());
  return true;
}

}  // namespace velmo
