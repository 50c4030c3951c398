#pragma once

#include <optional>
#include <utility>

namespace dovrek {

// One column of a partial row: absent (the write leaves the column alone, or
// the insert lets it take its default), present with a value, or present as
// null. Whether null is allowed is checked when the row is validated.
template <typename T> class ColumnValue {
public:
    ColumnValue() = default;
    ColumnValue(T value)
        : m_state(State::Value)
        , m_value(std::move(value)) {}
    ColumnValue(std::nullopt_t)
        : m_state(State::Null) {}
    ColumnValue(std::optional<T> value)
        : m_state(value ? State::Value : State::Null)
        , m_value(std::move(value)) {}

    static ColumnValue absent() { return {}; }

    bool isPresent() const { return m_state != State::Absent; }
    // Present, and null.
    bool isNull() const { return m_state == State::Null; }
    bool hasValue() const { return m_state == State::Value; }
    // The value; only meaningful when hasValue().
    const T &value() const { return *m_value; }

    bool operator==(const ColumnValue &) const = default;

private:
    enum class State { Absent, Null, Value };
    State m_state = State::Absent;
    std::optional<T> m_value;
};

} // namespace dovrek
