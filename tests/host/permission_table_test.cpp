/*
 * Pins down which commands a page may call through the host. Admission goes through check_command,
 * which answers with a variant: a ResolvedScope when the command is admitted for that sender, or
 * the refusal text as a string. The tests then follow admitted commands further, comparing the
 * scope they carry and asking scope_admits about single values, and end with the glob matcher on
 * its own. The table tests share the one table from permission_table(), so a changed grant shows
 * up in the counts as well as in single cases.
 */
#include "config/permission_table.h"

#include <gtest/gtest.h>

namespace quillock {
namespace {

const CommandSender kMain{"main", "main", true};

// The key goes in whole, so a refused removal reads "Command plugin:fs|remove not allowed by ACL".
std::string acl(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

TEST(PermissionTable, CommandsBySenderAdmittedOrRefusedWithTheAclText) {
  struct Case {
    std::string key;
    CommandSender sender;
    bool admitted;
  };
  // Differs from kMain in its labels alone, while remote_page below differs only in the last flag,
  // so each refusal can be put down to a single condition.
  const CommandSender other_window{"settings", "settings", true};
  const CommandSender remote_page{"main", "main", false};
  const Case cases[] = {
      {"plugin:fs|read_file", kMain, true},
      {"plugin:fs|read_file", other_window, false},
      {"plugin:fs|read_file", remote_page, false},
      {"plugin:fs|write_file", kMain, true},
      {"plugin:fs|remove", kMain, false},
      {"plugin:fs|rename", kMain, false},
      {"plugin:fs|read_dir", kMain, false},
      {"plugin:window|title", kMain, true},
      {"plugin:window|set_title", kMain, false},
      {"plugin:window|close", kMain, false},
      {"plugin:app|version", kMain, true},
      {"plugin:app|exit", kMain, false},
      {"plugin:dialog|save", kMain, true},
      {"plugin:dialog|message", kMain, true},
      {"plugin:dialog|confirm", kMain, false},
      {"plugin:dialog|ask", kMain, false},
      {"plugin:log|log", kMain, false},
      {"plugin:clipboard-manager|read_text", kMain, true},
      {"plugin:clipboard-manager|write_text", other_window, false},
      {"plugin:clipboard-manager|read_image", kMain, false},
      {"plugin:clipboard-manager|write_html", kMain, false},
      {"plugin:http|fetch", kMain, true},
      {"plugin:http|fetch_read_body", remote_page, false},
      {"plugin:opener|open_url", kMain, true},
      {"plugin:opener|open_path", kMain, false},
      {"plugin:os|platform", kMain, true},
      {"plugin:biometric|status", kMain, false},
      {"plugin:http", kMain, false},
      {"plugin:", kMain, false},
      // The main window's label only, not a prefix or a case variant.
      {"plugin:os|arch", CommandSender{"main2", "main2", true}, false},
      {"plugin:os|arch", CommandSender{"Main", "Main", true}, false},
  };
  for (const auto& c : cases) {
    auto admission = check_command(permission_table(), c.key, c.sender);
    if (c.admitted) {
      EXPECT_TRUE(std::holds_alternative<ResolvedScope>(admission)) << c.key << " from " << c.sender.window_label;
    } else {
      // ASSERT stops the test here, because std::get below would throw if the command had been
      // admitted.
      ASSERT_TRUE(std::holds_alternative<std::string>(admission)) << c.key << " from " << c.sender.window_label;
      EXPECT_EQ(std::get<std::string>(admission), acl(c.key));
    }
  }
}

TEST(PermissionTable, HostCommandsNeedNoEntry) {
  for (const char* own : {"biometric_status", "biometric_store", "protect_text", "unprotect_text",
                          "forget_protection_key", "check_data_folder"})
    EXPECT_TRUE(std::holds_alternative<ResolvedScope>(check_command(permission_table(), own, kMain))) << own;
}

TEST(PermissionTable, HoldsTheResolvedCommandsAndNothingDenied) {
  const auto& table = permission_table();
  // The total is the sum of the per-service counts below, so one more command means changing two
  // numbers: this one and its service's.
  EXPECT_EQ(table.allowed.size(), 117u);
  EXPECT_TRUE(table.denied.empty());
  std::map<std::string, int> per_service;
  for (const auto& [key, grants] : table.allowed) {
    // "plugin:" is seven characters long. In "plugin:fs|read_file" the bar is at index 9, so two
    // characters are taken and the entry counts under "fs".
    ++per_service[key.substr(7, key.find('|') - 7)];
    const std::size_t expected = key == "plugin:opener|open_url" ? 2 : 1;
    ASSERT_EQ(grants.size(), expected) << key;
    for (const auto& g : grants) {
      EXPECT_EQ(g.window_labels, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(g.webview_labels.empty()) << key;
      EXPECT_TRUE(g.local_context) << key;
    }
  }
  const std::map<std::string, int> expected{{"app", 8},    {"clipboard-manager", 3},
                                            {"dialog", 3}, {"event", 4},
                                            {"fs", 4},     {"http", 6},
                                            {"image", 5},  {"menu", 22},
                                            {"opener", 2}, {"os", 7},
                                            {"path", 8},   {"resources", 1},
                                            {"tray", 12},  {"webview", 4},
                                            {"window", 28}};
  EXPECT_EQ(per_service, expected);
}

TEST(PermissionTable, ScopesOfTheGrants) {
  // std::get throws when the command is refused, so a lost grant ends the test with an exception
  // instead of passing as an empty scope.
  auto scope_of = [](const std::string& key) {
    return std::get<ResolvedScope>(check_command(permission_table(), key, kMain));
  };
  const std::vector<nlohmann::json> web{{{"url", "https://*:*/*"}}, {{"url", "http://*:*/*"}}};
  for (const char* cmd :
       {"fetch", "fetch_send", "fetch_write_body", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"})
    EXPECT_EQ(scope_of(std::string("plugin:http|") + cmd).allow, web) << cmd;
  for (const char* cmd : {"write_file", "read_file", "open", "write"})
    EXPECT_EQ(scope_of(std::string("plugin:fs|") + cmd).allow, (std::vector<nlohmann::json>{{{"path", "**"}}})) << cmd;
  // Two grants without a scope key: the opener's global scope, once.
  const std::vector<nlohmann::json> opener{
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  // Vectors compare in order, and the four entries must appear once each although open_url holds
  // two grants.
  EXPECT_EQ(scope_of("plugin:opener|open_url").allow, opener);
  EXPECT_TRUE(scope_of("plugin:dialog|save").allow.empty());
}

TEST(PermissionTable, ScopeMatching) {
  struct Case {
    const char* key;
    const char* field;
    const char* value;
    bool admitted;
  };
  // HTTP addresses are matched in their "scheme://host:port/path" form.
  const Case cases[] = {
      {"plugin:http|fetch", "url", "http://127.0.0.1:8080/api/sync?x=1", true},
      {"plugin:http|fetch", "url", "https://vault.example:443/", true},
      {"plugin:http|fetch", "url", "ftp://127.0.0.1:21/file", false},
      {"plugin:http|fetch", "url", "file://localhost:0/etc/passwd", false},
      {"plugin:http|fetch", "url", "https://vault.example/", false},  // no port: not the scope form
      {"plugin:opener|open_url", "url", "mailto:someone@example.com", true},
      {"plugin:opener|open_url", "url", "tel:+441234567", true},
      {"plugin:opener|open_url", "url", "https://example.com/a b", true},
      {"plugin:opener|open_url", "url", "file:///etc/passwd", false},
      {"plugin:opener|open_url", "url", "javascript:alert(1)", false},
      {"plugin:opener|open_url", "url", "smb://server/share", false},
      {"plugin:fs|write_file", "path", "/home/user/export.json", true},
      {"plugin:fs|write_file", "url", "/home/user/export.json", false},  // wrong field
  };
  for (const auto& c : cases) {
    auto scope = std::get<ResolvedScope>(check_command(permission_table(), c.key, kMain));
    EXPECT_EQ(scope_admits(scope, c.field, c.value), c.admitted) << c.key << " " << c.value;
  }
  ResolvedScope with_deny{{{{"path", "**"}}}, {{{"path", "/etc/*"}}}};
  EXPECT_FALSE(scope_admits(with_deny, "path", "/etc/shadow"));
  EXPECT_TRUE(scope_admits(with_deny, "path", "/tmp/etc/x"));
}

TEST(GlobMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star may stand for no characters, a question mark for exactly one. In "axxbxb" the star has
  // to pass the b at index 3 and settle on the last one, or text would be left over. The final row
  // has no b at all, so a matcher that tried every split for each star would do a great deal of
  // work before saying no.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "", false},
      {"*", "", true},
      {"**", "/any/path", true},
      {"a*b", "ab", true},
      {"a*b", "axxbxb", true},
      {"a*b", "axxbx", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"http://*", "http://x", true},
      {"http://*", "https://x", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace quillock
