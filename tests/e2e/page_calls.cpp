/*
 * Turns script calls to setProgress and addItem into values, and values back into script text.
 * Parsing runs one cursor forward over the text: the call's name picks a reader for the event's
 * own arguments, then come the job number and, for progress only, a state object. A failure at any
 * step gives nothing for the whole script, so a half-filled report or item never gets out.
 * Rendering builds the same argument order through ScriptCall, and the GoogleTest printers reuse
 * it.
 */
#include "page_calls.hpp"

#include <charconv>
#include <vector>

#include "shell/job_state_record.hpp"
#include "shell/script_call.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

// Reads the literal forms the report channel writes, and nothing more general.
class LiteralReader {
 public:
  explicit LiteralReader(std::string_view text) : text_(text) {}

  // A mismatch leaves the cursor where it was, so callers can probe for optional parts, such as a
  // closing brace or a further comma, and then try something else.
  bool token(std::string_view expected) {
    if (!text_.substr(pos_).starts_with(expected)) return false;
    pos_ += expected.size();
    return true;
  }

  bool at_end() const { return pos_ == text_.size(); }

  // Digits only, no sign, no leading zero.
  std::optional<JobId> job_number() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // The emptiness test must come first, since text_[start] may lie past the end. "0" passes,
    // "07" does not.
    if (pos_ == start || (text_[start] == '0' && pos_ - start > 1)) return std::nullopt;
    JobId value = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // Digits too large for JobId end here as an out-of-range error.
    if (error != std::errc() || end != text_.data() + pos_) return std::nullopt;
    return value;
  }

  // The spelling decides the alternative: "50" gives an int, while "50.0" and "5e1" give a double.
  std::optional<Percent> number() {
    std::size_t start = pos_;
    bool fractional = false;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A sign inside the number counts only once a point or exponent has been seen: "1e-5" is
      // taken whole, but "1-5" stops after the "1".
      if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && fractional)) {
        fractional = true;
      } else if (c < '0' || c > '9') {
        break;
      }
      ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (fractional) {
      double value = 0;
      auto [end, error] = std::from_chars(first, last, value);
      // The scan above is loose and takes in "1.2.3"; from_chars stops at the second point, so the
      // end check refuses it. A lone "-" or no digits fails in the same way.
      if (error != std::errc() || end != last) return std::nullopt;
      return value;
    }
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
  }

  // Takes a literal in either quote and returns it unescaped; the other quote may stand inside it
  // bare. An unknown escape or a missing closing quote gives nothing.
  std::optional<std::string> text() {
    if (pos_ >= text_.size() || (text_[pos_] != '\'' && text_[pos_] != '"')) return std::nullopt;
    const char quote = text_[pos_++];
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == quote) return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char escape = text_[pos_++];
      switch (escape) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '\\':
        case '\'':
        case '"':
          out += escape;
          break;
        case 'x':
        case 'u': {
          auto unit = hex(escape == 'x' ? 2 : 4);
          if (!unit) return std::nullopt;
          char32_t cp = *unit;
          if (cp >= 0xD800 && cp < 0xDC00 && token("\\u")) {
            auto low = hex(4);
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          text::append_code_point(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  // Needs exactly `digits` hex digits and moves the cursor only on success. The length check keeps
  // the pointers given to from_chars inside the text.
  std::optional<char32_t> hex(int digits) {
    if (pos_ + digits > text_.size()) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + digits, value, 16);
    if (error != std::errc() || end != text_.data() + pos_ + digits) return std::nullopt;
    pos_ += digits;
    return static_cast<char32_t>(value);
  }

  // A view only: the script text must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<ProgressReport> read_progress(LiteralReader& in) {
  ProgressReport report;
  auto pct = in.number();
  if (!pct) return std::nullopt;
  report.pct = *pct;
  // The arguments carry no names, so this list's order is what ties each text to its field.
  for (std::string* field : {&report.phase, &report.detail, &report.speed, &report.eta}) {
    if (!in.token(",")) return std::nullopt;
    auto value = in.text();
    if (!value) return std::nullopt;
    *field = std::move(*value);
  }
  return report;
}

// Inverts a naming function by trying each candidate, so the accepted spellings are exactly those
// `name` returns. A value left out of the list is refused even if it has a name.
template <typename Enum, typename Name>
std::optional<Enum> enum_named(const std::string& text, std::initializer_list<Enum> values, Name name) {
  for (Enum value : values)
    if (name(value) == text) return value;
  return std::nullopt;
}

// {'stage':…[,'title':…][,'duration':…][,'resolution':…][,'failure':…]} into the report.
bool read_state(LiteralReader& in, ProgressReport& report) {
  // Unlike the item's object, this one has no spaces after its colons and commas.
  if (!in.token("{")) return false;
  bool first = true;
  VideoFacts facts;
  bool has_facts = false;
  while (!in.token("}")) {
    if (!first && !in.token(",")) return false;
    auto key = in.text();
    if (!key || !in.token(":")) return false;
    if (*key == "duration") {
      auto seconds = in.number();
      if (!seconds) return false;
      // The number may have been read as int or double; the duration is kept as double either way.
      facts.duration = std::visit([](auto value) { return static_cast<double>(value); }, *seconds);
      has_facts = true;
    } else {
      auto value = in.text();
      if (!value) return false;
      // A stage after the first key falls through to the last branch and is refused, so it cannot
      // be given twice.
      if (*key == "stage" && first) {
        auto stage = enum_named(
            *value,
            {JobStage::queued, JobStage::probing, JobStage::found, JobStage::downloading, JobStage::postprocessing,
             JobStage::verifying, JobStage::done, JobStage::failed, JobStage::cancelled},
            stage_name);
        if (!stage) return false;
        report.stage = *stage;
      } else if (*key == "failure") {
        report.failure =
            enum_named(*value, {FailedStep::probe, FailedStep::download, FailedStep::error}, failed_step_name);
        if (!report.failure) return false;
      } else if (*key == "title" || *key == "resolution") {
        (*key == "title" ? facts.title : facts.resolution) = std::move(*value);
        has_facts = true;
      } else {
        return false;
      }
    }
    first = false;
  }
  // Still true only when the braces were empty.
  if (first) return false;
  // Facts are set only when one of their keys was read, so a state without them leaves
  // report.facts untouched.
  if (has_facts) report.facts = std::move(facts);
  return true;
}

// The five keys must come in this order, with a space after each comma and colon.
std::optional<HistoryItem> read_item(LiteralReader& in) {
  HistoryItem item;
  const std::pair<const char*, std::string*> fields[] = {
      {"file", &item.file}, {"size", &item.size}, {"time", &item.time}, {"folder", &item.folder}, {"path", &item.path}};
  if (!in.token("{")) return std::nullopt;
  bool first = true;
  for (auto [name, field] : fields) {
    if (!first && !in.token(", ")) return std::nullopt;
    first = false;
    auto key = in.text();
    if (!key || *key != name || !in.token(": ")) return std::nullopt;
    auto value = in.text();
    if (!value) return std::nullopt;
    *field = std::move(*value);
  }
  // The files kept beside it, when there are any: ", 'extras': ['a', 'b']".
  if (in.token(", ")) {
    auto key = in.text();
    if (!key || *key != "extras" || !in.token(": [")) return std::nullopt;
    // Reading a name before looking for a comma makes an empty list fail: the extras key must be
    // absent when there are none.
    do {
      auto name = in.text();
      if (!name) return std::nullopt;
      item.extras.push_back(std::move(*name));
    } while (in.token(", "));
    if (!in.token("]") || item.extras.empty()) return std::nullopt;
  }
  if (!in.token("}")) return std::nullopt;
  return item;
}

}  // namespace

