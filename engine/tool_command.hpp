#pragma once
// How a tool is started: the program and the arguments that always come first
// (a managed yt-dlp runs as "python3 <folder>/__main__.py"). A bare path or name
// converts implicitly, so a plain program stays one element.

#include <string>
#include <utility>
#include <vector>

namespace velmo {

struct ToolCommand {
  std::vector<std::string> argv;  // never empty

  ToolCommand() : argv{""} {}
  ToolCommand(std::string program) : argv{std::move(program)} {}  // NOLINT(google-explicit-constructor)
  ToolCommand(const char* program) : argv{program} {}             // NOLINT(google-explicit-constructor)
  explicit ToolCommand(std::vector<std::string> command) : argv(std::move(command)) {
    if (argv.empty()) argv.emplace_back();
  }

  const std::string& program() const { return argv.front(); }
  // The command with `arguments` after it.
  std::vector<std::string> with(std::vector<std::string> arguments) const {
    std::vector<std::string> command = argv;
    command.insert(command.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    return command;
  }

  bool operator==(const ToolCommand&) const = default;
};

}  // namespace velmo
