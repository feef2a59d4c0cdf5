/*
 * Registers four page operations by name; each lambda captures nothing, receives the instance as
 * `self` and returns what the shared SiteAccount answers.
 */
#include "shell/account_operations.hpp"

namespace velmo {

void AccountOperations::describe(OperationTable<AccountOperations>& table) {
  table.add("getAccount", [](AccountOperations& self) { return self.account_->account(); });
  table.add("startQrLogin", [](AccountOperations& self) { return self.account_->start_qr_login(); });
  table.add("cancelQrLogin", [](AccountOperations& self) { return self.account_->cancel_qr_login(); });
  table.add("logout", [](AccountOperations& self) { return self.account_->log_out(); });
}

}  // namespace velmo
