#pragma once

#include "data/projectstate.h"

#include <QVariant>

class QWidget;

namespace velmora {

class Tdm;

// The state of one project as stored now, read by its number with the
// limits in force; no state for a number not stored (a new project).
ProjectState storedProjectState(Tdm& dm, const QVariant& nr);

// After a save: tells the user, in one sentence, of each state the project
// has come into by it ("Das Projekt „Anbau“ ist jetzt über Budget …").
// Nothing when it left a state or stayed in it, so each line crossed is
// said once.
void tellStateCrossed(QWidget* owner, const QString& project, const ProjectState& before, const ProjectState& after);

// The sentence itself; empty when there is nothing to tell.
QString stateCrossedText(const QString& project, const ProjectState& before, const ProjectState& after);

} // namespace velmora
