#ifndef CODE_ENGINE_ROUTES_H_
#define CODE_ENGINE_ROUTES_H_

#include "http_server/app.h"
#include "model_loader.h"

// Registers "/api/status" (GET), "/api/rescore" (POST) and "/api/translate"
// (POST) over `registries`, which must outlive the app's run. A request body
// that does not parse is used with the fields read before the error. A pair
// that is not loaded for the route answers 200 with an empty body; a loaded
// one is handled under its mutex and answers 200 with the serialized
// response. A handler exception gives 500 (by the server).
void RegisterRoutes(http_server::App& app, ModelRegistries& registries);

#endif  // CODE_ENGINE_ROUTES_H_
