#pragma once

namespace velt
{
// The first-order antiderivative tanh of a run of arguments, as adaaTanh does it one at a time:
// t[i] = (logCosh(u[i]) - logCosh(u[i - 1])) / (u[i] - u[i - 1]), or tanh of their mean where they
// lie within 1e-6 of each other. u[-1] and its log cosh come in prevIn and prevF and leave as the
// run's last argument and its log cosh. The log cosh values are worked out two at a time in SSE2
// lanes, with the scalar operations in the same order (the same results).
void adaaTanhRun(const double* u, double* t, int count, double& prevIn, double& prevF);
} // namespace velt
