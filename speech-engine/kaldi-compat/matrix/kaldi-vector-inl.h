// Inline definitions for kaldi-vector.h that need the matrix classes.
#ifndef KALDI_MATRIX_KALDI_VECTOR_INL_H_
#define KALDI_MATRIX_KALDI_VECTOR_INL_H_

namespace kaldi {

template <typename Real>
std::ostream &operator<<(std::ostream &out, const VectorBase<Real> &v) {
  v.Write(out, false);
  return out;
}

template <typename Real>
std::istream &operator>>(std::istream &in, Vector<Real> &v) {
  v.Read(in, false);
  return in;
}

}  // namespace kaldi

#endif  // KALDI_MATRIX_KALDI_VECTOR_INL_H_
