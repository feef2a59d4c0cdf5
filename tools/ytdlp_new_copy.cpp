/*
 * Makes and tries out a new yt-dlp copy: hashing a file while copying it, unpacking a release
 * archive, compiling it and asking the result for its version. The steps after the copying share a
 * folder, a copy record that says which program to expect and how it is started, and limits that
 * carry the stop signal. unpack has to come before compile and version_of, which work on the files
 * it leaves. Failures come back as a kind plus a detail text, with a full disk told apart from
 * other causes where the evidence allows.
 */
#include "tools/ytdlp_new_copy.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/commands.hpp"
#include "platform/crypto.hpp"
#include "platform/path_text.hpp"
#include "tools/ytdlp_release.hpp"
#include "tools/zip_extract.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Compiling yt-dlp takes seconds; this only stops a child that hangs.
constexpr auto kCompileLimit = std::chrono::minutes(5);
constexpr std::size_t kDetailBytes = 600;
// Less than this left on the disk after a failed step means the disk was the reason.
constexpr std::uintmax_t kNearlyFull = 1u << 20;

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

// A failed space query counts as not full, so the step's own failure kind stands.
bool nearly_full(const fs::path& folder) {
  std::error_code ec;
  const auto space = fs::space(folder, ec);
  return !ec && space.available < kNearlyFull;
}

// Python says "[Errno 28] No space left on device".
bool says_disk_full(const std::string& text) {
  return text.find("No space left") != std::string::npos || text.find("[Errno 28]") != std::string::npos;
}

// The end is kept because a Python traceback closes with the error itself; a 700-byte text loses
// its first 100.
std::string tail(const std::string& text) {
  return text.size() <= kDetailBytes ? text : text.substr(text.size() - kDetailBytes);
}

// Runs a step of making the copy; its failure names the step and the child's words.
std::optional<CopyFailure> run_step(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                    const fs::path& folder, const CopyLimits& limits, CopyFailure::Kind kind) {
  auto run = platform::run_captured(argv, limit, limits.no_window, limits.stop);
  if (std::holds_alternative<platform::Stopped>(run)) return CopyFailure{CopyFailure::Kind::stopped, "stopped"};
  if (const auto* error = std::get_if<platform::ProcessError>(&run)) return CopyFailure{kind, error->message};
  const auto& captured = std::get<platform::CapturedRun>(run);
  if (captured.exit_status == 0) return std::nullopt;
  const std::string detail = argv.front() + " ended with status " + std::to_string(captured.exit_status) + ": " +
                             tail(captured.err.empty() ? captured.out : captured.err);
  // A full disk overrides the step's own kind. The child's words are tried first; the free space
  // catches a child that failed without naming the cause.
  if (says_disk_full(captured.err) || says_disk_full(captured.out) || nearly_full(folder))
    return CopyFailure{CopyFailure::Kind::disk_full, detail};
  return CopyFailure{kind, detail};
}

CopyFailure write_failure(int error_number, const fs::path& target) {
  // error_number may be 0 when the stream failed without setting errno; the free space then
  // decides alone.
  const auto kind = error_number == ENOSPC || nearly_full(target.parent_path()) ? CopyFailure::Kind::disk_full
                                                                                : CopyFailure::Kind::cannot_unpack;
  return {kind, utf8(target) + ": " + std::error_code(error_number, std::generic_category()).message()};
}

