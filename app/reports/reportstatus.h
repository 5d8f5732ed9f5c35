#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

// The status window of a report run: counts the pages as they are made or
// printed and lets the user cancel. It blocks the other windows while it is
// shown, without waiting itself.
class ReportStatus : public QDialog {
    Q_OBJECT
public:
    ReportStatus(QWidget* owner, const QString& title);

    // Shows the text with %p replaced by the page number and lets pending
    // events through (the cancel button among them); false once cancelled.
    bool step(const QString& text, int page);
    bool cancelled() const { return m_cancelled; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString text() const;

protected:
    void reject() override;

private:
    QLabel* m_label;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

} // namespace velmora
