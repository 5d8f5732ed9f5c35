/*
 * Tests the export of list windows to xlsx and CSV and the database backup, by driving the real
 * main window against a small fixture database. Before each test, init() fills a fresh database,
 * starts the application and creates an export folder. The tests queue file names and answers in
 * m_dialogs, trigger a menu entry, then look at the questions asked and the files left on disk.
 * Files are read back with parseCsv() or XlsxSheet, and the shownAs() helpers turn their cells
 * into the list's own wording so that both can be compared.
 */
#include "admin/backupcommand.h"
#include "appharness.h"
#include "data/backup.h"
#include "data/values.h"
#include "lists/listexport.h"
#include "xlsxreader.h"

#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace velmora;
using Format = ListExport::Format;

// Test data columns travel as QVariant, so the type has to be declared as a metatype, at global
// scope, before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(velmora::ListExport::Format)

namespace {

// Gives a date as the day count the database stores. 15 February 1900 becomes 47, counted from 30
// December 1899.
double day(int y, int m, int d)
{
    return oledate::fromDate(QDate(y, m, d));
}

// Splits CSV text into rows of fields: ";" between fields, quotes around
// fields that need them, doubled quotes inside.
QList<QStringList> parseCsv(const QString& text)
{
    // A row is added only at its closing CRLF. A last line without one is dropped, which the row
    // count checks in the tests then notice.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote must be tested before the single one, or the first of the pair
            // would end the field. Inside quotes, "a""b" yields a"b, and ";" or line breaks are
            // plain text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row << field;
            // Only CR followed by LF ends a row; either character alone stays part of the field.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// True for text a spreadsheet could take for a formula, judged by its first character alone. Empty
// text has no first character, so it is ruled out before front() is called.
bool formulaLike(const QString& text)
{
    return !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
}

// The time list shows its dates as "dd:MM:yyyy"; spreadsheets get "dd.MM.yyyy".
QString asDottedDate(const QString& listText)
{
    // The anchors keep the change to whole dates: "04:05:2026" becomes "04.05.2026", while a time
    // such as "09:00" stays as it is.
    static const QRegularExpression colonDate("^(\\d\\d):(\\d\\d):(\\d{4})$");
    QString text = listText;
    return text.replace(colonDate, "\\1.\\2.\\3");
}

// A workbook cell as the list would show it, read through its number format.
QString shownAs(const test::SheetCell& cell)
{
    // Text cells need no translation; the number formats below matter only for numeric cells.
    if (!cell.number)
        return cell.text;
    // Day 1 is 1 January 1900, day 60 the 29 February 1900 spreadsheets hold.
    if (cell.format == "dd.mm.yyyy")
        return (cell.value < 61 ? QDate(1899, 12, 31).addDays(static_cast<qint64>(cell.value))
                                : oledate::toDate(cell.value))
            .toString("dd.MM.yyyy");
    // Times are fractions of a day, so 0.375 reads as "09:00".
    if (cell.format == "hh:mm")
        return oledate::toTime(cell.value).toString("HH:mm");
    // A duration may pass 24 hours: 1.25 days are 30 hours, which a plain clock format would show
    // as 06:00.
    if (cell.format == "[h]:mm")
        return showtime(cell.value);
    // The cell holds a double, so the product with the scale can fall just beside a whole unit.
    // Rounding gives back the stored integer before it is formatted.
    if (cell.format == "#,##0.00##")
        return Currency{std::llround(cell.value * Currency::kScale)}.toString();
    if (cell.format == "0")
        return QString::number(cell.value, 'f', 0);
    // An unexpected number format gives text no list shows, so the comparison fails and names the
    // format.
    return "<Format " + cell.format + ">";
}

// A CSV field as the list would show it: the apostrophe before formula-like
// text goes, an amount "1234,50" is the list's "1.234,50 €".
QString shownAs(const QString& field, const QString& listText)
{
    // The apostrophe goes only if formula-like text follows it. One that stands before ordinary
    // text belongs to the value and is kept.
    if (field.startsWith('\'') && formulaLike(field.mid(1)))
        return field.mid(1);
    // The list's text decides whether the field is an amount. A field that does not parse as one
    // is returned unchanged, and the comparison then fails on it.
    if (listText.endsWith(QStringLiteral(" €"))) {
        if (const auto amount = Currency::parse(field))
            return amount->toString();
    }
    return field;
}

} // namespace

// Qt Test runs each private slot as a test, calls init() and cleanup() around every data row, and
// takes the rows from the slot of the same name ending in _data. Every run therefore starts with
// its own fixture, and no test may count on what another one wrote.
class TestExport : public QObject, public test::AppHarness {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listReadBack_data();
    void listReadBack();
    void csvCells_data();
    void csvCells();
    void amountsExact_data();
    void amountsExact();
    void replaceOnlyAfterQuestion();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void noRoomSaysWhere_data();
    void noRoomSaysWhere();
    void backupFromGearMenu();
    void backupCancelledWhileChecked();
    void backupOfServerDatabaseIsTheServers();

private:
    // Returns null if the window has no grid of that name.
    DataGrid* grid(const QString& name) const { return m_window->findChild<DataGrid*>(name); }
    QMenu* menuOf(const QString& name) const;
    void exportThroughMenu(const QString& gridName, const QString& path);
    // Everything the tests export goes here, so listing this folder shows whether an export left
    // stray files behind.
    QString folder() const { return m_env->filePath("export"); }
};

void TestExport::init()
{
    // The rows are written before the application starts, so its lists already find them when they
    // first load. Later tests depend on the order of the inserts: "Anbau Nord" is project 1 and
    // the next one project 2.
    setUp([](const QString& file) {
        Database db("fixture");
        db.open(file);
        Transaction rows(db);
        const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
        // The project number looks like a formula and also contains quotes, so a CSV export must
        // both disarm and escape it. Amounts are in 1/10000 euro: 12345000 is 1234.50 and -35000
        // is -3.50.
        db.exec("INSERT INTO Projects (Bezeichnung, Pojektnummer, Status, ErledigtP, Von, Bis, KatBez, Budget, "
                "benBudget, GesamtZeit, Pauschalpreis) VALUES (?, ?, 'offen', 40, ?, ?, 'Büro', 12345000, -35000, "
                "'30:00', 0)",
                {"Anbau Nord", "=HYPERLINK(\"http://x\")", day(2026, 3, 1), day(2026, 9, 30)});
        // A date before spreadsheets start counting, typed by mistake.
        // And one in the first two months of 1900, which spreadsheets count differently.
        db.exec("INSERT INTO Projects (Bezeichnung, Verantw, Typ, GesamtZeit, ErledigtP, Von, Bis) VALUES (?, ?, ?, ?, "
                "100, "
                "?, ?)",
                {"Straße & Söhne; \"Ü\"", "-Müller", "@typ", "etwa 3 Std", day(1899, 12, 31), day(1900, 2, 15)});
        // The archived project is not among the two rows expected in the overview, but the backup
        // has to contain it, which makes three.
        db.exec("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Zeughaus', 1)");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AGesamtZeit, AErledigtP, AVon) VALUES "
                "('Aufmaß', 1, " +
                today + ", 1.25, 50, " + QString::number(day(2026, 4, 2)) + ")");
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV, AVermerk) VALUES ('+Angebot', 1, " +
                QString::number(day(2025, 1, 15)) + ", 'Ölheizung')");
        // This task carries a finishing date and no AWV date. Both task lists are expected to show
        // two rows, so neither may include it.
        db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt) VALUES ('fertig', 1, 45000)");
        // 0.375 to 0.5 is 09:00 to 12:00, and the effort of 0.125 days is the three hours between
        // them.
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Bearbeiter, VonDatum, BisDatum, VonUhrzeit, "
                "BisUhrzeit, Aufwand) VALUES (1, 1, 'Termin', 'Jörg', ?, ?, 0.375, 0.5, 0.125)",
                {day(2026, 5, 4), day(2026, 5, 4)});
        // An effort above one day (1.25 is 30 hours) with no dates or times, so the export also
        // meets empty cells in those columns.
        db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, '=1+2', 1.25)");
        rows.commit();
    });
    StartHooks hooks;
    hooks.beforeShow = [](TTMSForm1& w) { w.resize(1000, 700); };
    start(hooks);
    QDir().mkpath(folder());
}

