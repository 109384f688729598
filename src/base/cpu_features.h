// What the processor running us offers beyond the baseline the library is
// compiled for: probed once, read by every kernel that has a wider form.
#ifndef COOPT_CPU_FEATURES_H
#define COOPT_CPU_FEATURES_H

namespace coopt {

struct CpuFeatures {
  bool avx2 = false;      // 256-bit integer vectors: the min-plus products of the regrets,
                          // the path scans and the cost survey without AVX-512
  bool fma = false;       // fused multiply-add, with avx2: the cost survey's grid test
  bool avx512f = false;   // 512-bit vectors: the path scans, the cost survey
  bool avx512dq = false;  // with avx512f and bmi2: the Munkres replay's wide kernels
  bool bmi2 = false;
};

// The probe's answer, the same for the life of the process (false
// everywhere off x86-64 or on a compiler without the probe).
const CpuFeatures& cpu_features();

}  // namespace coopt

#endif
