#include "engine/list_run.hpp"

namespace velmo {

std::variant<ListListing, ListFailure> list_run_result(ListKind kind, int exit_status, const std::string& out,
                                                       const std::string& err) {
  if (exit_status != 0) return list_failure(kind, err, out);
  ListListing listing = list_listing(out);
  if (listing.entries.empty()) return empty_list_failure(kind);
  return listing;
}

}  // namespace velmo