CopyFailure unpack_failure(const ZipFailure& failure, const fs::path& folder) {
  switch (failure.kind) {
    case ZipFailure::Kind::stopped:
      return {CopyFailure::Kind::stopped, failure.detail};
    case ZipFailure::Kind::disk_full:
      return {CopyFailure::Kind::disk_full, failure.detail};
    case ZipFailure::Kind::write_failed:
      // This kind does not say why the write failed, so the free space decides.
      return {nearly_full(folder) ? CopyFailure::Kind::disk_full : CopyFailure::Kind::cannot_unpack, failure.detail};
    default:
      return {CopyFailure::Kind::cannot_unpack, failure.detail};
  }
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Hashes the same bytes it writes, so the digest describes what was copied and the source need not
// be read twice. A failure midway leaves a partial target behind.
std::variant<std::string, CopyFailure> copy_hashed(const fs::path& source, const fs::path& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return CopyFailure{CopyFailure::Kind::cannot_unpack, "cannot read " + utf8(source)};
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return write_failure(errno, target);
  platform::Hasher hasher(platform::HashKind::sha256);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    // The last read is usually short and sets the stream's fail state, yet gcount still reports
    // its bytes, so they are written before the loop ends.
    if (count == 0) break;
    hasher.update(std::string_view(buffer.data(), count));
    // Cleared so that a stale errno from earlier work is not reported as this write's cause.
    errno = 0;
    if (!out.write(buffer.data(), static_cast<std::streamsize>(count))) return write_failure(errno, target);
  }
  if (in.bad()) return CopyFailure{CopyFailure::Kind::cannot_unpack, "cannot read " + utf8(source)};
  errno = 0;
  // Buffered bytes may leave the stream only now, so a full disk can first show here.
  if (!out.flush()) return write_failure(errno, target);
  return hasher.finish();
}

std::optional<CopyFailure> unpack(const fs::path& asset, const fs::path& folder, const CopyRecord& copy,
                                  const CopyLimits& limits) {
  ZipLimits zip_limits;
  zip_limits.stop = limits.stop;
  if (auto failure = extract_zip(asset, folder, zip_limits)) return unpack_failure(*failure, folder);
  const fs::path program = folder / platform::path_from_utf8(copy.program);
  std::error_code ec;
  if (!fs::is_regular_file(program, ec))
    return CopyFailure{CopyFailure::Kind::cannot_unpack, "the release has no " + copy.program};
  if (copy.kind == CopyKind::self_contained) {
    // An archive made elsewhere may record no Unix permissions; the program runs all the same.
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return CopyFailure{CopyFailure::Kind::cannot_unpack, ec.message()};
  }
  return std::nullopt;
}

std::optional<CopyFailure> compile(const fs::path& folder, const CopyRecord& copy, const CopyLimits& limits) {
  // Only a zipapp copy is run through a separate Python; other kinds have nothing to compile here.
  if (copy.kind != CopyKind::zipapp) return std::nullopt;
  // -I keeps PYTHON* variables and the user's own packages out of the run. compileall ends with a
  // non-zero status when a file does not compile, which run_step turns into a failure.
  return run_step({copy.python, "-I", "-m", "compileall", "-q", utf8(folder)}, kCompileLimit, folder, limits,
                  CopyFailure::Kind::cannot_unpack);
}

std::variant<std::string, CopyFailure> version_of(const fs::path& folder, const CopyRecord& copy,
                                                  const CopyLimits& limits) {
  const std::string program = utf8(folder / platform::path_from_utf8(copy.program));
  const ToolCommand command = copy.kind == CopyKind::zipapp
                                  ? ToolCommand(std::vector<std::string>{copy.python, program})
                                  : ToolCommand(program);
  const auto argv = ytdlp_command(command, {"--version"});
  auto run = platform::run_captured(argv, limits.version_limit, limits.no_window, limits.stop);
  if (std::holds_alternative<platform::Stopped>(run)) return CopyFailure{CopyFailure::Kind::stopped, "stopped"};
  if (const auto* error = std::get_if<platform::ProcessError>(&run))
    return CopyFailure{CopyFailure::Kind::does_not_run, error->message};
  const auto& captured = std::get<platform::CapturedRun>(run);
  std::string version = trimmed(captured.out);
  // A zero status is not enough: the trimmed output must also read as a version. Both streams go
  // into the detail, since either may hold the reason.
  if (captured.exit_status != 0 || !is_ytdlp_version(version))
    return CopyFailure{CopyFailure::Kind::does_not_run, "--version ended with status " +
                                                            std::to_string(captured.exit_status) + ": " +
                                                            tail(trimmed(captured.out + "\n" + captured.err))};
  return version;
}

}  // namespace velmo
