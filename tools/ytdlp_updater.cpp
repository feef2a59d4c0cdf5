/*
 * Brings a yt-dlp release into the store through a chain of checks, where the first refusal or
 * failure becomes the UpdateOutcome that is returned. A network update chooses a build, settles
 * the tag and its signed checksums, then downloads; picked files go through the same signature and
 * hash checks without a tag. Both paths meet in install_copy, which unpacks, compiles and runs the
 * copy inside a work folder before sealing it, moving it and switching the pointer. Helpers answer
 * either their result or a finished UpdateOutcome, so the message is chosen where the cause is
 * known. Rolling back downloads nothing and only switches the pointer.
 */
#include "tools/ytdlp_updater.hpp"

#include <fstream>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/crypto.hpp"
#include "platform/path_text.hpp"
#include "platform/ytdlp_builds.hpp"
#include "tools/release_sums.hpp"
#include "tools/work_folder.hpp"
#include "tools/ytdlp_new_copy.hpp"
#include "tools/ytdlp_release.hpp"
#include "tools/ytdlp_release_host.hpp"
#include "tools/ytdlp_system_identifier.hpp"
#include "tools/ytdlp_update_messages.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
namespace text = update_messages;
using Status = UpdateOutcome::Status;

// The stable channel's repository, as the lockV2 lines name it.
constexpr const char* kRepository = "yt-dlp/yt-dlp";
constexpr const char* kZipappAsset = "yt-dlp";
constexpr const char* kZipappProgram = "__main__.py";
constexpr const char* kSums = "SHA2-256SUMS";
constexpr const char* kSignature = "SHA2-256SUMS.sig";
constexpr const char* kUpdateSpec = "_update_spec";
// 1 MiB (1048576 bytes). A picked checksum or signature file is read whole into memory, so a
// larger one is turned away first.
constexpr std::uintmax_t kMaxPickedTextBytes = 1u << 20;

// The version comes last here although UpdateOutcome holds it second, so calls that do not know it
// can leave it out. An outcome from find_target or install_copy with an empty version gets
// `in_use` from the caller.
UpdateOutcome outcome(Status status, std::string message, std::string detail = {}, std::string version = {}) {
  return UpdateOutcome{status, std::move(version), std::move(message), std::move(detail)};
}

// The asset an install takes and how its copy is run.
struct Build {
  std::string asset;
  CopyRecord copy;      // without its version
  std::string variant;  // yt-dlp's name for the build in its locks
};

// The interpreter is stored in the copy's record because it is needed again later: find_target
// takes it from there to work out the lock identifier.
Build zipapp_build(const std::string& python) {
  return Build{kZipappAsset, CopyRecord{"", CopyKind::zipapp, kZipappProgram, python}, "zip"};
}

Build self_contained_build(const platform::YtdlpBuildSupport& support) {
  return Build{support.self_contained_asset,
               CopyRecord{"", CopyKind::self_contained, support.self_contained_program, ""},
               support.self_contained_variant};
}

// What an update installs here: the zipapp with a Python, else the self-contained build.
std::variant<Build, UpdateOutcome> build_for_update(const UpdaterConfig& config) {
  const auto support = platform::ytdlp_build_support();
  // Tested before the Python setting, so a platform that keeps no own copy is refused even when an
  // interpreter is configured.
  if (!support.keeps_own_copy) return outcome(Status::refused, text::kUnsupportedPlatform);
  if (!config.python.empty()) return zipapp_build(config.python);
  if (support.self_contained_asset.empty()) return outcome(Status::refused, text::kNoBuildForProcessor);
  return self_contained_build(support);
}

// What a picked asset is, from its name: only a release file this system runs.
std::variant<Build, UpdateOutcome> build_for_file(const UpdaterConfig& config, const std::string& name) {
  const auto support = platform::ytdlp_build_support();
  if (!support.keeps_own_copy) return outcome(Status::refused, text::kUnsupportedPlatform);
  if (name == kZipappAsset) {
    // There is no falling back to the self-contained build here: the user picked this very file,
    // and it cannot run without an interpreter.
    if (config.python.empty()) return outcome(Status::refused, text::kNeedsPython);
    return zipapp_build(config.python);
  }
  // The emptiness test matters because a path without a file name gives an empty `name`, which
  // would otherwise equal the empty asset name of a system that has no self-contained build.
  if (!support.self_contained_asset.empty() && name == support.self_contained_asset)
    return self_contained_build(support);
  return outcome(Status::refused, text::kNotAReleaseFile, name);
}

