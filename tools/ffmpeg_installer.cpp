/*
 * Runs an install as a chain of steps, each of which must succeed before the next one starts: read
 * the digest list, compare it with the copy in use, download, check the hash, unpack, try the
 * program, then hand the folder to the store. All intermediate files lie in one work folder, and
 * the pointer changes only in the store's switch_to, so an earlier return leaves it alone. The
 * helpers ahead of the class turn failures of the host, the archive, the disk and the child
 * process into an UpdateOutcome: "failed" for circumstances, "refused" for a build that cannot be
 * accepted.
 */
#include "tools/ffmpeg_installer.hpp"

#include <system_error>
#include <utility>
#include <variant>

#include "platform/path_text.hpp"
#include "text/hex.hpp"
#include "tools/ffmpeg_install_messages.hpp"
#include "tools/release_sums.hpp"
#include "tools/tool_versions.hpp"
#include "tools/work_folder.hpp"
#include "tools/ytdlp_release_host.hpp"
#include "tools/zip_extract.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
namespace text = ffmpeg_messages;
using Status = UpdateOutcome::Status;

// The rolling release the builds are published under, and its digest list.
constexpr const char* kTag = "latest";
constexpr const char* kSums = "checksums.sha256";
// An unpacked build is a few hundred MiB in a few dozen files.
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{2} << 30;
constexpr std::size_t kMaxEntries = 10000;
constexpr std::size_t kDetailBytes = 600;
// Less than this left on the disk after a failed write means the disk was the reason.
constexpr std::uintmax_t kNearlyFull = 1u << 20;

// The version comes last here, unlike in UpdateOutcome, because failures leave it empty; install()
// then fills in the version still in use.
UpdateOutcome outcome(Status status, std::string message, std::string detail = {}, std::string version = {}) {
  return UpdateOutcome{status, std::move(version), std::move(message), std::move(detail)};
}

// An empty callback is allowed. Phases without a byte count leave received at 0 and total unset.
void report(const std::function<void(const UpdateProgress&)>& progress, const char* phase, std::uint64_t received = 0,
            std::optional<std::uint64_t> total = std::nullopt) {
  if (progress) progress(UpdateProgress{phase, received, total});
}

// A not_found lands in the default branch. install() catches it beforehand for the digest list, so
// here it means that the build itself was absent.
UpdateOutcome host_outcome(const HostFailure& failure) {
  switch (failure.kind) {
    case HostFailure::Kind::offline:
      return outcome(Status::failed, text::kOffline, failure.detail);
    case HostFailure::Kind::disk_full:
      return outcome(Status::failed, text::kDiskFull, failure.detail);
    case HostFailure::Kind::write_failed:
      return outcome(Status::failed, text::kCannotWrite, failure.detail);
    case HostFailure::Kind::stopped:
      return outcome(Status::failed, text::kStopped, failure.detail);
    default:
      return outcome(Status::failed, text::kDownloadFailed, failure.detail);
  }
}

// Whatever is not the disk's fault or a stop counts against the archive, hence refused instead of
// failed.
UpdateOutcome zip_outcome(const ZipFailure& failure) {
  switch (failure.kind) {
    case ZipFailure::Kind::disk_full:
      return outcome(Status::failed, text::kDiskFull, failure.detail);
    case ZipFailure::Kind::write_failed:
      return outcome(Status::failed, text::kCannotWrite, failure.detail);
    case ZipFailure::Kind::stopped:
      return outcome(Status::failed, text::kStopped, failure.detail);
    default:
      return outcome(Status::refused, text::kDamaged, failure.detail);
  }
}

// A write into the store failed: a full disk, or anything else in the way.
UpdateOutcome write_outcome(const fs::path& root, std::string detail) {
  std::error_code ec;
  const auto space = fs::space(root, ec);
  // Free space is measured after the failure, so this is an inference: 500 KiB left reads as a
  // full disk, 2 GiB left as some other obstacle. If the space cannot be read, the message stays
  // the general one.
  const bool full = !ec && space.available < kNearlyFull;
  return outcome(Status::failed, full ? text::kDiskFull : text::kCannotWrite, std::move(detail));
}

