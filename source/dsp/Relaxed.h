#pragma once

#include <atomic>

namespace xvk
{

/** A value that one thread writes and another reads without a lock, such as a
    setting written by a parameter change and read by the audio thread.

    Reads and writes are relaxed atomics: each value is seen whole, and a change
    is picked up at the reader's next access. Copying copies the current value,
    so records of these can be assigned field by field like plain structs.
*/
template <typename T>
class Relaxed
{
public:
    constexpr Relaxed() noexcept : value (T {}) {}
    constexpr Relaxed (T initial) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.get()) {}

    Relaxed& operator= (const Relaxed& other) noexcept
    {
        set (other.get());
        return *this;
    }

    Relaxed& operator= (T newValue) noexcept
    {
        set (newValue);
        return *this;
    }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

    operator T() const noexcept { return get(); }

private:
    static_assert (std::atomic<T>::is_always_lock_free, "shared values must be lock-free");
    std::atomic<T> value;
};

} // namespace xvk