std::optional<NumberedCall> parse_numbered_call(std::string_view script) {
  LiteralReader in(script);
  std::optional<PageCall> call;
  if (in.token("setProgress(")) {
    if (auto report = read_progress(in)) call = std::move(*report);
  } else if (in.token("addItem(")) {
    if (auto item = read_item(in)) call = std::move(*item);
  }
  if (!call) return std::nullopt;
  std::optional<JobId> job;
  if (!in.token(",")) return std::nullopt;
  if (!in.token("null")) {
    job = in.job_number();
    if (!job) return std::nullopt;
  }
  // The pointer leads into `call`, so the state is added in place to the report already read. In
  // setProgress(50,'a','b','c','d',7,{'stage':'done'}) the 7 is the job and the object follows it;
  // an addItem call closes straight after the job.
  if (auto* report = std::get_if<ProgressReport>(&*call)) {
    if (!in.token(",") || !read_state(in, *report)) return std::nullopt;
  }
  if (!in.token(")") || !in.at_end()) return std::nullopt;
  return NumberedCall{std::move(*call), job};
}

std::optional<PageCall> parse_page_call(std::string_view script) {
  auto numbered = parse_numbered_call(script);
  if (!numbered) return std::nullopt;
  return std::move(numbered->call);
}

std::string render_page_call(const PageCall& call, std::optional<JobId> job) {
  const auto with_job = [&job](ScriptCall& script) -> ScriptCall& {
    return job ? script.arg(*job) : script.json_arg(nullptr);
  };
  if (const auto* item = as_item(call)) {
    ScriptCall script("addItem");
    return with_job(script.arg(*item)).script();
  }
  const auto& report = std::get<ProgressReport>(call);
  ScriptCall script("setProgress");
  // std::visit needs one return type for both alternatives, hence JsValue; the int or double is
  // still handed over as it is.
  script.arg(std::visit([](auto pct) -> JsValue { return pct; }, report.pct))
      .arg(report.phase)
      .arg(report.detail)
      .arg(report.speed)
      .arg(report.eta);
  return with_job(script).json_arg(job_state_record(report)).script();
}

// Order is kept, so each result has the index of its script; no scripts give an empty list, not
// nothing.
std::optional<std::vector<PageCall>> parse_page_calls(const std::vector<std::string>& scripts) {
  std::vector<PageCall> calls;
  for (const auto& script : scripts) {
    auto call = parse_page_call(script);
    if (!call) return std::nullopt;
    calls.push_back(std::move(*call));
  }
  return calls;
}

// The five values fill the report by position; its other members stay at their defaults.
ProgressReport words(const ProgressReport& report) {
  return ProgressReport{report.pct, report.phase, report.detail, report.speed, report.eta};
}

// Null when the call is of the other kind. The pointer leads into `call`, so it must not be kept
// beyond it.
const ProgressReport* as_report(const PageCall& call) { return std::get_if<ProgressReport>(&call); }
const HistoryItem* as_item(const PageCall& call) { return std::get_if<HistoryItem>(&call); }

// An int 50 and a double 50.0 come out equal here, for checks where the spelling does not matter.
double pct_value(const ProgressReport& report) {
  return std::visit([](auto pct) { return static_cast<double>(pct); }, report.pct);
}

}  // namespace velmo::e2e

namespace velmo {
// GoogleTest finds PrintTo through the argument's namespace, so these stand outside e2e. No job is
// passed, so the text shows null in its place.
void PrintTo(const ProgressReport& report, std::ostream* out) { *out << e2e::render_page_call(report); }
void PrintTo(const HistoryItem& item, std::ostream* out) { *out << e2e::render_page_call(item); }
}  // namespace velmo
