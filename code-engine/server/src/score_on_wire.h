#ifndef CODE_ENGINE_SCORE_ON_WIRE_H_
#define CODE_ENGINE_SCORE_ON_WIRE_H_

namespace code_engine {

// The score as a response carries it: a negative zero becomes zero, which
// the message then leaves out like any zero. Every other value, NaN
// included, is kept.
inline float ScoreOnWire(float score) { return score == 0.0f ? 0.0f : score; }

}  // namespace code_engine

#endif  // CODE_ENGINE_SCORE_ON_WIRE_H_
