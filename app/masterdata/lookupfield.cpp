#include "masterdata/lookupfield.h"

#include "data/tdm.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "ui/focusback.h"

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
        // A text the record refuses (too long for its field) stays in the
        // box as typed or picked, marked; leaving the box or Save reports it.
        try {
            writeField(text);
            setRefusal(QString());
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Validation) {
                reportError(e);
                return;
            }
            setRefusal(m_config.label.isEmpty() ? e.message()
                                                : QStringLiteral("Im Feld „%1“: %2").arg(m_config.label, e.message()));
        }
    });

    if (Dataset* record = m_config.record) {
        const auto follow = [this] {
            if (!m_writing)
                guarded([this] { showRecordValue(); });
        };
        connect(record, &Dataset::afterScroll, this, follow);
        connect(record, &Dataset::rowsReset, this, follow);
        // Another field of the row being edited changed: a refused entry
        // stays in the box for the user to correct.
        connect(record, &Dataset::rowChanged, this, [this, record] {
            if (!m_writing && !(record->isEditing() && !m_refusal.isEmpty()))
                guarded([this] { showRecordValue(); });
        });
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
            throw DbError(
                QStringLiteral("Das Feld „%1“ gibt es in %2 nicht.").arg(m_config.nameColumn, master->name()));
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
    setRefusal(QString());
    if (text == currentText())
        return; // leaves the caret and a completion's selection alone
    QScopedValueRollback quiet(m_quiet, true);
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
}

void LookupBox::setRefusal(const QString& message)
{
    if (message == m_refusal)
        return;
    m_refusal = message;
    lineEdit()->setToolTip(message);
    lineEdit()->setStyleSheet(message.isEmpty() ? QString()
                                                : QStringLiteral("QLineEdit { background-color: #ffe0e0; }"));
}

void LookupBox::commit(const QString& notSaved)
{
    const QString text = currentText();
    try {
        writeField(text);
        setRefusal(QString());
    } catch (const DbError& e) {
        if (e.kind() == DbError::Kind::Validation)
            setRefusal(m_config.label.isEmpty() ? e.message()
                                                : QStringLiteral("Im Feld „%1“: %2").arg(m_config.label, e.message()));
        throw DbError((m_refusal.isEmpty() ? e.message() : m_refusal) + notSaved, e.kind());
    }
}

void LookupBox::exitCheck()
{
    if (!check())
        setFocus(Qt::OtherFocusReason);
}

bool LookupBox::check()
{
    if (m_checking)
        return true;
    QScopedValueRollback checking(m_checking, true);

    const QString text = currentText();
    if (text.isEmpty())
        return true;
    // A text the record cannot hold is never added to a master table; the
    // user shortens it or picks another.
    if (!m_refusal.isEmpty()) {
        reportError(m_refusal);
        return false;
    }
    // Equal means equal: same length, same characters, letter case counts.
    const QStringList entries = items();
    for (const QString& entry : entries) {
        if (entry == text)
            return true;
    }

    const Dialogs::Answer answer = Dialogs::instance().ask(
        window(), QStringLiteral("Eingabe existiert nicht!"),
        QStringLiteral("Ihre Eingabe existiert noch nicht in der Auswahl. Soll Ihre Eingabe hinzugefügt werden?"),
        Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel);
    switch (answer) {
    case Dialogs::Answer::Yes:
    case Dialogs::Answer::YesToAll:
        addToMaster(text);
        return true;
    case Dialogs::Answer::No:
        return true;
    case Dialogs::Answer::Cancel:
    case Dialogs::Answer::Ok:
        break;
    }
    return false;
}

void LookupBox::writeField(const QString& text)
{
    Dataset* record = m_config.record;
    if (!record)
        return;
    QScopedValueRollback writing(m_writing, true);
    if (!record->isEditing())
        record->edit();
    // The text the field was read with is no change: the stored value stays
    // as it is (a null stays null) and is neither written nor checked.
    if (text == record->originalValue(m_config.nameField).toString()) {
        record->resetValue(m_config.nameField);
        return;
    }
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
    bool leave = true;
    guarded([&] { leave = check(); });
    if (!leave)
        takeFocusBack(this, *event);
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

LookupConfig lookup(Dataset& record, const QString& nameField, const QString& label, Dataset& master,
                    const QString& nameColumn, LookupConfig::Reopen reopen, const QString& statement = {})
{
    LookupConfig c;
    c.record = &record;
    c.nameField = nameField;
    c.label = label;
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
    LookupConfig c = lookup(dm.Projekte, QStringLiteral("Typ"), QStringLiteral("Projekttyp"), dm.Typen, bezeichnung(),
                            LookupConfig::Reopen::Statement, QStringLiteral("Select * From Typen where zuord=1"));
    c.extraColumn = QStringLiteral("zuord");
    c.extraValue = 1;
    return c;
}

LookupConfig projectClientLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Auftraggeber"), QStringLiteral("Auftraggeber"), dm.Auftraggeber,
                  bezeichnung(), LookupConfig::Reopen::Statement,
                  QStringLiteral("Select * From auftraggeber where not del"));
}

LookupConfig projectCategoryLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("KatBez"), QStringLiteral("Kategorie"), dm.Kategorien, bezeichnung(),
                  LookupConfig::Reopen::Statement, QStringLiteral("Select * From Kategorien"));
}

LookupConfig projectPriorityLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("PrioBez"), QStringLiteral("Priorität"), dm.Prioquery,
                  QStringLiteral("Prio"), LookupConfig::Reopen::CloseOpen);
}

LookupConfig projectStatusLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Status"), QStringLiteral("Status"), dm.Status, bezeichnung(),
                  LookupConfig::Reopen::CloseOpen);
}

LookupConfig projectResponsibleLookup(Tdm& dm)
{
    return lookup(dm.Projekte, QStringLiteral("Verantw"), QStringLiteral("Verantwortlicher"), dm.Verantw, bezeichnung(),
                  LookupConfig::Reopen::OpenIfClosed);
}

LookupConfig taskPriorityLookup(Tdm& dm)
{
    return lookup(dm.Aufgaben, QStringLiteral("APrioBez"), QStringLiteral("Priorität"), dm.Prioquery,
                  QStringLiteral("Prio"), LookupConfig::Reopen::CloseOpen);
}

LookupConfig taskDelegateLookup(Tdm& dm)
{
    return lookup(dm.Aufgaben, QStringLiteral("ADelegiert"), QStringLiteral("Delegiert an"), dm.Verantw, bezeichnung(),
                  LookupConfig::Reopen::OpenIfClosed);
}

} // namespace velmora
