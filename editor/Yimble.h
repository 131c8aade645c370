#pragma once
#include <juce_core/juce_core.h>
#include <array>
#include <vector>

// The yimble, the creature at the left of the face: its eyes blink at random, glance aside when
// the keyboard has been idle and look up or down with a held key; its feelers sway, wobble on a
// new note and glow with the output level. The motion is worked out here from the frame time and
// what the processor publishes, so it runs without an editor; every random choice comes from
// `random`, which a caller may seed.
namespace vsface
{

struct Yimble
{
    // One queued eye pose and how long it shows.
    struct Step
    {
        int pose = 0;
        float seconds = 0.0f;
    };

    // Eye poses: 0 ahead (the body alone), 1 half closed, 2 closed, 3 up, 4 down, 5 left, 6 right.
    static constexpr int poseCount = 7;
    // The art (and layout rect) of a pose; empty for 0 and outside 0..6.
    static const char* eyeArt(int pose);
    // The pose a held key asks for: up above 66, down at 52 and below, ahead between and without one.
    static int keyPose(int key);
    // The glow target of a peak: -42 dBFS and below give 0, -6 dBFS and above 1.
    static float levelTarget(float peak);

    // Draws the first blink and glance times and takes the processor's present key-event count.
    void start(int keyEvents);

    // One frame of dt seconds: the held key (-1 for none), the processor's key-event count, the
    // peak level taken since the last frame and the frame clock in seconds. Returns whether the
    // eye pose changed.
    bool advance(float dt, int heldKey, int keyEvents, float peak, double clock);

    // The animator's rate: 60 Hz while poses are queued, else 30 Hz.
    int animatorHz() const { return eyeQueue.empty() ? 30 : 60; }

    int eyePose = 0;
    std::vector<Step> eyeQueue;
    size_t eyeStep = 0;
    float stepLeft = 0.0f;
    float blinkTimer = 4.0f;
    float glanceTimer = 8.0f;
    float idleTime = 100.0f;
    float level = 0.0f;
    float keyFlash = 0.0f;
    int seenKeyEvents = 0;
    std::array<float, 2> feelerAngle {};
    juce::Random random;

private:
    int poseFor(int key) const;
};

} // namespace vsface
