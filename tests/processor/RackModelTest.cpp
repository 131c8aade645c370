/*
 * Exercises the processor's rack operations: adding, moving and clearing modulation routes,
 * swapping and exchanging modules, and the notices these send. Several tests attach a
 * ParameterRecorder to check the exact order of writes and that they fall within gestures;
 * clearing its `changed` list restarts the order check but leaves the gesture counts running.
 * Slots and routes count from zero in calls and from one in ids, so route 4 is "r5". A knob's
 * destination number is 8 times its slot plus the knob counted from one, with 0 for none, 97 for
 * pitch and 98 for volume.
 */
#include "ProcessorFixture.h"

using namespace proctest;

namespace
{
std::vector<juce::String> ids(std::initializer_list<const char*> list)
{
    return std::vector<juce::String>(list.begin(), list.end());
}
} // namespace

TEST(RackModel, AddRouteWritesDepthDestinationSourceEachInItsOwnGesture)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    EXPECT_EQ(p->addRoute(1, 37, 0.5f), 0);
    // The source goes last. A route with source 0 is empty, so this one is not in use until its
    // depth and destination are in place.
    EXPECT_EQ(recorder.changed, ids({ "r1_amt", "r1_dst", "r1_src" }));
    EXPECT_EQ(recorder.gestureBegins, 3);
    EXPECT_EQ(recorder.gestureEnds, 3);
    EXPECT_EQ(recorder.changesOutsideGesture, 0);
    EXPECT_FLOAT_EQ(rawValue(*p, "r1_amt"), 0.5f);
    EXPECT_EQ(rawValue(*p, "r1_dst"), 37.0f);
    EXPECT_EQ(rawValue(*p, "r1_src"), 1.0f);

    // The same source and destination again: the route is returned unchanged.
    EXPECT_EQ(p->addRoute(1, 37, -0.2f), 0);
    EXPECT_FLOAT_EQ(p->route(0).depth, 0.5f);
    EXPECT_EQ(recorder.changed.size(), 3u);

    // Fifteen more routes fill the sixteen, after which addRoute returns -1. Destinations 9 to 15
    // lie in the blank Source 2 and are still taken, so addRoute does not require the knob to
    // exist.
    for (int r = 1; r < 16; ++r)
        EXPECT_EQ(p->addRoute(2, r, 0.1f), r);
    EXPECT_EQ(p->addRoute(3, 40, 0.1f), -1);
}

TEST(RackModel, AddRouteRefusesBadSourcesAndDestinations)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    // Sources run from 1 to 9 and destinations from 1 to 98. The values just outside are refused
    // before anything is written.
    EXPECT_EQ(p->addRoute(0, 37, 0.5f), -1);
    EXPECT_EQ(p->addRoute(1, 99, 0.5f), -1);
    EXPECT_EQ(p->addRoute(10, 37, 0.5f), -1);
    EXPECT_EQ(p->addRoute(1, 0, 0.5f), -1);
    EXPECT_TRUE(recorder.changed.empty());
    // Unused routes hold 0 for both source and destination, yet asking for that pair finds none of
    // them.
    EXPECT_EQ(p->findRoute(0, 0), -1);

    // Depths are clamped, a NaN depth writes 0.
    EXPECT_EQ(p->addRoute(1, 97, 3.0f), 0);
    EXPECT_FLOAT_EQ(p->route(0).depth, 1.0f);
    p->setRouteDepth(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p->route(0).depth, 0.0f);
}