const char* verdict_text(openpgp::Verdict verdict) {
  switch (verdict) {
    case openpgp::Verdict::good:
      return "good";
    case openpgp::Verdict::bad:
      return "does not match SHA2-256SUMS";
    case openpgp::Verdict::unknown_key:
      return "made by another key";
    case openpgp::Verdict::malformed:
      return "not an OpenPGP signature";
    case openpgp::Verdict::unsupported:
      // Leaves the switch for the shared last return, which also covers a value outside the
      // enumeration.
      break;
  }
  return "of a kind this program does not check";
}

// Nothing means the signature is good. Each other verdict refuses, also `unsupported`: a signature
// that could not be checked counts no more than a wrong one.
std::optional<UpdateOutcome> check_signature(const UpdaterConfig& config, const std::string& sums,
                                             const std::string& signature) {
  const openpgp::PublicKey& key = config.key != nullptr ? *config.key : openpgp::ytdlp_signing_key();
  const auto verdict = openpgp::verify_detached(sums, signature, key);
  if (verdict == openpgp::Verdict::good) return std::nullopt;
  return outcome(Status::refused, text::kBadSignature, std::string("SHA2-256SUMS.sig: ") + verdict_text(verdict));
}

// `otherwise` is the message for kinds without a case of their own, such as not_found. It lets one
// mapping serve both the question for the newest tag and the file downloads, which need different
// words.
UpdateOutcome host_outcome(const HostFailure& failure, const char* otherwise) {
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
      return outcome(Status::failed, otherwise, failure.detail);
  }
}

// A copy that does not run is refused, while the other kinds are failures. Since unpack, compile
// and version_of all report through here, an unlisted kind from any of them reads as
// kCannotUnpack.
UpdateOutcome copy_outcome(const CopyFailure& failure) {
  switch (failure.kind) {
    case CopyFailure::Kind::disk_full:
      return outcome(Status::failed, text::kDiskFull, failure.detail);
    case CopyFailure::Kind::does_not_run:
      return outcome(Status::refused, text::kDoesNotRun, failure.detail);
    case CopyFailure::Kind::stopped:
      return outcome(Status::failed, text::kStopped, failure.detail);
    default:
      return outcome(Status::failed, text::kCannotUnpack, failure.detail);
  }
}

// SHA2-256SUMS of `tag` once its signature holds.
std::variant<std::string, UpdateOutcome> signed_sums(const UpdaterConfig& config, ReleaseHost& host,
                                                     const std::string& tag) {
  auto sums = host.release_file(tag, kSums);
  if (const auto* failure = std::get_if<HostFailure>(&sums)) return host_outcome(*failure, text::kDownloadFailed);
  auto signature = host.release_file(tag, kSignature);
  if (const auto* failure = std::get_if<HostFailure>(&signature)) {
    // A release without a signature file is refused like one with a bad signature, because its
    // checksums would then rest on nothing. Other failures, such as being offline, say nothing
    // about the release and stay failures.
    if (failure->kind == HostFailure::Kind::not_found)
      return outcome(Status::refused, text::kBadSignature, failure->detail);
    return host_outcome(*failure, text::kDownloadFailed);
  }
  if (auto refused = check_signature(config, std::get<std::string>(sums), std::get<std::string>(signature)))
    return *refused;
  return std::move(std::get<std::string>(sums));
}

std::optional<std::string> read_picked_text(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is tested before the string is allocated, so a wrongly picked huge file costs no
  // memory.
  if (ec || size > kMaxPickedTextBytes) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string content(size, '\0');
  // Fails for a file that cannot be opened or has become shorter since its size was taken. An
  // empty file passes and gives an empty string, which the later checks then judge.
  if (!file.read(content.data(), static_cast<std::streamsize>(content.size()))) return std::nullopt;
  return content;
}

