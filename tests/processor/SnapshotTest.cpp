/*
 * Checks how parameter values arrive in the structs returned by readParams and readSeqParams. Ids
 * count slots, routes, steps and knobs from one while the arrays count from zero, so "s5_k3" lands
 * in knob[4][2]. Each snapshot is held as a copy and must be taken again after a parameter
 * changes. Out-of-range values are pulled in while reading, but an unknown part number passes
 * through and is replaced only on the way to the engine.
 */
#include "ProcessorFixture.h"

#include <cmath>

using namespace proctest;

TEST(Snapshot, FreshInstance)
{
    VeltspireProcessor p;
    const auto e = p.readParams();
    const int types[12] = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(e.type[s], types[s]) << "slot " << s;
    EXPECT_EQ(e.voices, 8);
    EXPECT_EQ(e.bend, 2);
    EXPECT_EQ(e.mode, 0);
    EXPECT_EQ(e.filterRouting, 0);
    EXPECT_EQ(e.bpm, 120.0);
    EXPECT_FLOAT_EQ(e.ampA, 5.0f);
    EXPECT_FLOAT_EQ(e.ampD, 300.0f);
    EXPECT_FLOAT_EQ(e.ampS, 0.8f);
    EXPECT_FLOAT_EQ(e.ampR, 250.0f);
    EXPECT_FLOAT_EQ(e.ampVel, 0.5f);
    EXPECT_FLOAT_EQ(e.knob[0][7], 0.8f);
    EXPECT_FLOAT_EQ(e.knob[4][0], 0.7f);

    const auto q = p.readSeqParams();
    EXPECT_FALSE(q.on);
    EXPECT_EQ(q.steps, 16);
    EXPECT_EQ(q.rate, 3);
    EXPECT_EQ(q.arp, 0);
    EXPECT_FALSE(q.latch);
    EXPECT_FLOAT_EQ(q.gate, 0.5f);
    // Steps start switched on although the sequencer itself is off.
    for (const auto& step : q.step)
    {
        EXPECT_TRUE(step.on);
        EXPECT_EQ(step.pitch, 0);
        EXPECT_FALSE(step.accent);
        EXPECT_FALSE(step.slide);
    }
}

TEST(Snapshot, SwitchedOffSlotIsBlankButKeepsItsKnobs)
{
    auto p = makeProcessor();
    setValue(*p, "s5_in", 0.0f);
    setValue(*p, "s5_k3", 0.25f);
    auto e = p->readParams();
    EXPECT_EQ(e.type[4], 0);
    EXPECT_FLOAT_EQ(e.knob[4][0], 0.7f);
    EXPECT_FLOAT_EQ(e.knob[4][2], 0.25f);
    // Getting type 1 back shows that switching off masked the slot's type in the snapshot without
    // overwriting the stored choice.
    setValue(*p, "s5_in", 1.0f);
    e = p->readParams();
    EXPECT_EQ(e.type[4], 1);
}

TEST(Snapshot, UnknownPartsPassAndRoutesCopyAsTheyStand)
{
    auto p = makeProcessor();
    setValue(*p, "s1_type", 7.0f);
    setValue(*p, "r3_src", 0.0f);
    setValue(*p, "r3_dst", 40.0f);
    setValue(*p, "r3_amt", -0.5f);
    setValue(*p, "q4_pitch", -7.0f);
    setValue(*p, "q4_acc", 1.0f);
    setValue(*p, "seq_arp", 5.0f);
    const auto e = p->readParams();
    EXPECT_EQ(e.type[0], 7);
    EXPECT_EQ(e.route[2].source, 0);
    EXPECT_EQ(e.route[2].destination, 40);
    EXPECT_FLOAT_EQ(e.route[2].depth, -0.5f);
    const auto q = p->readSeqParams();
    EXPECT_EQ(q.step[3].pitch, -7);
    EXPECT_TRUE(q.step[3].accent);
    EXPECT_EQ(q.arp, 5);

    // The block hands the engine the blank plate for it.
    render(*p, 64);
    EXPECT_EQ(p->engine.params.type[0], 0);
}

TEST(Snapshot, ValuesAHostPushedPastTheRangeArriveInRange)
{
    auto p = makeProcessor();
    // NaN compares false with both bounds, so an ordinary clamp would let it through, and
    // converting it to an int is undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto* parameter : p->getParameters())
        parameter->setValue(nan);
    auto e = p->readParams();
    for (int s = 0; s < 12; ++s)
        for (int j = 0; j < 8; ++j)
            EXPECT_TRUE(std::isfinite(e.knob[s][j]));
    EXPECT_TRUE(std::isfinite(e.ampA) && e.ampA >= 0.5f);
    EXPECT_TRUE(e.voices >= 1 && e.voices <= 16);
    for (const auto& r : e.route)
    {
        EXPECT_TRUE(r.source >= 0 && r.source <= 9);
        EXPECT_TRUE(r.destination >= 0 && r.destination <= 98);
        EXPECT_TRUE(std::isfinite(r.depth));
    }

    // setValue takes the normalised 0 to 1 value, so 5 and -3 are out of range as well. Scaled
    // straight over a bend of 0 to 24 they would come to 120 and -72.
    for (float wild : { inf, -inf, 5.0f, -3.0f })
    {
        for (auto* parameter : p->getParameters())
            parameter->setValue(wild);
        e = p->readParams();
        const auto q = p->readSeqParams();
        EXPECT_TRUE(e.outputDb >= -60.0f && e.outputDb <= 6.0f) << wild;
        EXPECT_TRUE(e.bend >= 0 && e.bend <= 24) << wild;
        EXPECT_TRUE(q.gate >= 0.05f && q.gate <= 1.0f) << wild;
        EXPECT_TRUE(q.steps >= 1 && q.steps <= 16) << wild;
        EXPECT_TRUE(q.step[0].pitch >= -24 && q.step[0].pitch <= 24) << wild;
    }
}
