/*
 * Turns the lowest credential kind found by the scan into its name, or none.
 */
#include "core/secrets.h"

#include "core/secret_kinds.h"
#include "core/secret_scan.h"

namespace sorn {

std::optional<std::string_view> has_secret(std::string_view text) {
  auto kind = lowest_kind_by_scan(text);
  if (!kind) return std::nullopt;
  // A found kind is below kSecretKindCount, so it stays within the names table.
  return SECRET_KIND_NAMES[*kind];
}

}  // namespace sorn