// A `than` that is no yt-dlp version counts as older than anything, so an unknown version in use
// does not block an update. Equal versions are not newer.
bool is_newer(const std::string& version, const std::string& than) {
  return !is_ytdlp_version(than) || compare_ytdlp_versions(version, than) > 0;
}

// Calling an empty std::function throws, so this hook, like the progress callback in report, is
// tested before the call.
void reach(const UpdaterConfig& config, std::string_view step) {
  if (config.step_reached) config.step_reached(step);
}

// Phases other than the download leave `received` at 0 and `total` unset; during the download
// `total` may be unset too, when the size is not known.
void report(const std::function<void(const UpdateProgress&)>& progress, const char* phase, std::uint64_t received = 0,
            std::optional<std::uint64_t> total = std::nullopt) {
  if (progress) progress(UpdateProgress{phase, received, total});
}

// A write into the store failed: a full disk, or anything else in the way.
UpdateOutcome write_outcome(const fs::path& root, std::string detail) {
  // The cause is judged from the free space after the failure: less than 1 MiB available counts as
  // a full disk. If the space cannot be asked for, the message is the general one.
  std::error_code ec;
  const auto space = fs::space(root, ec);
  const bool full = !ec && space.available < (1u << 20);
  return outcome(Status::failed, full ? text::kDiskFull : text::kCannotWrite, std::move(detail));
}

// What stays as the previous copy once `new_version` is current: the copy in use
// before, else the one kept before it.
std::string kept_after_install(const YtdlpStore& store, const std::string& new_version) {
  // The new version is skipped because a copy cannot be its own fallback. With current 2026.08.19
  // and previous 2026.07.01, installing 2026.09.02 keeps 2026.08.19, or 2026.07.01 if the folder
  // of 2026.08.19 is no longer whole. With neither whole, nothing is kept.
  const auto pointer = store.pointer();
  if (!pointer) return {};
  for (const std::string& candidate : {pointer->current.version, pointer->previous})
    if (candidate != new_version && store.whole_copy(candidate)) return candidate;
  return {};
}

// Goes through usable_pointer, so a version whose copy can no longer be used does not count as
// present and can be installed again.
std::optional<std::string> version_in_store(const YtdlpStore& store) {
  const auto pointer = store.usable_pointer();
  if (!pointer) return std::nullopt;
  return pointer->current.version;
}

// Makes a copy from a checked asset in `work` and, once it says the right version,
// makes it current. `release_version` is the version the release names, when known;
// without it the copy's own word may not be older than `in_use`.
UpdateOutcome install_copy(const UpdaterConfig& config, const YtdlpStore& store, Build build, const fs::path& work,
                           const fs::path& asset, const std::optional<std::string>& release_version,
                           const std::string& in_use, const platform::StopRequest* stop) {
  // The copy gets a folder of its own beside the asset, so that moving it into versions/ does not
  // take the downloaded file along.
  const fs::path folder = work / "copy";
  std::error_code ec;
  // create_directory also answers false when the folder exists already, so the copy is always
  // unpacked into a folder made here.
  if (!fs::create_directory(folder, ec)) return write_outcome(store.root(), ec.message());
  const CopyLimits limits{config.version_limit, config.no_window, stop};
  if (auto failure = unpack(asset, folder, build.copy, limits)) return copy_outcome(*failure);
  reach(config, "unpacked");
  if (auto failure = compile(folder, build.copy, limits)) return copy_outcome(*failure);
  reach(config, "compiled");
  // This runs the new program. Both callers have matched the asset's hash to a signed line before
  // they come here, and that order must stay.
  auto said = version_of(folder, build.copy, limits);
  if (const auto* failure = std::get_if<CopyFailure>(&said)) return copy_outcome(*failure);
  const std::string version = std::get<std::string>(said);
  // The match must be exact: a newer version than the release names is refused just as an older
  // one is.
  if (release_version && version != *release_version)
    return outcome(Status::refused, text::kDoesNotRun,
                   "the new copy says it is " + version + ", the release is " + *release_version, in_use);
  // is_newer is false for equal versions, so equality is let through separately. With 2026.08.19
  // in use, a copy saying 2026.07.01 is refused, while one saying 2026.08.19 goes on: the program
  // in use may be one found outside the store.
  if (!release_version && !is_newer(version, in_use) && version != in_use)
    return outcome(Status::refused, text::older_than_in_use(version, in_use), {}, in_use);
  reach(config, "version_checked");
  // Stops before the store is touched when it already holds a usable copy of this version as
  // current, so that folder is not replaced while it may be in use.
  if (version_in_store(store) == version) return outcome(Status::up_to_date, text::up_to_date(version), {}, version);

  build.copy.version = version;
  // Worked out before the switch, while the pointer still names the copy that is about to become
  // the previous one.
  const std::string kept = kept_after_install(store, version);
  std::string error;
  // The order keeps the store whole: sealing first means that a folder under versions/ arrives
  // complete, and moving before switching means that the pointer does not name a folder that is
  // not there yet.
  if (!store.seal(folder, build.copy, error)) return write_outcome(store.root(), error);
  reach(config, "sealed");
  if (!store.move_into_versions(folder, version, error)) return write_outcome(store.root(), error);
  reach(config, "moved");
  // After a failed switch the moved copy is named by no pointer, so it is cleaned away at once
  // instead of staying until the next start.
  if (!store.switch_to(build.copy, kept)) {
    store.clean_leftovers();
    return write_outcome(store.root(), "current.json could not be replaced");
  }
  reach(config, "switched");
  return outcome(Status::installed, text::installed(version), {}, version);
}

