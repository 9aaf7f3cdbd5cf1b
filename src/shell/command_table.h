// The host's commands: one table, in which each layer registers its own
// commands once (the shell the window's, the services theirs as
// "plugin:<service>|<command>", the biometric layer and lib the host's own),
// and through which the router dispatches every command from the page. The
// page's bindings (web/host_bindings/) call exactly the names registered here,
// which a host test holds.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_table.h"
#include "shell/command.h"

namespace quillock {

// Where a command's work runs. Every answer reaches the page on the main loop.
enum class CommandThread {
  main_loop,                   // handled on the main loop, without blocking it
  blocking_pool,               // handed to the blocking pool; answered from there
  main_loop_or_blocking_pool,  // the main loop when what it needs is at hand, else the blocking pool
};

// A handler gets the invocation, the scope its grant resolved to (empty for
// the host's own commands, which no grant admits), and the responder.
using CommandHandler = std::function<void(Invocation, const ResolvedScope&, Responder)>;

struct HostCommand {
  std::string name;  // exactly as the page sends it
  CommandThread thread = CommandThread::main_loop;
  // The fixed texts it may fail with, beside its argument errors and the
  // texts it passes on from the system.
  std::vector<std::string> errors;
  CommandHandler handler;
};

class CommandTable {
 public:
  // A name registered before keeps its first entry; the second is a fault
  // of the build, named by `duplicates`.
  void add(HostCommand command);

  const HostCommand* find(std::string_view name) const;
  std::vector<std::string> names() const;  // in order of name
  const std::vector<std::string>& duplicates() const { return duplicates_; }

 private:
  std::map<std::string, HostCommand, std::less<>> commands_;
  std::vector<std::string> duplicates_;
};

}  // namespace quillock
