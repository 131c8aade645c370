/*
 * Builds a set of single-cycle wavetables by additive synthesis. For each family and position,
 * spectrum gives cosine and sine amplitudes, either by formula or by analysing a drawn waveform,
 * and weightedPower measures their loudness against referencePower. The constructor scales the
 * spectrum by one gain and transforms it into several levels with ever fewer harmonics, all stored
 * in one contiguous array. The object is built on the first call of get and handed out as const
 * from then on.
 */
#include "engine/tables/MothTables.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace velt
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr int analysisOrder = 13;
constexpr int analysisSize = 1 << analysisOrder;

using Cpx = juce::dsp::Complex<float>;

// Squared magnitude of a biquad at w radians per sample.
double biquadPower(const double* b, const double* a, double w)
{
    const double c1 = std::cos(w), c2 = std::cos(2.0 * w), s1 = std::sin(w), s2 = std::sin(2.0 * w);
    const double nr = b[0] + b[1] * c1 + b[2] * c2, ni = b[1] * s1 + b[2] * s2;
    const double dr = a[0] + a[1] * c1 + a[2] * c2, di = a[1] * s1 + a[2] * s2;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

// K-weighting power of harmonic n of a 220 Hz tone at 48 kHz.
double harmonicWeight(int n)
{
    // The coefficients hold for 48 kHz only, which is why w is computed from that rate whatever
    // rate the engine runs at.
    static constexpr double shelfB[3] = { 3.5980862331054664, -6.202163149878453, 2.725635903799119 };
    static constexpr double shelfA[3] = { 2.3527591754436274, -3.8909412047412975, 1.659741016323803 };
    static constexpr double hpB[3] = { 0.9999937701929602, -1.9999875403859204, 0.9999937701929602 };
    static constexpr double hpA[3] = { 1.0049886377903934, -1.9999750807718408, 0.9950113622096066 };
    const double w = 2.0 * pi * 220.0 * n / 48000.0;
    return biquadPower(shelfB, shelfA, w) * biquadPower(hpB, hpA, w);
}

constexpr int weightedHarmonics = 90; // 220 * n < 20000

// Harmonics 1..512 of one cycle of a waveform, through a forward transform of 8192 points.
template <typename Wave>
void analyse(Wave wave, std::vector<double>& cosAmp, std::vector<double>& sinAmp)
{
    // wave takes a phase from 0 up to but not including 1. Both vectors must already have
    // maxHarmonic + 1 entries, since they are written by index.
    juce::dsp::FFT fft(analysisOrder);
    std::vector<Cpx> in((size_t) analysisSize), out((size_t) analysisSize);
    for (int k = 0; k < analysisSize; ++k)
        in[(size_t) k] = Cpx((float) wave((double) k / analysisSize), 0.0f);
    fft.perform(in.data(), out.data(), false);
    // Bin 0 is skipped, so any constant offset of the waveform is dropped. The minus sign on the
    // imaginary part makes a pure sine come out with amplitude +1.
    for (int n = 1; n <= MothTables::maxHarmonic; ++n)
    {
        cosAmp[(size_t) n] = 2.0 * (double) out[(size_t) n].real() / analysisSize;
        sinAmp[(size_t) n] = -2.0 * (double) out[(size_t) n].imag() / analysisSize;
    }
}
} // namespace

