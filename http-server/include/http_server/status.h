#ifndef HTTP_SERVER_STATUS_H_
#define HTTP_SERVER_STATUS_H_

#include "http_server/http_route.h"

namespace http_server {

// Handler of GET "/api/status": 200 with the one-line JSON object
// {"status":"ok","c":"<CONTAINER_ID>","g":"<GIT_COMMIT>"}, the environment
// read on every call (an unset variable gives the empty string). Double
// quotes, backslashes and control characters in the values are escaped as
// JSON requires; other bytes are copied unchanged.
Response HandleStatus(const Request& request);

}  // namespace http_server

#endif  // HTTP_SERVER_STATUS_H_
