// Handing freed heap memory back to the system.
#ifndef SPEECH_ENGINE_SERVER_SRC_STARTUP_FREE_HEAP_H_
#define SPEECH_ENGINE_SERVER_SRC_STARTUP_FREE_HEAP_H_

namespace speech_engine {

// Returns the free pages of every heap arena to the system, so that memory
// freed by loading or by a finished stream stops counting as resident; a
// later allocation faults them in again. Does nothing where the allocator
// offers no such call.
void ReleaseFreeHeap();

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STARTUP_FREE_HEAP_H_
