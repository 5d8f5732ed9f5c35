#pragma once

class QWidget;

namespace velmora {

// What a screen reader says for the controls of a window. Every focusable
// control is named by its label (the label's buddy) or by an accessible
// name of its own; these helpers cover what Qt leaves unnamed.

// Once per program: combo boxes are named by their label, as every other
// control is (Qt names them by their current value on Linux), and say their
// value as the value.
void installAccessibleNames();

// The text box inside each editable combo box and spin box of `window`
// takes the name of its box's label; it is the object that holds the focus.
// Call once the window's labels and buddies are set up.
void nameInnerFields(QWidget* window);

} // namespace velmora
