// The demo model's grapheme-to-phoneme model: one state that reads any
// letter (either case) and writes its tone, so that any spelled word gets the
// letter rule's pronunciation (SpelledPronunciation()).
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_G2P_MODEL_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_G2P_MODEL_H_

#include <fst/fstlib.h>

namespace demo_model {

// A vector FST of standard arcs with grapheme (input) and phoneme (output)
// tables; id 1 of both is the cluster tie "|" and id 2 the deletion "_".
fst::StdVectorFst BuildDemoG2pModel();

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_G2P_MODEL_H_
