#include "engine/shapers/KettleDrive.h"

#include "engine/filters/FilterShared.h"
#include "engine/tables/BlepTables.h"

#include <algorithm>
#include <cmath>

namespace velt
{
void KettleDrive::process(const float* knobs, double sampleRate, float* bufL, float* bufR, int count, float fadeFrom,
                          float fadeTo, int channels, double levelHint)
{
    if (count <= 0)
        return;

    if (cacheDiffers(knobs[0], cachedDrive) || cacheDiffers(knobs[1], cachedBias) || cacheDiffers(knobs[2], cachedTone)
        || cacheDiffers(sampleRate, cachedRate) || cacheDiffers(levelHint, cachedHint))
    {
        driveGain = std::pow(10.0, 36.0 * (double) knobs[0] / 20.0);
        bias = (200.0 * (double) knobs[1] - 100.0) / 100.0 * 0.5;
        const double fc = 800.0 * std::pow(25.0, (double) knobs[2]);
        makeup = tanhMakeup(driveGain, levelHint);
        toneCoef = 1.0 - std::exp(-2.0 * M_PI * std::min(0.45 * sampleRate, fc) / sampleRate);
        dcPole = std::exp(-31.41592653589793 / sampleRate);
        tanhBias = std::tanh(bias);
        cachedDrive = knobs[0];
        cachedBias = knobs[1];
        cachedTone = knobs[2];
        cachedRate = sampleRate;
        cachedHint = levelHint;
    }

    const double mix = knobs[3];
    const double drive0 = lastDrive < 0.0 ? driveGain : lastDrive;
    const double makeup0 = lastMakeup < 0.0 ? makeup : lastMakeup;
    const double mix0 = lastMix < 0.0 ? mix : lastMix;
    const double bias0 = hasLastBias ? lastBias : bias;
    const double tanhBias0 = hasLastBias ? lastTanhBias : tanhBias;
    hasLastBias = true;
    lastDrive = driveGain;
    lastMakeup = makeup;
    lastMix = mix;
    lastBias = bias;
    lastTanhBias = tanhBias;

    const double n = (double) count;
    const int used = std::min(channels, 2);
    for (int c = 0; c < used; ++c)
    {
        float* buf = c == 0 ? bufL : bufR;
        double xp = xPrev[c], fp = fPrev[c], tone = toneState[c], toneLast = tonePrev[c], dc = dcState[c];
        for (int s = 0; s < count; ++s)
        {
            const double r = (double) (s + 1) / n;
            const double in = buf[s];
            const double x = (drive0 + r * (driveGain - drive0)) * in + (bias0 + r * (bias - bias0));
            const double f = logCosh(x);
            const double dx = x - xp;
            const double curve = std::abs(dx) > 1e-6 ? (f - fp) / dx : std::tanh((x + xp) / 2.0);
            const double y = curve - (tanhBias0 + r * (tanhBias - tanhBias0));
            xp = x;
            fp = f;
            tone += (y - tone) * toneCoef;
            dc = tone - toneLast + dcPole * dc;
            toneLast = tone;
            const double wet = (makeup0 + r * (makeup - makeup0)) * dc;
            const double shaped = in + (mix0 + r * (mix - mix0)) * (wet - in);
            const double fade = (double) fadeFrom + ((double) s / n) * ((double) fadeTo - (double) fadeFrom);
            buf[s] = (float) (in + fade * (shaped - in));
        }
        xPrev[c] = xp;
        fPrev[c] = fp;
        toneState[c] = tone;
        tonePrev[c] = toneLast;
        dcState[c] = dc;
    }

    if (channels == 1)
    {
        xPrev[1] = xPrev[0];
        fPrev[1] = fPrev[0];
        toneState[1] = toneState[0];
        tonePrev[1] = tonePrev[0];
        dcState[1] = dcState[0];
    }
}
} // namespace velt