void TestExport::cleanup()
{
    tearDown();
}

// Names other than the three tested here get the time list's menu, so a mistyped grid name does
// not give null.
QMenu* TestExport::menuOf(const QString& name) const
{
    if (name == "UebersichtGrid")
        return find<QMenu>("PMenue_Uebersicht");
    if (name == "WVGrid")
        return find<QMenu>("PMenu_WV");
    if (name == "ToDoGrid")
        return find<QMenu>("PMenu_ToDos");
    return find<QMenu>("PMenu_Time");
}

void TestExport::exportThroughMenu(const QString& gridName, const QString& path)
{
    // The file name must be queued before the trigger, because the save dialog is answered while
    // trigger() is still running.
    m_dialogs->saveNames.push_back(path);
    QAction* entry = menuEntry(menuOf(gridName), QStringLiteral("Exportieren …"));
    // A failed QVERIFY leaves only this helper. The calling test is marked as failed but goes on
    // to its next line.
    QVERIFY(entry);
    entry->trigger();
}

void TestExport::listReadBack_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("project"); // 0: stay on the overview
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("rows");
    // Every list is run in both formats. Project 2 has no time records, so its files must hold the
    // header row and nothing else.
    for (const Format f : {Format::Xlsx, Format::Csv}) {
        const char* suffix = f == Format::Xlsx ? " xlsx" : " csv";
        QTest::newRow(QByteArray("Projektliste") + suffix) << "UebersichtGrid" << 0 << f << 2;
        QTest::newRow(QByteArray("Wiedervorlagen") + suffix) << "WVGrid" << 0 << f << 2;
        QTest::newRow(QByteArray("Aufgabenliste") + suffix) << "ToDoGrid" << 1 << f << 2;
        QTest::newRow(QByteArray("Zeitnahmen") + suffix) << "TimeGrid" << 1 << f << 2;
        QTest::newRow(QByteArray("leere Zeitnahmen") + suffix) << "TimeGrid" << 2 << f << 0;
    }
}