// The program as unpacked: a regular file that is really inside the folder.
bool program_inside(const fs::path& folder, const fs::path& program) {
  std::error_code ec;
  // symlink_status does not follow links, so a program that is itself a link is turned down here.
  // Links among its parent folders are resolved by the canonical calls below.
  if (!fs::is_regular_file(fs::symlink_status(program, ec))) return false;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path real_program = fs::canonical(program, ec);
  if (ec) return false;
  // With the folder /r/copy, a program at /r/copy/bin/ffmpeg gives bin/ffmpeg and passes. If bin
  // is a link to /usr/bin, the result is ../../usr/bin/ffmpeg, and its first part gives it away.
  const auto relative = real_program.lexically_relative(real_folder);
  return !relative.empty() && *relative.begin() != "..";
}

std::string tail(const std::string& text) {
  return text.size() <= kDetailBytes ? text : text.substr(text.size() - kDetailBytes);
}

// What `-version` says the program is; a program that is not ffmpeg says nothing.
std::variant<std::string, UpdateOutcome> ffmpeg_version_of(const fs::path& program, const FfmpegInstallerConfig& config,
                                                           const platform::StopRequest* stop) {
  const std::string path = platform::path_to_utf8(program);
  auto run = platform::run_captured({path, "-version"}, config.version_limit, config.no_window, stop);
  // A stop says nothing about the build, so it is failed, while a program that cannot be run is
  // refused.
  if (std::holds_alternative<platform::Stopped>(run)) return outcome(Status::failed, text::kStopped);
  if (const auto* error = std::get_if<platform::ProcessError>(&run))
    return outcome(Status::refused, text::kDoesNotRun, error->message);
  const auto& captured = std::get<platform::CapturedRun>(run);
  // Both conditions are needed: another program may also exit with 0, and ffmpeg may print its
  // banner and still fail. The detail quotes stderr only when stdout is empty.
  if (captured.exit_status != 0 || !captured.out.starts_with("ffmpeg version"))
    return outcome(Status::refused, text::kDoesNotRun,
                   "-version ended with status " + std::to_string(captured.exit_status) + ": " +
                       tail(captured.out.empty() ? captured.err : captured.out));
  return read_ffmpeg_version(path, captured).version;
}

}  // namespace

// store_ reads config_.root, not the parameter, which has been moved from by then. This relies on
// config_ being declared before store_ in the class.
FfmpegInstaller::FfmpegInstaller(FfmpegInstallerConfig config) : config_(std::move(config)), store_(config_.root) {}

std::optional<std::string> FfmpegInstaller::current() const {
  const auto copy = store_.current();
  if (!copy) return std::nullopt;
  return platform::path_to_utf8(store_.program_path(*copy));
}

void FfmpegInstaller::clean_leftovers() const { store_.clean_leftovers(); }

