/*
 * Lifts the soft open file limit as far as needed and permitted, and treats failure as a warning,
 * not an error.
 */
#include "descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace http_server {

void RaiseDescriptorLimit(std::size_t needed, Logger& logger) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    logger.Log(LogLevel::kWarning,
               std::string("cannot read the open file limit: ") + std::strerror(errno));
    return;
  }
  const rlim_t wanted = static_cast<rlim_t>(needed);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    // Needing 5000 under a hard limit of 4096 gives 4096: a partial raise is still taken.
    const rlim_t reachable =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
    rlimit raised = limit;
    raised.rlim_cur = reachable;
    // `limit` changes only on success, so the check below judges the limit really in force,
    // whether the raise failed or fell short.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    logger.Log(LogLevel::kWarning, "the open file limit is " + std::to_string(limit.rlim_cur) +
                                       ", below the " + std::to_string(needed) +
                                       " that the connection cap needs");
  }
}

}  // namespace http_server