// The release to install: the newest, or the newest the update locks allow this
// system. Answers its tag and signed checksums, or why nothing is installed.
struct Target {
  // Can be older than the newest tag when a lock holds this system back. `sums` belongs to this
  // tag, so the two must change together.
  std::string tag;
  std::string sums;
};

std::variant<Target, UpdateOutcome> find_target(const UpdaterConfig& config, ReleaseHost& host, const Build& build,
                                                const std::string& in_use,
                                                const std::function<void(const UpdateProgress&)>& progress) {
  report(progress, text::kChecking);
  auto newest = host.newest_tag();
  if (const auto* failure = std::get_if<HostFailure>(&newest)) return host_outcome(*failure, text::kNoNewestVersion);
  std::string tag = std::get<std::string>(newest);
  const auto up_to_date = [&] {
    const std::string version = is_ytdlp_version(in_use) ? in_use : tag;
    return outcome(Status::up_to_date, text::up_to_date(version), {}, version);
  };
  // Answers before any release file is fetched, so a check that finds nothing new does not need
  // the checksums or the locks.
  if (!is_newer(tag, in_use)) return up_to_date();

  report(progress, text::kCheckingSignature);
  auto sums = signed_sums(config, host, tag);
  if (auto* refused = std::get_if<UpdateOutcome>(&sums)) return std::move(*refused);
  // A release without this file has no locks, and `locks` stays empty. Any other failure stops the
  // update, because a lock that could not be read might forbid this very version.
  auto lock_file = host.release_file(tag, kUpdateSpec);
  std::string locks;
  if (const auto* failure = std::get_if<HostFailure>(&lock_file)) {
    if (failure->kind != HostFailure::Kind::not_found) return host_outcome(*failure, text::kDownloadFailed);
  } else {
    locks = std::move(std::get<std::string>(lock_file));
    const auto listed = listed_sha256(std::get<std::string>(sums), kUpdateSpec);
    if (listed && *listed != platform::digest(platform::HashKind::sha256, locks))
      return outcome(Status::refused, text::kHashMismatch, "_update_spec differs from its line in SHA2-256SUMS");
  }
  // The zipapp's identifier depends on the interpreter that will run it, so it replaces the one
  // taken from the variant. With no identifier the locks cannot be applied, and the update is
  // refused.
  std::optional<std::string> identifier = self_contained_identifier(build.variant);
  if (build.copy.kind == CopyKind::zipapp)
    identifier = zipapp_identifier(build.copy.python, config.version_limit, config.no_window);
  if (!identifier) return outcome(Status::refused, text::kPythonDoesNotRun, build.copy.python);
  const std::string allowed = tag_allowed_by_locks(locks, kRepository, *identifier, tag);
  // Say the newest is 2026.08.19 and the locks allow 2026.03.01. With 2025.12.01 in use, the
  // target becomes 2026.03.01; with 2026.04.01 in use, nothing is installed, since that would be a
  // step back. The checksums are fetched and verified again because the first ones describe the
  // other tag's files.
  if (allowed != tag) {
    if (!is_newer(allowed, in_use)) return up_to_date();
    tag = allowed;
    sums = signed_sums(config, host, tag);
    if (auto* refused = std::get_if<UpdateOutcome>(&sums)) return std::move(*refused);
  }
  return Target{tag, std::move(std::get<std::string>(sums))};
}

}  // namespace

