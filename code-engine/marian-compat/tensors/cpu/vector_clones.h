#pragma once

// Compiles a function twice, for AVX2 and for the baseline instruction set,
// and picks the clone the CPU runs when the program loads. Loops the
// compiler vectorizes then use eight-float registers where available; the
// arithmetic per element stays the same, so both clones give equal results.
//
// ThreadSanitizer builds compile the baseline only: the loader picks clones
// before the sanitizer's runtime has started, and its instrumentation of the
// picking code would call into that runtime.
#if defined(__SANITIZE_THREAD__)
#define ORVANE_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_VECTOR_CLONES
#endif
#endif
#ifndef ORVANE_VECTOR_CLONES
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
