#include "lookupfield.h"

#include "dialogs.h"
#include "errorreport.h"
#include "tdm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QScopedValueRollback>
#include <QSet>

namespace velmora {

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

LookupBox::LookupBox(const LookupConfig& config, QWidget* parent) : QComboBox(parent), m_config(config)
{
    setEditable(true);
    // No history: what is typed never becomes an entry of the list by itself.
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is our own (see complete()): the typed characters must stay
    // exactly as typed, a name in another letter case included.
    setCompleter(nullptr);
    // When editing ends or Enter is pressed the combo box may replace the
    // text by a list entry it finds matching; the text stays as typed here.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);

    // Enter in the open list is seen here before the list's own handling.
    view()->installEventFilter(this);

    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (m_quiet)
            return;
        if (!guarded([&] { writeField(text); })) {
            // The record refused the text (too long for its field): the box
            // goes back to what the record holds, so both say the same.
            guarded([this] { showRecordValue(); });
        }
    });

    if (Dataset* record = m_config.record) {
        const auto follow = [this] {
            if (!m_writing)
                guarded([this] { showRecordValue(); });
        };
        connect(record, &Dataset::afterScroll, this, follow);
        connect(record, &Dataset::rowsReset, this, follow);
        connect(record, &Dataset::rowChanged, this, follow);
    }
    guarded([this] { showRecordValue(); });
}

void LookupBox::loadList()
{
    QStringList names;
    Dataset* master = m_config.master;
    if (master && master->isOpen()) {
        const int field = master->fieldIndex(m_config.nameColumn);
        if (field < 0)
            throw DbError(QStringLiteral("Das Feld „%1“ gibt es in %2 nicht.").arg(m_config.nameColumn, master->name()));
        // Read row by row without moving the master's current row, so that
        // nothing is posted and no window sees the master scroll.
        QSet<QString> seen;
        const int rows = master->recordCount();
        for (int row = 0; row < rows; ++row) {
            const QString name = master->value(row, field).toString();
            if (name.isEmpty())
                continue;
            const QString key = name.toCaseFolded();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            names << name;
        }
    }
    m_source = names;
    replaceItems(m_source);
}

QStringList LookupBox::items() const
{
    QStringList list;
    list.reserve(count());
    for (int i = 0; i < count(); ++i)
        list << itemText(i);
    return list;
}

void LookupBox::showRecordValue()
{
    QString text;
    Dataset* record = m_config.record;
    if (record && record->isOpen() && record->hasField(m_config.nameField))
        text = record->value(m_config.nameField).toString();
    if (text == currentText())
        return; // leaves the caret and a completion's selection alone
    QScopedValueRollback quiet(m_quiet, true);
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
}

void LookupBox::exitCheck()
{
    if (m_checking)
        return;
    QScopedValueRollback checking(m_checking, true);

    const QString text = currentText();
    if (text.isEmpty())
        return;
    // Equal means equal: same length, same characters, letter case counts.
    const QStringList entries = items();
    for (const QString& entry : entries) {
        if (entry == text)
            return;
    }

    const Dialogs::Answer answer = Dialogs::instance().ask(
        window(), QStringLiteral("Eingabe existiert nicht!"),
        QStringLiteral("Ihre Eingabe existiert noch nicht in der Auswahl. Soll Ihre Eingabe hinzugefügt werden?"),
        Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel);
    switch (answer) {
    case Dialogs::Answer::Yes:
        addToMaster(text);
        return;
    case Dialogs::Answer::No:
        return;
    case Dialogs::Answer::Cancel:
    case Dialogs::Answer::Ok:
        setFocus(Qt::OtherFocusReason);
        return;
    }
}

void LookupBox::writeField(const QString& text)
{
    Dataset* record = m_config.record;
    if (!record)
        return;
    QScopedValueRollback writing(m_writing, true);
    if (!record->isEditing())
        record->edit();
    record->setValue(m_config.nameField, text);
}

void LookupBox::replaceItems(const QStringList& names)
{
    const QString text = currentText();
    QScopedValueRollback quiet(m_quiet, true);
    clear();
    addItems(names);
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
}

void LookupBox::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event->key()) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        enterAction();
        return;
    }
    const QString before = currentText();
    QComboBox::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return;
    default:
        break;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() || currentText() == before)
        return;
    complete();
}

// Type-ahead: the text up to the caret is kept exactly as typed and followed
// by the rest of the first entry that starts with it; that rest is selected,
// so that the next character typed replaces it.
void LookupBox::complete()
{
    QLineEdit* edit = lineEdit();
    const int caret = edit->cursorPosition();
    const QString typed = edit->text().left(caret);
    if (typed.isEmpty())
        return;
    const QStringList entries = items();
    for (const QString& entry : entries) {
        if (!entry.startsWith(typed, Qt::CaseInsensitive))
            continue;
        const QString text = typed + entry.mid(typed.size());
        if (text != edit->text())
            edit->setText(text); // written into the record like any change
        edit->setSelection(static_cast<int>(typed.size()), static_cast<int>(text.size() - typed.size()));
        return;
    }
}

