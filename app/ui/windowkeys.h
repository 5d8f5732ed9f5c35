#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora {

// For a window that sees every key before its controls do (through an
// application-wide event filter): the key press, when `event` is a key
// press meant for `window` seen for the first time on its way. A key
// travels up from the focused control to its parents; only the first
// sight of it counts. Null for everything else, and while the window is
// disabled (an editor of its own is open): keys must not reach its commands then.
inline const QKeyEvent* keyPressFor(const QWidget* window, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !window->isEnabled())
        return nullptr;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window)
        return nullptr;
    const QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : watched != window)
        return nullptr;
    return static_cast<const QKeyEvent*>(event);
}

} // namespace velmora
