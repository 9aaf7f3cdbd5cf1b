#include "shell/page_renewal.h"

#include <glib.h>

#include <string>

#include "shell/command_arguments.h"

namespace quillock {

PageRenewal::PageRenewal(std::function<void()> renew) : renew_(std::move(renew)) {}

bool PageRenewal::handle(Invocation& message, const Responder& responder) {
  if (message.name == "take_page_handover") {
    std::optional<platform::SecretBuffer> taken = std::exchange(handover_, std::nullopt);
    if (!taken) {
      responder.resolve(nullptr);
    } else {
      std::string text(taken->view());
      responder.resolve(text);
      platform::wipe_string(text);
    }
    return true;
  }
  if (message.name != "renew_page") return false;
  auto handover = message.args.find("handover");
  if (handover == message.args.end() || !handover->is_string()) {
    responder.reject("invalid args `handover` for command `renew_page`: expected a text");
    return true;
  }
  if (!renewing_) {
    const auto& text = handover->get_ref<const std::string&>();
    handover_.emplace(text.data(), text.size());
    renewing_ = true;
    // After the answer, which is posted to the main loop before this.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<PageRenewal*>(data);
          self->renewing_ = false;
          self->renew_();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  wipe_string_arguments(message);
  responder.resolve(nullptr);
  return true;
}

}  // namespace quillock
