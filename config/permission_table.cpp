/*
 * Decides which plugin commands a page may call and returns the scope that limits them.
 * `build_table` expands the constant rows into maps once, on the first `permission_table` call.
 * `check_command` filters a command's grants by origin and label, then merges their command scopes
 * with the service's global scope. Admission does not test the concrete path or URL; that takes a
 * `scope_admits` call with the returned scope. Labels and scope values both go through
 * `glob_match`.
 */
#include "config/permission_table.h"

#include <array>

namespace quillock {

namespace {

// One row per admitted command. Every grant is for the window "main", no
// web-view pattern, and only for the app's own pages; the scope key names a
// command scope of `build_table`.
struct AllowedRow {
  std::string_view key;
  // Empty means the grant adds no command scope; the service's global scope can still apply.
  std::optional<std::uint64_t> scope_key;
  // Number of identical grants for the command. A second row with the same key would not add one,
  // because `build_table` assigns to the map and the later row replaces the earlier.
  int grants = 1;
};

// A scope key used here needs a record in `build_table`. `check_command` skips a key it cannot
// find, which leaves the command without those allow entries.
constexpr std::array kAllowed = {
    AllowedRow{"plugin:app|bundle_type", {}},
    AllowedRow{"plugin:app|identifier", {}},
    AllowedRow{"plugin:app|name", {}},
    AllowedRow{"plugin:app|register_listener", {}},
    AllowedRow{"plugin:app|remove_listener", {}},
    AllowedRow{"plugin:app|shell_version", {}},
    AllowedRow{"plugin:app|supports_multiple_windows", {}},
    AllowedRow{"plugin:app|version", {}},
    AllowedRow{"plugin:clipboard-manager|clear", {}},
    AllowedRow{"plugin:clipboard-manager|read_text", {}},
    AllowedRow{"plugin:clipboard-manager|write_text", {}},
    AllowedRow{"plugin:dialog|message", {}},
    AllowedRow{"plugin:dialog|open", {}},
    AllowedRow{"plugin:dialog|save", {}},
    AllowedRow{"plugin:event|emit", {}},
    AllowedRow{"plugin:event|emit_to", {}},
    AllowedRow{"plugin:event|listen", {}},
    AllowedRow{"plugin:event|unlisten", {}},
    AllowedRow{"plugin:fs|open", 1},
    AllowedRow{"plugin:fs|read_file", 2},
    AllowedRow{"plugin:fs|write", 1},
    AllowedRow{"plugin:fs|write_file", 1},
    AllowedRow{"plugin:http|fetch", 3},
    AllowedRow{"plugin:http|fetch_cancel", 4},
    AllowedRow{"plugin:http|fetch_cancel_body", 7},
    AllowedRow{"plugin:http|fetch_read_body", 6},
    AllowedRow{"plugin:http|fetch_send", 5},
    AllowedRow{"plugin:http|fetch_write_body", 8},
    AllowedRow{"plugin:image|from_bytes", {}},
    AllowedRow{"plugin:image|from_path", {}},
    AllowedRow{"plugin:image|new", {}},
    AllowedRow{"plugin:image|rgba", {}},
    AllowedRow{"plugin:image|size", {}},
    AllowedRow{"plugin:menu|append", {}},
    AllowedRow{"plugin:menu|create_default", {}},
    AllowedRow{"plugin:menu|get", {}},
    AllowedRow{"plugin:menu|insert", {}},
    AllowedRow{"plugin:menu|is_checked", {}},
    AllowedRow{"plugin:menu|is_enabled", {}},
    AllowedRow{"plugin:menu|items", {}},
    AllowedRow{"plugin:menu|new", {}},
    AllowedRow{"plugin:menu|popup", {}},
    AllowedRow{"plugin:menu|prepend", {}},
    AllowedRow{"plugin:menu|remove", {}},
    AllowedRow{"plugin:menu|remove_at", {}},
    AllowedRow{"plugin:menu|set_accelerator", {}},
    AllowedRow{"plugin:menu|set_as_app_menu", {}},
    AllowedRow{"plugin:menu|set_as_help_menu_for_nsapp", {}},
    AllowedRow{"plugin:menu|set_as_window_menu", {}},
    AllowedRow{"plugin:menu|set_as_windows_menu_for_nsapp", {}},
    AllowedRow{"plugin:menu|set_checked", {}},
    AllowedRow{"plugin:menu|set_enabled", {}},
    AllowedRow{"plugin:menu|set_icon", {}},
    AllowedRow{"plugin:menu|set_text", {}},
    AllowedRow{"plugin:menu|text", {}},
    // Granted twice (its own permission and the default set); both grants
    // are scope-less, so only the opener's global scope applies.
    AllowedRow{"plugin:opener|open_url", {}, 2},
    AllowedRow{"plugin:opener|reveal_item_in_dir", {}},
    AllowedRow{"plugin:os|arch", {}},
    AllowedRow{"plugin:os|exe_extension", {}},
    AllowedRow{"plugin:os|family", {}},
    AllowedRow{"plugin:os|locale", {}},
    AllowedRow{"plugin:os|os_type", {}},
    AllowedRow{"plugin:os|platform", {}},
    AllowedRow{"plugin:os|version", {}},
    AllowedRow{"plugin:path|basename", {}},
    AllowedRow{"plugin:path|dirname", {}},
    AllowedRow{"plugin:path|extname", {}},
    AllowedRow{"plugin:path|is_absolute", {}},
    AllowedRow{"plugin:path|join", {}},
    AllowedRow{"plugin:path|normalize", {}},
    AllowedRow{"plugin:path|resolve", {}},
    AllowedRow{"plugin:path|resolve_directory", {}},
    AllowedRow{"plugin:resources|close", {}},
    AllowedRow{"plugin:tray|get_by_id", {}},
    AllowedRow{"plugin:tray|new", {}},
    AllowedRow{"plugin:tray|remove_by_id", {}},
    AllowedRow{"plugin:tray|set_icon", {}},
    AllowedRow{"plugin:tray|set_icon_as_template", {}},
    AllowedRow{"plugin:tray|set_icon_with_as_template", {}},
    AllowedRow{"plugin:tray|set_menu", {}},
    AllowedRow{"plugin:tray|set_show_menu_on_left_click", {}},
    AllowedRow{"plugin:tray|set_temp_dir_path", {}},
    AllowedRow{"plugin:tray|set_title", {}},
    AllowedRow{"plugin:tray|set_tooltip", {}},
    AllowedRow{"plugin:tray|set_visible", {}},
    AllowedRow{"plugin:webview|get_all_webviews", {}},
    AllowedRow{"plugin:webview|internal_toggle_devtools", {}},
    AllowedRow{"plugin:webview|webview_position", {}},
    AllowedRow{"plugin:webview|webview_size", {}},
    AllowedRow{"plugin:window|activity_name", {}},
    AllowedRow{"plugin:window|available_monitors", {}},
    AllowedRow{"plugin:window|current_monitor", {}},
    AllowedRow{"plugin:window|cursor_position", {}},
    AllowedRow{"plugin:window|get_all_windows", {}},
    AllowedRow{"plugin:window|inner_position", {}},
    AllowedRow{"plugin:window|inner_size", {}},
    AllowedRow{"plugin:window|internal_toggle_maximize", {}},
    AllowedRow{"plugin:window|is_always_on_top", {}},
    AllowedRow{"plugin:window|is_closable", {}},
    AllowedRow{"plugin:window|is_decorated", {}},
    AllowedRow{"plugin:window|is_enabled", {}},
    AllowedRow{"plugin:window|is_focused", {}},
    AllowedRow{"plugin:window|is_fullscreen", {}},
    AllowedRow{"plugin:window|is_maximizable", {}},
    AllowedRow{"plugin:window|is_maximized", {}},
    AllowedRow{"plugin:window|is_minimizable", {}},
    AllowedRow{"plugin:window|is_minimized", {}},
    AllowedRow{"plugin:window|is_resizable", {}},
    AllowedRow{"plugin:window|is_visible", {}},
    AllowedRow{"plugin:window|monitor_from_point", {}},
    AllowedRow{"plugin:window|outer_position", {}},
    AllowedRow{"plugin:window|outer_size", {}},
    AllowedRow{"plugin:window|primary_monitor", {}},
    AllowedRow{"plugin:window|scale_factor", {}},
    AllowedRow{"plugin:window|scene_identifier", {}},
    AllowedRow{"plugin:window|theme", {}},
    AllowedRow{"plugin:window|title", {}},
};
// Must change together with the rows. It counts rows, not distinct keys.
static_assert(kAllowed.size() == 117);

// The field name must equal the one passed to `scope_admits`, or the entry never matches.
ScopeRecord any_path() { return ScopeRecord{{{{"path", "**"}}}, {}}; }
ScopeRecord http_and_https() { return ScopeRecord{{{{"url", "https://*:*/*"}}, {{"url", "http://*:*/*"}}}, {}}; }

PermissionTable build_table() {
  PermissionTable t;
  for (const auto& row : kAllowed) {
    // The values follow the field order of `CommandGrant`: scope key, window labels, web-view
    // labels, local context. The empty web-view list matches no label, so the window label alone
    // decides.
    const CommandGrant grant{row.scope_key, {"main"}, {}, true};
    t.allowed[std::string(row.key)] = std::vector<CommandGrant>(static_cast<std::size_t>(row.grants), grant);
  }
  t.command_scopes[1] = any_path();
  t.command_scopes[2] = any_path();
  // Each of the six HTTP commands has its own record with equal content, so one can be narrowed
  // without touching the others.
  for (std::uint64_t key = 3; key <= 8; ++key) t.command_scopes[key] = http_and_https();
  // Keyed by the service name, the text between "plugin:" and "|". It also reaches commands whose
  // grants carry no scope key.
  t.global_scopes["opener"] =
      ScopeRecord{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};
  return t;
}

// An empty pattern list matches nothing rather than everything.
bool label_matches(const std::vector<std::string>& patterns, const std::string& label) {
  for (const auto& p : patterns)
    if (glob_match(p, label)) return true;
  return false;
}

void append_scope(ResolvedScope& scope, const ScopeRecord& record) {
  scope.allow.insert(scope.allow.end(), record.allow.begin(), record.allow.end());
  scope.deny.insert(scope.deny.end(), record.deny.begin(), record.deny.end());
}

// Entries without the field, or with a value that is not a string, are passed over. The type test
// must come before `get_ref`, which throws on a mismatch.
bool any_entry_matches(const std::vector<nlohmann::json>& entries, std::string_view field, std::string_view value) {
  for (const auto& entry : entries) {
    auto it = entry.find(field);
    if (it != entry.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), value)) return true;
  }
  return false;
}

}  // namespace

