#pragma once
#include <cstdint>

namespace velt
{
// The xorshift32 generator (shifts 13, 17, 5) behind every random value of the engine.
struct Rng
{
    static constexpr uint32_t defaultSeed = 0x2545F491u;

    uint32_t state = defaultSeed;

    void seed(uint32_t s) { state = s; }

    // Seeds from a 64-bit key through the SplitMix64 finaliser; a zero seed becomes the default.
    void seedFromKey(uint64_t key)
    {
        uint64_t z = key;
        z ^= z >> 30;
        z *= 0xBF58476D1CE4E5B9ull;
        z ^= z >> 27;
        z *= 0x94D049BB133111EBull;
        z ^= z >> 31;
        const uint32_t s = (uint32_t) (z >> 32) ^ (uint32_t) z;
        state = s == 0 ? defaultSeed : s;
    }

    uint32_t step()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // The bipolar value of a state, in [-1, 1) before rounding; rounding to float can reach +1.0f,
    // so anything that turns a draw into an index must clamp.
    static float bipolar(uint32_t s) { return (float) ((double) s * (1.0 / 2147483648.0) - 1.0); }

    // One draw: a step followed by the bipolar value.
    float draw() { return bipolar(step()); }
};
} // namespace velt