void MothTables::spectrum(int family, double position, std::vector<double>& cosAmp, std::vector<double>& sinAmp)
{
    // Clears what the previous wave left, because several families set only a few harmonics. Entry
    // 0 stays zero, so no wave carries an offset.
    cosAmp.assign(maxHarmonic + 1, 0.0);
    sinAmp.assign(maxHarmonic + 1, 0.0);
    const double x = position;
    auto& a = cosAmp;
    auto& b = sinAmp;

    switch (family)
    {
        case 0: // Glass: a sine with a few bright, inharmonic-sounding partials growing in
        {
            static constexpr int partials[6] = { 3, 5, 8, 12, 17, 23 };
            b[1] = 1.0;
            // At x = 0 only the sine remains. At x = 1 the partials have amplitudes 1, 0.72, 0.52
            // and so on.
            for (int p = 0; p < 6; ++p)
                b[(size_t) partials[p]] = (0.6 * x + 0.4) * (std::pow(0.72, p) * x);
            break;
        }
        case 1: // Throat: two formants moving through five vowels
        {
            static constexpr double f1s[5] = { 300, 570, 730, 530, 270 };
            static constexpr double f2s[5] = { 870, 840, 1090, 1840, 2290 };
            // The cap lets x = 1 use the last pair with u = 1 instead of reading past the arrays.
            // For x = 0.625, i is 2 and u is 0.5, giving formants at 630 and 1465 Hz.
            const int i = std::min((int) (4.0 * x), 3);
            const double u = 4.0 * x - i;
            const double f1 = f1s[i] + (f1s[i + 1] - f1s[i]) * u;
            const double f2 = f2s[i] + (f2s[i + 1] - f2s[i]) * u;
            // Formants become harmonic numbers of a 110 Hz tone, so 730 Hz sits near harmonic 6.6.
            // They are baked into the wave and therefore move with the played pitch.
            const double h1 = f1 / 110.0, h2 = f2 / 110.0;
            const double w1 = 0.08 * h1 + 0.9, w2 = 0.06 * h2 + 1.2;
            for (int n = 1; n <= maxHarmonic; ++n)
            {
                const double d1 = (n - h1) / w1, d2 = (n - h2) / w2;
                b[(size_t) n] = (1.0 / (1.0 + d1 * d1) + 0.08 + 0.7 / (1.0 + d2 * d2)) / n;
            }
            break;
        }
        case 2: // Pulse: duty 0.5 - 0.45x
            // At x = 0 the duty is 0.5 and the even harmonics vanish; at x = 1 it is 0.05, a
            // narrow pulse.
            for (int n = 1; n <= maxHarmonic; ++n)
                a[(size_t) n] = 2.0 / (n * pi) * std::sin((0.5 - 0.45 * x) * n * pi);
            break;
        case 3: // Saw morphing to square
            // Even harmonics fade out as 1 - x while odd ones grow from 1 / n to 2 / n.
            for (int n = 1; n <= maxHarmonic; ++n)
                b[(size_t) n] = (1.0 - x) / n + ((n % 2) == 1 ? 2.0 * x / n : 0.0);
            break;
        case 4: // Organ: drawbar-like partials
            b[1] = 1.0;
            b[2] = 0.9 * x;
            b[3] = 0.5 + (0.8 - 0.5) * x;
            b[4] = 0.7 * x;
            b[6] = 0.6 * x;
            b[8] = 0.6 * x;
            b[10] = 0.5 * x;
            b[12] = 0.45 * x;
            b[16] = 0.4 * x;
            break;
        case 5: // Hollow: a comb of notches every 8 - 6x harmonics
            // At x = 0 the notches fall on multiples of 8, at x = 1 on every even harmonic. The
            // 0.15 keeps notched harmonics from vanishing.
            for (int n = 1; n <= maxHarmonic; ++n)
                b[(size_t) n] = (std::abs(std::sin(pi * n / (8.0 - 6.0 * x))) + 0.15) / n;
            break;
        case 6: // Bell: harmonic 2 phase-modulated by harmonic 7, plus the fundamental
        {
            const double index = 4.5 * x + 0.2;
            analyse([index](double t) { return 0.6 * std::sin(4.0 * pi * t + index * std::sin(14.0 * pi * t)) + 0.4 * std::sin(2.0 * pi * t); },
                    a, b);
            break;
        }
        default: // Growl: a bent ramp pushed into saturation
        {
            const double d = 1.0 + 14.0 * x * x;
            // Dividing by tanh(d) keeps the ends of the cycle at -1 and +1 however hard the ramp
            // is driven.
            const double norm = std::tanh(d);
            analyse([d, norm](double t) { return std::tanh(d * (2.0 * t - 1.0 + 0.5 * std::sin(4.0 * pi * t))) / norm; },
                    a, b);
            break;
        }
    }
}

double MothTables::weightedPower(const std::vector<double>& cosAmp, const std::vector<double>& sinAmp)
{
    double h = 0.0;
    // Half the squared amplitude is the mean power of a sinusoid. The size checks let shorter
    // spectra through, with their absent harmonics counted as silent.
    for (int n = 1; n <= weightedHarmonics && n < (int) cosAmp.size() && n < (int) sinAmp.size(); ++n)
        h += 0.5 * (cosAmp[(size_t) n] * cosAmp[(size_t) n] + sinAmp[(size_t) n] * sinAmp[(size_t) n])
             * harmonicWeight(n);
    return h;
}

