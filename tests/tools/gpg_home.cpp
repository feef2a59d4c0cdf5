/*
 * Runs the real gpg and gpgconf as child processes on a key ring that lives in the object's
 * temporary folder. The public calls build an argument list and pass it to run, which puts the
 * shared options in front and reports a failure to the test. Documents, signatures and edit
 * scripts reach gpg as files in the same folder, numbered by one counter.
 */
#include "gpg_home.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <variant>

#include "platform/process.hpp"

namespace velmo::testing {
namespace {

constexpr auto kGpgLimit = std::chrono::seconds(60);

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

GpgHome::~GpgHome() {
  // The agent outlives the gpg call that started it, so it is ended here while folder_ still
  // exists: members are destroyed only after this body.
  platform::run_captured({VELMO_GPGCONF, "--homedir", folder_.path().string(), "--kill", "all"}, kGpgLimit, 0);
}

std::string GpgHome::run(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {VELMO_GPG,      "--homedir", folder_.path().string(), "--batch",
                                   "--no-tty",     "--quiet",   "--pinentry-mode",       "loopback",
                                   "--passphrase", ""};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto outcome = platform::run_captured(argv, kGpgLimit, 0);
  if (const auto* error = std::get_if<platform::ProcessError>(&outcome)) {
    ADD_FAILURE() << "gpg did not run: " << error->message;
    return "";
  }
  const auto& run = std::get<platform::CapturedRun>(outcome);
  if (run.exit_status != 0) {
    ADD_FAILURE() << "gpg exited with " << run.exit_status << ": " << run.err;
    return "";
  }
  return run.out;
}

std::string GpgHome::generate_key(const std::string& user_id, const std::string& algorithm, const std::string& usage) {
  run({"--quick-gen-key", user_id, algorithm, usage, "never"});
  std::istringstream listing(run({"--with-colons", "--list-keys", "=" + user_id}));
  for (std::string line; std::getline(listing, line);) {
    if (!line.starts_with("fpr:")) continue;
    // The record ends in a colon, so the search starts one character before it. In
    // "fpr:::::::::AB:", 15 characters long, it finds index 11, and the two characters from index
    // 12 are the fingerprint.
    auto end = line.rfind(':', line.size() - 2);
    return line.substr(end + 1, line.size() - end - 2);
  }
  ADD_FAILURE() << "no fingerprint listed for " << user_id;
  return "";
}

void GpgHome::add_subkey(const std::string& fingerprint, const std::string& algorithm, const std::string& usage) {
  run({"--quick-add-key", fingerprint, algorithm, usage, "never"});
}

void GpgHome::change_first_subkey_usage(const std::string& fingerprint, const std::string& toggles, int seconds_later) {
  std::string commands = "key 1\nchange-usage\n";
  // gpg's menu reads one answer a line: "SE" becomes the lines S and E, then Q leaves the menu.
  for (char toggle : toggles) commands += std::string(1, toggle) + "\n";
  commands += "Q\nsave\n";
  const auto file = folder_ / ("commands-" + std::to_string(++files_));
  std::ofstream(file, std::ios::binary) << commands;
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  run({"--faked-system-time", std::to_string(now.count() + seconds_later), "--command-file", file.string(), "--expert",
       "--edit-key", fingerprint});
}

std::string GpgHome::export_key(const std::string& fingerprint, bool armored) {
  std::vector<std::string> arguments;
  if (armored) arguments.push_back("--armor");
  arguments.insert(arguments.end(), {"--export", fingerprint});
  return run(arguments);
}

std::string GpgHome::sign(const std::string& signer, const std::string& data, const std::vector<std::string>& options) {
  const auto document = folder_ / ("document-" + std::to_string(++files_));
  // The signature shares its document's number. The name is new for each call because gpg in batch
  // mode will not overwrite an existing output file.
  const auto signature = folder_ / ("signature-" + std::to_string(files_));
  // The unnamed stream is closed at the end of this statement, so the data is on file before gpg
  // reads it.
  std::ofstream(document, std::ios::binary) << data;
  std::vector<std::string> arguments = {"--local-user", signer, "--output", signature.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"--detach-sign", document.string()});
  run(arguments);
  return read_file(signature);
}

}  // namespace velmo::testing
