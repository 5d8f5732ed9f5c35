#pragma once

#include <QWidget>
#include <QWindow>

namespace velmora {

// For a window without parent that belongs to another one (it must not be
// its child, since disabling the owner would disable it too): keeps it
// above its owner and centres it there. Call just before showing it.
inline void placeOverOwner(QWidget* window, QWidget* owner)
{
    window->adjustSize();
    window->winId();
    if (QWindow* own = window->windowHandle(); own && owner->windowHandle())
        own->setTransientParent(owner->windowHandle());
    const QRect outer = owner->frameGeometry();
    window->move(outer.center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace velmora