// What the list shows (its rows in its order, its columns in the order the
// user put them) is what the file holds, cell by cell.
void TestExport::listReadBack()
{
    QFETCH(QString, list);
    QFETCH(int, project);
    QFETCH(Format, format);
    QFETCH(int, rows);
    DataGrid* g = grid(list);
    if (project > 0) {
        // The project has to be the current record before the window opens a page for it.
        QVERIFY(m_dm->Projekte.locate("Nr", project));
        m_window->openProjectOnPage(list == "ToDoGrid" ? TTMSForm1::PageTodos : TTMSForm1::PageTime);
    }
    QHeaderView* header = g->horizontalHeader();
    // The user moved the third data column to the front and sorted by the
    // first column, descending.
    header->moveSection(3, 1);
    // After the move, the former first data column stands at visual position 2. Position 0 is not
    // a data column and is left out of the export.
    const int sortColumn = header->logicalIndex(2);
    // The first click sorts ascending, the second turns the order round. The position is asked for
    // again each time, a few pixels inside the section's left edge.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(sortColumn) + 4, header->height() / 2));
    QCOMPARE(g->model()->rowCount(), rows);

    const QString path = QDir(folder()).filePath(format == Format::Xlsx ? "liste.xlsx" : "liste.csv");
    exportThroughMenu(list, path);
    // The target does not exist yet, so there is nothing to ask, and a successful export shows no
    // message either.
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    // The proposed name ends in .xlsx in the CSV runs too. The test hands over nothing but a path,
    // so the format has to follow from that path's ending.
    QVERIFY(m_dialogs->proposedNames.last().endsWith(
        QStringLiteral(" %1.xlsx").arg(QDate::currentDate().toString(Qt::ISODate))));

    // Logical column numbers in visual order: file column c is compared with list column
    // columns[c].
    QVector<int> columns;
    for (int visual = 1; visual < header->count(); ++visual)
        columns << header->logicalIndex(visual);
    // Progress cells carry their number under a role of their own, and that number is what the
    // file should hold. All other cells are compared by their display text.
    auto listText = [&](int row, int column) {
        const QModelIndex index = g->model()->index(row, column);
        const QVariant progress = index.data(DatasetModel::ProgressRole);
        return progress.isValid() ? progress.toString() : asDottedDate(index.data().toString());
    };
    // A column with a blank heading in the list must still get a name in the file.
    auto headerText = [&](int column) {
        const QString text = g->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        return text.trimmed().isEmpty() ? QStringLiteral("Erledigt %") : text;
    };

    if (format == Format::Xlsx) {
        test::XlsxSheet sheet;
        QString error;
        QVERIFY2(sheet.load(path, &error), qPrintable(error));
        QCOMPARE(sheet.rowCount(), rows + 1);
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(sheet.cell(0, c).text, headerText(columns[c]));
            for (int r = 0; r < rows; ++r) {
                const test::SheetCell cell = sheet.cell(r + 1, c);
                QCOMPARE(shownAs(cell), listText(r, columns[c]));
                // Every date a spreadsheet can hold (from 1900 on) is a date cell.
                const QDate date = QDate::fromString(listText(r, columns[c]), "dd.MM.yyyy");
                // Read as an implication: if the list shows a valid date from 1900 on, the cell
                // must be numeric. The fixture's 31 December 1899 is exempt and may be text.
                QVERIFY(!date.isValid() || date.year() < 1900 || cell.number);
            }
        }
        // The cell right of the last column must be empty, so a surplus column is noticed.
        QCOMPARE(sheet.cell(0, columns.size()).empty(), true);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The byte order mark is checked on the raw bytes and cut off before the text is split
        // into fields.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> csv = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(csv.size(), rows + 1);
        for (int c = 0; c < columns.size(); ++c) {
            // value() gives an empty string for a missing field instead of aborting, so a short
            // row shows up as a failed comparison.
            QCOMPARE(csv[0].value(c), headerText(columns[c]));
            for (int r = 0; r < rows; ++r) {
                const QString shown = listText(r, columns[c]);
                QCOMPARE(shownAs(csv[r + 1].value(c), shown), shown);
            }
        }
        // The loop above looks only at the expected columns; this catches additional ones.
        QCOMPARE(csv[0].size(), columns.size());
    }
}

