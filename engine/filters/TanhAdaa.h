#pragma once

namespace velt
{
// The first-order antiderivative tanh of a run of arguments, as adaaTanh does it one at a time:
// t[i - 1] = (logCosh(x[i]) - logCosh(x[i - 1])) / (x[i] - x[i - 1]) for i = 1..count, or tanh of
// the mean where two arguments lie within 1e-6 of each other. The arguments are x[1..count]; x[0]
// is the caller's room for the previous argument, which comes in prevIn (with its log cosh in
// prevF); both leave as the run's last argument and its log cosh. The log cosh values and the
// quotients are worked out four at a time in AVX lanes where the processor has them, else two at a
// time in SSE2, with the scalar operations in the same order (the same results).
void adaaTanhRun(double* x, double* t, int count, double& prevIn, double& prevF);
} // namespace velt
