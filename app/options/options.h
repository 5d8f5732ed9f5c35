#pragma once

#include "data/projectstate.h"

#include <QFlags>
#include <QObject>

namespace velmora {

class Tdm;

// The settings shared by everyone who uses the database (table Optionen):
// the refresh interval, the tab width of the remark fields and the colour
// scheme. Windows follow them through `changed`.
class Options : public QObject {
    Q_OBJECT
public:
    enum Setting { Refresh = 1, Tabstop = 2, Scheme = 4, StateLimits = 8 };
    Q_DECLARE_FLAGS(Settings, Setting)

    explicit Options(Tdm& dm, QObject* parent = nullptr);

    int aRefresh() const { return m_aRefresh; }     // minutes between automatic refreshes; 0: none
    int tabstop() const { return m_tabstop; }       // tab width
    int farbSchema() const { return m_farbSchema; } // colour scheme
    // The database the settings live in, with the office's details beside them.
    Tdm& dm() const { return m_dm; }

    // Reads the row (a database without one has every setting at 0) and
    // reports every setting as changed.
    void load();
    // Writes the named settings in one row update; on success they become
    // current and are reported. A failed write changes nothing and throws.
    void save(Settings which, int aRefresh, int tabstop, int farbSchema);

    // The limits of the project states (kept beside the office's details).
    StateThresholds stateLimits() const;
    // Writes them in their own transaction; on success they become current
    // and are reported as StateLimits. A failed write changes nothing and throws.
    void saveStateLimits(const StateThresholds& limits);

    // Shows a colour scheme for a moment (the options dialog's preview);
    // the scheme in force stays farbSchema().
    void preview(int farbSchema);

signals:
    void changed(velmora::Options::Settings which);
    void previewed(int farbSchema);

private:
    Tdm& m_dm;
    int m_aRefresh = 0;
    int m_tabstop = 0;
    int m_farbSchema = 0;
};

} // namespace velmora

Q_DECLARE_OPERATORS_FOR_FLAGS(velmora::Options::Settings)
