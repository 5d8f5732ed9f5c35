/*
 * Keeps the settings in memory in step with the Optionen dataset and the state limits, and
 * announces changes by signal. load() reads everything; save() writes only the chosen fields,
 * opening the dataset just for that. preview() emits a signal and stores nothing.
 */
#include "options/options.h"

#include "data/tdm.h"

namespace velmora {

Options::Options(Tdm& dm, QObject* parent) : QObject(parent), m_dm(dm) {}

void Options::load()
{
    Dataset& options = m_dm.Optionen;
    options.close();
    options.open();
    options.first();
    // With no row in the table, all three settings become 0.
    const bool present = !options.isEmpty();
    m_aRefresh = present ? options.value(QStringLiteral("ARefresh")).toInt() : 0;
    m_farbSchema = present ? options.value(QStringLiteral("FarbSchema")).toInt() : 0;
    m_tabstop = present ? options.value(QStringLiteral("Tabstop")).toInt() : 0;
    options.close();
    setStateLimits(m_dm.Projekte, StateThresholds::load(m_dm.ADOConnection1));
    emit changed(Refresh | Tabstop | Scheme | StateLimits);
}

void Options::save(Settings which, int aRefresh, int tabstop, int farbSchema)
{
    if (!which)
        return;
    Dataset& options = m_dm.Optionen;
    options.close();
    options.open();
    try {
        options.first();
        options.edit();
        if (which & Refresh)
            options.setValue(QStringLiteral("ARefresh"), aRefresh);
        if (which & Tabstop)
            options.setValue(QStringLiteral("Tabstop"), tabstop);
        if (which & Scheme)
            options.setValue(QStringLiteral("FarbSchema"), farbSchema);
        options.post();
    } catch (...) {
        // A failure may leave the row in editing, so it is cancelled before closing. The rethrow
        // skips the code below, so the members stay unchanged and no signal goes out.
        if (options.isEditing())
            options.cancel();
        options.close();
        throw;
    }
    options.close();
    if (which & Refresh)
        m_aRefresh = aRefresh;
    if (which & Tabstop)
        m_tabstop = tabstop;
    if (which & Scheme)
        m_farbSchema = farbSchema;
    emit changed(which);
}

StateThresholds Options::stateLimits() const
{
    return stateLimitsOf(m_dm.Projekte);
}

void Options::saveStateLimits(const StateThresholds& limits)
{
    if (limits == stateLimits())
        return;
    // Written first: if this throws, Projekte keeps its old limits.
    limits.save(m_dm.ADOConnection1);
    setStateLimits(m_dm.Projekte, limits);
    emit changed(StateLimits);
}

void Options::preview(int farbSchema)
{
    emit previewed(farbSchema);
}

} // namespace velmora