void TestExport::csvCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ListExport::Kind>("kind");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Anbau" << ListExport::Kind::Text << "Anbau";
    QTest::newRow("umlauts") << "Größe" << ListExport::Kind::Text << "Größe";
    QTest::newRow("separator") << "a;b" << ListExport::Kind::Text << "\"a;b\"";
    QTest::newRow("quotes") << "sagt \"ja\"" << ListExport::Kind::Text << "\"sagt \"\"ja\"\"\"";
    QTest::newRow("line break") << "a\nb" << ListExport::Kind::Text << "\"a\nb\"";
    // Text led by a formula character gets an apostrophe and is then quoted, even if it holds no
    // separator or quote.
    QTest::newRow("formula") << "=SUMME(A1:A9)" << ListExport::Kind::Text << "\"'=SUMME(A1:A9)\"";
    QTest::newRow("plus") << "+49 30" << ListExport::Kind::Text << "\"'+49 30\"";
    QTest::newRow("minus") << "-Müller" << ListExport::Kind::Text << "\"'-Müller\"";
    QTest::newRow("at") << "@typ" << ListExport::Kind::Text << "\"'@typ\"";
    QTest::newRow("tab") << "\tx" << ListExport::Kind::Text << "\"'\tx\"";
    QTest::newRow("carriage return") << "\rx" << ListExport::Kind::Text << "\"'\rx\"";
    // The same leading minus is left alone for an amount, because an apostrophe would turn the
    // number into text.
    QTest::newRow("negative amount stays a number") << "-350,00" << ListExport::Kind::Amount << "-350,00";
}

