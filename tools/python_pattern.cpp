/*
 * Decides whether a pattern in a subset of Python's regular expressions matches at the start of a
 * text. Reader parses the pattern by recursive descent into options, each a sequence of pieces,
 * and refuses the whole pattern at the first construct it does not take. Matcher then walks that
 * tree by backtracking: each step gets the rest of the match as a continuation and calls it with
 * the position it reached, and a false return sends the caller to its next choice. Length, nesting
 * and step limits bound the work, and passing one gives no answer rather than false.
 */
#include "tools/python_pattern.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace velmo {
namespace {

// Declared early because the types are recursive: a piece holds a node, and a group's node holds
// sequences of pieces. std::vector accepts the incomplete type as long as Piece is complete before
// the vector's members are used.
struct Piece;
using Sequence = std::vector<Piece>;

// One flag for each byte value, so matching goes byte by byte. Characters are cast to unsigned
// char before they index it, as a negative char would fall outside the array.
struct CharSet {
  std::array<bool, 256> members{};

  void add_range(unsigned char from, unsigned char to) {
    // The counter is wider than a byte: an unsigned char could never pass a `to` of 255, and the
    // loop would not end.
    for (unsigned c = from; c <= to; ++c) members[c] = true;
  }
  void add(const CharSet& other, bool negated) {
    for (std::size_t c = 0; c < members.size(); ++c)
      if (other.members[c] != negated) members[c] = true;
  }
  void negate() {
    for (bool& member : members) member = !member;
  }
};

// `set` matters only to Kind::set, and `options` only to groups and look-aheads; the other kinds
// test a position and take no character.
struct Node {
  enum class Kind { set, group, look_ahead, negative_look_ahead, start, end, text_end, word_edge, not_word_edge };
  Kind kind = Kind::set;
  CharSet set;
  std::vector<Sequence> options;
};

struct Piece {
  Node atom;
  std::size_t min = 1, max = 1;
  bool greedy = true;
};

// The largest size_t, so `count >= piece.max` stays false for it and the text or the step limit
// ends the repeat.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);
constexpr std::size_t kMaxNesting = 32;
// Counts the calls of Matcher::repeat over one whole match, alternatives and look-aheads included.
constexpr long kMaxSteps = 200000;
// Matching recurses about once per piece and character; this keeps the stack small.
constexpr std::size_t kMaxPatternLength = 1000;
constexpr std::size_t kMaxTextLength = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

CharSet class_of(bool (*accepts)(unsigned char)) {
  CharSet set;
  for (unsigned c = 0; c < 256; ++c) set.members[c] = accepts(static_cast<unsigned char>(c));
  return set;
}

CharSet single(unsigned char c) {
  CharSet set;
  set.members[c] = true;
  return set;
}

// The set a class escape stands for (\d \w \s and their negations).
std::optional<CharSet> class_escape(char letter) {
  CharSet set;
  switch (letter) {
    case 'd':
    case 'D':
      set = class_of([](unsigned char c) { return is_digit(static_cast<char>(c)); });
      break;
    case 'w':
    case 'W':
      set = class_of([](unsigned char c) { return is_word(static_cast<char>(c)); });
      break;
    case 's':
    case 'S':
      set = class_of([](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
      break;
    default:
      return std::nullopt;
  }
  if (letter >= 'A' && letter <= 'Z') set.negate();
  return set;
}

// The character an escape outside the class letters stands for; letters and digits
// other than these are backreferences or Unicode classes, which are not taken.
std::optional<unsigned char> escaped_char(char c) {
  if (c == 'n') return '\n';
  if (c == 't') return '\t';
  if (c == 'r') return '\r';
  if (is_word(c)) return std::nullopt;
  return static_cast<unsigned char>(c);
}

class Reader {
 public:
  explicit Reader(std::string_view pattern) : pattern_(pattern) {}

  std::optional<std::vector<Sequence>> whole() {
    auto options = alternatives(0);
    // alternatives() also stops at a `)`. At the top level that one closes nothing, so leftover
    // input means a malformed pattern.
    if (!options || at_ < pattern_.size()) return std::nullopt;
    return options;
  }

 private:
  std::optional<std::vector<Sequence>> alternatives(std::size_t depth) {
    if (depth > kMaxNesting) return std::nullopt;
    // Starts with one empty sequence, so an empty pattern or group, or an empty side as in `a|`,
    // matches without taking a character.
    std::vector<Sequence> options(1);
    while (at_ < pattern_.size() && pattern_[at_] != ')') {
      if (pattern_[at_] == '|') {
        ++at_;
        options.emplace_back();
        continue;
      }
      auto atom = this->atom(depth);
      if (!atom) return std::nullopt;
      Piece piece{std::move(*atom)};
      if (!quantifier(piece)) return std::nullopt;
      options.back().push_back(std::move(piece));
    }
    return options;
  }

  std::optional<Node> atom(std::size_t depth) {
    const char c = pattern_[at_++];
    Node node;
    switch (c) {
      case '.':
        node.set = single('\n');
        node.set.negate();
        return node;
      case '^':
        node.kind = Node::Kind::start;
        return node;
      case '$':
        node.kind = Node::Kind::end;
        return node;
      case '[':
        return bracket();
      case '(':
        return group(depth);
      case '\\':
        return escape();
      case '*':
      case '+':
      case '?':
        return std::nullopt;
      default:
        node.set = single(static_cast<unsigned char>(c));
        return node;
    }
  }

  std::optional<Node> escape() {
    if (at_ >= pattern_.size()) return std::nullopt;
    const char c = pattern_[at_++];
    Node node;
    if (auto set = class_escape(c)) {
      node.set = *set;
      return node;
    }
    if (c == 'b' || c == 'B') {
      node.kind = c == 'b' ? Node::Kind::word_edge : Node::Kind::not_word_edge;
      return node;
    }
    if (c == 'A' || c == 'Z') {
      node.kind = c == 'A' ? Node::Kind::start : Node::Kind::text_end;
      return node;
    }
    auto literal = escaped_char(c);
    if (!literal) return std::nullopt;
    node.set = single(*literal);
    return node;
  }

  std::optional<Node> group(std::size_t depth) {
    Node node;
    node.kind = Node::Kind::group;
    if (pattern_.substr(at_, 2) == "?:") {
      at_ += 2;
    } else if (pattern_.substr(at_, 2) == "?=" || pattern_.substr(at_, 2) == "?!") {
      node.kind = pattern_[at_ + 1] == '=' ? Node::Kind::look_ahead : Node::Kind::negative_look_ahead;
      at_ += 2;
    } else if (pattern_.substr(at_, 3) == "?P<") {
      // The name is skipped and not kept, since a yes-or-no answer needs no captures.
      const auto close = pattern_.find('>', at_);
      if (close == std::string_view::npos) return std::nullopt;
      at_ = close + 1;
    } else if (at_ < pattern_.size() && pattern_[at_] == '?') {
      return std::nullopt;
    }
    auto options = alternatives(depth + 1);
    if (!options || at_ >= pattern_.size() || pattern_[at_] != ')') return std::nullopt;
    ++at_;
    node.options = std::move(*options);
    return node;
  }

  std::optional<Node> bracket() {
    Node node;
    const bool negated = at_ < pattern_.size() && pattern_[at_] == '^';
    if (negated) ++at_;
    bool first = true;
    // A `]` in first place is a literal, also after `^`: `[]a]` holds `]` and `a`.
    while (at_ < pattern_.size() && (pattern_[at_] != ']' || first)) {
      first = false;
      unsigned char from = 0;
      const char c = pattern_[at_++];
      if (c == '\\') {
        if (at_ >= pattern_.size()) return std::nullopt;
        const char letter = pattern_[at_++];
        if (auto set = class_escape(letter)) {
          node.set.add(*set, false);
          continue;
        }
        auto literal = escaped_char(letter);
        if (!literal) return std::nullopt;
        from = *literal;
      } else {
        from = static_cast<unsigned char>(c);
      }
      unsigned char to = from;
      // A `-` right before the closing `]` is a literal, so `[a-]` holds two characters.
      if (at_ + 1 < pattern_.size() && pattern_[at_] == '-' && pattern_[at_ + 1] != ']') {
        const char end = pattern_[at_ + 1];
        if (end == '\\' || end == '[') return std::nullopt;
        to = static_cast<unsigned char>(end);
        at_ += 2;
        if (to < from) return std::nullopt;
      }
      node.set.add_range(from, to);
    }
    if (at_ >= pattern_.size()) return std::nullopt;
    ++at_;
    // Negation waits until the set is full: `[^a\d]` must leave out both the `a` and the digits.
    if (negated) node.set.negate();
    return node;
  }

  std::optional<std::size_t> number() {
    std::size_t value = 0;
    const std::size_t start = at_;
    // Six digits at most keep the value at or below 999999, so it cannot overflow.
    while (at_ < pattern_.size() && is_digit(pattern_[at_]) && at_ - start < 6)
      value = value * 10 + static_cast<std::size_t>(pattern_[at_++] - '0');
    if (at_ == start) return std::nullopt;
    return value;
  }

  // A `{` that does not start a well-formed count is a literal in Python.
  bool braces(Piece& piece) {
    const std::size_t start = at_;
    ++at_;
    auto min = number();
    std::optional<std::size_t> max = min;
    if (at_ < pattern_.size() && pattern_[at_] == ',') {
      ++at_;
      max = number();
      if (!max) max = kUnbounded;
    }
    if ((!min && *max == kUnbounded) || !max || at_ >= pattern_.size() || pattern_[at_] != '}') {
      // Going back to the `{` lets alternatives() read it as the next atom, a literal: `a{2,x}` is
      // `a` and then the five characters `{2,x}`.
      at_ = start;
      return false;
    }
    ++at_;
    // `{,3}` becomes 0 to 3, `{2}` becomes 2 to 2, and `{2,}` becomes 2 to kUnbounded.
    piece.min = min.value_or(0);
    piece.max = *max;
    return true;
  }

  bool quantifier(Piece& piece) {
    if (at_ >= pattern_.size()) return true;
    const char c = pattern_[at_];
    if (c == '*' || c == '+' || c == '?') {
      piece.min = c == '+' ? 1 : 0;
      piece.max = c == '?' ? 1 : kUnbounded;
      ++at_;
    } else if (c != '{' || !braces(piece)) {
      return true;
    }
    if (piece.min > piece.max) return false;
    if (at_ < pattern_.size() && pattern_[at_] == '?') {
      piece.greedy = false;
      ++at_;
    }
    // Possessive and doubled quantifiers are not taken.
    const bool repeatable = piece.atom.kind == Node::Kind::set || piece.atom.kind == Node::Kind::group;
    return repeatable && (at_ >= pattern_.size() || (pattern_[at_] != '*' && pattern_[at_] != '+'));
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
};

using Continuation = std::function<bool(std::size_t)>;

class Matcher {
 public:
  explicit Matcher(std::string_view text) : text_(text) {}

  bool any(const std::vector<Sequence>& options, std::size_t at, const Continuation& then) {
    for (const Sequence& option : options)
      if (sequence(option, 0, at, then)) return true;
    return false;
  }
  bool exhausted() const { return steps_ > kMaxSteps; }

 private:
  bool sequence(const Sequence& pieces, std::size_t index, std::size_t at, const Continuation& then) {
    if (index == pieces.size()) return then(at);
    // The lambda may capture by reference because it is called before this frame returns; storing
    // a continuation for later would leave it dangling.
    return repeat(pieces[index], 0, at, [&](std::size_t after) { return sequence(pieces, index + 1, after, then); });
  }

  bool repeat(const Piece& piece, std::size_t count, std::size_t at, const Continuation& then) {
    // Past the limit each repeat fails at once, which unwinds the search. A negative look-ahead
    // can turn that failure into a match, so no result counts until exhausted() has been asked.
    if (++steps_ > kMaxSteps) return false;
    // `count` is the number of passes already made. For `(a?){3}` on an empty text, the empty
    // passes at counts 0 to 2 are below the minimum and go on; at 3 `then` takes over.
    const auto once_more = [&] {
      if (count >= piece.max) return false;
      return one(piece.atom, at, [&](std::size_t next) {
        // An empty pass through a repeat would loop forever; Python stops it too.
        if (next == at && count >= piece.min) return false;
        return repeat(piece, count + 1, next, then);
      });
    };
    if (count < piece.min) return once_more();
    // The order sets the preference: `a*ab` on "aab" first takes both `a`s, fails on the next
    // piece, and comes back to try with one.
    if (piece.greedy) return once_more() || then(at);
    return then(at) || once_more();
  }

  bool one(const Node& node, std::size_t at, const Continuation& then) {
    switch (node.kind) {
      case Node::Kind::set:
        return at < text_.size() && node.set.members[static_cast<unsigned char>(text_[at])] && then(at + 1);
      case Node::Kind::group:
        return any(node.options, at, then);
      case Node::Kind::look_ahead:
      case Node::Kind::negative_look_ahead: {
        // The inner continuation accepts any end, so the look-ahead only reports whether an option
        // fits; the match then goes on from the same `at`.
        const bool found = any(node.options, at, [](std::size_t) { return true; });
        return found == (node.kind == Node::Kind::look_ahead) && then(at);
      }
      case Node::Kind::start:
        return at == 0 && then(at);
      case Node::Kind::end:
        // `$` also holds before a final newline: in "ab\n" it holds at 2 and 3, while `\Z` holds
        // at 3 only.
        return (at == text_.size() || (at + 1 == text_.size() && text_[at] == '\n')) && then(at);
      case Node::Kind::text_end:
        return at == text_.size() && then(at);
      case Node::Kind::word_edge:
      case Node::Kind::not_word_edge: {
        // Both ends of the text count as non-word, so in "ab" the edges are at 0 and 2.
        const bool before = at > 0 && is_word(text_[at - 1]);
        const bool after = at < text_.size() && is_word(text_[at]);
        return (before != after) == (node.kind == Node::Kind::word_edge) && then(at);
      }
    }
    return false;
  }

  std::string_view text_;
  long steps_ = 0;
};

}  // namespace

std::optional<bool> python_pattern_matches(std::string_view pattern, std::string_view text) {
  if (pattern.size() > kMaxPatternLength || text.size() > kMaxTextLength) return std::nullopt;
  auto options = Reader(pattern).whole();
  if (!options) return std::nullopt;
  Matcher matcher(text);
  const bool matched = matcher.any(*options, 0, [](std::size_t) { return true; });
  if (matcher.exhausted()) return std::nullopt;
  return matched;
}

}  // namespace velmo