// store_ reads the root from config_, not from the parameter, which has been moved from by then.
// This relies on config_ being declared before store_.
YtdlpUpdater::YtdlpUpdater(UpdaterConfig config) : config_(std::move(config)), store_(config_.root) {}

std::optional<ManagedYtdlp> YtdlpUpdater::current() const {
  const auto pointer = store_.usable_pointer();
  if (!pointer) return std::nullopt;
  ManagedYtdlp managed;
  managed.version = pointer->current.version;
  // Left empty when the previous copy is no longer whole, which is also when roll_back would
  // refuse.
  if (store_.whole_copy(pointer->previous)) managed.previous = pointer->previous;
  managed.command = store_.command_for(pointer->current);
  return managed;
}

void YtdlpUpdater::clean_leftovers() const { store_.clean_leftovers(); }

UpdateOutcome YtdlpUpdater::roll_back() {
  // Uses the plain pointer, so going back still works when the current copy is broken. The usable
  // one only supplies the version to report when nothing changes.
  const auto pointer = store_.pointer();
  const auto previous = pointer ? store_.whole_copy(pointer->previous) : std::nullopt;
  const auto current = store_.usable_pointer();
  if (!previous) return outcome(Status::refused, text::kNoPrevious, {}, current ? current->current.version : "");
  // `pointer` is set here, since `previous` could not be found without it. A broken current copy
  // is not kept as the new previous. With both whole the two swap places, so a second call undoes
  // the first.
  const std::string kept = store_.whole_copy(pointer->current.version) ? pointer->current.version : "";
  if (!store_.switch_to(*previous, kept))
    return outcome(Status::failed, text::kCannotSwitch, "current.json could not be replaced",
                   current ? current->current.version : "");
  return outcome(Status::rolled_back, text::rolled_back(previous->version), {}, previous->version);
}

UpdateOutcome YtdlpUpdater::update(const std::string& in_use,
                                   const std::function<void(const UpdateProgress&)>& progress,
                                   const platform::StopRequest* stop) {
  auto chosen = build_for_update(config_);
  if (auto* refused = std::get_if<UpdateOutcome>(&chosen)) return std::move(*refused);
  Build& build = std::get<Build>(chosen);
  ReleaseHost host({config_.release_base, config_.api_base, config_.proxy}, config_.trust, stop);
  auto found = find_target(config_, host, build, in_use, progress);
  if (auto* answer = std::get_if<UpdateOutcome>(&found)) {
    if (answer->version.empty()) answer->version = in_use;
    return std::move(*answer);
  }
  const Target& target = std::get<Target>(found);
  // The program in use may be one found elsewhere and older than the store's copy. With 2026.01.10
  // in use, 2026.08.19 in the store and 2026.08.19 as the target, find_target sees an update, but
  // there is nothing to install.
  if (const auto managed = version_in_store(store_); managed && !is_newer(target.tag, *managed))
    return outcome(Status::up_to_date, text::up_to_date(*managed), {}, *managed);
  // Looked up before the download, so an asset without a signed line is refused without being
  // fetched.
  const auto expected = listed_sha256(target.sums, build.asset);
  if (!expected) return outcome(Status::refused, text::kNotListed, build.asset, in_use);

  std::string error;
  const auto made = store_.new_work_folder(error);
  if (!made) return write_outcome(config_.root, error);
  // Must live until install_copy returns: both the asset and the unpacked copy lie below its path.
  const WorkFolder work(*made);
  reach(config_, "work_folder");
  const fs::path asset = work.path() / platform::path_from_utf8(build.asset);
  report(progress, text::kDownloading);
  auto hash =
      host.download(target.tag, build.asset, asset, [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        report(progress, text::kDownloading, received, total);
      });
  if (const auto* failure = std::get_if<HostFailure>(&hash)) {
    UpdateOutcome answer = host_outcome(*failure, text::kDownloadFailed);
    answer.version = in_use;
    return answer;
  }
  reach(config_, "downloaded");
  // Nothing in the asset is unpacked or run until its hash equals the line in the signed
  // checksums.
  if (std::get<std::string>(hash) != *expected)
    return outcome(Status::refused, text::kHashMismatch, build.asset + " differs from its line in SHA2-256SUMS",
                   in_use);
  reach(config_, "verified");
  report(progress, text::kInstalling);
  // `build` is passed by value, so the version that install_copy writes into the record stays in
  // its own copy. The tag makes the new copy prove that it is the release that was asked for.
  UpdateOutcome answer = install_copy(config_, store_, build, work.path(), asset, target.tag, in_use, stop);
  if (answer.version.empty()) answer.version = in_use;
  return answer;
}