void TestExport::csvCells()
{
    QFETCH(QString, text);
    QFETCH(ListExport::Kind, kind);
    QFETCH(QString, field);
    QCOMPARE(ListExport::csvField(text, kind), field);
}

void TestExport::amountsExact_data()
{
    QTest::addColumn<qint64>("units"); // 1/10000 euro, as stored
    QTest::addColumn<QString>("field");
    // 26750 units are 2.675 euro, a value no double holds exactly; rounding to cents or passing
    // through binary could change it.
    QTest::newRow("half a cent, binary just below") << qint64(26750) << "2,675";
    QTest::newRow("half a cent, binary just above") << qint64(10050) << "1,005";
    QTest::newRow("negative") << qint64(-26750) << "-2,675";
    // At least two decimal places are written and at most four, with no thousands separator:
    // 12345000 gives "1234,50", 1 gives "0,0001".
    QTest::newRow("two places") << qint64(12345000) << "1234,50";
    QTest::newRow("four places") << qint64(1) << "0,0001";
    // Nineteen digits are more than a double can keep, so this row fails as soon as the CSV path
    // converts the amount to one.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "922337203685477,5807";
}

// An amount goes out as the decimal number stored, never through a double:
// the CSV field, the list and the workbook's cell show the same amount.
void TestExport::amountsExact()
{
    QFETCH(qint64, units);
    QFETCH(QString, field);
    exec("UPDATE Projects SET Budget=" + QString::number(units) + " WHERE Nr=1");
    // The amount was changed directly in the database, so the list must be reloaded before it is
    // read.
    m_window->lists().showprojecte();
    QVERIFY(m_dm->Projekte.locate("Nr", 1));
    DataGrid* g = grid("UebersichtGrid");
    const DatasetModel& model = g->gridModel();
    int column = -1;
    for (int c = 1; c < model.columnCount(); ++c) {
        if (model.columns().at(c).field == "Budget")
            column = c;
    }
    // The column stays -1 if no Budget field is found; going on would read an invalid index.
    QVERIFY(column > 0);
    const int row = m_dm->Projekte.recNo();
    const QString listText = model.index(row, column).data().toString();
    QCOMPARE(listText, Currency{units}.toString());

    // Only the one column is exported, so the amount is field 0 in both files, and row + 1 skips
    // the header line.
    const ListExport exporter(model, {column}, "Projektliste");
    const QString csvPath = QDir(folder()).filePath("betrag.csv");
    const QString xlsxPath = QDir(folder()).filePath("betrag.xlsx");
    QString error;
    QVERIFY2(exporter.write(csvPath, Format::Csv, &error), qPrintable(error));
    QVERIFY2(exporter.write(xlsxPath, Format::Xlsx, &error), qPrintable(error));
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QStringList> csv = parseCsv(QString::fromUtf8(f.readAll().mid(3)));
    QCOMPARE(csv.value(row + 1).value(0), field);
    QCOMPARE(shownAs(field, listText), listText);

    // The workbook shows the places the list shows (its number is a double).
    test::XlsxSheet sheet;
    QVERIFY2(sheet.load(xlsxPath, &error), qPrintable(error));
    QCOMPARE(sheet.cell(row + 1, 0).format, QString("#,##0.00##"));
}

void TestExport::replaceOnlyAfterQuestion()
{
    const QString path = QDir(folder()).filePath("projekte.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();

    // First round: the answer is No, so the file must still hold its old bytes.
    m_dialogs->answers.push_back(Dialogs::Answer::No);
    exportThroughMenu("UebersichtGrid", path);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].buttons, Dialogs::Buttons::YesNo);
    QVERIFY(m_dialogs->asked[0].text.contains("projekte.csv"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("alt"));
    old.close();

    // Second round, same path: with Yes the old content is replaced.
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    exportThroughMenu("UebersichtGrid", path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray bytes = old.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The exact line of the first project: formula-like number quoted and
    // led by an apostrophe, amounts with a decimal comma, dates German,
    // the effort as hours:minutes.
    // The project is behind plan: its state column carries the list's symbol.
    QVERIFY2(bytes.contains("\"'=HYPERLINK(\"\"http://x\"\")\";Anbau Nord;offen;40;⏱;;01.03.2026;30.09.2026;;Büro;;;"
                            "1234,50;-3,50;30:00;;0,00\r\n"),
             bytes.constData());
    // Hidden files are listed too, so that a temporary file left beside the target would be seen.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"projekte.csv"});
}

void TestExport::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("xlsx") << Format::Xlsx;
    QTest::newRow("csv") << Format::Csv;
}