double MothTables::referencePower()
{
    double e = 0.0;
    for (int n = 1; n <= weightedHarmonics; ++n)
    {
        // These are the amplitudes of a sawtooth running from -1 to 1, so the waves are matched to
        // the loudness of a full-scale saw.
        const double amp = 2.0 / (pi * n);
        e += 0.5 * amp * amp * harmonicWeight(n);
    }
    return e;
}

MothTables::MothTables()
{
    static constexpr int32_t sizes[levels] = { 8192, 8192, 4096, 2048, 1024, 512, 256, 256, 256, 256 };
    int32_t offset = 0;
    for (int k = 0; k < levels; ++k)
    {
        levelSize[k] = sizes[k];
        levelOffset[k] = offset;
        // The extra sample per level holds a copy of the first one, written at the end of the
        // level loop.
        offset += sizes[k] + 1;
    }
    waveStride = offset; // 25098
    // Two floats past the last wave, for readers that load four neighbours at once.
    samples.assign((size_t) families * wavesPerFamily * (size_t) waveStride + 2, 0.0f);

    // One transform object per table length; the inverse sum is taken as the conjugate of a
    // forward transform of the conjugated spectrum, which needs no rescaling.
    juce::dsp::FFT fft8(8), fft9(9), fft10(10), fft11(11), fft12(12), fft13(13);
    auto fftFor = [&](int size) -> juce::dsp::FFT& {
        switch (size)
        {
            case 256: return fft8;
            case 512: return fft9;
            case 1024: return fft10;
            case 2048: return fft11;
            case 4096: return fft12;
            default: return fft13;
        }
    };

    const double reference = referencePower();
    std::vector<double> a, b;
    std::vector<Cpx> in(8192), out(8192);

    for (int f = 0; f < families; ++f)
    {
        for (int w = 0; w < wavesPerFamily; ++w)
        {
            // Waves 0 to 7 land on positions 0 to 1 inclusive.
            spectrum(f, w / 7.0, a, b);
            const double h = weightedPower(a, b);
            // Power grows with the square of amplitude, hence the root. A wave with no weighted
            // power gets gain 0 and stays silent instead of dividing by zero. The gain is shared
            // by the levels, so changing level does not rescale the harmonics they have in common.
            const double g = h > 0.0 ? std::sqrt(reference / h) : 0.0;

            for (int k = 0; k < levels; ++k)
            {
                const int n = levelSize[k];
                // Each level halves the highest harmonic: level 3 keeps 512 >> 3 = 64 in 2048
                // samples. The second limit keeps bin m from meeting its mirror image n - m.
                const int top = std::min(maxHarmonic >> k, n / 2 - 1);
                // The buffer is shared between levels and waves, so bins above top would otherwise
                // keep older values. Only the first n entries take part in the transform.
                std::fill(in.begin(), in.begin() + n, Cpx(0.0f, 0.0f));
                for (int m = 1; m <= top; ++m)
                {
                    // X[m] = (a - i b) g / 2; the forward transform takes its conjugate.
                    const Cpx conj((float) (a[(size_t) m] * g / 2.0), (float) (b[(size_t) m] * g / 2.0));
                    in[(size_t) m] = conj;
                    // The conjugate mirror bin makes the transform's result real: the pair sums to
                    // g times (a cos + b sin), so the imaginary part can be ignored below.
                    in[(size_t) (n - m)] = std::conj(conj);
                }
                fftFor(n).perform(in.data(), out.data(), false);
                float* dest = samples.data() + (size_t) (f * wavesPerFamily + w) * (size_t) waveStride + levelOffset[k];
                for (int i = 0; i < n; ++i)
                    dest[i] = out[(size_t) i].real();
                // Lets a reader interpolate from the last sample back to the first without
                // wrapping its index.
                dest[n] = dest[0];
            }
        }
    }

    // Half a sine period over 1024 intervals, peaking at entry 512. Entry 0 keeps the zero from
    // assign, and the final entry closes the last interval.
    halfSine.assign(1025, 0.0f);
    for (int j = 1; j <= 1024; ++j)
        halfSine[(size_t) j] = (float) std::sin(j * pi / 1024.0);
}

MothTables::~MothTables() = default;

const MothTables& MothTables::get()
{
    // The first call allocates the tables and runs the transforms, so it is far slower than later
    // ones. The language guarantees that concurrent first calls wait for a single construction.
    static const MothTables t;
    return t;
}
} // namespace velt
