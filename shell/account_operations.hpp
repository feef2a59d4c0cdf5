#pragma once
// The site account as the page reaches it (see shell/site_account.hpp): getAccount,
// startQrLogin, cancelQrLogin, logout.
//
// Threads: any thread except the UI thread; each call blocks for one request to the
// site at most. start_qr_login throws the text to show when no code came.

#include <memory>
#include <nlohmann/json.hpp>

#include "shell/operation_table.hpp"
#include "shell/site_account.hpp"

namespace velmo {

class AccountOperations {
 public:
  using Json = nlohmann::ordered_json;

  explicit AccountOperations(std::shared_ptr<SiteAccount> account) : account_(std::move(account)) {}

  static void describe(OperationTable<AccountOperations>& table);

 private:
  std::shared_ptr<SiteAccount> account_;
};

}  // namespace velmo
