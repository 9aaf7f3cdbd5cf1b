// The compiled-in table of platform-service commands the page may call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillock {

struct ScopeRecord {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct CommandGrant {
  std::optional<std::uint64_t> scope_key;
  std::vector<std::string> window_labels;   // glob patterns
  std::vector<std::string> webview_labels;  // glob patterns
  bool local_context = true;                // only the app's own pages
};

struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;
  std::map<std::string, ScopeRecord> global_scopes;
};

// Who sent a command.
struct CommandSender {
  std::string window_label;
  std::string webview_label;
  bool local_origin = false;  // the page is one of the app's own
};

// What a service may do once its command is admitted: the allow and deny
// lists of the matching grants' scopes plus the service's global scope.
struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// The refusal text, or the resolved scope of an admitted command.
using Admission = std::variant<std::string, ResolvedScope>;

// `key` is "plugin:<service>|<command>"; commands without that prefix are
// the host's own and are admitted without the table.
Admission check_command(const PermissionTable& table, std::string_view key, const CommandSender& sender);

// The table's pattern language: '*' matches any run of characters (also
// '/'), '?' one character, everything else itself. "**" therefore matches
// any path.
bool glob_match(std::string_view pattern, std::string_view text);

// True when `value` matches the `field` of an allow entry and of no deny
// entry, e.g. field "url" for the HTTP service and the opener, "path" for fs.
bool scope_admits(const ResolvedScope& scope, std::string_view field, std::string_view value);

const PermissionTable& permission_table();

}  // namespace quillock
