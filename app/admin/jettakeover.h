#pragma once

#include <QString>

class QWidget;

namespace velmora {

// The program's side of taking over an old office's database: when the
// database file turns out to be a Jet 4.0 file (by its header), the user
// is asked whether Velmora should take it over now; a progress window with
// "Abbrechen" follows, then the list of what does not fit (when anything),
// and at the end the summary. Every question and message goes through the
// dialog seam.
class JetTakeover {
public:
    enum class Outcome {
        NotJet,    // the file is no Jet file: nothing was done
        TakenOver, // the folder now holds the new database
        Declined,  // the user said no; nothing was changed
        Failed,    // cancelled or failed; nothing was changed, the user was told
    };

    // Offers the takeover of `databaseFile` (VelmoraData.mdb of its folder).
    // `atStart`: the program ends unless it is taken over, and says so.
    static Outcome offer(QWidget* owner, const QString& databaseFile, bool atStart);
};

} // namespace velmora
