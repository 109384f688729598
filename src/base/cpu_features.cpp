/*
 * Queries the processor through compiler builtins once and hands every caller a reference to that
 * one result.
 */
#include "cpu_features.h"

namespace coopt {
namespace {

CpuFeatures probe() {
  CpuFeatures found;
#if defined(__GNUC__) && defined(__x86_64__)
  found.avx2 = __builtin_cpu_supports("avx2");
  found.fma = __builtin_cpu_supports("fma");
  found.avx512f = __builtin_cpu_supports("avx512f");
  found.avx512dq = __builtin_cpu_supports("avx512dq");
  found.bmi2 = __builtin_cpu_supports("bmi2");
#endif
  return found;
}

}  // namespace

const CpuFeatures& cpu_features() {
  // Concurrent first callers wait here until the single probe has finished.
  static const CpuFeatures features = probe();
  return features;
}

}  // namespace coopt