TEST(RackModel, SetClearMoveRoute)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    p->setRoute(4, 5, 98, -0.7f);
    EXPECT_EQ(recorder.changed, ids({ "r5_amt", "r5_dst", "r5_src" }));
    EXPECT_EQ(p->route(4).source, 5);
    EXPECT_EQ(p->route(4).destination, 98);
    EXPECT_FLOAT_EQ(p->route(4).depth, -0.7f);
    EXPECT_EQ(p->findRoute(5, 98), 4);

    recorder.changed.clear();
    p->moveRoute(4, 33);
    EXPECT_EQ(recorder.changed, ids({ "r5_dst" }));
    EXPECT_EQ(p->route(4).destination, 33);

    recorder.changed.clear();
    p->clearRoute(4);
    // Clearing starts with the source, so the route is already empty while its depth and
    // destination are reset.
    EXPECT_EQ(recorder.changed, ids({ "r5_src", "r5_amt", "r5_dst" }));
    EXPECT_EQ(p->route(4).source, 0);

    recorder.changed.clear();
    p->moveRoute(4, 40); // an empty route does not move
    // Route indexes run from 0 to 15; calls outside that range write nothing, and reading route 99
    // below gives an empty route.
    p->moveRoute(16, 40);
    p->setRouteDepth(-1, 0.5f);
    p->clearRoute(16);
    EXPECT_TRUE(recorder.changed.empty());

    p->setRoute(2, 1, 37, 0.5f);
    p->setRoute(2, 5, 0, 1.0f); // no destination: cleared
    EXPECT_EQ(p->route(2).source, 0);
    EXPECT_EQ(p->route(2).destination, 0);
    EXPECT_EQ(p->route(99).source, 0);
    EXPECT_EQ(recorder.gestureBegins, recorder.gestureEnds);
    EXPECT_EQ(recorder.changesOutsideGesture, 0);
}

TEST(RackModel, RouteAcceptanceFollowsTheRack)
{
    auto p = makeProcessor();
    // 73 is 9 * 8 + 1, the first knob of FX 1. The mod wheel and aftertouch may drive knobs there,
    // but Mod 1 may not, although the knob exists.
    EXPECT_TRUE(p->routeAccepts(7, 73));  // FX 1 holds the Tin Chorus
    EXPECT_TRUE(p->routeAccepts(8, 77));
    EXPECT_FALSE(p->routeAccepts(1, 73));
    EXPECT_FALSE(p->routeAccepts(7, 78)); // Tin Chorus has five knobs
    EXPECT_TRUE(p->routeAccepts(1, 97));
    EXPECT_TRUE(p->routeAccepts(9, 98));
    EXPECT_FALSE(p->routeAccepts(1, 99));
    EXPECT_FALSE(p->routeAccepts(0, 97));
    EXPECT_FALSE(p->routeAccepts(1, 9)); // Source 2 is blank
    // Slot 3 owns destinations 25 to 32, so 28 is its fourth knob and 29 its fifth.
    p->swapModule(3, 1);
    EXPECT_TRUE(p->routeAccepts(3, 28));
    EXPECT_FALSE(p->routeAccepts(3, 29)); // shapers have four knobs
    p->swapModule(3, 2);
    EXPECT_FALSE(p->routeAccepts(3, 29));

    // destinationValid looks at the target alone, without a source, and lets 0 for no destination
    // pass.
    EXPECT_TRUE(p->destinationValid(0));
    EXPECT_TRUE(p->destinationValid(97));
    EXPECT_TRUE(p->destinationValid(8));
    EXPECT_FALSE(p->destinationValid(9));
    EXPECT_FALSE(p->destinationValid(-1));
    EXPECT_FALSE(p->destinationValid(99));

    // The list follows the same rule as routeAccepts: 73 is in the mod wheel's list and absent
    // from Mod 1's. Sources outside 1 to 9 get an empty list.
    const auto wheel = p->destinationsFor(7);
    EXPECT_EQ(wheel.front(), 1);
    EXPECT_EQ(wheel.back(), 98);
    EXPECT_NE(std::find(wheel.begin(), wheel.end(), 73), wheel.end());
    const auto mod = p->destinationsFor(1);
    EXPECT_EQ(std::find(mod.begin(), mod.end(), 73), mod.end());
    EXPECT_TRUE(std::is_sorted(mod.begin(), mod.end()));
    EXPECT_TRUE(p->destinationsFor(0).empty());
    EXPECT_TRUE(p->destinationsFor(10).empty());
}