UpdateOutcome FfmpegInstaller::install(const std::function<void(const UpdateProgress&)>& progress,
                                       const platform::StopRequest* stop) {
  const auto reach = [this](std::string_view step) {
    if (config_.step_reached) config_.step_reached(step);
  };
  const auto& build = config_.build;
  // Checked before any network use. The program path is later joined to the unpacked folder, and a
  // ".." part would lead out of it.
  if (build.asset.empty() || !is_inner_path(build.program)) return outcome(Status::refused, text::kNoBuild);
  const auto in_use = store_.current();
  const std::string version_in_use = in_use ? in_use->version : "";
  // Gives a result without a version the one that remains in use, so a failed update still tells
  // the caller what is installed.
  const auto answer = [&](UpdateOutcome result) {
    if (result.version.empty()) result.version = version_in_use;
    return result;
  };

  ReleaseHost host({config_.release_base, "", config_.proxy}, config_.trust, stop);
  report(progress, text::kChecking);
  auto sums = host.release_file(kTag, kSums);
  if (const auto* failure = std::get_if<HostFailure>(&sums)) {
    // Without a digest list there is nothing to check the build against, so this is a refusal and
    // not a download failure.
    if (failure->kind == HostFailure::Kind::not_found)
      return answer(outcome(Status::refused, text::kNoChecksums, failure->detail));
    return answer(host_outcome(*failure));
  }
  const auto expected = listed_sha256(std::get<std::string>(sums), build.asset);
  if (!expected) return answer(outcome(Status::refused, text::kNotListed, build.asset));
  const std::string expected_hex = encode_hex(*expected);
  // The tag keeps its name from build to build, so only the archive's hash can tell whether the
  // release has changed.
  if (in_use && in_use->sha256 == expected_hex)
    return outcome(Status::up_to_date, text::up_to_date(in_use->version), {}, in_use->version);

  std::string error;
  // The work folder lies under the same root as the copies, which lets the finished folder be
  // renamed into place instead of copied.
  const auto made = store_.new_work_folder(error);
  if (!made) return answer(write_outcome(config_.root, error));
  const WorkFolder work(*made);
  reach("work_folder");
  const fs::path archive = work.path() / "download.zip";
  report(progress, text::kDownloading);
  auto hash =
      host.download(kTag, build.asset, archive, [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        report(progress, text::kDownloading, received, total);
      });
  if (const auto* failure = std::get_if<HostFailure>(&hash)) return answer(host_outcome(*failure));
  reach("downloaded");
  // Both sides are raw digests; the hex form serves only for names and records. Nothing from the
  // archive is unpacked or run before this comparison.
  if (std::get<std::string>(hash) != *expected)
    return answer(outcome(Status::refused, text::kHashMismatch, build.asset + " differs from its line in " + kSums));

  report(progress, text::kUnpacking);
  const fs::path folder = work.path() / "copy";
  std::error_code ec;
  if (!fs::create_directory(folder, ec)) return answer(write_outcome(config_.root, ec.message()));
  if (auto failure = extract_zip(archive, folder, ZipLimits{kMaxUnpackedBytes, kMaxEntries, stop}))
    return answer(zip_outcome(*failure));
  // Frees the space before the copy is flushed. The archive lies beside the folder, not in it, so
  // a failed removal does not put it into the copy.
  fs::remove(archive, ec);
  reach("unpacked");
  const fs::path program = folder / platform::path_from_utf8(build.program);
  // Must come before the trial run, which starts whatever this path leads to.
  if (!program_inside(folder, program)) return answer(outcome(Status::refused, text::kProgramMissing, build.program));

  report(progress, text::kTrying);
  auto said = ffmpeg_version_of(program, config_, stop);
  if (auto* refused = std::get_if<UpdateOutcome>(&said)) return answer(std::move(*refused));
  reach("version_checked");

  const FfmpegCopy copy{ffmpeg_copy_name(expected_hex), expected_hex, build.program, std::get<std::string>(said)};
  if (!store_.seal(folder, copy, error)) return answer(write_outcome(config_.root, error));
  reach("sealed");
  if (!store_.move_into_copies(folder, copy.name, error)) return answer(write_outcome(config_.root, error));
  reach("moved");
  // The new copy is already in copies/ but no pointer names it, so the cleanup removes it and
  // keeps the copy that the old pointer names.
  if (!store_.switch_to(copy)) {
    store_.clean_leftovers();
    return answer(write_outcome(config_.root, "current.json could not be replaced"));
  }
  reach("switched");
  // The old copy goes only after the pointer has moved on; the other order could leave a pointer
  // to nothing. The name check keeps a copy that has just been installed under the same name.
  if (in_use && in_use->name != copy.name) store_.remove_copy(in_use->name);
  return outcome(Status::installed, text::installed(copy.version), {}, copy.version);
}

}  // namespace velmo
