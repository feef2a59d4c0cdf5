#pragma once
// The history file's written form, and reading and replacing a stored JSON file
// (history/history_list.hpp keeps the list itself).
// Functions are safe on any thread; two saves at once each leave a whole file.
// Values nested deeper than 512 levels are neither written nor read, so that no
// caller ever has to copy, compare or destroy a value deep enough to exhaust a stack.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::history {

using Json = nlohmann::ordered_json;

// The file's written form: indented by one blank per level, non-ASCII as itself,
// members in the order received, no line break after the last bracket; fractions in
// the shortest form that reads back to the same double, laid out as Python's repr
// does; infinities and NaN as null. Empty text when the value cannot be written: a
// text that is not valid UTF-8 (a lone surrogate, for one), nesting deeper than 512
// levels, or binary data.
std::string format_history(const Json& value);

// Appends `text` to `out` as a string of that written form; false, with `out` as it
// may have been left part way, when `text` is not UTF-8.
bool append_written_string(std::string& out, std::string_view text);

// The stored value; nothing when the file is missing, unreadable, starts with a
// byte-order mark, is not UTF-8, does not parse or is nested deeper than 512 levels.
// Reading never creates or changes the file. Never throws. Shared by every stored file.
std::optional<Json> read_stored_json(const std::filesystem::path& file) noexcept;

// Replaces the file's content with `value` in the written form of format_history;
// answers whether it was stored. Otherwise as save_history. Never throws.
bool write_stored_json(const std::filesystem::path& file, const Json& value) noexcept;

// The stored value; an empty list when the file is missing, unreadable, starts
// with a byte-order mark, is not UTF-8, does not parse or is nested deeper than
// 512 levels. Reading never creates or changes the file. Never throws.
Json load_history(const std::filesystem::path& file);

// Replaces the file's content with `value`, creating its missing folders. A save
// either completes or leaves the previous file whole; the answer says which (false
// also for a value that format_history cannot write). A process killed while saving
// may leave one temporary file beside the target ("<name>.tmp-<pid>-<random>").
// Never throws.
bool save_history(const std::filesystem::path& file, const Json& value) noexcept;

}  // namespace velmo::history
