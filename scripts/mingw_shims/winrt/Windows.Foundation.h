/*
 * Supplies the base types that the XML and notification headers build on. Most functions have no
 * body, so callers compile against them but cannot link from this header alone.
 */
#pragma once
// Syntax-check stand-in for the C++/WinRT projection: the names the program uses, declared only.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace winrt {

enum class apartment_type : int32_t { multi_threaded = 0, single_threaded = 1 };
void init_apartment(apartment_type type = apartment_type::multi_threaded);

struct hresult_error {
    int32_t code() const noexcept;
};

struct hstring {
    hstring() noexcept = default;
    hstring(const wchar_t *value, uint32_t size);
};

struct event_token {
    int64_t value{};
};

namespace Windows::Foundation {

struct IInspectable {
    IInspectable(std::nullptr_t = nullptr) noexcept {}
};

template <typename TSender, typename TResult>
struct TypedEventHandler {
    template <typename F>
    TypedEventHandler(F handler)
    {
        // Checked when a handler is converted: for ToastNotification and IInspectable, a lambda
        // taking both by const reference compiles, one taking no arguments stops the build.
        static_assert(std::is_invocable_v<F, TSender const &, TResult const &>, "a handler of (sender, args)");
        (void)handler;
    }
};

} // namespace Windows::Foundation
} // namespace winrt
