// The process-wide objects of the "/stream/" route, taken from the loaded
// models.
#ifndef SPEECH_ENGINE_SERVER_SRC_STARTUP_STREAM_RESOURCES_H_
#define SPEECH_ENGINE_SERVER_SRC_STARTUP_STREAM_RESOURCES_H_

#include "loaded_models.h"
#include "speech_engine_stream.h"

namespace speech_engine {

// What every stream reads; models must outlive the streams.
StreamResources StreamResourcesOf(const LoadedModels &models);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STARTUP_STREAM_RESOURCES_H_