TEST(RackModel, NamesAndRouteTexts)
{
    auto p = makeProcessor();
    EXPECT_EQ(VeltspireProcessor::sourceName(4), "Amp Env");
    // An unknown source reads as None here, whereas sourceText clamps 12 to the last name.
    EXPECT_EQ(VeltspireProcessor::sourceName(12), "None");
    EXPECT_EQ(p->destinationName(8), "Source 1 > Level");
    EXPECT_EQ(p->destinationName(33), "Filter 1 > Cutoff");
    EXPECT_EQ(p->destinationName(97), "Pitch");
    EXPECT_EQ(p->destinationName(98), "Volume");
    EXPECT_EQ(p->destinationName(99), "None");
    EXPECT_EQ(p->destinationName(0), "None");
    p->swapModule(0, 5); // Hiss Box: five knobs
    // The new module has no label for this knob, so the name falls back to its number and a route
    // pointing there can still be described.
    EXPECT_EQ(p->destinationName(8), "Source 1 > knob 8");

    p->setRoute(0, 1, 33, 0.5f);
    EXPECT_EQ(p->routeText(0), "Mod 1 to Filter 1 > Cutoff, +50%");
    p->setRouteDepth(0, -0.004f);
    EXPECT_EQ(p->routeText(0), "Mod 1 to Filter 1 > Cutoff, 0%");
    p->setRouteDepth(0, 1.0f);
    EXPECT_EQ(p->routeText(0), "Mod 1 to Filter 1 > Cutoff, +100%");
    p->setRoute(1, 1, 73, -0.25f);
    // The Rate knob exists and is named, but Mod 1 may not drive it, and that alone makes the
    // route loose.
    EXPECT_EQ(p->routeText(1), "Mod 1 to FX 1 > Rate, -25% (loose: nothing there now)");
    EXPECT_EQ(p->routeText(2), "Route 3: empty");
    EXPECT_EQ(p->routeText(20), "Route 21: empty");
}

TEST(RackModel, SwapRemembersKnobsPerModule)
{
    auto p = makeProcessor();
    p->swapModule(4, 2); // Filter 1: Slop Valve -> Ladder, first visit: the Ladder's defaults
    EXPECT_EQ(p->slotType(4), 2);
    EXPECT_FLOAT_EQ(rawValue(*p, "s5_k1"), 0.6f);
    EXPECT_FLOAT_EQ(rawValue(*p, "s5_k5"), 1.0f);
    EXPECT_FLOAT_EQ(rawValue(*p, "s5_k6"), 0.5f);
    setValue(*p, "s5_k1", 0.123456f);
    setValue(*p, "s5_k2", 0.9f);

    p->swapModule(4, 3);
    // Leaving a module stores its eight knobs under slot and type, so s5_t2 holds type 2 of the
    // fifth slot. The first swap had already stored the Slop Valve's knobs as s5_t1.
    const auto memory = p->apvts.state.getChildWithName("MEMORY");
    ASSERT_TRUE(memory.isValid());
    EXPECT_EQ(memory.getProperty("s5_t2").toString(),
              "0.123456 0.900000 0.000000 0.500000 1.000000 0.500000 0.500000 0.500000");
    EXPECT_EQ(memory.getProperty("s5_t1").toString(),
              "0.700000 0.150000 0.000000 0.500000 0.000000 0.500000 0.500000 0.500000");

    p->swapModule(4, 2);
    // The stored text keeps six decimals, so a restored knob may differ from the original by a
    // rounding error.
    EXPECT_NEAR(rawValue(*p, "s5_k1"), 0.123456f, 1e-6f);
    EXPECT_NEAR(rawValue(*p, "s5_k2"), 0.9f, 1e-6f);

    // A memory text of any other number of parts leaves the defaults.
    p->apvts.state.getChildWithName("MEMORY").setProperty("s5_t4", "0.1 0.2 0.3", nullptr);
    p->swapModule(4, 4);
    EXPECT_FLOAT_EQ(rawValue(*p, "s5_k1"), 0.5f); // Comb Tune default
    EXPECT_FLOAT_EQ(rawValue(*p, "s5_k2"), 0.8f);
}

