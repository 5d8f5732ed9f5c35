#pragma once

#include "data/timeplan.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace velmora {

class Tdm;
class TimeBarView;

// "Projektplan": every active project as a bar over its period on one time
// axis, filled to its percentage done and coloured by its state (with a
// pattern and a symbol for black-and-white print). Filtered by the person
// responsible and by state. A click chooses the project in the overview, a
// double click or Enter opens it. F5 reads the projects again, Esc closes.
class ProjectPlanWindow : public QWidget {
    Q_OBJECT
public:
    ProjectPlanWindow(Tdm& dm, QWidget* owner);

    TimeBarView* view() const { return m_view; }
    QComboBox* personFilter() const { return m_person; }
    QComboBox* stateFilter() const { return m_state; }

    // Reads the projects and shows the window.
    void showPlan();
    // Reads the projects again, keeping the filters and the chosen bar.
    void reload();

signals:
    void projectChosen(qint64 nr);
    void projectOpened(qint64 nr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyFilters();

    Tdm& m_dm;
    TimePlan m_all;
    TimeBarView* m_view = nullptr;
    QComboBox* m_person = nullptr;
    QComboBox* m_state = nullptr;
    QComboBox* m_zoom = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace velmora
