#pragma once

#include "ui/page.h"

#include <QHash>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace velmora {

class Dataset;

// The project page ("Projekt"): the data of the current project, read-only,
// with the "Erledigt:" bar and the remarks.
class ProjectPage : public Page {
    Q_OBJECT
public:
    explicit ProjectPage(Dataset& projects, QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return m_done; }
    QPlainTextEdit* remarks() const { return m_remarks; }

    void enter() override;
    QWidget* focusTarget() const override;
    // Puts a panel (the effort chart) beside the remarks, which keep the left column.
    void addBesideRemarks(QWidget* panel);

private:
    void showFields();

    Dataset& m_projects;
    QHash<QString, QLineEdit*> m_fields; // by field name
    QProgressBar* m_done = nullptr;
    QPlainTextEdit* m_remarks = nullptr;
    QWidget* m_remarksPanel = nullptr;
};

} // namespace velmora
