#include "routes.h"

#include <string>

#include "http_server/status.h"
#include "rescore_handler.h"
#include "translate_handler.h"

namespace {

// Parses the body into a Request, calls `handle` with the pair's service and
// converter under the pair's mutex when `services` holds the pair, and
// answers the serialized Response (empty for a pair not held).
template <class Request, class Response, class Services, class Handle>
http_server::Response ServePair(const http_server::Request& http_request, Services& services,
                                ModelRegistries& registries, Handle handle) {
  Request request;
  // A body that does not parse is still used with what was read.
  (void)request.ParseFromString(http_request.body);
  Response response;
  const ModelKey key(request.model(), request.language());
  auto service = services.find(key);
  if (service != services.end()) {
    std::lock_guard<std::mutex> lock(registries.mutexes.at(key));
    response = handle(request, *service->second, *registries.converters.at(key));
  }
  http_server::Response reply;
  response.SerializeToString(&reply.body);
  return reply;
}

}  // namespace

void RegisterRoutes(http_server::App& app, ModelRegistries& registries) {
  app.QuickRoute("/api/status", http_server::HandleStatus);
  app.Route("/api/rescore", http_server::Method::kPost,
            [&registries](const http_server::Request& request) {
              return ServePair<code_engine::RescoringRequest, code_engine::RescoringResponse>(
                  request, registries.rescorers, registries, HandleRescore);
            });
  app.Route("/api/translate", http_server::Method::kPost,
            [&registries](const http_server::Request& request) {
              return ServePair<code_engine::TranslationRequest, code_engine::TranslationResponse>(
                  request, registries.translators, registries, HandleTranslate);
            });
}