// A disk that fills up while the file is written: files may grow to no more
// than a few bytes. The old file stays, no piece of the new one is left.
void TestExport::failedWriteLeavesNoFile()
{
    QFETCH(Format, format);
    const QString path = QDir(folder()).filePath(format == Format::Xlsx ? "projekte.xlsx" : "projekte.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    // Other programs or earlier runs may have left such files, so the folder is compared with its
    // state before the export, not with an empty list.
    const QStringList tempBefore = QDir::temp().entryList({"velmora-export-*"}, QDir::Files);

    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64;
    // By default this signal ends the process when a file passes the limit. Ignored, it lets the
    // write fail with an error the export can report.
    std::signal(SIGXFSZ, SIG_IGN);
    m_dialogs->answers.push_back(Dialogs::Answer::Yes);
    // The limit holds for the whole process, so it covers the export alone. Only the soft limit is
    // lowered, which is why it can be raised again afterwards.
    setrlimit(RLIMIT_FSIZE, &small);
    exportThroughMenu("UebersichtGrid", path);
    setrlimit(RLIMIT_FSIZE, &before);

    // The first dialog asks whether to replace the file, the second reports the failure.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dialogs->asked[1].icon, Dialogs::Icon::Error);
    QVERIFY2(m_dialogs->asked[1].text.contains("Es wurde keine Datei angelegt"), qPrintable(m_dialogs->asked[1].text));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("alt"));
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(QDir::temp().entryList({"velmora-export-*"}, QDir::Files), tempBefore);
}

void TestExport::noRoomSaysWhere_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("full"); // "limit", "target" or "temp"
    QTest::addColumn<QString>("says");
    QTest::newRow("xlsx, file-size limit") << Format::Xlsx << "limit"
                                           << "Dateigröße";
    QTest::newRow("csv, file-size limit") << Format::Csv << "limit"
                                          << "Dateigröße";
    QTest::newRow("xlsx, full disk") << Format::Xlsx << "target"
                                     << "kein Platz";
    QTest::newRow("csv, full disk") << Format::Csv << "target"
                                    << "kein Platz";
    QTest::newRow("xlsx, full temporary folder") << Format::Xlsx << "temp"
                                                 << "temporäre Dateien";
}

// An export stopped for want of room says in German what stopped it and
// where: the file-size limit, the target's drive or the folder for
// temporary files, never an unknown error or the library's English.
void TestExport::noRoomSaysWhere()
{
    QFETCH(Format, format);
    QFETCH(QString, full);
    QFETCH(QString, says);
    const QString target = QDir(folder()).filePath("ziel");
    const QString temp = QDir(folder()).filePath("temp");
    test::SmallDisk targetDisk(target, 1024 * 1024);
    test::SmallDisk tempDisk(temp, 1024 * 1024);
    // The file-size rows need no mounted disk and run without root; only the full-disk rows are
    // skipped.
    if (full != "limit" && !(targetDisk.mounted() && tempDisk.mounted()))
        QSKIP("A small disk needs root to mount it.");
    // Only one of the two disks is filled, so the message has to name the right place.
    if (full == "target")
        targetDisk.fill();
    if (full == "temp")
        tempDisk.fill();
    // The old value is kept for the end. A null result means the variable was not set at all, in
    // which case it is removed again rather than set to empty.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64;
    std::signal(SIGXFSZ, SIG_IGN);
    if (full == "limit")
        setrlimit(RLIMIT_FSIZE, &small);
    const QString path = QDir(target).filePath(format == Format::Xlsx ? "projekte.xlsx" : "projekte.csv");
    exportThroughMenu("UebersichtGrid", path);
    setrlimit(RLIMIT_FSIZE, &before);
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);

    // The target is a new file, so there is no question about replacing it, and the only dialog is
    // the error.
    QCOMPARE(m_dialogs->asked.size(), 1);
    const QString message = m_dialogs->asked[0].text;
    // "rror" matches both "Error" and "error". The last condition works both ways: temporary files
    // must be mentioned if their folder is full, and must not be in the other cases.
    QVERIFY2(message.contains(says) && !message.contains("Unbekannt") && !message.contains("rror") &&
                 (full == "temp") == message.contains("temporäre"),
             qPrintable(message));
    if (full == "target")
        QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
    QVERIFY(!QFileInfo::exists(path));
}

