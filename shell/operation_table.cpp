/*
 * Checks and reads single arguments of a page call for the readers of OperationTable. The
 * functions index `args` without a bounds check, so the argument count must be checked first, as
 * OperationTable::run does. A value of the wrong type throws BridgeError, while a number unfit to
 * name a job gives an empty JobNumber that the operation itself has to handle.
 */
#include "shell/operation_table.hpp"

#include <cstdint>

namespace velmo::operation_arguments {

bool truth_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return true;
  }
}

BridgeError wrong_count(std::string_view method, std::size_t count) {
  return BridgeError(std::string(method) + ": 参数个数不对 (" + std::to_string(count) + ")");
}

const std::string& text(std::string_view method, const Json& args, std::size_t index) {
  if (!args[index].is_string())
    throw BridgeError(std::string(method) + ": 第 " + std::to_string(index + 1) + " 个参数应为文本");
  return args[index].get_ref<const std::string&>();
}

JobNumber job_number(std::string_view method, const Json& args, std::size_t index) {
  const Json& value = args[index];
  if (value.is_number_unsigned()) return JobNumber{value.get<JobId>()};
  // is_number_integer also holds for unsigned values, so this test must come second. Parsed JSON
  // has the signed type only for numbers written with a minus sign.
  if (value.is_number_integer()) return JobNumber{};
  if (!value.is_number_float())
    throw BridgeError(std::string(method) + ": 第 " + std::to_string(index + 1) + " 个参数应为数字");
  // 3.0 names job 3, while 2.5, 0.0 and NaN name none. The range is tested before the cast,
  // because casting a double that JobId cannot hold is undefined.
  const double number = value.get<double>();
  // Above 2^53 a double no longer holds every whole number, so it names no job exactly.
  if (!(number >= 1 && number < 9007199254740992.0) || number != static_cast<double>(static_cast<JobId>(number)))
    return JobNumber{};
  return JobNumber{static_cast<JobId>(number)};
}

}  // namespace velmo::operation_arguments
