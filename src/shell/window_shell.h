// The window shell: the application builder and the GLib main loop around the
// window "main" (main_window.h), the app origin (app_scheme.h) and the
// command bridge (command_bridge.h). GTK and WebKit are touched only on the
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "config/app_context.h"
#include "shell/command_table.h"
#include "shell/service.h"

namespace quillock {

// Ends the process at once: message to stderr, non-zero exit, no unwinding.
[[noreturn]] void fail_process(const std::string& message);

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the main window
};

class App;

class AppBuilder {
 public:
  explicit AppBuilder(std::string invoke_key);

  AppBuilder& register_plugin(ServiceRegistration service);
  // The table the layers above register the host's own commands in; the
  // services' commands and the window's join it at `build`, which fails on a
  // name registered twice.
  CommandTable& commands() { return commands_; }

  std::variant<std::string, std::unique_ptr<App>> build(AppContext context, ShellOptions options);

  const std::vector<ServiceRegistration>& services() const { return services_; }

 private:
  std::string invoke_key_;
  std::vector<ServiceRegistration> services_;
  CommandTable commands_;
};

class App {
 public:
  ~App();
  // Every command the page may send, as dispatched.
  const CommandTable& commands() const;
  // Runs the main loop on the calling thread; ends the process when the
  // window closes.
  [[noreturn]] void run();

 private:
  friend class AppBuilder;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillock
