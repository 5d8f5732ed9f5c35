#pragma once

#include "lists/listpage.h"

class QCheckBox;
class QSplitter;

namespace velmora {

// The overview ("Übersicht"): the project list with "archivierte Projekte
// anzeigen", and below it the tasks due for follow-up ("Wiedervorlagen"),
// shown only while there are any.
class OverviewPage : public ListPage {
    Q_OBJECT
public:
    explicit OverviewPage(WorkLists& lists, QWidget* parent = nullptr);

    DataGrid* projectGrid() const { return m_projects; }
    DataGrid* followUpGrid() const { return m_followUps; }
    // The height of the follow-up panel, kept while it is hidden.
    int followUpHeight() const;
    void setFollowUpHeight(int height) { m_followUpHeight = height; }

    void refresh() override;
    QWidget* focusTarget() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFollowUps(bool due);

    QCheckBox* m_archived = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_followUpPanel = nullptr;
    DataGrid* m_projects = nullptr;
    DataGrid* m_followUps = nullptr;
    int m_followUpHeight = 150;
};

} // namespace velmora
