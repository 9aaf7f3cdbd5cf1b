/*
 * Reads an optional byte count from the message, then has a blocking job test the folder for a
 * write of that size and answer with the path and the problem, or null.
 */
#include "lib/check_data_folder.h"

#include <cstdint>

#include "platform/folder_state.h"
#include "shell/command_arguments.h"
#include "shell/task_pool.h"

namespace quillock {

void check_data_folder(const Invocation& message, const Responder& responder, const std::string& folder) {
  std::uint64_t bytes = 0;
  if (message.args.is_object()) {
    auto found = message.args.find("bytes");
    if (found != message.args.end() && !found->is_null()) {
      // A count may be held as a signed integer, so those are taken when not negative: 5 passes,
      // while -1, 1.5 and "5" are rejected.
      if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<std::int64_t>() >= 0))
        return responder.reject(invalid_argument_error(message, "bytes", "expected a number of bytes"));
      bytes = found->get<std::uint64_t>();
    }
  }
  // A slow or hung disk must not hold the window.
  spawn_blocking([responder, folder, bytes] {
    auto problem = platform::folder_write_problem(folder, bytes);
    responder.resolve({{"path", folder}, {"problem", problem ? nlohmann::json(*problem) : nlohmann::json(nullptr)}});
  });
}

}  // namespace quillock
