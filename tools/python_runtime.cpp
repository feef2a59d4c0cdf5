/*
 * Finds python3 on the search path, runs it to print its version, and parses the reply into two
 * numbers. Failing to find it, run it or read its answer all come back as nothing. No minimum is
 * applied here: an older version is returned like any other.
 */
#include "tools/python_runtime.hpp"

#include <charconv>
#include <variant>

#include "platform/process.hpp"
#include "tools/tool_search.hpp"

namespace velmo {
namespace {

std::optional<int> number(std::string_view text) {
  // from_chars would take a minus sign, so the first character must be a digit; four characters at
  // most keep the value within 9999.
  if (text.empty() || text.size() > 4 || text.front() < '0' || text.front() > '9') return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PythonRuntime> read_python_version(std::string path, std::string_view output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  const auto dot = output.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // Only the first dot splits, so "3.11.2" leaves "11.2" as the minor part, which number() refuses
  // because from_chars stops before its end.
  auto major = number(output.substr(0, dot));
  auto minor = number(output.substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return PythonRuntime{std::move(path), *major, *minor};
}

std::optional<PythonRuntime> find_python(const std::optional<std::string>& path_variable, unsigned no_window,
                                         std::chrono::milliseconds limit) {
  auto path = find_on_path("python3", path_variable);
  if (!path) return std::nullopt;
  // -I: neither the user's site folder nor PYTHON* variables change what answers.
  auto outcome = platform::run_captured({*path, "-I", "-c", "import sys; print('%d.%d' % sys.version_info[:2])"}, limit,
                                        no_window);
  const auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr || run->exit_status != 0) return std::nullopt;
  return read_python_version(*path, run->out);
}

}  // namespace velmo
