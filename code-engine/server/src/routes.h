#ifndef CODE_ENGINE_ROUTES_H_
#define CODE_ENGINE_ROUTES_H_

#include "http_server/app.h"
#include "model_loader.h"

// Registers "/api/status" (GET), "/api/rescore" (POST) and "/api/translate"
// (POST) over `registries`, which must outlive the app's run. A request body
// that does not parse is used with the fields read before the error. A pair
// that is not loaded for the route answers 200 with an empty body; a loaded
// one is handled under its mutex and answers 200 with the serialized
// response, 413 with a plain-text body naming the limit for a request beyond
// the limits of request_limits.h, or 503 when the request was cancelled
// part-way (its answer can no longer be delivered). Any other handler
// exception gives 500 (by the server).
// "/api/status" is a quick route: it is answered while every handler thread
// is busy.
void RegisterRoutes(http_server::App& app, ModelRegistries& registries);

// The handlers that RegisterRoutes installs for "/api/translate" and
// "/api/rescore": the answer to `request` over `registries`, as above.
http_server::Response ServeTranslate(const http_server::Request& request,
                                     ModelRegistries& registries);
http_server::Response ServeRescore(const http_server::Request& request,
                                   ModelRegistries& registries);

#endif  // CODE_ENGINE_ROUTES_H_
