/*
 * Makes the four requests of the site's QR login and turns their answers into typed results. Each
 * public request method builds its request with request(), sends it and passes the outcome through
 * answer_of, which deals with transport, status and body; the method then reads the JSON's own
 * code. The small readers text_at, number_at and flag_at give an empty result for a missing or
 * mistyped field, so an unexpected answer ends as an error value or a default, not as an
 * exception.
 */
#include "account/qr_login.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "account/site_login_addresses.hpp"

namespace velmo::account {
namespace {

using Json = nlohmann::json;

constexpr const char* kOffline = "网络不可用，请检查网络连接后重试";
constexpr const char* kRefused = "请求被网站拒绝（412），请稍后再试";
constexpr const char* kUnreadable = "网站的回答无法识别，请稍后再试";
constexpr const char* kStopped = "已取消";
constexpr const char* kNoCredentials = "网站没有给出登录凭据，请重新扫码";
constexpr const char* kNotLoggedIn = "尚未登录";

constexpr std::chrono::seconds kTimeout(20);
// The site's answers are small; anything larger is not one of them.
constexpr std::uint64_t kMaxAnswer = 1u << 20;

// The poll's data.code values.
constexpr std::int64_t kLoggedIn = 0;
constexpr std::int64_t kExpired = 86038;
constexpr std::int64_t kScanned = 86090;
constexpr std::int64_t kNotScanned = 86101;
// nav's code for a session the site does not know.
constexpr std::int64_t kNavNotLoggedIn = -101;

// Keeps a URL's unreserved characters and writes other bytes as % and two hex digits: '=' is 0x3D
// and becomes %3D. So a key or token cannot end its parameter or begin another.
std::string percent_encoded(std::string_view text) {
  constexpr const char* hex_digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A plain char may be negative from 0x80 up, and byte >> 4 would then index before hex_digits.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_' || byte == '.' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 15];
    }
  }
  return out;
}

// The JSON answer of a request that got one, with the response it came in.
struct Answer {
  Json json;
  platform::HttpResponse response;
};

