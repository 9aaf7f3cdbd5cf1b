#include "platform/user_verifier_polkit.h"

#include <gio/gio.h>

#include <mutex>

#include "platform/glib_error.h"

namespace quillock::platform {

namespace {

constexpr char kAuthorityName[] = "org.freedesktop.PolicyKit1";
constexpr char kAuthorityPath[] = "/org/freedesktop/PolicyKit1/Authority";
constexpr char kAuthorityInterface[] = "org.freedesktop.PolicyKit1.Authority";
constexpr guint32 kAllowUserInteraction = 1;
// The availability check must not hold up the page for long; starting
// polkitd on demand fits well inside this.
constexpr int kAvailabilityTimeoutMs = 2000;

class PolkitVerifier final : public UserVerifier {
 public:
  explicit PolkitVerifier(std::optional<std::string> bus_address) : bus_address_(std::move(bus_address)) {}
  ~PolkitVerifier() override {
    if (connection_) g_object_unref(connection_);
  }

  std::string kind() const override { return "polkit"; }

  bool available() override {
    GError* raw = nullptr;
    GDBusConnection* bus = connection(&raw);
    if (!bus) {
      g_clear_error(&raw);
      return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kAuthorityName, kAuthorityPath, kAuthorityInterface, "EnumerateActions", g_variant_new("(s)", ""),
        G_VARIANT_TYPE("(a(ssssssuuua{ss}))"), G_DBUS_CALL_FLAGS_NONE, kAvailabilityTimeoutMs, nullptr, &raw);
    g_object_unref(bus);
    if (!reply) {
      g_clear_error(&raw);
      return false;
    }
    bool known = false;
    GVariant* actions = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, actions);
    while (GVariant* action = g_variant_iter_next_value(&iter)) {
      const gchar* id = nullptr;
      g_variant_get_child(action, 0, "&s", &id);
      if (id && kUnlockAction == id) known = true;
      g_variant_unref(action);
    }
    g_variant_unref(actions);
    g_variant_unref(reply);
    return known;
  }

  VerificationOutcome verify(const std::string&, const std::optional<std::string>&) override {
    // polkit refuses caller-supplied details (the prompt's message) from
    // unprivileged processes and its agents place their own dialog, so the
    // prompt shows the action's message from the policy file.
    GError* raw = nullptr;
    GDBusConnection* bus = connection(&raw);
    if (!bus) {
      GErrorPtr error(raw);
      return glib_error_text(error.get());
    }
    // The subject is our own connection: the bus vouches for its process and
    // user, which a pid sent by us could not.
    GVariantBuilder subject_details;
    g_variant_builder_init(&subject_details, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subject_details, "{sv}", "name",
                          g_variant_new_string(g_dbus_connection_get_unique_name(bus)));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    GVariant* params = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subject_details,
                                     std::string(kUnlockAction).c_str(), &details, kAllowUserInteraction, "");
    // No time limit: the prompt stays open for as long as the user takes.
    GVariant* reply = g_dbus_connection_call_sync(bus, kAuthorityName, kAuthorityPath, kAuthorityInterface,
                                                  "CheckAuthorization", params, G_VARIANT_TYPE("((bba{ss}))"),
                                                  G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &raw);
    g_object_unref(bus);
    if (!reply) {
      GErrorPtr error(raw);
      return glib_error_text(error.get());
    }
    gboolean authorized = FALSE;
    gboolean challenge = FALSE;
    g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, nullptr);
    g_variant_unref(reply);
    // Dismissed, refused, or no authentication agent: all not verified.
    return authorized ? Verification::verified : Verification::not_verified;
  }

 private:
  // A new reference to the bus connection, made on first use and again
  // after the bus went away.
  GDBusConnection* connection(GError** error) {
    std::lock_guard lock(mutex_);
    if (connection_ && g_dbus_connection_is_closed(connection_)) g_clear_object(&connection_);
    if (!connection_) {
      if (bus_address_)
        connection_ = g_dbus_connection_new_for_address_sync(
            bus_address_->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error);
      else
        connection_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
      if (!connection_) return nullptr;
      g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    return G_DBUS_CONNECTION(g_object_ref(connection_));
  }

  std::optional<std::string> bus_address_;
  std::mutex mutex_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<UserVerifier> make_polkit_verifier(std::optional<std::string> bus_address) {
  return std::make_unique<PolkitVerifier>(std::move(bus_address));
}

}  // namespace quillock::platform
