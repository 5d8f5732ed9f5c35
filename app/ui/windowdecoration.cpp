#include "ui/windowdecoration.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if defined(VELMORA_WITH_XCB) && QT_CONFIG(xcb)
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#define VELMORA_X11_HINTS 1
#endif

namespace velmora {

#ifdef VELMORA_X11_HINTS
namespace {

// The window manager hints first described for Motif: which fields count,
// what the window may do, which parts of the frame it has.
constexpr uint32_t kHintsFunctions = 1;
constexpr uint32_t kHintsDecorations = 2;
constexpr uint32_t kFunctionMove = 4;
constexpr uint32_t kDecorationBorder = 2;
constexpr uint32_t kDecorationTitle = 8;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t hintsAtom(xcb_connection_t* connection)
{
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Some window managers offer minimising all the same and then minimise the
// window's owner with it, leaving the program out of sight with its main
// window disabled. Such a window and its owner come straight back.
void bringBack(QWidget* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->isVisible() || !window->isMinimized())
        return;
    // Qt takes the window for shown still and would not map it again: a map
    // request is what tells the window manager to show it (and its owner).
    std::vector<xcb_window_t> shown;
    if (QWindow* owner = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr)
        shown.push_back(static_cast<xcb_window_t>(owner->winId()));
    shown.push_back(static_cast<xcb_window_t>(window->winId()));
    for (const xcb_window_t id : shown)
        xcb_map_window(connection, id);
    xcb_flush(connection);
    window->raise();
    window->activateWindow();
}

class KeepsShown final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isMinimized())
                QTimer::singleShot(0, window, [window] { bringBack(window); });
        }
        return false;
    }
};

} // namespace
#endif

void offerMovingOnly(QWidget* window)
{
#ifdef VELMORA_X11_HINTS
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->isWindow())
        return;
    const xcb_atom_t atom = hintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    // Flags, functions, decorations, input mode, status.
    const uint32_t hints[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove, kDecorationBorder | kDecorationTitle,
                               0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom, atom, 32,
                        5, hints);
    xcb_flush(connection);
    if (!window->property("velmoraKeepsShown").toBool()) {
        window->setProperty("velmoraKeepsShown", true);
        window->installEventFilter(new KeepsShown(window));
    }
#else
    Q_UNUSED(window);
#endif
}

bool offersMovingOnly(const QWidget* window)
{
#ifdef VELMORA_X11_HINTS
    // What the window manager reads, asked of the X server itself.
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    const xcb_atom_t atom = hintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->internalWinId()), atom, atom, 0, 5), nullptr);
    if (!reply)
        return false;
    bool movingOnly = false;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= int(3 * sizeof(uint32_t))) {
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        movingOnly = (hints[0] & kHintsFunctions) && hints[1] == kFunctionMove;
    }
    std::free(reply);
    return movingOnly;
#else
    Q_UNUSED(window);
    return false;
#endif
}

} // namespace velmora
