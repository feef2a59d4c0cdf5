#include "shell/bridge.hpp"

#include <functional>
#include <optional>

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;

// A value's truth as the page means it: false, 0, "", [], {} and null are false.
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

struct Arguments {
  std::string_view method;
  const Json& values;

  void expect_count(std::size_t min, std::size_t max) const {
    if (values.size() < min || values.size() > max) {
      throw BridgeError(std::string(method) + ": 参数个数不对 (" + std::to_string(values.size()) + ")");
    }
  }
  const std::string& text(std::size_t index) const {
    if (!values[index].is_string())
      throw BridgeError(std::string(method) + ": 第 " + std::to_string(index + 1) + " 个参数应为文本");
    return values[index].get_ref<const std::string&>();
  }
  // A whole number from 1 up as a job number; nothing for any other number.
  std::optional<JobId> job_number(std::size_t index) const {
    const Json& value = values[index];
    if (value.is_number_unsigned()) return value.get<JobId>();
    if (value.is_number_integer()) return std::nullopt;
    if (!value.is_number_float())
      throw BridgeError(std::string(method) + ": 第 " + std::to_string(index + 1) + " 个参数应为数字");
    double number = value.get<double>();
    if (!(number >= 1 && number < 9007199254740992.0) || number != static_cast<double>(static_cast<JobId>(number)))
      return std::nullopt;
    return static_cast<JobId>(number);
  }
};

using Handler = std::function<Json(Api&, const Arguments&)>;

// {"ok", "msg"} as the original page knows it, and the job's "id" when one started.
Json download_answer(const DownloadAnswer& answer) {
  Json result{{"ok", answer.ok}, {"msg", answer.msg}};
  if (answer.id) result["id"] = *answer.id;
  return result;
}

const std::vector<std::pair<std::string, Handler>>& handlers() {
  static const std::vector<std::pair<std::string, Handler>> table = {
      {"download",
       [](Api& api, const Arguments& a) {
         a.expect_count(3, 3);
         return download_answer(api.download(a.text(0), truth_value(a.values[1]), a.text(2)));
       }},
      {"cancel",
       [](Api& api, const Arguments& a) {
         a.expect_count(1, 1);
         // A number that is no job's number names no running job.
         auto id = a.job_number(0);
         return Json(id && api.cancel(*id));
       }},
      // The same download for a page that can let the user pick the parts of a video in several parts.
      {"downloadChoosingParts",
       [](Api& api, const Arguments& a) {
         a.expect_count(3, 3);
         return download_answer(
             api.download(a.text(0), truth_value(a.values[1]), a.text(2), PartsHandling::OfferToPage));
       }},
      {"getDefaultPath",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return Json(api.getDefaultPath());
       }},
      {"pickFolder",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return Json(api.pickFolder());
       }},
      {"openFolder",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 1);
         api.openFolder(a.values.empty() ? std::string() : a.text(0));
         return Json();
       }},
      {"openFile",
       [](Api& api, const Arguments& a) {
         a.expect_count(1, 1);
         api.openFile(a.text(0));
         return Json();
       }},
      {"saveHistory",
       [](Api& api, const Arguments& a) {
         a.expect_count(1, 1);
         api.saveHistory(a.values[0]);
         return Json();
       }},
      {"loadHistory",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return api.loadHistory();
       }},
      {"quit",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         api.quit();
         return Json();
       }},
      {"getStorageStatus",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return api.getStorageStatus();
       }},
      {"getTools",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return api.getTools();
       }},
      {"updateTool",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         auto answer = api.updateTool();
         return Json{{"ok", answer.ok}, {"msg", answer.msg}};
       }},
      {"installFfmpeg",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         auto answer = api.installFfmpeg();
         return Json{{"ok", answer.ok}, {"msg", answer.msg}};
       }},
      {"rollbackTool",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         auto answer = api.rollbackTool();
         return Json{{"ok", answer.ok}, {"msg", answer.msg}};
       }},
      {"installToolFromFile",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         auto answer = api.installToolFromFile();
         return Json{{"ok", answer.ok}, {"msg", answer.msg}};
       }},
      {"getSettings",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return api.getSettings();
       }},
      {"saveSettings",
       [](Api& api, const Arguments& a) {
         a.expect_count(1, 1);
         return Json(api.saveSettings(a.values[0]));
       }},
      {"pickCookieFile",
       [](Api& api, const Arguments& a) {
         a.expect_count(0, 0);
         return Json(api.pickCookieFile());
       }},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& api_method_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& [name, handler] : handlers()) list.push_back(name);
    return list;
  }();
  return names;
}

Json call_api(Api& api, std::string_view method, const Json& args) {
  if (!args.is_array()) throw BridgeError(std::string(method) + ": 参数应为列表");
  for (const auto& [name, handler] : handlers()) {
    if (name != method) continue;
    try {
      return handler(api, Arguments{method, args});
    } catch (const BridgeError&) {
      throw;
    } catch (const std::exception& error) {
      throw BridgeError(error.what());
    }
  }
  throw BridgeError("未知的操作: " + std::string(method));
}

}  // namespace velmo
