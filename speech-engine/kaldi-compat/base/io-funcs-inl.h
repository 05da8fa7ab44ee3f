// Template definitions for io-funcs.h.
#ifndef KALDI_BASE_IO_FUNCS_INL_H_
#define KALDI_BASE_IO_FUNCS_INL_H_

#include <algorithm>
#include <limits>
#include <type_traits>

namespace kaldi {

// Moves integers and vectors of integers or integer pairs between a stream and memory, in binary
// or text form, with each writer matched by a reader that expects exactly its layout. Binary data
// starts with a byte giving the element size, so a reader can refuse a type of another width
// before touching the payload. Numbers go out in the machine's own byte order. The vector readers
// fill a temporary and swap it into the caller's vector only after a complete read. Failures are
// reported through KALDI_ERR, after the stream state is cleared where a position is needed.
template <class T>
void WriteBasicType(std::ostream &os, bool binary, T t) {
  static_assert(std::is_integral<T>::value, "WriteBasicType needs an integer type");
  if (binary) {
    // The sign of the size byte tells signed from unsigned: int32 gives 4, uint32 gives -4, uint8
    // gives -1.
    char len_c = (std::numeric_limits<T>::is_signed ? 1 : -1) * static_cast<char>(sizeof(t));
    os.put(len_c);
    os.write(reinterpret_cast<const char *>(&t), sizeof(t));
  } else {
    // A one-byte integer would be streamed as a character, so it is widened first: 65 is written
    // as "65 " and not as "A ".
    if (sizeof(t) == 1)
      os << static_cast<int16>(t) << " ";
    else
      os << t << " ";
  }
  if (os.fail()) KALDI_ERR << "Write failure in WriteBasicType.";
}

template <class T>
void ReadBasicType(std::istream &is, bool binary, T *t) {
  static_assert(std::is_integral<T>::value, "ReadBasicType needs an integer type");
  if (binary) {
    int len_c_in = is.get();
    // Checked on the int, before narrowing: the size byte of a one-byte unsigned type arrives as
    // 255 here and would be the same as end of stream once it is a char.
    if (len_c_in == -1) KALDI_ERR << "ReadBasicType: encountered end of stream.";
    char len_c = static_cast<char>(len_c_in);
    char len_c_expected =
        (std::numeric_limits<T>::is_signed ? 1 : -1) * static_cast<char>(sizeof(*t));
    // Both width and signedness must match; no conversion is tried, so an int32 cannot be read
    // into an int64 or a uint32.
    if (len_c != len_c_expected) {
      KALDI_ERR << "ReadBasicType: did not get expected integer type, " << static_cast<int>(len_c)
                << " vs. " << static_cast<int>(len_c_expected)
                << ".  You can change this code to successfully read it later, if needed.";
    }
    is.read(reinterpret_cast<char *>(t), sizeof(*t));
  } else {
    // Parsed as a number through int16, then range-checked. For int8 the text "200" sets failbit
    // and ends in the error below, leaving *t untouched.
    if (sizeof(*t) == 1) {
      int16 i;
      is >> i;
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
        is.setstate(std::ios::failbit);
      else
        *t = static_cast<T>(i);
    } else {
      is >> *t;
    }
  }
  if (is.fail()) {
    // tellg() returns -1 on a failed stream, so the state is cleared before the position and next
    // byte are taken for the message.
    is.clear();
    std::streamoff pos = is.tellg();
    int next = is.peek();
    KALDI_ERR << "Read failure in ReadBasicType, file position is " << pos << ", next char is "
              << next;
  }
}

// Binary layout is one size byte, an int32 element count, then the raw elements: three int32
// values take 1 + 4 + 12 = 17 bytes. Text looks like "[ 1 2 3 ]" and a newline. Unlike in
// WriteBasicType, the size byte is not negated for unsigned types.
template <class T>
void WriteIntegerVector(std::ostream &os, bool binary, const std::vector<T> &v) {
  static_assert(std::is_integral<T>::value, "WriteIntegerVector needs an integer type");
  if (binary) {
    char sz = sizeof(T);
    os.write(&sz, 1);
    int32 vecsz = static_cast<int32>(v.size());
    os.write(reinterpret_cast<const char *>(&vecsz), sizeof(vecsz));
    // An empty vector ends after the count; its data() may be null.
    if (vecsz != 0) os.write(reinterpret_cast<const char *>(v.data()), sizeof(T) * vecsz);
  } else {
    os << "[ ";
    for (const T &x : v) {
      if (sizeof(T) == 1)
        os << static_cast<int16>(x) << " ";
      else
        os << x << " ";
    }
    os << "]\n";
  }
  if (os.fail()) KALDI_ERR << "Write failure in WriteIntegerVector.";
}

template <class T>
void ReadIntegerVector(std::istream &is, bool binary, std::vector<T> *v) {
  static_assert(std::is_integral<T>::value, "ReadIntegerVector needs an integer type");
  KALDI_ASSERT(v != nullptr);
  if (binary) {
    // Only peeked at, so a mismatch is reported with the stream still standing at the size byte.
    int sz = is.peek();
    if (sz == static_cast<int>(sizeof(T))) {
      is.get();
    } else {
      KALDI_ERR << "ReadIntegerVector: expected to see type of size " << sizeof(T)
                << ", saw instead " << sz << ", at file position " << is.tellg();
    }
    int32 vecsz = 0;
    is.read(reinterpret_cast<char *>(&vecsz), sizeof(vecsz));
    // A negative count or a truncated stream skips this block and reaches the common error at the
    // end.
    if (!is.fail() && vecsz >= 0) {
      // Grows in bounded steps so that a corrupt count fails on the data,
      // not on a huge allocation.
      std::vector<T> tmp;
      const int32 kChunk = 1 << 20;
      for (int32 done = 0; done < vecsz && !is.fail();) {
        // With a count of 2500000 the steps are 1048576, 1048576 and 402848 elements; a stream
        // that ends early stops the loop after the step that failed.
        int32 n = std::min(kChunk, vecsz - done);
        tmp.resize(static_cast<size_t>(done) + n);
        is.read(reinterpret_cast<char *>(tmp.data() + done), sizeof(T) * n);
        done += n;
      }
      if (!is.fail()) {
        // The swap comes last, so a failed binary read leaves *v as it was.
        v->swap(tmp);
        return;
      }
    }
  } else {
    std::vector<T> tmp;
    is >> std::ws;
    if (is.peek() != static_cast<int>('[')) {
      KALDI_ERR << "ReadIntegerVector: expected to see [, saw " << is.peek()
                << ", at file position " << is.tellg();
    }
    is.get();
    is >> std::ws;
    // Whitespace is skipped after the bracket and after each number, so this test sees either the
    // closing bracket or the start of the next number. "[ ]" gives an empty vector.
    while (is.peek() != static_cast<int>(']')) {
      if (sizeof(T) == 1) {
        int16 next;
        is >> next >> std::ws;
        if (is.fail() || next < std::numeric_limits<T>::min() ||
            next > std::numeric_limits<T>::max())
          break;
        tmp.push_back(static_cast<T>(next));
      } else {
        T next;
        is >> next >> std::ws;
        // Also ends the loop when the input stops before the closing bracket, as the extraction
        // then fails.
        if (is.fail()) break;
        tmp.push_back(next);
      }
    }
    if (!is.fail() && is.peek() == static_cast<int>(']')) {
      // Takes the bracket only; the newline the writer put after it stays in the stream for the
      // next reader to skip.
      is.get();
      v->swap(tmp);
      return;
    }
  }
  is.clear();
  KALDI_ERR << "ReadIntegerVector: read failure at file position " << is.tellg();
}

// Same header as WriteIntegerVector, but the count is of pairs, not of single integers. Text joins
// each pair with a comma: "[ 1,2 3,4 ]".
template <class T>
void WriteIntegerPairVector(std::ostream &os, bool binary, const std::vector<std::pair<T, T> > &v) {
  static_assert(std::is_integral<T>::value, "WriteIntegerPairVector needs an integer type");
  if (binary) {
    char sz = sizeof(T);
    os.write(&sz, 1);
    int32 vecsz = static_cast<int32>(v.size());
    os.write(reinterpret_cast<const char *>(&vecsz), sizeof(vecsz));
    // Members are written one at a time, so the format does not depend on how std::pair is laid
    // out in memory.
    for (const auto &p : v) {
      os.write(reinterpret_cast<const char *>(&p.first), sizeof(T));
      os.write(reinterpret_cast<const char *>(&p.second), sizeof(T));
    }
  } else {
    os << "[ ";
    for (const auto &p : v) {
      if (sizeof(T) == 1)
        os << static_cast<int16>(p.first) << ',' << static_cast<int16>(p.second) << ' ';
      else
        os << p.first << ',' << p.second << ' ';
    }
    os << "]\n";
  }
  if (os.fail()) KALDI_ERR << "Write failure in WriteIntegerPairVector.";
}

template <class T>
void ReadIntegerPairVector(std::istream &is, bool binary, std::vector<std::pair<T, T> > *v) {
  static_assert(std::is_integral<T>::value, "ReadIntegerPairVector needs an integer type");
  KALDI_ASSERT(v != nullptr);
  std::vector<std::pair<T, T> > tmp;
  if (binary) {
    int sz = is.peek();
    if (sz == static_cast<int>(sizeof(T))) {
      is.get();
    } else {
      KALDI_ERR << "ReadIntegerPairVector: expected to see type of size " << sizeof(T)
                << ", saw instead " << sz << ", at file position " << is.tellg();
    }
    int32 vecsz = 0;
    is.read(reinterpret_cast<char *>(&vecsz), sizeof(vecsz));
    // Pairs are appended as they arrive, so memory grows with the data really present and not with
    // the count claimed in the header.
    for (int32 i = 0; i < vecsz && !is.fail(); i++) {
      std::pair<T, T> p;
      is.read(reinterpret_cast<char *>(&p.first), sizeof(T));
      is.read(reinterpret_cast<char *>(&p.second), sizeof(T));
      if (!is.fail()) tmp.push_back(p);
    }
    // A negative count runs the loop zero times and would look like an empty vector without the
    // second test.
    if (!is.fail() && vecsz >= 0) {
      v->swap(tmp);
      return;
    }
  } else {
    is >> std::ws;
    if (is.peek() != static_cast<int>('[')) {
      KALDI_ERR << "ReadIntegerPairVector: expected to see [, saw " << is.peek()
                << ", at file position " << is.tellg();
    }
    is.get();
    is >> std::ws;
    while (is.peek() != static_cast<int>(']')) {
      // Read as int64 whatever T is, so that one-byte types are parsed as numbers and not as
      // characters.
      int64 first, second;
      char comma;
      is >> first >> comma >> second >> std::ws;
      if (is.fail() || comma != ',') {
        // Forces the failure path: after "[ 1;2 ]" the stream itself is good and stands at the
        // closing bracket, so the check below would otherwise accept the input.
        is.setstate(std::ios::failbit);
        break;
      }
      tmp.push_back(std::make_pair(static_cast<T>(first), static_cast<T>(second)));
    }
    if (!is.fail() && is.peek() == static_cast<int>(']')) {
      is.get();
      v->swap(tmp);
      return;
    }
  }
  is.clear();
  KALDI_ERR << "ReadIntegerPairVector: read failure at file position " << is.tellg();
}

}  // namespace kaldi

#endif  // KALDI_BASE_IO_FUNCS_INL_H_
