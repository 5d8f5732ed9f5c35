#pragma once

#include <QDate>
#include <QDialog>

namespace velmora {

class DateEdit;

// The period "von … bis …" asked for before a report, under a text; either
// date may be left empty (no limit on that side). A text that is no date is
// never passed over: leaving its field, or confirming with it, asks whether
// to clear it, and either answer keeps the focus in that field, so that a
// date thrown away never lets the report print in the same go. Only the
// next confirmation accepts the period.
class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    PeriodDialog(const QString& title, const QString& text, const QDate& from, const QDate& to,
                 QWidget* owner = nullptr);

    // The dates accepted; invalid for an empty field.
    QDate from() const;
    QDate to() const;

private:
    void confirm();

    DateEdit* m_from = nullptr;
    DateEdit* m_to = nullptr;
};

} // namespace velmora
