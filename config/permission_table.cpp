#include "config/permission_table.h"

namespace quillock {

namespace {

bool label_matches(const std::vector<std::string>& patterns, const std::string& label) {
  for (const auto& p : patterns)
    if (p == label || p == "*") return true;
  return false;
}

CommandGrant main_window() { return CommandGrant{std::nullopt, {"main"}, {}, true}; }

}  // namespace

Admission check_command(const PermissionTable& table, std::string_view key, const CommandSender& sender) {
  if (!key.starts_with("plugin:")) return ResolvedScope{};
  const std::string refusal = "Command " + std::string(key) + " not allowed by ACL";
  std::string k(key);
  auto kept = [&](const std::map<std::string, std::vector<CommandGrant>>& map) {
    std::vector<const CommandGrant*> out;
    auto it = map.find(k);
    if (it == map.end()) return out;
    for (const auto& g : it->second) {
      if (g.local_context != sender.local_origin) continue;
      if (label_matches(g.webview_labels, sender.webview_label) || label_matches(g.window_labels, sender.window_label))
        out.push_back(&g);
    }
    return out;
  };
  if (!kept(table.denied).empty()) return refusal;
  auto grants = kept(table.allowed);
  if (grants.empty()) return refusal;
  ResolvedScope scope;
  for (const auto* g : grants) {
    if (!g->scope_key) continue;
    auto it = table.command_scopes.find(*g->scope_key);
    if (it == table.command_scopes.end()) continue;
    scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
    scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
  }
  std::string service = k.substr(7, k.find('|') == std::string::npos ? std::string::npos : k.find('|') - 7);
  if (auto it = table.global_scopes.find(service); it != table.global_scopes.end()) {
    scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
    scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
  }
  return scope;
}

// Placeholder until the full table lands: only what the page scripts need.
const PermissionTable& permission_table() {
  static const PermissionTable table = [] {
    PermissionTable t;
    t.allowed["plugin:dialog|message"] = {main_window()};
    t.allowed["plugin:opener|open_url"] = {main_window(), main_window()};
    t.global_scopes["opener"] = ScopeRecord{
        {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};
    return t;
  }();
  return table;
}

}  // namespace quillock
