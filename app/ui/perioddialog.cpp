/*
 * Asks for a date range in two fields, which themselves hold the result that from() and to() read.
 * OK leads to confirm(), which checks the texts, then the order of the dates, and closes the
 * dialog only when both pass. Cancel goes straight to reject().
 */
#include "ui/perioddialog.h"

#include "ui/dateedit.h"
#include "ui/dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

PeriodDialog::PeriodDialog(const QString& title, const QString& text, const QDate& from, const QDate& to,
                           QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(title);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(text, this));
    auto* row = new QHBoxLayout;
    m_from = new DateEdit(this);
    m_to = new DateEdit(this);
    m_from->setObjectName(QStringLiteral("Von"));
    m_to->setObjectName(QStringLiteral("Bis"));
    for (DateEdit* e : {m_from, m_to})
        e->setKeepsFocusWhenCleared(true);
    m_from->setDate(from);
    m_to->setDate(to);
    auto* fromLabel = new QLabel(QStringLiteral("&von"), this);
    auto* toLabel = new QLabel(QStringLiteral("b&is"), this);
    fromLabel->setBuddy(m_from);
    toLabel->setBuddy(m_to);
    row->addWidget(fromLabel);
    row->addWidget(m_from);
    row->addWidget(toLabel);
    row->addWidget(m_to);
    v->addLayout(row);
    v->addWidget(new QLabel(QStringLiteral("Leer gelassen: ohne Grenze auf dieser Seite."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    v->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Not connected to accept() directly, as that would close the dialog with unchecked entries.
    connect(buttons, &QDialogButtonBox::accepted, this, &PeriodDialog::confirm);
    m_from->setFocus();
}

QDate PeriodDialog::from() const
{
    // A field without a date gives a null QDate, so callers must test isValid() before using it as
    // a limit.
    return m_from->date().value_or(QDate());
}

QDate PeriodDialog::to() const
{
    return m_to->date().value_or(QDate());
}

void PeriodDialog::confirm()
{
    // A text that is no date: the same question as on leaving the field,
    // and the period is not taken whatever the answer.
    for (DateEdit* e : {m_from, m_to}) {
        // The first bad field ends the attempt, "von" before "bis"; the other is looked at on the
        // next OK.
        if (!e->hasValidText()) {
            e->checkOnLeave();
            e->setFocus(Qt::OtherFocusReason);
            e->selectAll();
            return;
        }
    }
    // Compared only when both dates are there, since an open side has no order. Equal dates pass:
    // 1 May to 1 May is a period of one day.
    if (m_from->date() && m_to->date() && *m_from->date() > *m_to->date()) {
        Dialogs::instance().ask(this, windowTitle(), QStringLiteral("Das Datum „von“ liegt nach dem Datum „bis“."),
                                Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        m_from->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

} // namespace velmora