TEST(RackModel, SwapSwitchesABlankSlotOnAndWritesGestures)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    p->swapModule(1, 1); // Source 2 blank -> Saw Pit
    // The type comes first, then the switch, then the eight knobs: ten writes, matched by ten
    // gestures.
    EXPECT_EQ(recorder.changed,
              ids({ "s2_type", "s2_in", "s2_k1", "s2_k2", "s2_k3", "s2_k4", "s2_k5", "s2_k6", "s2_k7", "s2_k8" }));
    EXPECT_EQ(recorder.gestureBegins, 10);
    EXPECT_EQ(recorder.gestureEnds, 10);

    p->swapModule(3, 1); // the shaper starts Off: swapping it in switches it on
    EXPECT_EQ(rawValue(*p, "s4_in"), 1.0f);
    setValue(*p, "s4_in", 0.0f);
    p->swapModule(3, 0); // to the blank plate: the switch stays as it was
    EXPECT_EQ(rawValue(*p, "s4_in"), 0.0f);
    setValue(*p, "s4_in", 1.0f);
    p->swapModule(3, 0);
    EXPECT_EQ(rawValue(*p, "s4_in"), 1.0f);

    recorder.changed.clear();
    p->swapModule(1, 1); // same type: nothing
    EXPECT_TRUE(recorder.changed.empty());
}

TEST(RackModel, SwapToATypeThatNamesNoModule)
{
    auto p = makeProcessor();
    p->swapModule(0, 40);
    // Types are held to 0 to 31. Type 31 has no knobs to offer, so the slot's eight destinations
    // become invalid and its knob values go to 0.5.
    EXPECT_EQ(p->slotType(0), 31);
    for (int d = 1; d <= 8; ++d)
        EXPECT_FALSE(p->destinationValid(d));
    for (int j = 1; j <= 8; ++j)
        EXPECT_FLOAT_EQ(rawValue(*p, "s1_k" + juce::String(j)), 0.5f);
    p->swapModule(0, -3);
    EXPECT_EQ(p->slotType(0), 0);
}

TEST(RackModel, LooseRoutesComeBackWithTheirKnob)
{
    auto p = makeProcessor();
    p->setRoute(0, 1, 8, 0.5f); // Source 1 > Level
    // Looseness is worked out from the current rack. A swap leaves the route's own values alone,
    // so bringing the Saw Pit back makes the route whole again.
    EXPECT_FALSE(p->routeLoose(0));
    p->swapModule(0, 5); // Hiss Box has no knob 8
    EXPECT_TRUE(p->routeLoose(0));
    EXPECT_EQ(p->route(0).source, 1);
    p->swapModule(0, 1);
    EXPECT_FALSE(p->routeLoose(0));
    p->setRoute(1, 1, 73, 0.5f);
    EXPECT_TRUE(p->routeLoose(1));
    // Neither an empty route nor an index out of range counts as loose.
    EXPECT_FALSE(p->routeLoose(2));
    EXPECT_FALSE(p->routeLoose(-1));
}

TEST(RackModel, ExchangeSlotsOfOneFamily)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    p->exchangeSlots(0, 3); // a source and the shaper: nothing
    // A slot paired with itself, or with 12 when the last slot is 11, is ignored too.
    p->exchangeSlots(0, 0);
    p->exchangeSlots(0, 12);
    EXPECT_TRUE(recorder.changed.empty());

    p->setRoute(0, 1, 1, 0.5f);
    // The two switches have to differ, or the later check that they trade places would show
    // nothing.
    setValue(*p, "s2_in", 0.0f);
    recorder.changed.clear();
    p->exchangeSlots(0, 1);
    // Both types are written first, the knobs follow, and both switches come last: 2 * (1 + 8 + 1)
    // = 20 writes.
    EXPECT_EQ(recorder.changed.front(), "s1_type");
    EXPECT_EQ(recorder.changed[1], "s2_type");
    EXPECT_EQ(recorder.changed[2], "s1_k1");
    EXPECT_EQ(recorder.changed[3], "s2_k1");
    EXPECT_EQ(recorder.changed[recorder.changed.size() - 2], "s1_in");
    EXPECT_EQ(recorder.changed.back(), "s2_in");
    EXPECT_EQ(recorder.changed.size(), 20u);
    EXPECT_EQ(p->slotType(0), 0);
    EXPECT_EQ(p->slotType(1), 1);
    EXPECT_FLOAT_EQ(rawValue(*p, "s2_k8"), 0.8f);
    EXPECT_FLOAT_EQ(rawValue(*p, "s1_k8"), 0.5f);
    EXPECT_EQ(rawValue(*p, "s1_in"), 0.0f);
    EXPECT_EQ(rawValue(*p, "s2_in"), 1.0f);
    EXPECT_EQ(p->route(0).destination, 1); // routes stay with the slot position
    // The knob values move straight across with the modules, so unlike a swap this stores nothing
    // in MEMORY.
    EXPECT_FALSE(p->apvts.state.getChildWithName("MEMORY").isValid());
}

