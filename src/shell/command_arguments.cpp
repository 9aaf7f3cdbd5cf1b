/*
 * Reads text arguments out of an invocation's JSON and words the errors for those that do not fit.
 * The readers return nullopt on success and the error text otherwise, so the result must be tested
 * before the value is used.
 */
#include "shell/command_arguments.h"

#include "platform/secret_memory.h"

namespace quillock {

std::string invalid_argument_error(const Invocation& message, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + message.name + "`: " + std::string(reason);
}

std::optional<std::string> command_string_argument(const Invocation& message, std::string_view key,
                                                   std::string& value) {
  auto invalid = [&](const std::string& reason) { return invalid_argument_error(message, key, reason); };
  // A null argument counts as present here and fails the type test below, with "invalid type:
  // null, expected a string".
  if (!message.args.is_object() || !message.args.contains(std::string(key)))
    return invalid("command " + message.name + " missing required key " + std::string(key));
  // The reader's message names the type only, never the value, which may be a secret.
  const auto& argument = message.args.at(std::string(key));
  if (!argument.is_string())
    return invalid("invalid type: " + std::string(argument.type_name()) + ", expected a string");
  value = argument.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> command_optional_string_argument(const Invocation& message, std::string_view key,
                                                            std::optional<std::string>& value) {
  // Cleared first, so that a value the caller held before does not survive an absent argument or
  // an error.
  value.reset();
  if (!message.args.is_object()) return std::nullopt;
  auto found = message.args.find(std::string(key));
  if (found == message.args.end() || found->is_null()) return std::nullopt;
  std::string text;
  if (auto error = command_string_argument(message, key, text)) return error;
  value = std::move(text);
  return std::nullopt;
}

void wipe_string_arguments(Invocation& message) {
  if (!message.args.is_object()) return;
  // The reference reaches the string inside the JSON itself, so the stored bytes are overwritten
  // and not a copy.
  for (auto& value : message.args)
    if (value.is_string()) platform::wipe_string(value.get_ref<std::string&>());
}

}  // namespace quillock
