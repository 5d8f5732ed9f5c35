#pragma once

class QFocusEvent;
class QWidget;

namespace velmora {

// For a field whose leave check refused to let the focus go (a text that is
// no date, a lookup answered with Cancel): called from the field's own
// focus-out handler, it puts the focus back into the field without telling
// the control the focus was on its way to that it had it and lost it again,
// so that the leave checks of that control do not run for a visit that
// never happened. When a mouse click moved the focus, the press still on
// its way to the clicked control is dropped: the click counts as not made.
void takeFocusBack(QWidget* field, const QFocusEvent& leaving);

} // namespace velmora
