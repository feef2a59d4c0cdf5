#pragma once
// Reads back the script texts that the report channel hands to the window, so a
// test can check what the page would receive as values rather than as text.
// Pure functions; safe on any thread.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/reports.hpp"

namespace velmo::e2e {

// setProgress(...) gives a ProgressReport (a whole-number pct stays an int, a
// fractional literal such as 50.0 is a double) with the stage, failure and facts of
// its state argument; addItem({...}) a HistoryItem.
using PageCall = std::variant<ProgressReport, HistoryItem>;

// A call and the job number it carries after the event's own arguments (null for none).
struct NumberedCall {
  PageCall call;
  std::optional<JobId> job;
};

// Nothing when the text is not exactly one such call in the channel's literal form.
std::optional<NumberedCall> parse_numbered_call(std::string_view script);
// The same without the job number.
std::optional<PageCall> parse_page_call(std::string_view script);

// The script text the channel renders for `call`, with `job` (or null) after the event's arguments.
std::string render_page_call(const PageCall& call, std::optional<JobId> job = std::nullopt);

// Every script parsed; a script that does not parse makes the whole answer nothing.
std::optional<std::vector<PageCall>> parse_page_calls(const std::vector<std::string>& scripts);

// The report's words alone (pct, phase, detail, speed, eta), for the tests of wording;
// stages and facts are tested apart.
ProgressReport words(const ProgressReport& report);

const ProgressReport* as_report(const PageCall& call);
const HistoryItem* as_item(const PageCall& call);
double pct_value(const ProgressReport& report);

}  // namespace velmo::e2e

namespace velmo {
// GoogleTest shows reports and items in failure messages as the script text.
void PrintTo(const ProgressReport& report, std::ostream* out);
void PrintTo(const HistoryItem& item, std::ostream* out);
}  // namespace velmo
