#pragma once

class QWidget;

namespace velmora {

// For a dialog without title-bar buttons: tells the window manager that the
// window can only be moved, so that it offers no minimise, maximise or close
// for it. Qt tells an X11 window manager what a window may do only through
// its buttons; a window that has none is taken to allow everything, and
// minimising a dialog then hides the main window it belongs to as well.
// Other window systems follow the window's flags already. A window manager
// that minimises such a window all the same (and its owner with it) gets
// both back at once. Call it whenever the window is about to be shown.
void offerMovingOnly(QWidget* window);

// Whether the window system has the window marked as movable only (on X11,
// read back from the X server; elsewhere never).
bool offersMovingOnly(const QWidget* window);

} // namespace velmora