void TestExport::backupFromGearMenu()
{
    const QString path = QDir(folder()).filePath("sicherung.mdb");
    m_dialogs->saveNames.push_back(path);
    action("PM_DatensicherungClick")->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Information);
    QVERIFY(m_dialogs->asked[0].text.contains("gesichert und geprüft"));
    // The copy is checked here independently of the message, then opened under its own connection
    // name to count its rows.
    verifyDatabaseFile(path);
    Database copy("copy");
    copy.open(path);
    QSqlQuery q(copy.connection());
    QVERIFY(q.exec("SELECT COUNT(*) FROM Projects") && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
}

// "Abbrechen" while the copy is being checked: the progress window answers
// the click, and the backup stops and leaves no file.
void TestExport::backupCancelledWhileChecked()
{
    // Enough time records that the check takes a while.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
         "INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) SELECT i % 50, i % 700, 'Z' || i, 0.25 FROM n");
    m_dialogs->saveNames.push_back(QDir(folder()).filePath("sicherung.mdb"));
    bool clicked = false;
    QTimer user;
    // trigger() returns only when the backup has ended, so the click must come from a timer that
    // fires while it runs. The progress window appears during the backup and is therefore looked
    // up anew at each tick.
    connect(&user, &QTimer::timeout, this, [&] {
        for (QProgressDialog* progress : m_window->findChildren<QProgressDialog*>()) {
            QPushButton* cancel = progress->findChild<QPushButton*>();
            // The label must mention the check, so the click does not fall into the copying phase;
            // the flag keeps it to a single click.
            if (!clicked && progress->isVisible() && progress->labelText().contains("geprüft") && cancel) {
                clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        }
    });
    user.start(10);
    action("PM_DatensicherungClick")->trigger();
    user.stop();
    // Without this, a backup that finished before the click would be hard to tell from one that
    // ignored it.
    QVERIFY(clicked);
    QCOMPARE(m_dialogs->asked.size(), 1);
    // Stopping at the user's wish is reported as information, not as an error.
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Information);
    QVERIFY2(m_dialogs->asked[0].text.contains("abgebrochen"), qPrintable(m_dialogs->asked[0].text));
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A folder whose database lives on a server: the command says how it is
// backed up there and asks for no file.
void TestExport::backupOfServerDatabaseIsTheServers()
{
    const QString serverFolder = QDir(folder()).filePath("server");
    QVERIFY(QDir().mkpath(serverFolder));
    QFile conf(QDir(serverFolder).filePath("VelmoraServer.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Only the configuration file is written. The database path passed below names a file the test
    // never creates, so the answer has to come from the configuration beside it.
    conf.write("host = db.buero.local\ndbname = velmora\n");
    conf.close();
    // An empty result stands for no backup file, and the empty list of save paths shows that no
    // file name was asked for.
    QCOMPARE(runBackup(m_window.get(), QDir(serverFolder).filePath("VelmoraData.mdb")), QString());
    QCOMPARE(m_dialogs->savePaths.size(), 0);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Information);
    QVERIFY2(m_dialogs->asked[0].text.contains("„velmora“ auf dem Server „db.buero.local“") &&
                 m_dialogs->asked[0].text.contains("pg_dump"),
             qPrintable(m_dialogs->asked[0].text));
}

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestExport)
#include "test_export.moc"