UpdateOutcome YtdlpUpdater::install_from_files(const fs::path& asset, const fs::path& sums, const fs::path& signature,
                                               const std::string& in_use) {
  // The file name alone decides the build, so a renamed release file is refused here before any of
  // the three files is read.
  auto chosen = build_for_file(config_, platform::path_to_utf8(asset.filename()));
  if (auto* refused = std::get_if<UpdateOutcome>(&chosen)) {
    refused->version = in_use;
    return std::move(*refused);
  }
  Build& build = std::get<Build>(chosen);
  const auto sums_text = read_picked_text(sums);
  const auto signature_text = read_picked_text(signature);
  if (!sums_text || !signature_text) return outcome(Status::refused, text::kCannotReadFiles, {}, in_use);
  // The checksums are used only after this check: until the signature holds, their hash lines
  // prove nothing.
  if (auto refused = check_signature(config_, *sums_text, *signature_text)) {
    refused->version = in_use;
    return std::move(*refused);
  }
  const auto expected = listed_sha256(*sums_text, build.asset);
  if (!expected) return outcome(Status::refused, text::kNotListed, build.asset, in_use);

  std::string error;
  const auto made = store_.new_work_folder(error);
  if (!made) return write_outcome(config_.root, error);
  const WorkFolder work(*made);
  reach(config_, "work_folder");
  const fs::path copied = work.path() / platform::path_from_utf8(build.asset);
  // Later steps work on `copied`, not on the user's file, so a change to that file after this
  // point does not reach the install.
  auto hash = copy_hashed(asset, copied);
  if (const auto* failure = std::get_if<CopyFailure>(&hash)) {
    // Anything but a full disk is put down to the picked files and refused, where update() would
    // report a failed download.
    UpdateOutcome answer = failure->kind == CopyFailure::Kind::disk_full
                               ? outcome(Status::failed, text::kDiskFull, failure->detail)
                               : outcome(Status::refused, text::kCannotReadFiles, failure->detail);
    answer.version = in_use;
    return answer;
  }
  // Nothing is downloaded on this path; the step keeps its name, so the hook sees the same
  // sequence as in update().
  reach(config_, "downloaded");
  if (std::get<std::string>(hash) != *expected)
    return outcome(Status::refused, text::kHashMismatch, build.asset + " differs from its line in SHA2-256SUMS",
                   in_use);
  reach(config_, "verified");
  // Files carry no tag, so the release version is unknown and install_copy compares what the copy
  // says with `in_use` instead. The null stop request means that this path cannot be interrupted.
  UpdateOutcome answer = install_copy(config_, store_, build, work.path(), copied, std::nullopt, in_use, nullptr);
  if (answer.version.empty()) answer.version = in_use;
  return answer;
}

}  // namespace velmo