std::variant<Answer, LoginError> answer_of(platform::HttpOutcome outcome) {
  if (const auto* error = std::get_if<platform::HttpError>(&outcome)) {
    return LoginError{error->kind == platform::HttpError::Kind::stopped ? kStopped : kOffline};
  }
  auto& response = std::get<platform::HttpResponse>(outcome);
  if (response.status == 412) return LoginError{kRefused};
  if (response.status != 200) {
    return LoginError{"网站暂时无法回答（HTTP " + std::to_string(response.status) + "），请稍后再试"};
  }
  // The false turns parse exceptions off; a bad body gives a discarded value, tested next.
  Json json = Json::parse(response.body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return LoginError{kUnreadable};
  return Answer{std::move(json), std::move(response)};
}

std::string text_at(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Nothing is told apart from 0, because 0 is the site's code for success. A 0 written as text or
// as 0.0 gives nothing too.
std::optional<std::int64_t> number_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

bool flag_at(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The result may refer into the answer, which must outlive it. A missing data reads as a static
// null, from which the readers above give empty results.
const Json& data_of(const Json& answer) {
  static const Json missing;
  const auto found = answer.find("data");
  return found != answer.end() ? *found : missing;
}

// The site's own words for a refusal, or a general text when it gave none.
LoginError site_error(const Json& object, std::optional<std::int64_t> code) {
  // A message of "0" counts as none: code -400 with it gives the general text naming -400.
  std::string message = text_at(object, "message");
  if (message.empty() || message == "0") {
    message = "网站返回了错误（代码 " + (code ? std::to_string(*code) : std::string("?")) + "），请稍后再试";
  }
  return LoginError{std::move(message)};
}

}  // namespace

platform::HttpRequest QrLogin::request(std::string url, const std::vector<Cookie>& cookies,
                                       const platform::StopRequest* stop) const {
  platform::HttpRequest request;
  request.url = std::move(url);
  request.proxy = proxy_;
  request.timeout = kTimeout;
  request.max_bytes = kMaxAnswer;
  request.stop = stop;
  request.headers.emplace_back("Referer: https://www.bilibili.com/");
  if (!cookies.empty()) request.headers.push_back("Cookie: " + cookie_header_value(cookies));
  return request;
}

std::variant<QrCode, LoginError> QrLogin::generate(const platform::StopRequest* stop) {
  auto answer = answer_of(client_.get(request(std::string(kQrGenerateAddress), {}, stop)));
  if (auto* error = std::get_if<LoginError>(&answer)) return std::move(*error);
  const Json& json = std::get<Answer>(answer).json;
  const auto code = number_at(json, "code");
  // A missing code is an empty optional, which differs from 0, so it is an error too.
  if (code != 0) return site_error(json, code);
  QrCode qr{text_at(data_of(json), "url"), text_at(data_of(json), "qrcode_key")};
  if (qr.url.empty() || qr.key.empty()) return LoginError{kUnreadable};
  return qr;
}

// Two codes count here: the outer one says whether the request was taken, data.code what has
// become of the QR code.
PollState QrLogin::poll(const std::string& key, const platform::StopRequest* stop) {
  const std::string url = std::string(kQrPollAddress) + "?qrcode_key=" + percent_encoded(key);
  auto answer = answer_of(client_.get(request(url, {}, stop)));
  if (auto* error = std::get_if<LoginError>(&answer)) return poll::Failed{std::move(error->message)};
  auto& [json, response] = std::get<Answer>(answer);
  const auto code = number_at(json, "code");
  if (code != 0) return poll::Failed{site_error(json, code).message};
  const Json& data = data_of(json);
  const auto state = number_at(data, "code");
  if (state == kNotScanned) return poll::NotScanned{};
  if (state == kScanned) return poll::Scanned{};
  if (state == kExpired) return poll::Expired{};
  // Reached by unknown states and by an answer without data, whose state is empty.
  if (state != kLoggedIn) return poll::Failed{site_error(data, state).message};
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The cookies come in this answer's headers, which is why Answer keeps the response beside the
  // JSON.
  std::vector<Cookie> cookies = session_cookies_of(response.set_cookies, now);
  if (!cookie_value(cookies, kSessionCookie)) return poll::Failed{kNoCredentials};
  return poll::LoggedIn{std::move(cookies)};
}

std::variant<Account, LoginError> QrLogin::account(const std::vector<Cookie>& cookies,
                                                   const platform::StopRequest* stop) {
  auto answer = answer_of(client_.get(request(std::string(kNavAddress), cookies, stop)));
  if (auto* error = std::get_if<LoginError>(&answer)) return std::move(*error);
  const Json& json = std::get<Answer>(answer).json;
  const auto code = number_at(json, "code");
  const Json& data = data_of(json);
  // Comes before the general test below, which would make an error of -101.
  if (code == kNavNotLoggedIn || (code == 0 && !flag_at(data, "isLogin"))) return Account{};
  if (code != 0) return site_error(json, code);
  // A missing vipStatus is an empty optional, not 1, so the account is no member.
  return Account{true, text_at(data, "uname"), number_at(data, "vipStatus") == 1};
}

std::variant<std::monostate, LoginError> QrLogin::logout(const std::vector<Cookie>& cookies,
                                                         const platform::StopRequest* stop) {
  const auto csrf = cookie_value(cookies, kCsrfCookie);
  // The form must repeat the token from the cookie; without it nothing is sent.
  if (!csrf) return LoginError{kNotLoggedIn};
  auto answer = answer_of(
      client_.post_form(request(std::string(kLogoutAddress), cookies, stop), "biliCSRF=" + percent_encoded(*csrf)));
  if (auto* error = std::get_if<LoginError>(&answer)) return std::move(*error);
  const Json& json = std::get<Answer>(answer).json;
  const auto code = number_at(json, "code");
  if (code != 0) return site_error(json, code);
  return std::monostate{};
}

}  // namespace velmo::account
