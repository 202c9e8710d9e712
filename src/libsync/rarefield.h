#pragma once

#include <memory>
#include <utility>

namespace VXS {

/**
 * A member that most instances leave empty (an error text, a rename target):
 * one pointer wide until it holds a value, where the value itself would take
 * its full size in every instance. A run keeps one item per path in memory,
 * so these bytes count once per file.
 *
 * Reads give the value, or an empty one when none was set; assigning an empty
 * value gives the storage back. Copies copy the value.
 */
template <typename T>
class RareField
{
public:
    RareField() = default;
    RareField(const T &value) { assign(value); }
    RareField(T &&value) { assign(std::move(value)); }
    RareField(const RareField &other) { assign(other.value()); }
    RareField(RareField &&other) noexcept = default;

    RareField &operator=(const RareField &other)
    {
        if (this != &other) {
            assign(other.value());
        }
        return *this;
    }
    RareField &operator=(RareField &&other) noexcept = default;
    RareField &operator=(const T &value)
    {
        assign(value);
        return *this;
    }
    RareField &operator=(T &&value)
    {
        assign(std::move(value));
        return *this;
    }

    const T &value() const { return _value ? *_value : empty(); }
    operator const T &() const { return value(); }

    bool isEmpty() const { return !_value; }
    void clear() { _value.reset(); }

    template <typename U>
    RareField &operator+=(const U &more)
    {
        T joined = value();
        joined += more;
        assign(std::move(joined));
        return *this;
    }

    friend bool operator==(const RareField &a, const RareField &b) { return a.value() == b.value(); }
    friend bool operator!=(const RareField &a, const RareField &b) { return a.value() != b.value(); }
    friend bool operator==(const RareField &a, const T &b) { return a.value() == b; }
    friend bool operator!=(const RareField &a, const T &b) { return a.value() != b; }
    friend bool operator==(const T &a, const RareField &b) { return a == b.value(); }
    friend bool operator!=(const T &a, const RareField &b) { return a != b.value(); }

private:
    static const T &empty()
    {
        static const T emptyValue;
        return emptyValue;
    }

    template <typename U>
    void assign(U &&value)
    {
        if (value.isEmpty()) {
            _value.reset();
        } else if (_value) {
            *_value = std::forward<U>(value);
        } else {
            _value = std::make_unique<T>(std::forward<U>(value));
        }
    }

    std::unique_ptr<T> _value;
};

} // namespace VXS
