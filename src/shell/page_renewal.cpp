/*
 * Carries the hand-over text from a page that ends to the page that follows it. renew_page stores
 * the text and queues an idle callback, which either swaps in the spare view or calls renew_. A
 * page loaded by renew_ then collects the text with a plain take_page_handover. A spare's page may
 * ask before or after it is shown, so whichever of the two comes second triggers answer_spare. An
 * empty spare_mark_ means that no spare is pending.
 */
#include "shell/page_renewal.h"

#include <glib.h>

#include <string>

#include "config/app_origin.h"
#include "platform/random.h"
#include "shell/command_arguments.h"

namespace quillock {

namespace {

std::string new_mark() {
  std::uint8_t bytes[16];
  platform::fill_random(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string mark;
  // Each byte gives two digits, high half first: 0xa7 becomes "a7". The 16 bytes make 32
  // characters, none of which needs escaping in the address.
  for (std::uint8_t b : bytes) {
    mark += kHex[b >> 4];
    mark += kHex[b & 15];
  }
  return mark;
}

}  // namespace

PageRenewal::PageRenewal(std::function<void()> renew) : renew_(std::move(renew)) {}

void PageRenewal::use_spare_views(SpareView spare) { spare_view_ = std::move(spare); }

void PageRenewal::take_as_spare(const std::string& mark, const Responder& responder) {
  // With no spare pending the expected mark is empty, so the first test keeps an empty mark from
  // matching. A second request while one waits is refused, which keeps the stored responder from
  // being overwritten.
  if (spare_mark_.empty() || mark != spare_mark_ || spare_waiting_) {
    responder.reject("take_page_handover: not the spare page's mark");
    return;
  }
  spare_waiting_ = responder;
  if (spare_shown_) answer_spare();
}

// The spare's page waits for this answer before it reads anything of the store.
void PageRenewal::answer_spare() {
  // The exchange empties handover_, so the text is given out only once.
  std::optional<platform::SecretBuffer> taken = std::exchange(handover_, std::nullopt);
  std::string text = taken ? std::string(taken->view()) : std::string();
  nlohmann::json answer{{"handover", taken ? nlohmann::json(text) : nlohmann::json(nullptr)},
                        {"address", shown_address_}};
  std::exchange(spare_waiting_, std::nullopt)->resolve(std::move(answer));
  platform::wipe_string(text);
  // Without a mark this page cannot ask as a spare again, and prepare_page_renewal may start the
  // next spare.
  spare_mark_.clear();
  spare_shown_ = false;
}

void PageRenewal::prepare_page_renewal(const Responder& responder) {
  if (spare_view_ && spare_mark_.empty() && !renewing_) {
    spare_mark_ = new_mark();
    spare_view_->make(std::string(kAppUrl) + "?spare=" + spare_mark_);
  }
  responder.resolve(nullptr);
}

void PageRenewal::take_page_handover(const Invocation& message, const Responder& responder) {
  auto spare = message.args.find("spare");
  if (spare != message.args.end()) {
    if (spare->is_string())
      take_as_spare(spare->get<std::string>(), responder);
    else
      responder.reject("invalid args `spare` for command `take_page_handover`: expected a text");
    return;
  }
  std::optional<platform::SecretBuffer> taken = std::exchange(handover_, std::nullopt);
  if (!taken) {
    responder.resolve(nullptr);
  } else {
    std::string text(taken->view());
    responder.resolve(text);
    platform::wipe_string(text);
  }
}

void PageRenewal::renew_page(Invocation& message, const Responder& responder) {
  auto handover = message.args.find("handover");
  if (handover == message.args.end() || !handover->is_string()) {
    responder.reject("invalid args `handover` for command `renew_page`: expected a text");
    return;
  }
  if (!renewing_) {
    // This refers into `message`, so the copy must be made before the arguments are wiped below. A
    // repeated call skips this block but is still wiped and answered.
    const auto& text = handover->get_ref<const std::string&>();
    handover_.emplace(text.data(), text.size());
    renewing_ = true;
    // After the answer, which is posted to the main loop before this.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<PageRenewal*>(data);
          self->renewing_ = false;
          std::optional<std::string> shown;
          if (!self->spare_mark_.empty() && !self->spare_shown_) shown = self->spare_view_->swap_in();
          if (!shown) {
            // No live spare: its page, if any, went with it.
            self->spare_mark_.clear();
            self->spare_waiting_.reset();
            self->renew_();
            return G_SOURCE_REMOVE;
          }
          self->spare_shown_ = true;
          self->shown_address_ = *shown;
          // The page asked while still off screen; its answer had to wait for the hand-over and
          // the old view's address.
          if (self->spare_waiting_) self->answer_spare();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  wipe_string_arguments(message);
  responder.resolve(nullptr);
}

}  // namespace quillock
