#pragma once

#include "lists/listpage.h"

namespace velmora {

// The task page ("Aufgaben"): the open tasks of the open project, or all of
// them with "erledigte Aufgaben anzeigen", and the remarks of the selected task.
class TaskPage : public RemarksListPage {
    Q_OBJECT
public:
    explicit TaskPage(WorkLists& lists, QWidget* parent = nullptr);

    void enter() override;
    void refresh() override;
};

// The time page ("Zeitnahme"): the time records of the open project and the
// remarks of the selected record.
class TimePage : public RemarksListPage {
    Q_OBJECT
public:
    explicit TimePage(WorkLists& lists, QWidget* parent = nullptr);

    void enter() override;
    void refresh() override;
};

} // namespace velmora
