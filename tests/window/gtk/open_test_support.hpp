#pragma once
// Shared by the open-action tests: this process's private desktop configuration (set
// up once, before any test, by open_tests_main.cpp) and small file helpers.

#include <filesystem>
#include <string>

namespace velmo::testing {

// Root of the configuration in which the test handler opens folders and *.velmotest files.
const std::filesystem::path& desktop_config_root();

// A fresh, empty folder for one test, inside the configuration root.
std::filesystem::path fresh_work_folder();

// Creates a file with some content (GIO types empty files as text, whatever their name).
void make_file(const std::filesystem::path& file);

}  // namespace velmo::testing
