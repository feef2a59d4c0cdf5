#pragma once
// A private desktop configuration for one test process, so that the open action
// launches a recording test handler instead of anything installed on the machine.
//
// Layout under `root`: data/ (XDG_DATA_HOME: desktop file, MIME database), config/
// (XDG_CONFIG_HOME: mimeapps.list), system/ (empty XDG_DATA_DIRS and XDG_CONFIG_DIRS),
// launches/ (one file per recorded launch).
// Known types: application/x-velmo-test (*.velmotest) and application/x-velmo-unhandled
// (*.velmonone). Files of these types must not be empty: GIO calls empty files text.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo::testing {

// Writes the configuration. With `register_handler` the test handler is the default
// for inode/directory and application/x-velmo-test; without it nothing handles anything.
// Throws std::runtime_error when the MIME database cannot be built.
void write_desktop_config(const std::filesystem::path& root, bool register_handler);

// Points this process (and the programs it launches) at the configuration. Must run
// before the first use of GLib in the process, which reads these locations only once,
// and while no other thread runs.
void use_desktop_config(const std::filesystem::path& root);

// The arguments of each recorded launch, oldest first.
using Launch = std::vector<std::string>;

// Waits until at least `count` launches are recorded or `limit` runs out; then waits
// `settle` longer for launches that should not happen, and returns them all.
std::vector<Launch> wait_for_launches(const std::filesystem::path& root, std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                                      std::chrono::milliseconds settle = std::chrono::milliseconds(300));

// Forgets the launches recorded so far.
void clear_launches(const std::filesystem::path& root);

}  // namespace velmo::testing
