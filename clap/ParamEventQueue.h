#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace murkclap
{

// A parameter change made inside the plug-in (by its editor or its own operations) on its way to
// the host: a gesture start, a value, or a gesture end.
struct OutgoingParamEvent
{
    enum Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };
    Kind kind = value;
    int index = 0;
    double plainValue = 0.0;
};

// Bounded lock-free queue (several producers, several consumers; each slot carries a sequence
// number). Pushing to a full queue fails rather than waiting; nothing allocates after construction.
template <std::size_t capacity>
class ParamEventQueue
{
    static_assert((capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
    ParamEventQueue()
    {
        for (std::size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool push(const OutgoingParamEvent& event)
    {
        std::size_t pos = tail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[pos & (capacity - 1)];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0)
            {
                if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.event = event;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = tail.load(std::memory_order_relaxed);
        }
    }

    bool pop(OutgoingParamEvent& event)
    {
        std::size_t pos = head.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[pos & (capacity - 1)];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (diff == 0)
            {
                if (head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    event = cell.event;
                    cell.sequence.store(pos + capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = head.load(std::memory_order_relaxed);
        }
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        OutgoingParamEvent event;
    };
    std::array<Cell, capacity> cells;
    alignas(64) std::atomic<std::size_t> head { 0 };
    alignas(64) std::atomic<std::size_t> tail { 0 };
};

} // namespace murkclap
