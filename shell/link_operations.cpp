/*
 * Turns pasted text into a JSON array of accepted and refused records, in the order the pieces
 * stand. A piece with no recognised site is refused at once, a short link is first followed to its
 * target, and other links are used as they are. The HTTP client is made at the first short link
 * and reused for the rest of the call.
 */
#include "shell/link_operations.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "engine/pasted_text.hpp"
#include "engine/short_link.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kRequestLimit{10};
constexpr std::chrono::seconds kResolutionLimit{30};

// One request per redirect, each within what is left of the whole resolution's time.
ShortLinkFetch fetch_through(platform::HttpClient& client, std::string proxy) {
  // The deadline is fixed when the function is made, so all hops of one short link share it and
  // the next short link gets a new one. The client is held by reference and must outlive the
  // function.
  return [&client, proxy = std::move(proxy), deadline = Clock::now() + kResolutionLimit](
             const std::string& url) -> std::variant<ShortLinkHop, std::string> {
    // Rounds down to whole seconds, so less than one second left counts as none and no request
    // starts with a zero timeout. With 6 seconds left, a request gets 6 instead of 10.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::string("超过 30 秒仍未打开");
    platform::HttpRequest request;
    request.url = url;
    request.proxy = proxy;
    // Each redirect has to come back as a hop with its location; followed inside the client, it
    // would never reach resolve_short_link.
    request.follow_redirects = false;
    request.timeout = std::min(kRequestLimit, left);
    request.max_bytes = 1u << 20;
    auto outcome = client.get(request);
    if (auto* error = std::get_if<platform::HttpError>(&outcome)) return std::move(error->message);
    auto& response = std::get<platform::HttpResponse>(outcome);
    return ShortLinkHop{response.status, std::move(response.location)};
  };
}

Json refused(const std::string& text, const std::string& message) { return Json{{"text", text}, {"refused", message}}; }

Json accepted(const std::string& text, const SiteLink& site) {
  // A recognised link can still carry a refusal, which takes the place of the link fields.
  if (!site.refusal.empty()) return refused(text, site.refusal);
  return Json{{"text", text},
              {"link", site.link},
              {"kind", link_kind_key(site.kind)},
              {"name", link_kind_name(site.kind)},
              {"chosen", site.chosen_video}};
}

// A short link to what the text names elsewhere names the same thing twice.
bool names_an_earlier_one(const Json& answer, const std::string& link) {
  // Refused records have no link key and compare as an empty text.
  return std::any_of(answer.begin(), answer.end(),
                     [&](const Json& record) { return record.value("link", "") == link; });
}

}  // namespace

LinkOperations::LinkOperations(const std::string& settings_file, platform::HttpTestTrust trust)
    : settings_(settings::SettingsStore::shared(platform::path_from_utf8(settings_file))), trust_(std::move(trust)) {}

LinkOperations::Json LinkOperations::read_links(const std::string& text) const {
  Json answer = Json::array();
  std::optional<platform::HttpClient> client;
  for (const auto& piece : read_pasted(text)) {
    if (!piece.site) {
      answer.push_back(refused(piece.text, piece.refusal));
      continue;
    }
    std::variant<SiteLink, ShortLinkRefusal> target = *piece.site;
    if (piece.site->kind == LinkKind::short_link) {
      if (!client) client.emplace(trust_);
      // Read for each short link, so a proxy changed meanwhile applies from the next one.
      const auto proxy = settings_->update_settings().proxy;
      target = resolve_short_link(piece.site->link, fetch_through(*client, proxy));
    }
    if (const auto* refusal = std::get_if<ShortLinkRefusal>(&target)) {
      // A failed resolution is reported under the text that was pasted, and the remaining pieces
      // are still read.
      answer.push_back(refused(piece.text, refusal->message));
    } else if (!names_an_earlier_one(answer, std::get<SiteLink>(target).link)) {
      answer.push_back(accepted(piece.text, std::get<SiteLink>(target)));
    }
  }
  return answer;
}

void LinkOperations::describe(OperationTable<LinkOperations>& table) {
  table.add("readLinks", &LinkOperations::read_links);
}

}  // namespace velmo
