#pragma once
// A private gpg key ring in a temporary folder, driven by the real gpg: keys made and
// exported, documents signed. Its agent is ended with it. A gpg that fails is a test
// failure, and the call answers empty text. Used by one thread.

#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace velmo::testing {

class GpgHome {
 public:
  GpgHome() = default;
  GpgHome(const GpgHome&) = delete;
  GpgHome& operator=(const GpgHome&) = delete;
  ~GpgHome();

  // A new key without passphrase, as `gpg --quick-gen-key`: `algorithm` such as
  // "rsa2048", `usage` such as "sign" or "cert". Answers its fingerprint.
  std::string generate_key(const std::string& user_id, const std::string& algorithm, const std::string& usage);
  void add_subkey(const std::string& fingerprint, const std::string& algorithm, const std::string& usage);
  // Gives the key's first subkey a new binding signature, `seconds_later` than now by
  // gpg's clock, with its usage changed: `toggles` as gpg's change-usage takes them,
  // such as "SE" to stop signing and start encrypting.
  void change_first_subkey_usage(const std::string& fingerprint, const std::string& toggles, int seconds_later);
  // The public key, binary or ASCII-armoured.
  std::string export_key(const std::string& fingerprint, bool armored);
  // A detached signature of `data` by `signer` (gpg picks its signing subkey, if it
  // has one); `options` go before --detach-sign: "--armor", "--digest-algo", "SHA512"...
  std::string sign(const std::string& signer, const std::string& data, const std::vector<std::string>& options);

 private:
  std::string run(const std::vector<std::string>& arguments);

  TempFolder folder_;
  int files_ = 0;
};

}  // namespace velmo::testing