bool LookupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key->key())) {
            // Enter in the open list takes the highlighted entry, then goes on as Tab.
            const QModelIndex highlighted = view()->currentIndex();
            hidePopup();
            if (highlighted.isValid()) {
                setCurrentIndex(highlighted.row());
                setEditText(itemText(highlighted.row()));
            }
            enterAction();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void LookupBox::enterAction()
{
    emit enterPressed();
    // An editor that listens moves the focus itself; otherwise the box does.
    if (!isSignalConnected(QMetaMethod::fromSignal(&LookupBox::enterPressed)))
        focusNextChild();
}

void LookupBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::PopupFocusReason:        // its own drop-down list opened
    case Qt::ActiveWindowFocusReason: // another window came to the front, a question among them
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    // The focus went into the box's own drop-down list.
    const QWidget* now = QApplication::focusWidget();
    if (now && now->window() == view()->window())
        return;
    guarded([this] { exitCheck(); });
}

void LookupBox::addToMaster(const QString& name)
{
    {
        QScopedValueRollback quiet(m_quiet, true);
        const QString text = currentText();
        addItem(name);
        setEditText(text);
    }
    Dataset* master = m_config.master;
    if (!master)
        return;
    reopenMaster();
    master->append();
    try {
        master->setValue(m_config.nameColumn, name);
        if (!m_config.extraColumn.isEmpty())
            master->setValue(m_config.extraColumn, m_config.extraValue);
        master->post();
    } catch (...) {
        // No half-written row stays behind in the master dataset; the name
        // stays in the record and in the list, the error goes to the report.
        master->cancel();
        throw;
    }
}

void LookupBox::reopenMaster()
{
    Dataset& master = *m_config.master;
    switch (m_config.reopen) {
    case LookupConfig::Reopen::Statement:
        master.close();
        master.setSql(m_config.reopenStatement);
        master.open();
        break;
    case LookupConfig::Reopen::CloseOpen:
        master.close();
        master.open();
        break;
    case LookupConfig::Reopen::OpenIfClosed:
        if (!master.isOpen())
            master.open();
        break;
    }
}

namespace {

LookupConfig lookup(Dataset& record, const QString& nameField, Dataset& master, const QString& nameColumn,
                    LookupConfig::Reopen reopen, const QString& statement = {})
{
    LookupConfig c;
    c.record = &record;
    c.nameField = nameField;
    c.master = &master;
    c.nameColumn = nameColumn;
    c.reopen = reopen;
    if (!statement.isEmpty())
        c.reopenStatement = QStringList{statement};
    return c;
}

QString bezeichnung()
{
    return QStringLiteral("Bezeichnung");
}

} // namespace

LookupConfig projectTypeLookup(Tdm& dm)
{
    LookupConfig c = lookup(dm.Projekte, QStringLiteral("Typ"), dm.Typen, bezeichnung(), LookupConfig::Reopen::Statement,
                            QStringLiteral("Select * From Typen where zuord=1"));
    c.extraColumn = QStringLiteral("zuord");
    c.extraValue = 1;
    return c;
}

LookupConfig projectClientLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Auftraggeber"), dm.Auftraggeber, bezeichnung(),
                  LookupConfig::Reopen::Statement, QStringLiteral("Select * From auftraggeber where not del"));
}

LookupConfig projectCategoryLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("KatBez"), dm.Kategorien, bezeichnung(), LookupConfig::Reopen::Statement,
                  QStringLiteral("Select * From Kategorien"));
}

LookupConfig projectPriorityLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("PrioBez"), dm.Prioquery, QStringLiteral("Prio"),
                  LookupConfig::Reopen::CloseOpen);
}

LookupConfig projectStatusLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Status"), dm.Status, bezeichnung(), LookupConfig::Reopen::CloseOpen);
}

LookupConfig projectResponsibleLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Verantw"), dm.Verantw, bezeichnung(),
                  LookupConfig::Reopen::OpenIfClosed);
}

LookupConfig taskPriorityLookup(Tdm& dm)
{
    return lookup(dm.Aufgaben, QStringLiteral("APrioBez"), dm.Prioquery, QStringLiteral("Prio"),
                  LookupConfig::Reopen::CloseOpen);
}

LookupConfig taskDelegateLookup(Tdm& dm)
{
    return lookup(dm.Aufgaben, QStringLiteral("ADelegiert"), dm.Verantw, bezeichnung(),
                  LookupConfig::Reopen::OpenIfClosed);
}

} // namespace velmora
