#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace base {

// Why an operation failed: a text for the operator or the journal, and the failing layer's
// own code when it has one (an engine's result code, a kind of failure the caller tells apart).
struct TError {
    QString text;
    std::uint32_t code = 0;
};

// The outcome of an operation that can fail: its value, or an error with its text. The one
// way errors cross an interface here; nothing throws across one.
template <typename T = void>
class TResult {
public:
    TResult(T value)
        : m_outcome(std::move(value)) {}
    TResult(TError error)
        : m_outcome(std::move(error)) {}
    static TResult Failure(QString text, std::uint32_t code = 0) {
        return TError{std::move(text), code};
    }

    bool Ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return Ok(); }
    const T& Value() const& { return std::get<0>(m_outcome); }
    T& Value() & { return std::get<0>(m_outcome); }
    T&& Value() && { return std::get<0>(std::move(m_outcome)); }
    const TError& Error() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, TError> m_outcome;
};

template <>
class TResult<void> {
public:
    TResult() = default;
    TResult(TError error)
        : m_error(std::move(error)) {}
    static TResult Failure(QString text, std::uint32_t code = 0) {
        return TError{std::move(text), code};
    }

    bool Ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return Ok(); }
    const TError& Error() const { return *m_error; }

private:
    std::optional<TError> m_error;
};

} // namespace base