TEST(RackModel, KeyEventsStampKeysForTheFace)
{
    auto p = makeProcessor();
    const int before = p->keyEventCount.load();
    p->keyEvent(60, true);
    p->keyEvent(64, true);
    EXPECT_EQ(p->lastHeldKey.load(), 64);
    EXPECT_EQ(p->keyEventCount.load(), before + 2);
    // Releasing the newest key falls back to one still held; -1 means no key is down.
    p->keyEvent(64, false);
    EXPECT_EQ(p->lastHeldKey.load(), 60);
    p->keyEvent(60, false);
    EXPECT_EQ(p->lastHeldKey.load(), -1);
    p->keyEvent(128, true);
    p->keyEvent(-1, true);
    // The count rises on presses of keys 0 to 127 and not on releases, so two presses, two
    // releases and two keys out of range add 2.
    EXPECT_EQ(p->keyEventCount.load(), before + 2);
}

TEST(RackModel, SetParamIgnoresUnknownIds)
{
    auto p = makeProcessor();
    ParameterRecorder recorder(*p);
    p->setParam("nonsense", 1.0f);
    EXPECT_TRUE(recorder.changed.empty());
    // The value is in the parameter's own units, and setParam wraps the write in a gesture, which
    // the fixture's setValue does not.
    p->setParam("voices", 12.0f);
    EXPECT_EQ(rawValue(*p, "voices"), 12.0f);
    EXPECT_EQ(recorder.gestureBegins, 1);
}

// A module swap changes what the knobs' (and routes') texts say: hosts are told, from the thread
// that swapped; a host's or a state's change of a module is taken by whoever looks next.
TEST(RackModel, SwapsTellTheHostThatParameterTextsChanged)
{
    auto p = makeProcessor();
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Processor changes that leave parameter information alone are not counted.
            texts += details.parameterInfoChanged ? 1 : 0;
        }
        int texts = 0;
    } counter;
    p->addListener(&counter);
    // The call hands over a pending text change once and clears it, so a second call in a row
    // returns false.
    EXPECT_FALSE(p->takeParameterTextChange());

    const auto before = p->knobText(1, 0, 0.3f);
    p->swapModule(1, 2);
    EXPECT_NE(p->knobText(1, 0, 0.3f), before);
    EXPECT_EQ(counter.texts, 1);
    p->swapModule(1, 2); // the same module: nothing
    EXPECT_EQ(counter.texts, 1);
    EXPECT_FALSE(p->takeParameterTextChange()) << "already told";

    // Exchanging two slots of equal type could leave the texts as they were, so the types must
    // differ for the count to rise.
    ASSERT_NE(p->slotType(0), p->slotType(1));
    p->exchangeSlots(0, 1);
    EXPECT_EQ(counter.texts, 2);

    // The choice between 1 and 0 makes sure the type really changes. As a plain parameter write it
    // sends no notice by itself; the change waits until takeParameterTextChange collects it.
    setValue(*p, "s3_type", p->slotType(2) == 0 ? 1.0f : 0.0f); // a host swaps a module
    EXPECT_EQ(counter.texts, 2);
    EXPECT_TRUE(p->takeParameterTextChange());
    EXPECT_FALSE(p->takeParameterTextChange());
    setValue(*p, "amp_a", 100.0f); // other parameters change no texts
    EXPECT_FALSE(p->takeParameterTextChange());
    // counter is destroyed before p, so it has to leave the listener list first.
    p->removeListener(&counter);
}
