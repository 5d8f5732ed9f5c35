#include "ui/windowdecoration.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(VELMORA_WITH_XCB) && QT_CONFIG(xcb)
#include <cstdlib>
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
    window->setProperty("velmoraMovingOnly", true);
#else
    Q_UNUSED(window);
#endif
}

bool offersMovingOnly(const QWidget* window)
{
    return window->property("velmoraMovingOnly").toBool();
}

} // namespace velmora
