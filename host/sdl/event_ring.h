#pragma once
// A fixed-capacity single-producer single-consumer ring: one thread pushes, another pops, with
// neither locks nor allocation nor waiting on either side (safe in an audio callback).

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace hostio {

template <typename T, std::size_t Capacity> class EventRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "the capacity is a power of two");

  public:
    // Producer side. Returns false (and stores nothing) when the ring is full.
    bool push(const T& value) {
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity)
            return false;
        slots_[tail & (Capacity - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. The oldest value, or nothing when the ring is empty.
    std::optional<T> pop() {
        std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return std::nullopt;
        T value = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return value;
    }

    static constexpr std::size_t capacity() { return Capacity; }

  private:
    std::array<T, Capacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace hostio
