#pragma once

class QWidget;

namespace velmora {

// Once per program: the control that has the keyboard is framed by a ring
// drawn over its edge, a dark band of two pixels between two light lines of
// one pixel. The dark band stands out from a light face or panel, the light
// lines from a dark one, by at least 3:1 in every colour scheme
// (docs/accessibility.md has the figures). A text box inside a combo or spin box rings its box;
// drop-down lists and menus ring nothing.
void installFocusRing();

// The widget the ring frames now, or null (for tests).
QWidget* focusRingTarget();

} // namespace velmora
