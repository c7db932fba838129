// A parsed value, or why the text was refused.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rq71::common {

template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;  // set when value is empty

    static Parsed ok(T v) { return Parsed{std::move(v), {}}; }
    static Parsed fail(std::string why) { return Parsed{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

}  // namespace rq71::common
