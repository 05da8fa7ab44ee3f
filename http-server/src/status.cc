#include "http_server/status.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace http_server {
namespace {

// Appends `value` as the inside of a JSON string: double quote, backslash and
// the control characters below 0x20 are escaped, every other byte is copied.
void AppendJsonStringContent(const char* value, std::string& out) {
  if (value == nullptr) return;
  for (const char* c = value; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += *c;
        }
    }
  }
}

}  // namespace

Response HandleStatus(const Request&) {
  Response response;
  response.body = "{\"status\":\"ok\",\"c\":\"";
  AppendJsonStringContent(std::getenv("CONTAINER_ID"), response.body);
  response.body += "\",\"g\":\"";
  AppendJsonStringContent(std::getenv("GIT_COMMIT"), response.body);
  response.body += "\"}";
  return response;
}

}  // namespace http_server
