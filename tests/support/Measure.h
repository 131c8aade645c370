#pragma once
#include <cstddef>
#include <vector>

// Measurements on rendered audio, shared by every test program.
namespace murktest
{
double rms(const float* x, std::size_t n);
double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1);
double peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1);
double toDb(double linear);
bool allFinite(const std::vector<float>& x);

// Fundamental frequency estimate (autocorrelation with parabolic refinement) between minHz and maxHz.
double estimateFrequency(const std::vector<float>& x, double sampleRate, double minHz = 20.0, double maxHz = 5000.0,
                         std::size_t from = 0, std::size_t to = (std::size_t) -1);

// Magnitude of one frequency (Goertzel, Hann window), normalised so a unit sine reads 0.5.
double toneMagnitude(const std::vector<float>& x, double sampleRate, double hz, std::size_t from = 0,
                     std::size_t to = (std::size_t) -1);

// Power spectrum (Hann window, size a power of two) of the samples starting at `from`.
std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, int order);

// Cents between two frequencies.
double cents(double hz, double referenceHz);
} // namespace murktest
