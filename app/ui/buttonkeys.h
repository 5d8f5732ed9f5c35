#pragma once

namespace velmora {

// Enter (or Return) on a focused push button acts as that button, in every
// window of the program: a focused "Abbrechen" cancels even where another
// button is the window's default, and the buttons of windows that are no
// QDialog (the editors) answer Enter at all. A focused tool button does the
// same; one with a menu opens it. Installed once for the whole application;
// calling it again changes nothing.
void enterActsOnFocusedButton();

} // namespace velmora
