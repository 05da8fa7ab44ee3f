// The interface through which configuration structs register their options.
#ifndef KALDI_UTIL_OPTIONS_ITF_H_
#define KALDI_UTIL_OPTIONS_ITF_H_

#include <string>

#include "base/kaldi-types.h"

namespace kaldi {

// Ties each named option to a variable through its address. The pointer's type selects the
// overload, so a field must have one of the types listed here: an int64 field, for example, would
// not compile.
class OptionsItf {
 public:
  virtual void Register(const std::string &name, bool *ptr, const std::string &doc) = 0;
  virtual void Register(const std::string &name, int32 *ptr, const std::string &doc) = 0;
  virtual void Register(const std::string &name, uint32 *ptr, const std::string &doc) = 0;
  virtual void Register(const std::string &name, float *ptr, const std::string &doc) = 0;
  virtual void Register(const std::string &name, double *ptr, const std::string &doc) = 0;
  virtual void Register(const std::string &name, std::string *ptr, const std::string &doc) = 0;
  // Virtual, so an implementation can be deleted through an OptionsItf pointer.
  virtual ~OptionsItf() {}
};

}  // namespace kaldi

#endif  // KALDI_UTIL_OPTIONS_ITF_H_
