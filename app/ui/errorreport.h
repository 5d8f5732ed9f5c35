#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>

class QWidget;

namespace velmora {

// The application's general error report: a database error, a refused
// conversion or any other failure ends the running handler, its text is
// shown in an error box titled with the application's name, and the
// program goes on.
void reportError(const std::exception& error);
void reportError(const QString& text);

// Runs a handler under the general error report. Returns false when it failed.
bool guarded(const std::function<void()>& handler);

// Wraps a handler for connect(): every slot of a window goes through here.
// A handler that takes no arguments ignores what the signal passes.
template <typename F> auto guard(F handler)
{
    return [handler](auto&&... args) {
        guarded([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

} // namespace velmora
