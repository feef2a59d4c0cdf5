#pragma once
// What the page's link field holds, read before anything starts: readLinks(text)
// answers, in the order they stand, one record per link or id found in it:
//   {text, link, kind, name, chosen}  accepted: the normalised link (a short link's
//                                     target), the kind's protocol key and shown name,
//                                     the video a play page names or ""
//   {text, refused}                   refused, with the message the page shows
// Short links are resolved over the network, through the proxy in the user's settings.
//
// Threads: any thread but the UI thread (a short link blocks for up to about 30 s);
// several at once are fine.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/http_client.hpp"
#include "settings/settings_store.hpp"
#include "shell/operation_table.hpp"

namespace velmo {

class LinkOperations {
 public:
  using Json = nlohmann::ordered_json;

  // The proxy of each call is the one the settings store of `settings_file` holds
  // then; `trust` is a test's only.
  explicit LinkOperations(const std::string& settings_file, platform::HttpTestTrust trust = {});

  Json read_links(const std::string& text) const;

  static void describe(OperationTable<LinkOperations>& table);

 private:
  std::shared_ptr<settings::SettingsStore> settings_;
  platform::HttpTestTrust trust_;
};

}  // namespace velmo
