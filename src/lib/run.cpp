/*
 * Registers the services and the own commands on a builder, makes the context on a helper thread
 * that it waits for, and joins the two in the build step, whose result it runs. A failure to start
 * the thread, to obtain a context or to build goes to fail_process with a text naming the step.
 */
#include "lib/run.h"

#include <pthread.h>

#include <memory>
#include <optional>

#include "lib/invoke_key.h"
#include "platform/os_facts.h"
#include "services/services.h"

namespace quillock {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextThreadClosure {
  const assets::EmbeddedAssetTable* assets;
  // Empty until the thread stores its result, so the waiting side can tell a missing context from
  // a built one.
  std::shared_ptr<std::optional<AppContext>> slot;
};

void* context_thread(void* arg) {
  // Takes the closure over, so it is freed when this function returns; the creator deletes it only
  // if the thread never started.
  std::unique_ptr<ContextThreadClosure> closure(static_cast<ContextThreadClosure*>(arg));
  *closure->slot = build_app_context(*closure->assets);
  return nullptr;
}

}  // namespace

ShellOptions parse_options(const std::vector<std::string>& args) {
  ShellOptions options;
  for (const auto& a : args)
    if (a == "--automation") options.automation = true;
  return options;
}

AppContext build_context_on_thread(const assets::EmbeddedAssetTable& assets) {
  auto slot = std::make_shared<std::optional<AppContext>>();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  auto* closure = new ContextThreadClosure{&assets, slot};
  if (pthread_create(&thread, &attr, context_thread, closure) != 0) {
    delete closure;
    fail_process("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "ctx-generate");
  // The join lets the slot be read without a lock: the thread has finished writing by then.
  pthread_join(thread, nullptr);
  if (!slot->has_value()) fail_process("the application context was not built");
  return std::move(**slot);
}

AppBuilder host_app(std::string invoke_key, const OwnCommandPlatform& platform) {
  AppBuilder builder(std::move(invoke_key));
  builder.register_plugin(services::http_service());
  builder.register_plugin(services::clipboard_service());
  builder.register_plugin(services::opener_service());
  builder.register_plugin(services::dialog_service());
  builder.register_plugin(services::fs_service());
  builder.register_plugin(services::os_service(platform::os_facts()));
  register_own_commands(builder.commands(), platform);
  return builder;
}

void run(const ShellOptions& options) { run(options, desktop_platform()); }

void run(const ShellOptions& options, const OwnCommandPlatform& platform) {
  AppBuilder builder = host_app(make_invoke_key(), platform);
  AppContext context = build_context_on_thread(assets::embedded_assets());
  auto built = builder.build(std::move(context), options);
  // The error case goes first, since std::get for the App throws when the variant holds the text.
  if (auto* error = std::get_if<std::string>(&built)) fail_process("error while running the application: " + *error);
  std::get<std::unique_ptr<App>>(built)->run();
}

}  // namespace quillock
