#pragma once
// Operations the page may call by name, each registered with its C++ signature, from
// which the table derives the argument checks and the conversion of the result.
//
// An operation is a member function of Context or a callable whose first parameter
// is Context&. Its other parameters say what the page passes, by position:
//   const std::string&          text
//   bool                        any value, taken by its truth as the page means it
//   JobNumber                   a number
//   const Json&                 any value, as it came
//   std::optional<std::string>  text that may be left off (trailing parameters only)
// Its result reaches the page through nlohmann's conversion (to_json for own types);
// void answers null. A failure is one channel: whatever the operation throws becomes a
// BridgeError carrying its what(), the text of the page's rejected promise.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/reports.hpp"

namespace velmo {

// A bridge call that failed; what() is the text the page's Error carries.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number the page gives to name a job: nothing when it is no whole number from 1
// up, which names no job.
struct JobNumber {
  std::optional<JobId> job;
};

namespace operation_arguments {

using Json = nlohmann::ordered_json;

// A value's truth as the page means it: false, 0, "", [], {} and null are false.
bool truth_value(const Json& value);
BridgeError wrong_count(std::string_view method, std::size_t count);
// Each throws BridgeError naming the argument (from 1) when it has the wrong type.
const std::string& text(std::string_view method, const Json& args, std::size_t index);
JobNumber job_number(std::string_view method, const Json& args, std::size_t index);

template <typename Parameter>
struct Reader;

template <>
struct Reader<std::string> {
  using Value = const std::string&;
  static constexpr bool kMayBeLeftOff = false;
  static Value read(std::string_view method, const Json& args, std::size_t index) { return text(method, args, index); }
};

template <>
struct Reader<std::optional<std::string>> {
  using Value = std::optional<std::string>;
  static constexpr bool kMayBeLeftOff = true;
  static Value read(std::string_view method, const Json& args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    return text(method, args, index);
  }
};

template <>
struct Reader<bool> {
  using Value = bool;
  static constexpr bool kMayBeLeftOff = false;
  static Value read(std::string_view, const Json& args, std::size_t index) { return truth_value(args[index]); }
};

template <>
struct Reader<JobNumber> {
  using Value = JobNumber;
  static constexpr bool kMayBeLeftOff = false;
  static Value read(std::string_view method, const Json& args, std::size_t index) {
    return job_number(method, args, index);
  }
};

template <>
struct Reader<Json> {
  using Value = const Json&;
  static constexpr bool kMayBeLeftOff = false;
  static Value read(std::string_view, const Json& args, std::size_t index) { return args[index]; }
};

// The page-facing parameters of an operation, without cv and references: every
// parameter of a member function, all but the first of a callable.
template <typename Member>
struct MemberParameters;
template <typename Result, typename Class, typename... Rest>
struct MemberParameters<Result (Class::*)(Rest...)> {
  using Type = std::tuple<std::remove_cvref_t<Rest>...>;
};
template <typename Result, typename Class, typename... Rest>
struct MemberParameters<Result (Class::*)(Rest...) const> {
  using Type = std::tuple<std::remove_cvref_t<Rest>...>;
};
template <typename CallOperator>
struct CallParameters;
template <typename Result, typename Class, typename Self, typename... Rest>
struct CallParameters<Result (Class::*)(Self, Rest...) const> {
  using Type = std::tuple<std::remove_cvref_t<Rest>...>;
};

}  // namespace operation_arguments

template <typename Context>
class OperationTable {
 public:
  using Json = nlohmann::ordered_json;

  template <typename Operation>
  void add(std::string name, Operation operation) {
    if constexpr (std::is_member_function_pointer_v<Operation>) {
      using Page = typename operation_arguments::MemberParameters<Operation>::Type;
      add_typed(std::move(name), operation, static_cast<Page*>(nullptr));
    } else {
      using Page = typename operation_arguments::CallParameters<decltype(&Operation::operator())>::Type;
      add_typed(std::move(name), std::move(operation), static_cast<Page*>(nullptr));
    }
  }

  // Adds the operations `describe` registers for the part of Context held in `part`.
  template <typename Part>
  void include(Part Context::*part, void (*describe)(OperationTable<Part>&)) {
    OperationTable<Part> table;
    describe(table);
    for (auto& entry : table.entries_) {
      entries_.push_back(Entry{std::move(entry.name), [part, run = std::move(entry.run)](
                                                          Context& context, std::string_view method, const Json& args) {
                                 return run(context.*part, method, args);
                               }});
    }
  }

  // Runs `method` with the positional arguments in `args` (a JSON array). Unknown
  // methods, wrong arguments and failures of the operation throw BridgeError.
  Json call(Context& context, std::string_view method, const Json& args) const {
    if (!args.is_array()) throw BridgeError(std::string(method) + ": 参数应为列表");
    for (const auto& entry : entries_) {
      if (entry.name != method) continue;
      try {
        return entry.run(context, method, args);
      } catch (const BridgeError&) {
        throw;
      } catch (const std::exception& error) {
        throw BridgeError(error.what());
      }
    }
    throw BridgeError("未知的操作: " + std::string(method));
  }

  // The names in the order they were added.
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    list.reserve(entries_.size());
    for (const auto& entry : entries_) list.push_back(entry.name);
    return list;
  }

 private:
  template <typename>
  friend class OperationTable;

  struct Entry {
    std::string name;
    std::function<Json(Context&, std::string_view, const Json&)> run;
  };

  // Whether no parameter the page must pass follows one it may leave off.
  template <typename... Parameter>
  static constexpr bool left_off_only_at_the_end() {
    bool may_be_left_off = false;
    bool in_order = true;
    ((in_order = in_order && (operation_arguments::Reader<Parameter>::kMayBeLeftOff || !may_be_left_off),
      may_be_left_off = operation_arguments::Reader<Parameter>::kMayBeLeftOff),
     ...);
    return in_order;
  }

  template <typename Operation, typename... Parameter>
  void add_typed(std::string name, Operation operation, std::tuple<Parameter...>*) {
    static_assert(left_off_only_at_the_end<Parameter...>(), "only trailing parameters may be left off");
    entries_.push_back(Entry{std::move(name), [operation = std::move(operation)](
                                                  Context& context, std::string_view method, const Json& args) {
                               return run(operation, context, method, args, std::index_sequence_for<Parameter...>{},
                                          static_cast<std::tuple<Parameter...>*>(nullptr));
                             }});
  }

  template <typename Operation, typename... Parameter, std::size_t... Index>
  static Json run(const Operation& operation, Context& context, std::string_view method, const Json& args,
                  std::index_sequence<Index...>, std::tuple<Parameter...>*) {
    constexpr std::size_t required =
        (std::size_t{0} + ... + (operation_arguments::Reader<Parameter>::kMayBeLeftOff ? 0 : 1));
    if (args.size() < required || args.size() > sizeof...(Parameter))
      throw operation_arguments::wrong_count(method, args.size());
    // Braces read the arguments from the first, so the first wrong one is named.
    std::tuple<typename operation_arguments::Reader<Parameter>::Value...> values{
        operation_arguments::Reader<Parameter>::read(method, args, Index)...};
    using Result = decltype(std::invoke(operation, context, std::get<Index>(values)...));
    if constexpr (std::is_void_v<Result>) {
      std::invoke(operation, context, std::get<Index>(values)...);
      return Json();
    } else {
      return Json(std::invoke(operation, context, std::get<Index>(values)...));
    }
  }

  std::vector<Entry> entries_;
};

}  // namespace velmo