// On a mismatch the latest '*' takes one more character and matching restarts behind it. With "*b"
// and "abb", the star first takes "a", and the first "b" matches but leaves text over. The star
// then takes "ab", and the last "b" completes the match.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear enough for short
  // patterns and never recursive on page-controlled text.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a '*' in the text cannot use up the pattern's star.
    // The star starts out matching nothing.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Once the text is used up, only stars may be left in the pattern: an empty text matches "*" but
  // not "?".
  return p == pattern.size();
}

// An empty allow list admits nothing, and a matching deny entry outweighs the allow entries.
bool scope_admits(const ResolvedScope& scope, std::string_view field, std::string_view value) {
  return any_entry_matches(scope.allow, field, value) && !any_entry_matches(scope.deny, field, value);
}

Admission check_command(const PermissionTable& table, std::string_view key, const CommandSender& sender) {
  // The empty scope returned here makes `scope_admits` refuse any value checked against it.
  if (!key.starts_with("plugin:")) return ResolvedScope{};
  const std::string refusal = "Command " + std::string(key) + " not allowed by ACL";
  const std::string k(key);
  // Collects the grants that apply to this sender. The pointers refer into the table, which must
  // stay unchanged while they are used.
  auto kept = [&](const std::map<std::string, std::vector<CommandGrant>>& map) {
    std::vector<const CommandGrant*> out;
    auto it = map.find(k);
    if (it == map.end()) return out;
    for (const auto& g : it->second) {
      // The two flags must be equal, so a grant for local pages does not serve a remote page, nor
      // the reverse. Denials are filtered by the same rule.
      if (g.local_context != sender.local_origin) continue;
      if (label_matches(g.webview_labels, sender.webview_label) || label_matches(g.window_labels, sender.window_label))
        out.push_back(&g);
    }
    return out;
  };
  // Denials come first, so one applicable denial refuses the command however many grants it has.
  if (!kept(table.denied).empty()) return refusal;
  auto grants = kept(table.allowed);
  if (grants.empty()) return refusal;
  ResolvedScope scope;
  for (const auto* g : grants) {
    if (!g->scope_key) continue;
    if (auto it = table.command_scopes.find(*g->scope_key); it != table.command_scopes.end())
      append_scope(scope, it->second);
  }
  const auto bar = k.find('|');
  // 7 is the length of "plugin:". For "plugin:fs|open" the bar is at 9, so two characters are
  // taken, "fs"; without a bar the whole rest is the service.
  const std::string service = k.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  if (auto it = table.global_scopes.find(service); it != table.global_scopes.end()) append_scope(scope, it->second);
  return scope;
}

const PermissionTable& permission_table() {
  // A function-local static is built once, even with concurrent first calls, and its address stays
  // valid for holders such as the application context.
  static const PermissionTable table = build_table();
  return table;
}

}  // namespace quillock
