// Printing: the report file, the data connections, the print commands and
// what the seven reports put on paper, read back from PDF with pdftotext.

#include "appharness.h"
#include "data/officedetails.h"
#include "data/values.h"
#include "options/officedetailspage.h"
#include "options/optionsdialog.h"
#include "platform/registry.h"
#include "reports/officelogo.h"
#include "reports/printcommands.h"
#include "reports/reportconnection.h"
#include "reports/reportdefinition.h"
#include "reports/reportengine.h"
#include "reports/reportstatus.h"
#include "ui/pagepreview.h"
#include "ui/perioddialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Root of the build output. Both the velmora-db tool and the report project copied in init() are
// looked up below it. The macro has to expand to a quoted string, because QStringLiteral takes
// nothing but a literal.
const QString kBinDir = QStringLiteral(VELMORA_BIN_DIR);

QString today()
{
    // The day is written as the reports write it, so "Gedruckt am " followed by this text can be
    // looked for in a printed page as it stands.
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// A word of a PDF page as pdftotext finds it, in points from the top left.
struct PdfWord {
    // Zero-based index into PdfWords::pages. Messages for people add one, so index 0 reads as
    // "Seite 1".
    int page = 0;
    QRectF box;
    QString text;
};

// What pdfWords() reads from a file: the page sizes in page order and the words with their boxes,
// tied together by PdfWord::page. lines() turns the positions back into readable lines,
// misplaced() tests the positions themselves. Neither changes the lists, so a test can call both
// on one object.
struct PdfWords {
    QList<QSizeF> pages;
    QList<PdfWord> words;

    // The words of one printed line (same page, same height), joined by
    // single blanks from left to right.
    QStringList lines() const
    {
        // A copy is sorted, as the method is const and the words keep the order in which pdftotext
        // gave them.
        QList<PdfWord> sorted = words;
        std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord& a, const PdfWord& b) {
            if (a.page != b.page)
                return a.page < b.page;
            // Tops up to one point apart count as the same line, because words of different fonts
            // or sizes on one line need not share an exact top. Words at 100.0 and 100.6 are
            // therefore ordered by their left edges: lefts 300 and 50 put the second word first.
            if (std::abs(a.box.top() - b.box.top()) > 1)
                return a.box.top() < b.box.top();
            return a.box.left() < b.box.left();
        });
        QStringList out;
        const PdfWord* previous = nullptr;
        for (const PdfWord& w : sorted) {
            // The comparison is with the word just before, using the same tolerance of one point
            // as the sort; the two have to be changed together. A non-null `previous` also means
            // that at least one line is already in `out`, so back() has something to return. The
            // pointer stays valid because `sorted` is not changed in the loop.
            if (previous && previous->page == w.page && std::abs(previous->box.top() - w.box.top()) <= 1)
                out.back() += QLatin1Char(' ') + w.text;
            else
                out << w.text;
            previous = &w;
        }
        return out;
    }

    // Empty when every word lies inside its page and no two words overlap.
    QString misplaced() const
    {
        for (const PdfWord& w : words) {
            // An index without a page would give value() a default size that holds no word, so a
            // word with a wrong page index is reported too instead of reading past the list.
            const QRectF page(QPointF(0, 0), pages.value(w.page));
            // Half a point of tolerance on each side: on a page 595 points wide a word ending at
            // 595.4 still passes, one ending at 596 is reported.
            if (!page.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box))
                return QStringLiteral("„%1“ liegt außerhalb der Seite %2").arg(w.text).arg(w.page + 1);
        }
        // Compares each pair once, as j starts behind i. The work grows with the square of the
        // number of words, which matters if this is used on much longer documents.
        for (qsizetype i = 0; i < words.size(); ++i) {
            for (qsizetype j = i + 1; j < words.size(); ++j) {
                if (words[i].page != words[j].page)
                    continue;
                // Both boxes shrink by half a point on each side, so they have to overlap by more
                // than one point in width and in height to count. If one word ends at 100 and the
                // next begins at 99.2, the shrunken edges are 99.5 and 99.7 and nothing is
                // reported; beginning at 98 it gives 98.5 and is.
                const QRectF both = words[i]
                                        .box.adjusted(0.5, 0.5, -0.5, -0.5)
                                        .intersected(words[j].box.adjusted(0.5, 0.5, -0.5, -0.5));
                if (both.isValid() && !both.isEmpty())
                    return QStringLiteral("„%1“ und „%2“ überdecken sich").arg(words[i].text, words[j].text);
            }
        }
        return {};
    }
};

// A report of the given sections over RVTime, read as the report file would be.
ReportDefinition parsedReport(const QString& sections)
{
    // The sections are set between a fixed head and the closing "end" of the report. They must be
    // complete blocks and finish with a line break, because that "end" is appended directly behind
    // them.
    const QString text =
        QStringLiteral("velmora-reports 1\nreport T\n  title \"T\"\n  data RVTime\n  rows all\n  font 8.5\n") +
        sections + QStringLiteral("end\n");
    // If the parse result holds no report, value(0) returns a default-constructed definition. A
    // mistake in `sections` then shows in the checks of the calling test and not here.
    return ReportProjectFile::parse(text, QStringLiteral("test.rav")).reports.value(0);
}

// The lines of every page of `content` laid out on A4 (the printable area,
// 180 × 267 mm, at 300 dpi), without a printer.
QList<QStringList> laidOutPages(const ReportContent& content)
{
    // The image only lends its resolution to the measuring of text, nothing is painted on it, so
    // one pixel is enough. 300 dots per inch are 300 / 0.0254 = 11811 dots per metre.
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(11811);
    device.setDotsPerMeterY(11811);
    ReportLayout layout;
    // Dots per millimetre, about 11.81. The area handed to build() is thus about 2126 by 3154
    // dots, and it must match the resolution set on the image or text and page would be measured
    // in different scales.
    const double dots = 300 / 25.4;
    // A layout that cannot be built gives no pages. The tests notice that, since they ask for at
    // least two pages or for texts that must appear.
    if (!layout.build(content, device, QSizeF(180 * dots, 267 * dots)))
        return {};
    QList<QStringList> pages;
    for (int i = 0; i < layout.pageCount(); ++i)
        pages << layout.pageLines(i);
    return pages;
}

// Sets the left text and the style and leaves the other members at their defaults.
RenderedLine boldLine(const QString& left)
{
    RenderedLine l;
    l.left = left;
    l.style = ReportStyle::Bold;
    return l;
}

// Time records in six tasks ("Aufgabe: G0" … "G5", each with its subtotal),
// with two levels also in two projects ("Projekt: P1", "P2", each with its
// sum). The first task has `filler` one-line rows, the others rows of two
// lines, so that for some number of fillers a heading falls at a page's foot.
ReportContent groupedTimeSheet(int levels, int filler)
{
    ReportContent c;
    QString groups;
    // One group per level, F0 first. The position in the definition is the level that the bands
    // below refer to: 0 is the outer group, or the sole one when there is one level.
    for (int l = 0; l < levels; ++l)
        groups += QStringLiteral("  group F%1\n    header\n      line left=\"x\"\n    end\n  end\n").arg(l);
    c.definition = parsedReport(groups + QStringLiteral("  table\n"
                                                        "    column caption=\"Von\" width=fit text=\"x\"\n"
                                                        "    column caption=\"Tätigkeit\" width=30 text=\"x\"\n"
                                                        "    column caption=\"Bearbeiter\" width=fit text=\"x\"\n"
                                                        "  end\n"));
    c.pageHeader << boldLine(QStringLiteral("Kopf"));
    c.pageFooter << boldLine(QStringLiteral("Fuß"));
    RenderedLine space;
    space.kind = ReportLine::Kind::Space;
    space.spaceMm = 1.5;
    // The level of the tasks: 0 when they are the only groups, 1 when they stand inside projects,
    // which then take level 0.
    const int inner = levels - 1;
    int task = 0;
    // Two levels give two projects of three tasks, one level gives a single pass with six tasks.
    // `task` runs on across the projects, so the headings G0 to G5 occur once each and a test can
    // tell them apart.
    for (int p = 1; p <= (levels == 2 ? 2 : 1); ++p) {
        // The index of the project's heading is kept, not a reference, because the later push_back
        // calls can move the list's elements in memory.
        const qsizetype project = c.groupBands.size();
        if (levels == 2)
            c.groupBands.push_back({static_cast<int>(c.rows.size()),
                                    0,
                                    0,
                                    false,
                                    {space, boldLine(QStringLiteral("Projekt: P%1").arg(p))}});
        for (int t = 0; t < (levels == 2 ? 3 : 6); ++t, ++task) {
            // The heading goes in before its rows exist, so the end of its group is not known yet.
            // It starts as 0 and is filled in through this index once the rows are there.
            const qsizetype header = c.groupBands.size();
            c.groupBands.push_back({static_cast<int>(c.rows.size()),
                                    0,
                                    inner,
                                    false,
                                    {space, boldLine(QStringLiteral("Aufgabe: G%1").arg(task))}});
            const int rows = task == 0 ? filler : 12;
            for (int r = 0; r < rows; ++r) {
                // The running row number makes the text of each row unique in the sheet. The line
                // break in the second form is what makes those rows two lines high.
                const QString what = task == 0 ? QStringLiteral("Schritt %1").arg(c.rows.size())
                                               : QStringLiteral("Schritt %1\nzweite Zeile").arg(c.rows.size());
                c.rows << QStringList{QStringLiteral("02.03.2026"), what, QStringLiteral("Anna Berger")};
            }
            // The end is exclusive: with `filler` = 3 the first task gets until = 3 for rows 0 to
            // 2. Its subtotal stands at row 3, where the heading of the next task also begins, so
            // the order of the bands in the list keeps subtotal before heading.
            c.groupBands[header].until = static_cast<int>(c.rows.size());
            c.groupBands.push_back({static_cast<int>(c.rows.size()),
                                    static_cast<int>(c.rows.size()),
                                    inner,
                                    true,
                                    {boldLine(QStringLiteral("Zwischensumme G%1").arg(task))}});
        }
        if (levels == 2) {
            // The project ends where its last task ends. With `filler` = 3 the first project
            // covers 3 + 12 + 12 = 27 rows and gets until = 27, the second ends at 63. The sum is
            // appended after the last task's subtotal, which has the same row number.
            c.groupBands[project].until = static_cast<int>(c.rows.size());
            c.groupBands.push_back({static_cast<int>(c.rows.size()),
                                    static_cast<int>(c.rows.size()),
                                    0,
                                    true,
                                    {boldLine(QStringLiteral("Summe P%1").arg(p))}});
        }
    }
    return c;
}
} // namespace

// Drives the whole program from its menus and reads the result back from the PDF file. A test
// queues its answers in m_dialogs first: `choices` for the output (0 printer, 1 preview, 2 PDF
// file), `saveNames` and `printerFiles` for the target, `answers` for questions, `ranges` for the
// period. Then it triggers an entry, which runs the print to its end, and afterwards looks at what
// the dialogs recorded (`asked`, `chosen`, `savePaths`, `printJobs`) and at the file.
class ReportsTest : public QObject, public AppHarness {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each row of its
    // data, so no test sees the database, the files or the queued answers of another one.
    void init();
    void cleanup();

    // Qt Test does not run a slot ending in "_data" as a test. It calls it to fill the table for
    // the slot of the same name without the ending, which then runs once per row. The two names
    // have to be kept in step.
    void reportFileFaults_data();
    void reportFileFaults();
    void unknownReportDoesNothing();

    void sevenReports_data();
    void sevenReports();
    void projectListFollowsTheList();
    void longDescriptionPrintedInFull();
    void timeListTotalAndDatabaseOrder();

    void noTasks_data();
    void noTasks();
    void taskListFromOverviewUsesSelectedProject();
    void followUpTaskSelectsItsProject();
    void followUpTaskOfHiddenArchivedProject();
    void timeRecordNamesItsTask();
    void extraColumnRepeatsCurrentDescription();

    void longNamesWrapBetweenWords_data();
    void longNamesWrapBetweenWords();
    void longHeadingStaysOnThePage();
    void reportDatesAreGerman_data();
    void reportDatesAreGerman();
    void countsHaveThousandsSeparators();
    void missingGlyphsComeFromAnotherFont();

    void outputOptions();
    void pdfOverwriteQuestion();
    void cancelLeavesNoFile();
    void printToFileCancelledLeavesNoFile();
    void fullDiskLeavesNoFile_data();
    void fullDiskLeavesNoFile();
    void noPrinterOffersPdfFile();
    void printFromPreviewAsksForThePrinter();

    void timeSheetByTaskAndDate_data();
    void timeSheetByTaskAndDate();
    void timeSheetPeriodRemembered();
    void followUpListGroupedByProject();
    void officeOnEveryPage_data();
    void officeOnEveryPage();
    void officeDetailsEdited_data();
    void officeDetailsEdited();
    void previewDrawsOnlyPagesInView();

    void groupHeadingsAcrossPages_data();
    void groupHeadingsAcrossPages();
    void sameNamedTasksToldApart();
    void namesKeepTheirWidth_data();
    void namesKeepTheirWidth();
    void periodDialogKeys_data();
    void periodDialogKeys();

private:
    // Prints through a menu entry into a PDF file and returns its text.
    QString printPdf(QAction* entry, const QString& name = QStringLiteral("out.pdf"));
    // Searches a context menu for a caption, also inside its "Drucken" submenu; null when there is
    // no such entry.
    QAction* printEntry(QMenu* menu, const QString& caption) const;
    QString pdfText(const QString& file) const;
    PdfWords pdfWords(const QString& file) const;
    int pdfPages(const QString& file) const;
    QString pdfFonts(const QString& file) const;
    QStringList leftovers() const;
    // Renames the first active project and prints its sheet into a PDF file; the file.
    QString printSheetOfProjectNamed(const QString& name);
    void openProject(int nr, int page);
    void clickHeader(DataGrid* grid, int column);
    // The project with the most open tasks among those with time records.
    int busyProject();
    // Office details with every field, and a logo if asked for.
    void saveOffice(bool withLogo);
    // A PNG picture of that size in the test folder; its path.
    QString logoFile(const QSize& size, const QString& name = QStringLiteral("logo.png"));
    int pdfImageCount(const QString& file) const;
    int timeSheetProject();
};

void ReportsTest::init()
{
    // setUp() hands over the path of the database file. The callback has to leave a usable
    // database there before start() brings the program up. The tool is given the folder and not
    // the file name.
    setUp([](const QString& file) {
        // The demo office instead of an empty database.
        QFile::remove(file);
        // Besides the tool's own exit code, execute() gives -2 when the program cannot be started
        // and -1 when it crashes, so a missing build of the tool also ends here and not in a
        // confusing failure later.
        const int rc =
            QProcess::execute(kBinDir + QStringLiteral("/velmora-db"),
                              {QStringLiteral("create"), QFileInfo(file).absolutePath(), QStringLiteral("--demo")});
        QCOMPARE(rc, 0);
    });
    // The report project lies beside the program.
    QDir(m_env->path()).mkpath(QStringLiteral("reports"));
    // A copy in the test folder is used, not the file of the build, because reportFileFaults()
    // deletes and rewrites it.
    QVERIFY(QFile::copy(kBinDir + QStringLiteral("/reports/velmora.rav"),
                        m_env->filePath(QStringLiteral("reports/velmora.rav"))));
    start();
    // As if a printer were installed; one test takes it away.
    m_window->commands().printCommands()->project().setPrinterCheck([] { return true; });
}

void ReportsTest::cleanup()
{
    tearDown();
}

QAction* ReportsTest::printEntry(QMenu* menu, const QString& caption) const
{
    // Texts are compared in full, so a mnemonic sign in the menu would have to be part of the
    // caption asked for. At a "Drucken" submenu the search goes down into it and returns whatever
    // it finds there, even null; entries of the outer menu behind it are not looked at.
    for (QAction* a : menu->actions()) {
        if (a->menu() && a->text() == QStringLiteral("Drucken"))
            return printEntry(a->menu(), caption);
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

QString ReportsTest::pdfText(const QString& file) const
{
    QProcess p;
    // With "-layout" the text keeps its place on the page, padded with blanks, which is why
    // several tests call simplified() before they search for a phrase. The last argument "-" sends
    // the text to standard output. Pages are separated by form feeds, and officeOnEveryPage()
    // splits at them.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // A tool that does not start or does not end in time gives an empty text, so a test that looks
    // for a phrase fails instead of hanging.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

PdfWords ReportsTest::pdfWords(const QString& file) const
{
    QProcess p;
    // With "-bbox" pdftotext writes HTML with one element per page and per word, each with its
    // measurements in points.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    PdfWords out;
    if (!p.waitForFinished(30000))
        return out;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Two alternatives in one expression, so that pages and words come out in the order of the
    // file. Groups 1 and 2 are a page's width and height, groups 3 to 6 the edges of a word, group
    // 7 its text. Static, so it is compiled once.
    static const QRegularExpression tag(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.-]+)" yMin="([\d.-]+)" )re"
                       R"re(xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is filled only by a page element. For a word it is empty, and the numbers are
        // taken from the later groups.
        if (!m.captured(1).isEmpty()) {
            out.pages << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        QString text = m.captured(7);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        // The page of a word is the last one read so far, hence size - 1: after the second page
        // element a word gets index 1. This relies on the page element standing before its words.
        out.words << PdfWord{static_cast<int>(out.pages.size()) - 1,
                             QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                                    QPointF(m.captured(5).toDouble(), m.captured(6).toDouble())),
                             text};
    }
    return out;
}

QString ReportsTest::pdfFonts(const QString& file) const
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString ReportsTest::printSheetOfProjectNamed(const QString& name)
{
    // The project with the lowest number that is not archived is taken because it stands in the
    // overview without the archive box being checked.
    const int nr = scalar(QStringLiteral("SELECT MIN(Nr) FROM Projects WHERE Archiv=0")).toInt();
    // The name goes into the SQL text as it is, so it must not contain a single quote, nor a place
    // marker such as %2, which the next arg() would fill.
    exec(QStringLiteral("UPDATE Projects SET Bezeichnung='%1' WHERE Nr=%2").arg(name).arg(nr));
    // exec() writes to the database past the open lists, so they have to be read again before the
    // print sees the new name. Locating comes after that, to select the row in the reloaded list.
    m_window->refreshActivePage();
    // When the project is not in the list the returned file name is empty; reading it gives no
    // words, and the caller's checks fail on that.
    if (!m_dm->Projekte.locate(QStringLiteral("Nr"), nr))
        return {};
    const QString file = m_env->filePath(QStringLiteral("blatt.pdf"));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Einzelprojekt"))->trigger();
    return file;
}

// Files in the test folder that a cancelled or failed run may have left.
QStringList ReportsTest::leftovers() const
{
    // The patterns also catch names with something after ".pdf" and hidden files, the usual forms
    // of a half-written file. QDir::Hidden is needed for names that begin with a dot. Finished PDF
    // files match as well, so a test that expects an empty list must not have printed one before.
    return QDir(m_env->path())
        .entryList({QStringLiteral("*.pdf*"), QStringLiteral(".*.pdf*")}, QDir::Files | QDir::Hidden);
}

int ReportsTest::pdfPages(const QString& file) const
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(info);
    // -1 stands for a file that is missing or cannot be read. It equals no real page count, so
    // comparisons with it fail.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString ReportsTest::printPdf(QAction* entry, const QString& name)
{
    // Failures come back as a readable text in angle brackets. A test that looks for a phrase then
    // fails and shows this text as the reason.
    if (!entry)
        return QStringLiteral("<kein Menüeintrag>");
    const QString file = m_env->filePath(name);
    // Both answers are queued before trigger(), which does not return until the print is over and
    // asks its questions on the way. Choice 2 is the PDF file.
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    entry->trigger();
    // This asks just whether the file is there. A test that prints twice should pass different
    // names, as an older file would satisfy the check and would also bring up the question about
    // overwriting.
    if (!QFileInfo::exists(file))
        return QStringLiteral("<keine Datei>");
    return pdfText(file);
}

void ReportsTest::openProject(int nr, int page)
{
    // Archived projects are left out of the list while the box is unchecked, and locate() could
    // not find them. The state is asked first because a click on a checked box would hide them
    // again.
    if (!find<QCheckBox>("CB_Archiv")->isChecked())
        find<QCheckBox>("CB_Archiv")->click();
    QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    m_window->openProjectOnPage(page);
}

void ReportsTest::clickHeader(DataGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    // The position is taken within the visible part of the header, so it stays right when the grid
    // is scrolled sideways. The middle of the section is used because the mouse near a border
    // takes hold of the column's width instead of sorting.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

int ReportsTest::busyProject()
{
    // What is counted are the open tasks; having time records is just a condition. Without a
    // matching project the query gives nothing and the result is 0.
    return scalar(QStringLiteral("SELECT AProjectnr FROM Aufgaben WHERE AErledigt IS NULL AND AProjectnr IN "
                                 "(SELECT PRID FROM PRZeiten) GROUP BY AProjectnr ORDER BY COUNT(*) DESC LIMIT 1"))
        .toInt();
}

// ---------------------------------------------------------------- the report file

void ReportsTest::reportFileFaults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("detail");
    const QString head = QStringLiteral("velmora-reports 1\n");
    const QString report = QStringLiteral("report R\n  data RVProjekte\n");
    // PRListe is the report behind the menu entry the test triggers. The rows on field names use
    // it, because a name can be checked only against the data the report reads. Plain faults of
    // syntax sit in a report R, which nobody prints: they are found while the file is read.
    const QString list = head + "report PRListe\n  data RVProjekte\n";
    QTest::newRow("no header") << "report R\nend\n" << 1 << "velmora-reports 1";
    QTest::newRow("unknown keyword") << head + report + "  colour red\nend\n" << 4 << "colour";
    QTest::newRow("open quote") << head + report + "  title \"Projekte\nend\n" << 4 << "nicht geschlossen";
    QTest::newRow("broken template") << head + report +
                                            "  table\n    column caption=\"A\" text=\"{{#Von}}x\"\n  end\nend\n"
                                     << 5 << "Der Abschnitt „{{#Von}}“ wird nicht mit „{{/Von}}“ geschlossen.";
    QTest::newRow("unclosed tag") << head + report + "  table\n    column text=\"{{Von\"\n  end\nend\n"
                                  << 5 << "Ein „{{“ wird nicht mit „}}“ geschlossen.";
    QTest::newRow("misspelt field")
        << list + "  table\n    column text=\"{{Nr}}\"\n    column text=\"{{Bezeichnug}}\"\n  end\nend\n"
        << 6 << "Das Feld „Bezeichnug“ gibt es nicht";
    // The wrong name stands inside a section that depends on another field. It has to be found
    // anyway, whatever the data of a record would make of that section.
    QTest::newRow("misspelt field in a section")
        << list + "  page-header\n    line left=\"{{#Archiv?}}{{Archif}}{{/Archiv?}}\"\n  end\n  table\n"
                  "    column text=\"{{Nr}}\"\n  end\nend\n"
        << 5 << "„Archif“";
    QTest::newRow("unknown sum field")
        << list + "  sum Summe Buget currency\n  table\n    column text=\"{{Nr}}\"\n  end\nend\n"
        << 4 << "Buget";
    QTest::newRow("not UTF-8") << head + report + "  title \"Büro\"\n  table\n    column text=\"x\"\n  end\nend\n"
                               << 4 << "UTF-8";
    QTest::newRow("missing end") << head + report + "  table\n    column text=\"{{Nr}}\"\n" << 4 << "end";
    QTest::newRow("bad width") << head + report + "  table\n    column text=\"x\" width=breit\n  end\nend\n"
                               << 5 << "breit";
    QTest::newRow("unknown connection")
        << head + "report PRListe\n  title \"Liste\"\n  data RVNirgends\n  table\n    column text=\"x\"\n  end\nend\n"
        << 4 << "RVNirgends";
    QTest::newRow("group over an unknown field")
        << list + "  group Gruppe\n  end\n  table\n    column text=\"{{Nr}}\"\n  end\nend\n"
        << 4 << "„Gruppe“";
    QTest::newRow("group in a form")
        << list + "  group Nr\n  end\n  form\n    field label=\"a\" text=\"{{Nr}}\"\n  end\nend\n"
        << 4 << "nur in Reports mit dem Bereich „table“";
    // A null string, not an empty one: the test tells them apart with isNull() and leaves the file
    // away.
    QTest::newRow("missing file") << QString() << 0 << "kann nicht gelesen werden";
}

void ReportsTest::reportFileFaults()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, detail);
    // The program is already running when its report file is replaced. The test thus also depends
    // on the file being read at the time of printing and not once at the start.
    const QString file = m_env->filePath(QStringLiteral("reports/velmora.rav"));
    QFile::remove(file);
    if (!text.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Latin-1 where the text has a character of it, as an editor set to it would save.
        f.write(QTest::currentDataTag() == QByteArray("not UTF-8") ? text.toLatin1() : text.toUtf8());
    }
    // Run through the overview's menu: the fault reaches the general error report.
    const QString pdf = m_env->filePath(QStringLiteral("nie.pdf"));
    // The answers for a PDF file are queued although the run must not get that far. If a fault
    // slipped through, `chosen` would be filled or the file written, and the checks at the end
    // would fail.
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(pdf);
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"))->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    const QString message = m_dialogs->asked[0].text;
    QVERIFY2(message.contains(file), qPrintable(message));
    if (line > 0)
        QVERIFY2(message.contains(QStringLiteral("Zeile %1").arg(line)), qPrintable(message));
    QVERIFY2(message.contains(detail), qPrintable(message));
    // These English fragments must not show up in a message for the user, which has to state the
    // fault in German with its own wording.
    QVERIFY2(!message.contains(QLatin1String("Unclosed")) && !message.contains(QLatin1String(" at ")),
             qPrintable(message));
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    QVERIFY(m_dialogs->chosen.isEmpty());
    QVERIFY(!QFileInfo::exists(pdf));
}

void ReportsTest::unknownReportDoesNothing()
{
    // A name that is not in the project is passed over: no message, no question about the output,
    // and the project stays open for the next print.
    m_window->commands().printCommands()->project().execute(QStringLiteral("Gibt es nicht"));
    QVERIFY(m_dialogs->asked.isEmpty());
    QVERIFY(m_dialogs->chosen.isEmpty());
    QVERIFY(m_window->commands().printCommands()->project().isOpen());
}

// ---------------------------------------------------------------- the seven reports

void ReportsTest::sevenReports_data()
{
    // `page` is the page of the project to open, 2 for the tasks and 3 for the times, and it
    // decides which context menu is used. With 0 no project is opened and `menu` decides between
    // overview and follow-ups. `entry` is the caption in the menu, `title` what stands on the
    // paper. The row names are compared as text in officeOnEveryPage(), so renaming a row here
    // affects that test.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::newRow("PRListe") << "overview" << 0 << "Projektliste"
                             << "Projektliste";
    QTest::newRow("PRDetails") << "overview" << 0 << "Einzelprojekt"
                               << "Projektblatt";
    QTest::newRow("Aufgabenliste") << "tasks" << 2 << "Aufgabenliste"
                                   << "Aufgabenliste";
    QTest::newRow("ADetails") << "tasks" << 2 << "Einzelaufgabe"
                              << "Aufgabenblatt";
    QTest::newRow("Zeitliste") << "times" << 3 << "Zeiterfassungsliste"
                               << "Zeitnachweis";
    QTest::newRow("Zeitnahme") << "times" << 3 << "Einzelzeiterfassung"
                               << "Zeiterfassung";
    QTest::newRow("Wiedervorlagen") << "followup" << 0 << "Wiedervorlagenliste"
                                    << "Wiedervorlagen";
}

void ReportsTest::sevenReports()
{
    QFETCH(QString, menu);
    QFETCH(int, page);
    QFETCH(QString, entry);
    QFETCH(QString, title);
    // The project with the most time records has tasks and times to print.
    const int nr = busyProject();
    const QString project = scalar(QStringLiteral("SELECT Bezeichnung FROM Projects WHERE Nr=%1").arg(nr)).toString();
    QMenu* context = find<QMenu>("PMenue_Uebersicht");
    // A page other than 0 is reached by opening the project, which also selects it. For the
    // overview the project has to be located by hand, since the project's sheet prints the
    // selected row. The follow-up list needs neither.
    if (page != 0) {
        openProject(nr, page);
        context = page == 2 ? find<QMenu>("PMenu_ToDos") : find<QMenu>("PMenu_Time");
    } else if (menu == QLatin1String("followup")) {
        context = find<QMenu>("PMenu_WV");
    } else {
        QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    }
    const QString text = printPdf(printEntry(context, entry));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY2(text.contains(title), qPrintable(text.left(400)));
    QVERIFY2(text.contains(QStringLiteral("Gedruckt am ") + today()), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("Seite 1 von ")));
    // The follow-up list and the project list are not about a single project, so its name is not
    // asked for there.
    if (menu != QLatin1String("followup") && entry != QLatin1String("Projektliste"))
        QVERIFY2(text.contains(project), qPrintable(text.left(400)));
    if (entry == QLatin1String("Wiedervorlagenliste")) {
        // The columns hold OLE dates, days counted from 30 December 1899, whose Julian day is
        // 2415018.5. Midnight of 10 March 2026 is Julian day 2461109.5 and so becomes 46091. A
        // task is due when its day is not later than now and it is not finished.
        const QString due = scalar(QStringLiteral("SELECT ABezeichnung FROM Aufgaben WHERE AWV <= julianday('now') - "
                                                  "2415018.5 AND AErledigt IS NULL LIMIT 1"))
                                .toString();
        QVERIFY2(text.contains(due), qPrintable(due));
    }
    // The page count of the footer is the file's.
    const int pages = pdfPages(m_env->filePath(QStringLiteral("out.pdf")));
    // arg() replaces both %1, so a file of three pages has to contain "Seite 3 von 3". That checks
    // the total and the number on the last page in one go.
    QVERIFY(text.contains(QStringLiteral("Seite %1 von %1").arg(pages)));
}

void ReportsTest::projectListFollowsTheList()
{
    const QString archived =
        scalar(QStringLiteral("SELECT Bezeichnung FROM Projects WHERE Archiv<>0 ORDER BY Nr LIMIT 1")).toString();
    QVERIFY(!archived.isEmpty());
    QAction* entry = printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"));
    QString text = printPdf(entry, QStringLiteral("aktiv.pdf"));
    QVERIFY(text.contains(QStringLiteral("Projektliste")));
    // The first 20 characters are enough to know the project, and a name too long for its column
    // would not stand in the text in one piece.
    QVERIFY(!text.contains(archived.left(20)));
    QVERIFY(!text.contains(QStringLiteral("(archiviert)")));

    // Archived projects shown, list sorted by name descending: the report follows.
    find<QCheckBox>("CB_Archiv")->click();
    const int nameColumn = 2; // marker column first, then number and name
    // The first click sorts ascending, the second turns the order round. The comparison of the
    // sort clause makes sure of this before anything is printed.
    clickHeader(find<DataGrid>("UebersichtGrid"), nameColumn);
    clickHeader(find<DataGrid>("UebersichtGrid"), nameColumn);
    QCOMPARE(m_window->lists().projectQuery().sort, QStringLiteral("order by Bezeichnung collate german desc"));
    text = printPdf(entry, QStringLiteral("alle.pdf"));
    QVERIFY(text.contains(archived.left(20)));
    QVERIFY(text.contains(QStringLiteral("(archiviert)")));
    const int count = scalar(QStringLiteral("SELECT COUNT(*) FROM Projects")).toInt();
    QVERIFY(text.contains(QStringLiteral("%1 Projekte").arg(count)));
    // Starts in front of the text so that the first search begins at position 0. Each later search
    // begins one behind the last hit, so the names have to appear in the order of the list. A name
    // that is missing gives -1, which is not greater than `last` and fails the same check.
    int last = -1;
    for (int row = 0; row < m_dm->Projekte.recordCount(); ++row) {
        const QString name =
            m_dm->Projekte.value(row, m_dm->Projekte.fieldIndex(QStringLiteral("Bezeichnung"))).toString();
        // Long names wrap in their column: the start of their first word finds them.
        const int at = text.indexOf(name.section(QLatin1Char(' '), 0, 0).left(10), last + 1);
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
}

void ReportsTest::longDescriptionPrintedInFull()
{
    const int nr = scalar(QStringLiteral("SELECT MIN(Nr) FROM Projects WHERE Archiv=0")).toInt();
    QStringList words;
    // 700 numbered words fill more than a page. Finding the last one and the closing sentence
    // shows that the text was carried over to the next page and not cut off.
    for (int i = 0; i < 700; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    exec(QStringLiteral("UPDATE Projects SET Beschreibung='%1\nSchlusssatz der Beschreibung.' WHERE Nr=%2")
             .arg(words.join(QLatin1Char(' ')))
             .arg(nr));
    m_window->refreshActivePage();
    QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    openProject(nr, TTMSForm1::PageProjekt);
    // The sheet is printed through the tool button here, not through the context menu. The caption
    // has to include the mnemonic sign, as the button's text does.
    QToolButton* print = toolButton(QStringLiteral("&Drucken"));
    QVERIFY(print);
    const QString file = m_env->filePath(QStringLiteral("blatt.pdf"));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    QTest::mouseClick(print, Qt::LeftButton);
    const QString text = pdfText(file);
    QVERIFY(text.contains(QStringLiteral("Wort0 ")));
    QVERIFY(text.contains(QStringLiteral("Wort699")));
    QVERIFY(text.contains(QStringLiteral("Schlusssatz der Beschreibung.")));
    QVERIFY(pdfPages(file) >= 2);
    // The footer of a second page shows that the description really ran over, not just that the
    // words are somewhere in the file.
    QVERIFY(text.contains(QStringLiteral("Seite 2 von ")));
}

void ReportsTest::timeListTotalAndDatabaseOrder()
{
    const int nr = busyProject();
    openProject(nr, TTMSForm1::PageTime);
    // Sorted by effort, descending.
    const int effortColumn = 7;
    // Two clicks for descending order, as the first one sorts ascending. The sort has to be in
    // place before printing, because the test is about what the print does to it.
    clickHeader(find<DataGrid>("TimeGrid"), effortColumn);
    clickHeader(find<DataGrid>("TimeGrid"), effortColumn);
    QVERIFY(m_window->lists().timeQuery().sort.endsWith(QStringLiteral("desc")));
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_Time"), QStringLiteral("Zeiterfassungsliste")));
    // The sum is taken over all records of the project, straight from the database. showtime()
    // turns it into the form the report prints.
    const double total = scalar(QStringLiteral("SELECT SUM(Aufwand) FROM PRZeiten WHERE PRID=%1").arg(nr)).toDouble();
    QVERIFY2(text.contains(QStringLiteral("Gesamtaufwand: %1 Stunden").arg(showtime(total))),
             qPrintable(showtime(total)));
    // The list now shows the records in the database's order; F5 brings the sort back.
    const int idField = m_dm->Time.fieldIndex(QStringLiteral("ID"));
    // Strictly rising numbers in neighbouring rows mean the database's order. The rows still stood
    // sorted by effort before the print.
    for (int row = 1; row < m_dm->Time.recordCount(); ++row)
        QVERIFY(m_dm->Time.value(row - 1, idField).toInt() < m_dm->Time.value(row, idField).toInt());
    QTest::keyClick(find<DataGrid>("TimeGrid"), Qt::Key_F5);
    QVERIFY(m_dm->Time.statement().endsWith(QStringLiteral("desc")));
}

// ---------------------------------------------------------------- commands

void ReportsTest::noTasks_data()
{
    QTest::addColumn<bool>("finishedOnly");
    QTest::addColumn<QString>("entry");
    QTest::newRow("no tasks, list") << false << "Aufgabenliste";
    QTest::newRow("no tasks, single") << false << "Einzelaufgabe";
    // Finished tasks do not count for the list: a project whose tasks are all finished gets the
    // same message as one without tasks.
    QTest::newRow("only finished, list") << true << "Aufgabenliste";
}

void ReportsTest::noTasks()
{
    QFETCH(bool, finishedOnly);
    QFETCH(QString, entry);
    exec(QStringLiteral("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Leeres Projekt', 0)"));
    // The project was inserted last and so has the highest number. The same way of finding a new
    // record is used throughout these tests.
    const int nr = scalar(QStringLiteral("SELECT MAX(Nr) FROM Projects")).toInt();
    if (finishedOnly)
        exec(QStringLiteral("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AErledigt) VALUES ('Fertig', %1, 46000)")
                 .arg(nr));
    m_window->refreshActivePage();
    openProject(nr, TTMSForm1::PageTodos);
    printEntry(find<QMenu>("PMenu_ToDos"), entry)->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].text, QStringLiteral("Es liegen keine Aufgaben vor"));
    // The message has to come before the question about the output; no output options may have
    // been shown for a print with nothing in it.
    QVERIFY(m_dialogs->chosen.isEmpty());
}

void ReportsTest::taskListFromOverviewUsesSelectedProject()
{
    // No project was opened yet: the overview's own selection is printed.
    const int nr = busyProject();
    find<QCheckBox>("CB_Archiv")->click();
    QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    const QString project = m_dm->Projekte.value(QStringLiteral("Bezeichnung")).toString();
    const QString text = printPdf(printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Aufgabenliste")));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    QVERIFY(text.contains(QStringLiteral("Projekt: ") + project));
    const int open =
        scalar(QStringLiteral("SELECT COUNT(*) FROM Aufgaben WHERE AProjectnr=%1 AND AErledigt IS NULL").arg(nr))
            .toInt();
    // After the print the task list holds the open tasks of this project. The count from the
    // database shows that the list was filled for it and not left from before.
    QCOMPARE(m_dm->Aufgaben.recordCount(), open);
    // The name reaches the heading through the parameter "Projekt", which is compared here in
    // full; on the paper a long name could be wrapped.
    QCOMPARE(m_window->commands().printCommands()->project().parameter(QStringLiteral("Projekt")), project);
}

void ReportsTest::followUpTaskSelectsItsProject()
{
    QVERIFY(m_dm->AWV.recordCount() > 0);
    // The last row is used, so a print that simply took the first follow-up would be noticed,
    // provided there is more than one.
    const int last = m_dm->AWV.recordCount() - 1;
    m_dm->AWV.moveTo(last);
    const int projectNr = m_dm->AWV.value(QStringLiteral("AProjectnr")).toInt();
    const int taskNr = m_dm->AWV.value(QStringLiteral("Anr")).toInt();
    const QString project = m_dm->AWV.value(QStringLiteral("Bezeichnung")).toString();
    find<QCheckBox>("CB_Archiv")->click(); // the task's project may be archived
    // Selected again, because the click on the box can make the lists reload and move the current
    // row. The values to compare with were read before that.
    m_dm->AWV.moveTo(last);
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Einzelaufgabe")));
    // Printing from the follow-ups moves the overview to the task's project and narrows the task
    // list to that single task.
    QCOMPARE(m_dm->Projekte.value(QStringLiteral("Nr")).toInt(), projectNr);
    QCOMPARE(m_dm->Aufgaben.recordCount(), 1);
    QCOMPARE(m_dm->Aufgaben.value(QStringLiteral("Anr")).toInt(), taskNr);
    QCOMPARE(m_window->commands().printCommands()->project().parameter(QStringLiteral("Projekt")), project);
    QVERIFY(text.contains(QStringLiteral("Projekt: ") + project));
    QVERIFY(text.contains(QStringLiteral("Aufgabenblatt")));
}

void ReportsTest::followUpTaskOfHiddenArchivedProject()
{
    exec(QStringLiteral("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Altes Archivprojekt', 1)"));
    const int nr = scalar(QStringLiteral("SELECT MAX(Nr) FROM Projects")).toInt();
    // Day 40000 lies far in the past, so the task is due and stands in the list of follow-ups. Its
    // project is archived, and the archive box stays unchecked.
    exec(QStringLiteral("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Nachfassen', %1, 40000)")
             .arg(nr));
    m_window->refreshActivePage();
    QVERIFY(m_dm->AWV.locate(QStringLiteral("AProjectnr"), nr));
    m_dm->Projekte.first();
    // The project cannot be selected in the overview, as it is not shown there. The row is noted
    // before the print to see that the failed search does not move the list, while the sheet must
    // still carry the project's name.
    const int before = m_dm->Projekte.recNo();
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Einzelaufgabe")));
    QCOMPARE(m_dm->Projekte.recNo(), before); // the list stays where it was
    QVERIFY(text.contains(QStringLiteral("Projekt: Altes Archivprojekt")));
    QVERIFY(text.contains(QStringLiteral("Nachfassen")));
}

void ReportsTest::timeRecordNamesItsTask()
{
    const int nr = busyProject();
    // A record is chosen whose task is still open. The task's name is then read through the join,
    // so the expected text comes from the task itself and not from the copy kept in the time
    // record.
    const int recordId = scalar(QStringLiteral("SELECT MIN(z.ID) FROM PRZeiten z JOIN Aufgaben a ON a.Anr=z.AID "
                                               "WHERE z.PRID=%1 AND a.AErledigt IS NULL")
                                    .arg(nr))
                             .toInt();
    QVERIFY(recordId > 0);
    const QString task =
        scalar(QStringLiteral("SELECT a.ABezeichnung FROM PRZeiten z JOIN Aufgaben a ON a.Anr=z.AID WHERE z.ID=%1")
                   .arg(recordId))
            .toString();
    openProject(nr, TTMSForm1::PageTime);
    QVERIFY(m_dm->Time.locate(QStringLiteral("ID"), recordId));
    // Read before the print, which works on the single record. Afterwards the list has to be
    // complete again and stand on this row.
    const int row = m_dm->Time.recNo();
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_Time"), QStringLiteral("Einzelzeiterfassung")));
    QCOMPARE(m_window->commands().printCommands()->project().parameter(QStringLiteral("Aufgabe")), task);
    QVERIFY(text.contains(task));
    QCOMPARE(m_dm->Time.recNo(), row); // back on its row
}

void ReportsTest::extraColumnRepeatsCurrentDescription()
{
    const int nr = busyProject();
    // The description gets a plain line feed in the database. The connection has to hand it out
    // with carriage return and line feed, which the comparison at the end asks for.
    exec(QStringLiteral("UPDATE Aufgaben SET ABeschreibung='Zeile eins' || char(10) || 'Zeile zwei' WHERE Anr="
                        "(SELECT MIN(Anr) FROM Aufgaben WHERE AProjectnr=%1 AND AErledigt IS NULL)")
             .arg(nr));
    openProject(nr, TTMSForm1::PageTodos);
    m_dm->Aufgaben.first();
    // With a single row the test would prove nothing: the point is that the rows of other tasks
    // also show the description of the current one.
    QVERIFY(m_dm->Aufgaben.recordCount() > 1);
    ReportConnection* c = m_window->commands().printCommands()->project().connection(QStringLiteral("RVAufgaben"));
    QVERIFY(c);
    const QStringList names = c->fieldNames();
    // The extra column comes after the list's own fields, so their positions stay the same as in
    // the list.
    QCOMPARE(names.last(), QStringLiteral("AufgabenBezeichnung"));
    QCOMPARE(names.first(), m_dm->Aufgaben.fieldName(0));
    c->beginRun();
    const int extra = c->fieldIndex(QStringLiteral("AufgabenBezeichnung"));
    // The text does not depend on the row. The column gives the description of the task that is
    // current in the list, once for each row of the report.
    for (int row = 0; row < c->rowCount(); ++row)
        QCOMPARE(c->text(row, extra), QStringLiteral("Zeile eins\r\nZeile zwei"));
}

// ---------------------------------------------------------------- on paper

void ReportsTest::longNamesWrapBetweenWords_data()
{
    QTest::addColumn<QString>("report");
    QTest::newRow("Projektliste") << "PRListe";
    QTest::newRow("Zeitnachweis") << "Zeitliste";
}

// One long name must not squeeze the dates, amounts and captions of every
// row until they break: they keep their width, the texts wrap between words.
void ReportsTest::longNamesWrapBetweenWords()
{
    QFETCH(QString, report);
    const QString person = QStringLiteral("Dipl.-Ing. Maximilian Alexander von Hohenfels-Schwarzenberg (Bau)");
    const QString project = QStringLiteral("Anbindung der Zählerdaten-Schnittstelle an das Abrechnungssystem");
    const int nr = busyProject();
    // Money is stored in ten-thousandths: 220000000 stands for 22,000 euros and has to be printed
    // as "22.000,00 €". The check further down makes sure that this wide amount is really among
    // the texts looked for.
    exec(QStringLiteral("UPDATE Projects SET Verantw='%1', Bezeichnung='%2', Budget=220000000 WHERE Nr=%3")
             .arg(person, project)
             .arg(nr));
    exec(QStringLiteral("UPDATE PRZeiten SET Bearbeiter='%1' WHERE ID=(SELECT MIN(ID) FROM PRZeiten WHERE PRID=%2)")
             .arg(person)
             .arg(nr));
    m_window->refreshActivePage();
    QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    const QString file = m_env->filePath(QStringLiteral("lang.pdf"));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    // The two reports differ in the list they read, the captions and the fields. The time sheet is
    // started by calling the print command directly, with the project selected in the overview but
    // not opened.
    const bool list = report == QLatin1String("PRListe");
    if (list)
        printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"))->trigger();
    else
        m_window->commands().printCommands()->printTimeList();
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));

    // What must stand whole on one line: every date, time, amount and effort
    // of every row, as often as the rows hold it, and the captions on every page.
    QHash<QString, int> whole;
    const QStringList captions =
        list ? QStringList{"Nr.", "Bezeichnung", "Auftraggeber", "Status",        "Verantwortlich", "Von",
                           "Bis", "Erledigt",    "Budget",       "verbr. Budget", "Aufwand"}
             : QStringList{"Von", "Bis", "Tätigkeit", "Aufgabe", "Bearbeiter", "Aufwand"};
    const int pages = pdfPages(file);
    QVERIFY(pages >= 1);
    for (const QString& caption : captions)
        whole[caption] += pages;
    Dataset& data = list ? m_dm->Projekte : m_dm->Time;
    QVERIFY(data.recordCount() > 0);
    const QStringList fields = list ? QStringList{"Von", "Bis", "Budget", "benBudget", "GesamtZeit"}
                                    : QStringList{"VonDatum", "BisDatum", "AufwandBez"};
    for (int row = 0; row < data.recordCount(); ++row) {
        for (const QString& field : fields) {
            const int f = data.fieldIndex(field);
            QString text = data.displayText(row, f);
            // The list shows its dates in another form than the reports, so the expected text is
            // built here: the day as dd.MM.yyyy, a blank and the time. "VonDatum" leads to
            // "VonUhrzeit" through its first three letters. Day 46091 with 08:00 gives "10.03.2026
            // 08:00"; without a time the trailing blank is cut off.
            if (field.endsWith(QLatin1String("Datum")) && data.value(row, f).isValid()) {
                const QString time = data.displayText(row, data.fieldIndex(field.left(3) + QStringLiteral("Uhrzeit")));
                text = (oledate::toDate(data.value(row, f).toDouble()).toString(QStringLiteral("dd.MM.yyyy")) +
                        QLatin1Char(' ') + time)
                           .trimmed();
            }
            if (!text.isEmpty())
                ++whole[text];
        }
    }
    QVERIFY(whole.contains(QStringLiteral("22.000,00 €")) || !list);

    const PdfWords words = pdfWords(file);
    const QString misplaced = words.misplaced();
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
    const QString lines = words.lines().join(QLatin1Char('\n'));
    // At least as often, not exactly as often, since a short text can also be part of a longer
    // one: "Budget" is found a second time in "verbr. Budget". A value that was broken over two
    // lines is missing from the count.
    for (auto it = whole.cbegin(); it != whole.cend(); ++it)
        QVERIFY2(lines.count(it.key()) >= it.value(), qPrintable(QStringLiteral("„%1“ %2-mal statt %3-mal ganz")
                                                                     .arg(it.key())
                                                                     .arg(lines.count(it.key()))
                                                                     .arg(it.value())));
    // The long texts wrap at blanks and hyphens; every word stands whole.
    QStringList texts{person};
    if (list)
        texts << project;
    for (const QString& text : texts) {
        for (const QString& word : text.split(QLatin1Char(' '))) {
            // "Zählerdaten-Schnittstelle" whole, or "Zählerdaten-" at a line's end and "Schnittstelle".
            const QStringList parts = word.split(QRegularExpression(QStringLiteral("(?<=\\p{L}-)(?=\\p{L})")));
            for (int i = 0; i < parts.size(); ++i) {
                // A part that has another one after it may be followed by a letter, when the word
                // was not broken there. The last part must end at a blank or at the end of the
                // text, so a word cut in the middle is not accepted.
                const QString after =
                    i + 1 < parts.size() ? QStringLiteral("(\\s|$|\\p{L})") : QStringLiteral("(\\s|$)");
                const QRegularExpression whole(QStringLiteral("(^|\\s|-)") + QRegularExpression::escape(parts[i]) +
                                               after);
                QVERIFY2(lines.contains(whole), qPrintable(parts[i]));
            }
        }
    }
    QVERIFY(!list || lines.contains(QStringLiteral("Zählerdaten-")));
}

void ReportsTest::longHeadingStaysOnThePage()
{
    QStringList words;
    // Words are added until the name has at least 255 characters, then it is cut to 255, which can
    // shorten the last word. The numbers make it possible to see where a line goes on.
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 255; ++i)
        words << QStringLiteral("Bauabschnitt%1").arg(i);
    const QString name = words.join(QLatin1Char(' ')).left(255).trimmed();
    const PdfWords pdf = pdfWords(printSheetOfProjectNamed(name));
    // An empty result would let the check for misplaced words pass without having looked at
    // anything.
    QVERIFY(!pdf.words.isEmpty());
    const QString misplaced = pdf.misplaced();
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
    const QStringList lines = pdf.lines();
    // The footer keeps its page count, its long text shortened.
    const auto footer = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) {
        // The start and the end of the same line are checked: the name on the left and the page
        // count on the right both have to be there, however long the text in the footer is.
        return l.startsWith(QStringLiteral("Velmora")) && l.endsWith(QStringLiteral("Seite 1 von 1"));
    });
    QVERIFY2(footer != lines.cend(), qPrintable(lines.join(QLatin1Char('\n'))));
    // The line below has to be there before it is looked at, so the test for the end of the list
    // comes first. The ellipsis shows that the long text was shortened instead of running into
    // something else.
    QVERIFY2(footer + 1 != lines.cend() && (footer + 1)->startsWith(QStringLiteral("Projektblatt · ")) &&
                 (footer + 1)->endsWith(QStringLiteral("…")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    // The heading wraps: its second line goes on with the name.
    const qsizetype heading = lines.indexOf(QRegularExpression(QStringLiteral("^.* – Bauabschnitt0 Bauabschnitt1 .*")));
    QVERIFY2(heading >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    // If the heading is not found the line above stops the test, so `heading` + 1 is the line
    // right below it. A heading that was cut off would be followed by some other text.
    QVERIFY(lines.value(heading + 1).startsWith(QStringLiteral("Bauabschnitt")));
}

void ReportsTest::reportDatesAreGerman_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Zeitnachweis") << "Zeiterfassungsliste";
    QTest::newRow("Zeiterfassung") << "Einzelzeiterfassung";
}

void ReportsTest::reportDatesAreGerman()
{
    QFETCH(QString, entry);
    openProject(busyProject(), TTMSForm1::PageTime);
    m_dm->Time.first();
    // Read before the print, which may change the list's rows or their order.
    const double from = m_dm->Time.value(QStringLiteral("VonDatum")).toDouble();
    // The time list itself writes its dates with colons.
    QVERIFY(m_dm->Time.displayText(QStringLiteral("VonDatum")).contains(QLatin1Char(':')));
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_Time"), entry));
    QVERIFY2(text.contains(oledate::toDate(from).toString(QStringLiteral("dd.MM.yyyy"))), qPrintable(text.left(600)));
    // The expression finds dates written like "02:03:2026". Times such as "08:00" do not match it,
    // because it asks for two colons and four digits at the end.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d{4}"))), qPrintable(text.left(600)));
}

void ReportsTest::countsHaveThousandsSeparators()
{
    // The recursive query counts from 1 to 10000 and inserts one project per number in a single
    // statement. With the projects already there the total is above 10000, as the test asks for.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                        "INSERT INTO Projects (Bezeichnung, Archiv) SELECT 'Projekt ' || i, 0 FROM n"));
    m_window->refreshActivePage();
    const int count = m_dm->Projekte.recordCount();
    QVERIFY(count > 10000);
    // The content is taken before it is laid out on pages, so ten thousand rows need not be
    // printed to read two lines.
    const auto content = m_window->commands().printCommands()->project().content(QStringLiteral("PRListe"));
    QVERIFY(content);
    const QString expected =
        QStringLiteral("%1.%2 Projekte").arg(count / 1000).arg(count % 1000, 3, 10, QLatin1Char('0'));
    const auto line = std::find_if(content->pageHeader.cbegin(), content->pageHeader.cend(),
                                   [](const RenderedLine& l) { return l.left.endsWith(QStringLiteral(" Projekte")); });
    QVERIFY(line != content->pageHeader.cend());
    QCOMPARE(line->left, expected);
    QCOMPARE(content->summary.value(1).left, expected);
}

// Characters DejaVu Sans lacks come from another font, in PDF as on screen.
void ReportsTest::missingGlyphsComeFromAnotherFont()
{
    const QString file = printSheetOfProjectNamed(QStringLiteral("Zweigstelle 東京 🙂"));
    const QString text = pdfText(file);
    QVERIFY2(text.contains(QStringLiteral("Zweigstelle 東京")), qPrintable(text.left(600)));
    // One font for the Chinese characters, one for the emoji (pdftotext
    // cannot read an emoji back, the page shows it).
    QStringList others;
    // pdffonts begins with two lines of captions, so the fonts start at the third line. Those left
    // after taking out the usual font are the ones brought in for the missing characters.
    for (const QString& line : pdfFonts(file).split(QLatin1Char('\n')).mid(2)) {
        if (!line.trimmed().isEmpty() && !line.contains(QLatin1String("DejaVu")))
            others << line;
    }
    QVERIFY2(others.size() >= 2, qPrintable(pdfFonts(file)));
}

// ---------------------------------------------------------------- output

void ReportsTest::outputOptions()
{
    // Goes through the three outputs with one program run. With nothing queued a dialog of the
    // test counts as cancelled, which the first and the last steps make use of.
    QAction* entry = printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Wiedervorlagenliste"));
    // Cancelled: nothing more.
    entry->trigger();
    QCOMPARE(m_dialogs->chosen.size(), 1);
    QCOMPARE(m_dialogs->chosen[0].title, QStringLiteral("Output Options"));
    // The printer is offered as the first choice.
    QCOMPARE(m_dialogs->preselected, QList<int>{0});
    QVERIFY(m_dialogs->printJobs.isEmpty());

    // Printer: the print dialog with the job title, then the pages.
    const QString printed = m_env->filePath(QStringLiteral("drucker.pdf"));
    m_dialogs->choices.push_back(0);
    // The file stands for the printer: what the print dialog would send there is written as PDF
    // and can be read like any other output.
    m_dialogs->printerFiles.push_back(printed);
    entry->trigger();
    QCOMPARE(m_dialogs->printJobs, QStringList{QStringLiteral("Rave Report")});
    QVERIFY(pdfText(printed).contains(QStringLiteral("Wiedervorlagen")));

    // Preview: titled, and drawing the same pages.
    const QString previewed = m_env->filePath(QStringLiteral("vorschau.pdf"));
    m_dialogs->previewFile = previewed;
    m_dialogs->choices.push_back(1);
    entry->trigger();
    QCOMPARE(m_dialogs->previews, QStringList{QStringLiteral("Report Vorschau")});
    QVERIFY(pdfText(previewed).contains(QStringLiteral("Seite 1 von ")));

    // PDF: the default name is the report's title; a project's sheet adds its number.
    m_dialogs->choices.push_back(2);
    entry->trigger();
    QVERIFY(m_dialogs->savePaths.last().endsWith(QStringLiteral("/Wiedervorlagen.pdf")));
    const int nr = m_dm->Projekte.value(QStringLiteral("Nr")).toInt();
    // The project number has a slash, which would be taken for a folder in a file name. It becomes
    // an underscore, so "2026/017" ends up as "2026_017".
    exec(QStringLiteral("UPDATE Projects SET Pojektnummer='2026/017' WHERE Nr=%1").arg(nr));
    m_window->refreshActivePage();
    QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    m_dialogs->choices.push_back(2);
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Einzelprojekt"))->trigger();
    QVERIFY2(m_dialogs->savePaths.last().endsWith(QStringLiteral("/Projektblatt 2026_017.pdf")),
             qPrintable(m_dialogs->savePaths.last()));
    QVERIFY(m_dialogs->asked.isEmpty());
}

void ReportsTest::pdfOverwriteQuestion()
{
    const QString file = m_env->filePath(QStringLiteral("liste.pdf"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    QAction* entry = printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"));
    // Two runs are prepared at once: the first answers No, the second Yes, to the question about
    // the same file.
    m_dialogs->choices = {2, 2};
    m_dialogs->saveNames = {file, file};
    m_dialogs->answers = {Dialogs::Answer::No, Dialogs::Answer::Yes};
    entry->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QStringLiteral("Datei überschreiben?"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // After No the old file must be untouched, not emptied or half replaced.
    QCOMPARE(f.readAll(), QByteArray("alt"));
    // Closed before the second run, which has to replace this file.
    f.close();
    entry->trigger();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(pdfText(file).contains(QStringLiteral("Projektliste")));
}

void ReportsTest::cancelLeavesNoFile()
{
    find<QCheckBox>("CB_Archiv")->click();
    const QString file = m_env->filePath(QStringLiteral("abgebrochen.pdf"));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    QString statusTitle, statusText;
    // The status window's cancel button, pressed as soon as it shows.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* status = qobject_cast<ReportStatus*>(w); status && status->isVisible()) {
                statusTitle = status->windowTitle();
                statusText = status->text();
                QTest::mouseClick(status->cancelButton(), Qt::LeftButton);
            }
        }
    });
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"))->trigger();
    QCOMPARE(statusTitle, QStringLiteral("Report Status"));
    QCOMPARE(statusText, QStringLiteral("Erstelle Seite 1"));
    QVERIFY(!QFileInfo::exists(file));
    // The pattern also finds a temporary file that begins with the chosen name, not just the file
    // itself.
    QCOMPARE(QDir(m_env->path()).entryList({QStringLiteral("abgebrochen*")}, QDir::Files), QStringList());
    QVERIFY(m_dialogs->asked.isEmpty());
}

void ReportsTest::printToFileCancelledLeavesNoFile()
{
    // 300 more projects make sure that there is a second page to cancel at.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                        "INSERT INTO Projects (Bezeichnung, Archiv) SELECT 'Projekt ' || i, 0 FROM n"));
    m_window->refreshActivePage();
    const QString file = m_env->filePath(QStringLiteral("gedruckt.pdf"));
    m_dialogs->choices.push_back(0);
    m_dialogs->printerFiles.push_back(file);
    // Cancelled while the second page is being printed.
    QStringList seen;
    QTimer watch;
    // An interval of 0 makes the timer fire whenever the event loop has nothing else to do. The
    // text of the status window changes quickly, and a longer interval could miss the second page.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* status = qobject_cast<ReportStatus*>(w);
            if (!status || !status->isVisible())
                continue;
            // Adds a text only when it differs from the last one, so the list shows the steps and
            // not the number of times the timer fired. It is the message if the second page was
            // not seen.
            if (seen.isEmpty() || seen.last() != status->text())
                seen << status->text();
            if (status->text() == QLatin1String("Drucke Seite 2"))
                QTest::mouseClick(status->cancelButton(), Qt::LeftButton);
        }
    });
    watch.start();
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"))->trigger();
    watch.stop();
    QVERIFY2(seen.contains(QStringLiteral("Drucke Seite 2")), qPrintable(seen.join(QLatin1String(", "))));
    QVERIFY(!QFileInfo::exists(file));
    // By the second page some output had already been started, so this also looks for the remains
    // of a half-written file under another name.
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(m_dialogs->asked.isEmpty());
}

void ReportsTest::fullDiskLeavesNoFile_data()
{
    QTest::addColumn<int>("output");
    QTest::newRow("Drucker, in PDF-Datei") << 0;
    QTest::newRow("PDF-Datei") << 2;
}

void ReportsTest::fullDiskLeavesNoFile()
{
    QFETCH(int, output);
    const QString file = m_env->filePath(QStringLiteral("voll.pdf"));
    m_dialogs->choices.push_back(output);
    (output == 0 ? m_dialogs->printerFiles : m_dialogs->saveNames).push_back(file);
    // A file-size limit stands in for a full disk: writes beyond it fail.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, the
    // signal leaves the write to fail with an error, as it would on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. An ordinary process cannot raise its hard limit again, so
    // lowering that one would stay in force for the tests that follow.
    small.rlim_cur = 8 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste"))->trigger();
    // Put back right after the print and before the first check, because a failed check leaves the
    // function and the limit would stay on.
    setrlimit(RLIMIT_FSIZE, &before);
    QCOMPARE(m_dialogs->asked.size(), 1);
    // Exactly one message, as an error, with the file's name and the statement that nothing was
    // created; the two checks after it then hold the program to that statement.
    QCOMPARE(m_dialogs->asked[0].icon, Dialogs::Icon::Error);
    const QString message = m_dialogs->asked[0].text;
    QVERIFY2(message.contains(QStringLiteral("„%1“ kann nicht geschrieben werden").arg(file)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Es wurde keine Datei angelegt")), qPrintable(message));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(leftovers(), QStringList());
}

void ReportsTest::noPrinterOffersPdfFile()
{
    // Takes the place of the check set in init() until the end of this test.
    m_window->commands().printCommands()->project().setPrinterCheck([] { return false; });
    QAction* entry = printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Wiedervorlagenliste"));
    // No: nothing at all.
    m_dialogs->choices = {0, 0};
    m_dialogs->answers = {Dialogs::Answer::No, Dialogs::Answer::Yes};
    entry->trigger();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].title, QStringLiteral("Kein Drucker"));
    QVERIFY(m_dialogs->asked[0].text.contains(QStringLiteral("kein Drucker eingerichtet")));
    QVERIFY(m_dialogs->savePaths.isEmpty());
    // Yes: the PDF file instead; the print dialog never shows.
    const QString file = m_env->filePath(QStringLiteral("statt.pdf"));
    m_dialogs->saveNames.push_back(file);
    entry->trigger();
    QCOMPARE(m_dialogs->asked.size(), 2);
    QVERIFY(pdfText(file).contains(QStringLiteral("Wiedervorlagen")));
    // Holds for both runs: without a printer the print dialog is not opened, whatever the answer
    // was.
    QVERIFY(m_dialogs->printJobs.isEmpty());
}

void ReportsTest::printFromPreviewAsksForThePrinter()
{
    QAction* entry = printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Wiedervorlagenliste"));
    // Makes the test's preview press its print button. The first run has no printer file queued,
    // so the print dialog opens, which `printJobs` records, and is then cancelled.
    m_dialogs->printFromPreview = true;
    // Cancelled in the print dialog: nothing printed, the preview stays.
    m_dialogs->choices.push_back(1);
    entry->trigger();
    QCOMPARE(m_dialogs->printJobs, QStringList{QStringLiteral("Rave Report")});
    // Accepted: the pages go where the print dialog said.
    const QString printed = m_env->filePath(QStringLiteral("aus-vorschau.pdf"));
    m_dialogs->printerFiles.push_back(printed);
    m_dialogs->choices.push_back(1);
    entry->trigger();
    QCOMPARE(m_dialogs->printJobs.size(), 2);
    QVERIFY(pdfText(printed).contains(QStringLiteral("Wiedervorlagen")));
    QVERIFY(m_dialogs->asked.isEmpty());
}

// Expands to main(), which creates the application and runs the tests. The methods defined further
// down belong to the class declared above, so they are included all the same.
QTEST_MAIN(ReportsTest)
// ---------------------------------------------------------------- the office's papers

void ReportsTest::saveOffice(bool withLogo)
{
    // Fills the details of the office and writes them to the database past the dialog. It has to
    // run before the print whose pages are to carry them. The ampersand in the name is also a test
    // for the reading of words, where pdftotext writes it as an entity.
    OfficeDetails d;
    d.name = QStringLiteral("Ingenieurbüro Weiß & Partner");
    d.address = QStringList{QStringLiteral("Hauptstraße 5"), QStringLiteral("12345 Musterstadt")};
    d.phone = QStringLiteral("0123 456789");
    d.email = QStringLiteral("buero@weiss.example");
    d.taxNumber = QStringLiteral("12/345/67890");
    if (withLogo) {
        QFile logo(logoFile(QSize(300, 100)));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        d.logo = logo.readAll();
        // The format goes with the bytes, and logoImage() is given both when it reads the picture
        // back.
        d.logoFormat = QStringLiteral("png");
    }
    d.save(m_dm->ADOConnection1);
}

QString ReportsTest::logoFile(const QSize& size, const QString& name)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2B, 0x4C, 0x7E));
    QPainter p(&image);
    // The quarter at the top left is yellow: with 300 by 100 points it measures 150 by 50.
    p.fillRect(QRect(QPoint(0, 0), size / 2), Qt::yellow);
    // The painter has to let go of the picture before it is saved.
    p.end();
    const QString file = m_env->filePath(name);
    image.save(file, "PNG");
    return file;
}

int ReportsTest::pdfImageCount(const QString& file) const
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    p.waitForFinished(30000);
    // Two header lines, then one line per image drawn.
    return static_cast<int>(
               QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) -
           2;
}

// A project with two tasks and their time records, written out of date
// order; its number.
int ReportsTest::timeSheetProject()
{
    exec(QStringLiteral("INSERT INTO Projects (Bezeichnung, Archiv) VALUES ('Umbau Rathaus', 0)"));
    const int nr = scalar(QStringLiteral("SELECT MAX(Nr) FROM Projects")).toInt();
    QHash<QString, int> tasks;
    for (const QString& task : {QStringLiteral("Entwurf"), QStringLiteral("Bauleitung")}) {
        exec(QStringLiteral("INSERT INTO Aufgaben (ABezeichnung, AProjectnr) VALUES ('%1', %2)").arg(task).arg(nr));
        // The number of the task just inserted, kept under its name for the records below. The two
        // names have to differ, or the second would replace the first in the table.
        tasks.insert(task, scalar(QStringLiteral("SELECT MAX(Anr) FROM Aufgaben")).toInt());
    }
    struct Record {
        const char* task;
        const char* what;
        QDate day;
        int fromMinutes, minutes;
    };
    // The expected sums rest on these minutes. "Entwurf" has 180 + 75 + 60 + 45 = 360, that is
    // 06:00, "Bauleitung" 150 + 120 = 270, that is 04:30, together 10:30. Within March it is 300
    // and 150 minutes. A change here has to be carried into the tables of the tests that use this
    // project.
    const Record records[] = {
        {"Bauleitung", "Baustellentermin", QDate(2026, 3, 10), 8 * 60, 150},
        {"Entwurf", "Skizzen", QDate(2026, 3, 2), 9 * 60, 180},
        {"Entwurf", "Kundengespräch", QDate(2026, 3, 5), 13 * 60, 75},
        {"Entwurf", "Vorgespräch", QDate(2026, 2, 20), 10 * 60, 60},
        {"Bauleitung", "Abnahme", QDate(2026, 4, 1), 9 * 60, 120},
        {"Entwurf", "Frühtermin", QDate(2026, 3, 2), 8 * 60, 45},
    };
    for (const Record& r : records) {
        // Days are whole numbers, times and efforts fractions of a day. The meeting of 10 March at
        // 8:00 over 150 minutes is stored as day 46091, from 480 / 1440 = 0.333 to 630 / 1440 =
        // 0.4375. Seventeen digits keep the fractions exact, so no minute is lost on the way
        // through the text.
        const double day = oledate::fromDate(r.day);
        exec(QStringLiteral("INSERT INTO PRZeiten (PRID, AID, ABezeichnung, Bezeichnung, Bearbeiter, VonDatum, "
                            "BisDatum, VonUhrzeit, BisUhrzeit, Aufwand) VALUES (%1, %2, '%3', '%4', 'Anna Berger', "
                            "%5, %5, %6, %7, %8)")
                 .arg(nr)
                 .arg(tasks.value(QLatin1String(r.task)))
                 .arg(QLatin1String(r.task), QString::fromUtf8(r.what))
                 .arg(day, 0, 'f', 0)
                 .arg(r.fromMinutes / 1440.0, 0, 'g', 17)
                 .arg((r.fromMinutes + r.minutes) / 1440.0, 0, 'g', 17)
                 .arg(r.minutes / 1440.0, 0, 'g', 17));
    }
    m_window->refreshActivePage();
    return nr;
}

void ReportsTest::timeSheetByTaskAndDate_data()
{
    // A null date leaves that side of the period open. The texts of `inOrder` have to follow one
    // another on the paper, those of `absent` must not occur anywhere.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("inOrder");
    QTest::addColumn<QStringList>("absent");
    // Four of the six records lie in March. "Entwurf" adds up to 45 + 180 + 75 = 300 minutes,
    // "Bauleitung" to 150. Within a day the time decides, so the appointment at 08:00 comes before
    // the one at 09:00 although it was written last.
    QTest::newRow("März") << QDate(2026, 3, 1) << QDate(2026, 3, 31)
                          << QStringList{"Zeitraum: 01.03.2026 bis 31.03.2026 · 4 Zeiterfassungen",
                                         "Aufgabe: Entwurf",
                                         "02.03.2026 08:00",
                                         "Frühtermin",
                                         "02.03.2026 09:00",
                                         "Skizzen",
                                         "05.03.2026 13:00",
                                         "Kundengespräch",
                                         "Zwischensumme Entwurf: 05:00 Stunden",
                                         "Aufgabe: Bauleitung",
                                         "Baustellentermin",
                                         "Zwischensumme Bauleitung: 02:30 Stunden",
                                         "Gesamtaufwand: 07:30 Stunden",
                                         "Ort, Datum",
                                         "Unterschrift"}
                          << QStringList{"Vorgespräch", "Abnahme"};
    // Without a period the line "Zeitraum" is left out, and the six records add up to 10:30.
    QTest::newRow("alle") << QDate() << QDate()
                          << QStringList{"6 Zeiterfassungen",
                                         "Aufgabe: Entwurf",
                                         "Vorgespräch",
                                         "Frühtermin",
                                         "Skizzen",
                                         "Kundengespräch",
                                         "Zwischensumme Entwurf: 06:00 Stunden",
                                         "Aufgabe: Bauleitung",
                                         "Baustellentermin",
                                         "Abnahme",
                                         "Zwischensumme Bauleitung: 04:30 Stunden",
                                         "Gesamtaufwand: 10:30 Stunden"}
                          << QStringList{"Zeitraum"};
    QTest::newRow("ab März") << QDate(2026, 3, 1) << QDate() << QStringList{"Zeitraum: ab 01.03.2026",
                                                                            "Aufgabe: Entwurf",
                                                                            "Frühtermin",
                                                                            "Zwischensumme Entwurf: 05:00 Stunden",
                                                                            "Aufgabe: Bauleitung",
                                                                            "Baustellentermin",
                                                                            "Abnahme",
                                                                            "Zwischensumme Bauleitung: 04:30 Stunden",
                                                                            "Gesamtaufwand: 09:30 Stunden"}
                             << QStringList{"Vorgespräch"};
    // The last day belongs to the period: both records of 2 March are printed, and 60 + 45 + 180 =
    // 285 minutes give 04:45. "Bauleitung" has no record in that time and must not appear even as
    // an empty group.
    QTest::newRow("bis zum 2. März") << QDate() << QDate(2026, 3, 2)
                                     << QStringList{"Zeitraum: bis 02.03.2026",
                                                    "Aufgabe: Entwurf",
                                                    "Vorgespräch",
                                                    "Frühtermin",
                                                    "Skizzen",
                                                    "Zwischensumme Entwurf: 04:45 Stunden",
                                                    "Gesamtaufwand: 04:45 Stunden"}
                                     << QStringList{"Kundengespräch", "Bauleitung"};
}

void ReportsTest::timeSheetByTaskAndDate()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, inOrder);
    QFETCH(QStringList, absent);
    saveOffice(false);
    const int nr = timeSheetProject();
    openProject(nr, TTMSForm1::PageTime);
    // The period is asked for before the output, so it is queued together with the answers that
    // printPdf() adds.
    m_dialogs->ranges.push_back(qMakePair(from, to));
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_Time"), QStringLiteral("Zeiterfassungsliste")));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    // One blank between words, as the lines of the text read.
    const QString flat = text.simplified();
    qsizetype at = 0;
    for (const QString& expected : inOrder) {
        // The search goes on behind the last hit, which checks the order and also keeps one place
        // in the text from serving for two expected entries.
        const qsizetype found = flat.indexOf(expected, at);
        QVERIFY2(found >= 0,
                 qPrintable(QStringLiteral("„%1“ fehlt nach Stelle %2:\n%3").arg(expected).arg(at).arg(text)));
        at = found + expected.size();
    }
    for (const QString& missing : absent)
        QVERIFY2(!flat.contains(missing), qPrintable(missing));
    // The time list shows all of the project's records again.
    QCOMPARE(m_dm->Time.recordCount(), 6);
}

void ReportsTest::timeSheetPeriodRemembered()
{
    const int nr = timeSheetProject();
    openProject(nr, TTMSForm1::PageTime);
    QAction* entry = printEntry(find<QMenu>("PMenu_Time"), QStringLiteral("Zeiterfassungsliste"));
    m_dialogs->ranges.push_back(qMakePair(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    printPdf(entry, QStringLiteral("maerz.pdf"));
    // On the first print no period is stored yet, so the dialog opens with both dates empty.
    QCOMPARE(m_dialogs->rangesShown.value(0), qMakePair(QDate(), QDate()));
    // Cancelled: nothing is asked or printed, and the period stays.
    m_dialogs->ranges.push_back(std::nullopt);
    const int chosen = static_cast<int>(m_dialogs->chosen.size());
    entry->trigger();
    QCOMPARE(m_dialogs->chosen.size(), chosen);
    // The second dialog opens with the period of the first print, and cancelling it does not
    // change what is stored.
    QCOMPARE(m_dialogs->rangesShown.value(1), qMakePair(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    // Kept in the user's own settings, for the next start of the program.
    const RegistryKey user(RegistryKey::Scope::User, QStringLiteral("Zeitnachweis"));
    // Stored as year, month and day, independent of the form used on the paper.
    QCOMPARE(user.readString(QStringLiteral("Von")), QStringLiteral("2026-03-01"));
    QCOMPARE(user.readString(QStringLiteral("Bis")), QStringLiteral("2026-03-31"));
}

void ReportsTest::followUpListGroupedByProject()
{
    const QString text = printPdf(printEntry(find<QMenu>("PMenu_WV"), QStringLiteral("Wiedervorlagenliste")));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Each project's header once, each due task under its project's header.
    const QVector<QVariantList> due = m_dm->ADOConnection1.select(
        QStringLiteral("SELECT p.Bezeichnung, a.ABezeichnung FROM Aufgaben a JOIN Projects p ON p.Nr = a.AProjectnr "
                       "WHERE a.AWV <= julianday('now') - 2415018.5 AND a.AErledigt IS NULL"));
    QVERIFY(due.size() > 3);
    QHash<QString, int> headers;
    QString current;
    QList<QPair<QString, QString>> placed; // each line under the header above it
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("Projekt: "))) {
            // Nine characters are the length of "Projekt: ". What follows two blanks belongs to
            // another part of the line, since the layout of the text keeps the distance between
            // parts.
            current = t.mid(9).section(QStringLiteral("  "), 0, 0).trimmed();
            ++headers[current];
            continue;
        }
        // Page headings and column captions end up here too. They do no harm, as the list is just
        // searched for the tasks that must be in it. Lines before the first project have an empty
        // name and match none.
        placed << qMakePair(current, t);
    }
    QSet<QString> projects;
    for (const QVariantList& row : due) {
        const QString project = row[0].toString();
        const QString task = row[1].toString();
        projects.insert(project);
        // Beginnings are compared because long names can be wrapped or shortened on the paper.
        const bool found = std::any_of(placed.cbegin(), placed.cend(), [&](const QPair<QString, QString>& p) {
            return p.first.startsWith(project.left(20)) && p.second.startsWith(task.left(12));
        });
        QVERIFY2(found, qPrintable(task + " fehlt unter " + project));
    }
    // As many headers as there are projects with due tasks: none is missing and none is printed
    // for a project without one.
    QCOMPARE(headers.size(), projects.size());
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

void ReportsTest::officeOnEveryPage_data()
{
    // The same table as for sevenReports(), so a report added there is checked here as well. The
    // title is not read in this test.
    sevenReports_data();
}

void ReportsTest::officeOnEveryPage()
{
    QFETCH(QString, menu);
    QFETCH(int, page);
    QFETCH(QString, entry);
    saveOffice(true);
    // Enough projects, tasks and times for several pages of every list.
    const int nr = busyProject();
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                        "INSERT INTO Projects (Bezeichnung, Archiv) SELECT 'Zusatzprojekt ' || i, 0 FROM n"));
    // The tasks go to the one project that is opened and have a follow-up day in the past, so they
    // lengthen both the task list and the list of follow-ups.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                        "INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) SELECT 'Zusatzaufgabe ' || i, %1, "
                        "45000 FROM n")
             .arg(nr));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                        "INSERT INTO PRZeiten (PRID, Bezeichnung, VonDatum, Aufwand) SELECT %1, 'Zusatzzeit ' || i, "
                        "46000 + i, 0.1 FROM n")
             .arg(nr));
    m_window->refreshActivePage();
    QMenu* context = find<QMenu>("PMenue_Uebersicht");
    if (page != 0) {
        openProject(nr, page);
        context = page == 2 ? find<QMenu>("PMenu_ToDos") : find<QMenu>("PMenu_Time");
    } else if (menu == QLatin1String("followup")) {
        context = find<QMenu>("PMenu_WV");
    } else {
        QVERIFY(m_dm->Projekte.locate(QStringLiteral("Nr"), nr));
    }
    const QString text = printPdf(printEntry(context, entry));
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    const QString file = m_env->filePath(QStringLiteral("out.pdf"));
    const int pages = pdfPages(file);
    // pdftotext ends each page with a form feed, which leaves an empty part after the last one; it
    // is dropped, so the parts and the pages of the file have the same number.
    const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pageTexts.size(), pages);
    for (int i = 0; i < pages; ++i) {
        const QString p = pageTexts[i].simplified();
        QVERIFY2(p.count(QStringLiteral("Ingenieurbüro Weiß & Partner")) >= 2, qPrintable(p)); // heading and footer
        QVERIFY2(p.count(QStringLiteral("Hauptstraße 5, 12345 Musterstadt")) >= 2, qPrintable(p));
        QVERIFY2(
            p.contains(QStringLiteral("Tel. 0123 456789 · E-Mail buero@weiss.example · Steuernummer 12/345/67890")),
            qPrintable(p));
        // With office details stored, the program's own name no longer appears on the page.
        // longHeadingStaysOnThePage() checks the footer without them.
        QVERIFY2(!p.contains(QStringLiteral("Velmora")), qPrintable(p));
    }
    // The list counts an image for each time it is drawn, so a logo on each page gives at least as
    // many as there are pages.
    QVERIFY(pdfImageCount(file) >= pages);
    // For these reports the test asks for at least two pages, otherwise "on every page" would have
    // been checked on the first page alone.
    if (QTest::currentDataTag() == QByteArray("PRListe") || QTest::currentDataTag() == QByteArray("Zeitliste") ||
        QTest::currentDataTag() == QByteArray("Wiedervorlagen"))
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // The words keep to the page and off each other, the logo included.
    const QString overlap = pdfWords(file).misplaced();
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
}

void ReportsTest::officeDetailsEdited_data()
{
    QTest::addColumn<QString>("logo");    // what the chosen file is
    QTest::addColumn<QString>("refused"); // part of the message, or empty
    QTest::addColumn<QSize>("stored");    // the stored picture's size
    QTest::newRow("PNG") << "png" << QString() << QSize(300, 100);
    // The longer side is brought down to 1200 points: 4000 by 1000 becomes 1200 by 300. The
    // drawing in the next row, 200 by 100, is brought up to the same length and gives 1200 by 600.
    QTest::newRow("too large") << "large" << QString() << QSize(1200, 300);
    QTest::newRow("SVG") << "svg" << QString() << QSize(1200, 600);
    QTest::newRow("not a picture") << "text"
                                   << "kein lesbares PNG-Bild" << QSize();
    QTest::newRow("broken SVG") << "badsvg"
                                << "kein lesbares SVG-Bild" << QSize();
    QTest::newRow("missing") << "missing"
                             << "kann nicht gelesen werden" << QSize();
}

void ReportsTest::officeDetailsEdited()
{
    QFETCH(QString, logo);
    QFETCH(QString, refused);
    QFETCH(QSize, stored);
    QString file;
    if (logo == QLatin1String("png")) {
        file = logoFile(QSize(300, 100));
    } else if (logo == QLatin1String("large")) {
        file = logoFile(QSize(4000, 1000), QStringLiteral("gross.png"));
    } else {
        // The text file is named like a PNG picture, so its content has to be the reason for the
        // refusal. For "missing" the name is chosen but no file is written.
        file = m_env->filePath(logo == QLatin1String("text") ? QStringLiteral("logo.png") : QStringLiteral("logo.svg"));
        QFile f(file);
        if (logo != QLatin1String("missing")) {
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(logo == QLatin1String("svg")
                        ? "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><rect width=\"200\" "
                          "height=\"100\" fill=\"#2b4c7e\"/></svg>"
                    : logo == QLatin1String("badsvg") ? "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"
                                                      : "Dies ist kein Bild.");
        }
    }
    TForm12& dialog = *find<TForm12>("Form12");
    // Called before anything is typed, as the page is filled from here on.
    dialog.prepare();
    OfficeDetailsPage& page = *dialog.Buero;
    // (Key clicks carry plain letters only; the umlaut is inserted as a keyboard method would.)
    page.Name->setFocus();
    page.Name->insert(QStringLiteral("Büro"));
    QTest::keyClicks(page.Name, QStringLiteral(" Sommer"));
    page.Anschrift->setFocus();
    QTest::keyClicks(page.Anschrift, QStringLiteral("Am Markt 1"));
    // The return key makes a second line in the field for the address, and each line is stored as
    // an entry of its own.
    QTest::keyClick(page.Anschrift, Qt::Key_Return);
    QTest::keyClicks(page.Anschrift, QStringLiteral("54321 Altstadt"));
    QTest::keyClicks(page.Telefon, QStringLiteral("0987 6543"));
    // Queued before the click, because the button asks for the file at once.
    m_dialogs->fileNames.push_back(file);
    page.BTN_Logo->click();
    dialog.BTN_Save->click();
    const OfficeDetails saved = OfficeDetails::load(m_dm->ADOConnection1);
    QCOMPARE(saved.name, QStringLiteral("Büro Sommer"));
    QCOMPARE(saved.address, (QStringList{QStringLiteral("Am Markt 1"), QStringLiteral("54321 Altstadt")}));
    QCOMPARE(saved.phone, QStringLiteral("0987 6543"));
    if (!refused.isEmpty()) {
        QCOMPARE(m_dialogs->asked.size(), 1);
        QVERIFY2(m_dialogs->asked[0].text.contains(refused), qPrintable(m_dialogs->asked[0].text));
        // A refused picture does not hold back the rest: name, address and phone number were
        // already found saved above, and the logo stays empty.
        QVERIFY(saved.logo.isEmpty());
        return;
    }
    const QImage image = logoImage(saved.logo, saved.logoFormat);
    QCOMPARE(image.size(), stored);
    // A picture scaled down is said so.
    QCOMPARE(m_dialogs->asked.size(), logo == QLatin1String("large") ? 1 : 0);
    // The printed logo keeps its proportions.
    exec(QStringLiteral("UPDATE Projects SET Archiv=0"));
    const QString text = printPdf(printEntry(find<QMenu>("PMenue_Uebersicht"), QStringLiteral("Projektliste")));
    QVERIFY(text.contains(QStringLiteral("Büro Sommer")));
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_env->filePath(QStringLiteral("out.pdf"))});
    p.waitForFinished(30000);
    const QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two lines of captions and at least one picture, so that rows[2] is the first picture drawn.
    QVERIFY(rows.size() >= 3);
    const QStringList cols = rows[2].simplified().split(QLatin1Char(' '));
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    const double ratio = cols.value(3).toDouble() / cols.value(4).toDouble();
    // Width divided by height of the picture in the file against the stored one: 3.0 for 300 by
    // 100, 4.0 for 1200 by 300.
    QVERIFY2(qAbs(ratio - double(stored.width()) / stored.height()) < 0.02, qPrintable(rows[2]));
    // The same number of dots per inch across and down means that the picture was not stretched
    // when it was placed on the page.
    QVERIFY2(qAbs(cols.value(12).toDouble() - cols.value(13).toDouble()) <= 1, qPrintable(rows[2]));
}

// The preview window draws a page when it comes into view, not before.
void ReportsTest::previewDrawsOnlyPagesInView()
{
    // These variables have to be declared before the preview, because its callbacks refer to them
    // and it is destroyed first.
    QList<int> drawn;
    int printed = 0;
    PreviewPages pages;
    pages.count = 500;
    pages.pageLayout = ReportProject::defaultPageLayout(false);
    pages.dpi = 600;
    // Stands for a real report: it notes the zero-based page asked for and draws just a number, so
    // the list tells exactly which pages were drawn.
    pages.paint = [&](QPainter& painter, int page) {
        drawn << page;
        painter.drawText(QPointF(100, 100), QString::number(page + 1));
    };
    pages.print = [&] { ++printed; };
    PagePreview preview(pages, m_window.get());
    preview.resize(1000, 800);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Drawing takes place in the event loop, so the test waits for it. The next check then asks
    // that nothing beyond the first three pages was drawn.
    QTRY_VERIFY(!drawn.isEmpty());
    QVERIFY2(*std::max_element(drawn.cbegin(), drawn.cend()) < 3, qPrintable(QString::number(drawn.size())));
    // At 100 %, on the top of page 1.
    QCOMPARE(preview.zoomPercent(), 100);
    QCOMPARE(preview.findChild<QScrollArea*>()->verticalScrollBar()->value(), 0);
    auto* position = preview.findChild<QLabel*>(QStringLiteral("PreviewPosition"));
    QCOMPARE(position->text(), QStringLiteral("Seite 1 von 500"));
    // To the end: the last page is drawn, those between are not.
    auto* area = preview.findChild<QScrollArea*>();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // Pages are counted from 0, so 499 is the last one. Page index 250 lies in the middle and
    // would have been drawn if the jump had gone through the pages between.
    QTRY_VERIFY(drawn.contains(499));
    QVERIFY(!drawn.contains(250));
    QCOMPARE(position->text(), QStringLiteral("Seite 500 von 500"));
    preview.findChild<QPushButton*>(QStringLiteral("PreviewPrint"))->click();
    QCOMPARE(printed, 1);
}

#include "test_reports.moc"

void ReportsTest::groupHeadingsAcrossPages_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("Aufgaben") << 1;
    QTest::newRow("Projekte und Aufgaben") << 2;
}

// A group heading never ends a page, and a page that goes on with a group
// begins with its heading again, marked as continued (with an outer group's
// first). Every number of one-line rows before the two-line ones brings a
// heading to the foot of a page at some point.
void ReportsTest::groupHeadingsAcrossPages()
{
    QFETCH(int, levels);
    // Matches a repeated heading too, since "(Fortsetzung)" stands at its end. A page may
    // therefore not end with one of these either.
    auto isHeading = [](const QString& line) {
        return line.startsWith(QStringLiteral("Aufgabe: ")) || line.startsWith(QStringLiteral("Projekt: "));
    };
    int continued = 0;
    // One row more in the first task moves what follows down by one line, so over the 40 runs the
    // headings pass the foot of the page at different heights.
    for (int filler = 1; filler <= 40; ++filler) {
        const ReportContent content = groupedTimeSheet(levels, filler);
        const QList<QStringList> pages = laidOutPages(content);
        QVERIFY(pages.size() >= 2);
        // Starts with one empty text per level, outer group first. It lives outside the loop over
        // the pages, because what is open at the end of one page decides how the next has to
        // begin.
        QStringList open(levels); // the heading of each level while its group goes on
        int rows = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList& lines = pages[p];
            // The line after the column captions. When they are missing indexOf() gives -1 and
            // `first` becomes 0, which the check below refuses.
            const auto first = lines.indexOf(QStringLiteral("Von Tätigkeit Bearbeiter")) + 1;
            const auto end = lines.indexOf(QStringLiteral("Fuß"));
            QVERIFY2(first > 0 && end > first, qPrintable(lines.join(QLatin1Char('\n'))));
            const QString where = QStringLiteral("%1 Zeilen vorab, Seite %2:\n%3")
                                      .arg(filler)
                                      .arg(p + 1)
                                      .arg(lines.mid(first, end - first).join(QLatin1Char('\n')));
            QVERIFY2(!isHeading(lines[end - 1]), qPrintable(QStringLiteral("Überschrift am Seitenfuß, ") + where));
            qsizetype at = first;
            // At the top of a page the groups still open have to be repeated, project before task,
            // in the order of the list. On the first page nothing is open and the loop passes over
            // both entries.
            for (const QString& heading : std::as_const(open)) {
                if (heading.isEmpty())
                    continue;
                QVERIFY2(lines.value(at) == heading + QStringLiteral(" (Fortsetzung)"),
                         qPrintable(QStringLiteral("„%1 (Fortsetzung)“ fehlt, ").arg(heading) + where));
                // Steps past the repeated headings, so that the loop below does not take "…
                // (Fortsetzung)" for the name of a new group.
                ++at;
                ++continued;
            }
            // Follows the page line by line: a heading opens its level, a subtotal or sum closes
            // it. With one level, index 0 and index levels - 1 are the same entry, and lines for
            // projects do not occur.
            for (; at < end; ++at) {
                const QString& line = lines[at];
                if (line.startsWith(QStringLiteral("Projekt: ")))
                    open[0] = line;
                else if (line.startsWith(QStringLiteral("Aufgabe: ")))
                    open[levels - 1] = line;
                else if (line.startsWith(QStringLiteral("Zwischensumme ")))
                    open[levels - 1].clear();
                else if (line.startsWith(QStringLiteral("Summe ")))
                    open[0].clear();
                else if (line.startsWith(QStringLiteral("02.03.2026 Schritt ")))
                    ++rows;
            }
        }
        // Rows are counted by their first line, so one of two lines counts once. With 40 fillers
        // there have to be 40 + 60 = 100: none lost and none printed twice at a page break.
        QCOMPARE(rows, static_cast<int>(content.rows.size()));
    }
    // Makes sure that the repeated headings were really met, on average more than once per run;
    // otherwise the checks above might have passed without one.
    QVERIFY(continued > 40);
}

// Two tasks of one name print as two groups that say which is which (their
// order and period), in the heading and the subtotal; a task whose name is
// its own keeps its plain heading.
void ReportsTest::sameNamedTasksToldApart()
{
    const int nr = timeSheetProject();
    const int first = scalar(QStringLiteral("SELECT MIN(Anr) FROM Aufgaben WHERE ABezeichnung='Entwurf' AND "
                                            "AProjectnr=%1")
                                 .arg(nr))
                          .toInt();
    // The first task gets a beginning but no end, which is printed as "ab". The second gets both
    // and is printed with "bis". The default form of arg() has six digits, enough for day numbers
    // of five.
    exec(QStringLiteral("UPDATE Aufgaben SET AVon=%1 WHERE Anr=%2")
             .arg(oledate::fromDate(QDate(2026, 2, 1)))
             .arg(first));
    exec(QStringLiteral("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AVon, ABis) VALUES ('Entwurf', %1, %2, %3)")
             .arg(nr)
             .arg(oledate::fromDate(QDate(2026, 4, 1)))
             .arg(oledate::fromDate(QDate(2026, 4, 30))));
    const int second = scalar(QStringLiteral("SELECT MAX(Anr) FROM Aufgaben")).toInt();
    // One hour on the second task, written as a twenty-fourth of a day. The total rises from 10:30
    // to 11:30.
    exec(QStringLiteral("INSERT INTO PRZeiten (PRID, AID, ABezeichnung, Bezeichnung, Bearbeiter, VonDatum, BisDatum, "
                        "Aufwand) VALUES (%1, %2, 'Entwurf', 'Nachtrag', 'Anna Berger', %3, %3, %4)")
             .arg(nr)
             .arg(second)
             .arg(oledate::fromDate(QDate(2026, 4, 2)))
             .arg(1 / 24.0, 0, 'g', 17));
    openProject(nr, TTMSForm1::PageTime);
    const QString file = m_env->filePath(QStringLiteral("gleich.pdf"));
    // Both sides open, so that all records are printed and the sums of timeSheetProject() hold.
    m_dialogs->ranges.push_back(qMakePair(QDate(), QDate()));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    m_window->commands().printCommands()->printTimeList();
    QVERIFY2(m_dialogs->asked.isEmpty(), qPrintable(m_dialogs->asked.value(0).text));
    const QString flat = pdfText(file).simplified();
    qsizetype at = 0;
    for (const QString& expected :
         {QStringLiteral("Aufgabe: Entwurf (1 von 2, ab 01.02.2026)"),
          QStringLiteral("Zwischensumme Entwurf (1 von 2): 06:00 Stunden"), QStringLiteral("Aufgabe: Bauleitung"),
          QStringLiteral("Zwischensumme Bauleitung: 04:30 Stunden"),
          QStringLiteral("Aufgabe: Entwurf (2 von 2, 01.04.2026 bis 30.04.2026)"), QStringLiteral("Nachtrag"),
          QStringLiteral("Zwischensumme Entwurf (2 von 2): 01:00 Stunden"),
          QStringLiteral("Gesamtaufwand: 11:30 Stunden")}) {
        const qsizetype found = flat.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("„%1“ fehlt:\n%2").arg(expected, flat)));
        at = found + expected.size();
    }
    // An opening bracket after this name would mean that a task with a name of its own was
    // numbered too.
    QVERIFY(!flat.contains(QStringLiteral("Bauleitung (")));
    // The time list is the project's again, without the tasks' periods.
    QCOMPARE(m_dm->Time.recordCount(), 7);
    // The print adds the tasks' periods to the list for its headings. Afterwards the field has to
    // be gone again, for which fieldIndex() gives -1.
    QCOMPARE(m_dm->Time.fieldIndex(QStringLiteral("AVon")), -1);
}

void ReportsTest::periodDialogKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how"); // what follows the wrong date
    QTest::addColumn<int>("answer");  // to "Soll die Eingabe gelöscht werden?"
    QTest::addColumn<QString>("period");
    // The answers travel through the table as numbers and are turned back into the enumeration in
    // the test.
    const int yes = static_cast<int>(Dialogs::Answer::Yes);
    const int no = static_cast<int>(Dialogs::Answer::No);
    // The date typed in the end is the same throughout. With just one field filled, the sheet says
    // "ab" for the first and "bis" for the second, which shows that the date landed in the right
    // one.
    QTest::newRow("von, Tab, Ja") << "Von"
                                  << "Tab" << yes << "Zeitraum: ab 01.03.2026";
    QTest::newRow("von, Enter, Ja") << "Von"
                                    << "Enter" << yes << "Zeitraum: ab 01.03.2026";
    QTest::newRow("von, Enter, Nein") << "Von"
                                      << "Enter" << no << "Zeitraum: ab 01.03.2026";
    QTest::newRow("von, Klick auf OK, Ja") << "Von"
                                           << "Klick" << yes << "Zeitraum: ab 01.03.2026";
    QTest::newRow("bis, Enter, Ja") << "Bis"
                                    << "Enter" << yes << "Zeitraum: bis 01.03.2026";
    QTest::newRow("bis, Tab, Ja") << "Bis"
                                  << "Tab" << yes << "Zeitraum: bis 01.03.2026";
}

// A wrong date in the period dialog, then Tab, Enter or a click on OK: the
// question whether to clear it, and whatever the answer the field keeps the
// focus (empty after "Ja") and nothing prints. Only the next confirmation
// prints, with the date then typed.
void ReportsTest::periodDialogKeys()
{
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, period);
    const int nr = timeSheetProject();
    openProject(nr, TTMSForm1::PageTime);
    const QString file = m_env->filePath(QStringLiteral("zeitraum.pdf"));
    m_dialogs->choices.push_back(2);
    m_dialogs->saveNames.push_back(file);
    bool stepped = false;
    // Puts the real dialog in place of the prepared periods. Returning false counts as cancelled,
    // so nothing is printed; it is used for each step that goes wrong, as the check macros cannot
    // be used in a function that returns a value. `stepped` then tells the test that the steps
    // were not completed.
    m_dialogs->rangeDialog = [&](QWidget* owner, const QString& title, const QString& text, QDate& from, QDate& to) {
        PeriodDialog dialog(title, text, from, to, owner);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // The window has to be active, otherwise the field does not get the focus that is checked
        // below.
        if (!QTest::qWaitForWindowActive(&dialog))
            return false;
        auto* edit = dialog.findChild<QLineEdit*>(field);
        if (!edit)
            return false;
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(edit, QStringLiteral("31.02.2026"));
        // Queued before the key or the click, since the question is asked while that is being
        // handled.
        m_dialogs->answers.push_back(static_cast<Dialogs::Answer>(answer));
        if (how == QLatin1String("Tab"))
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Lets events posted by the key or the click take effect before the state of the dialog is
        // looked at.
        QCoreApplication::processEvents();
        // Asked, not printed, the field keeps the focus: empty after "Ja".
        if (m_dialogs->asked.size() != 1 ||
            !m_dialogs->asked[0].text.startsWith(
                QStringLiteral("Ihre Eingabe entspricht nicht einem Datum. Soll die Eingabe gelöscht")))
            return false;
        if (!dialog.isVisible() || dialog.result() == QDialog::Accepted || QApplication::focusWidget() != edit)
            return false;
        // After "Ja" the field is empty, after "Nein" the wrong date is still there to be
        // corrected.
        if (edit->text() !=
            (answer == static_cast<int>(Dialogs::Answer::Yes) ? QString() : QStringLiteral("31.02.2026")))
            return false;
        // Set after the steps with the wrong date have passed, so a failure before this point can
        // be told from one in the second confirmation.
        stepped = true;
        // Confirmed again, with a date.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("01.03.2026"));
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog.result() != QDialog::Accepted)
            return false;
        from = dialog.from();
        to = dialog.to();
        return true;
    };
    // Does not return until the dialog above has been worked through and the print is done.
    m_window->commands().printCommands()->printTimeList();
    // The function refers to variables of this test and must not be left behind when they are
    // gone.
    m_dialogs->rangeDialog = nullptr;
    QVERIFY2(stepped,
             qPrintable(m_dialogs->asked.isEmpty() ? QStringLiteral("keine Frage") : m_dialogs->asked.last().text));
    // Still the one question: the second confirmation, with a proper date, asked nothing more.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY(QFileInfo::exists(file));
    const QString flat = pdfText(file).simplified();
    QVERIFY2(flat.contains(period), qPrintable(flat));
}

void ReportsTest::namesKeepTheirWidth_data()
{
    QTest::addColumn<QStringList>("captions"); // "Name" for a `fit` column, "Name:30" for one with a share
    QTest::addColumn<bool>("dateOnly");        // some records without their times ("18.12.2026 ")
    QTest::newRow("Zeitnachweis, Zeiten fehlen")
        << QStringList{"Von", "Bis", "Tätigkeit:30", "Bearbeiter", "Aufwand"} << true;
    QTest::newRow("drei Namensspalten") << QStringList{"Von", "Tätigkeit:30", "Bearbeiter", "Vertretung",
                                                       "Auftraggeber"}
                                        << false;
}

// Columns of names keep each name on one line while the wider text column
// has room to give, also where a record lacks its times: the time sheet of
// 2,000 records printed names over two lines on 72 pages.
void ReportsTest::namesKeepTheirWidth()
{
    QFETCH(QStringList, captions);
    QFETCH(bool, dateOnly);
    const QStringList names{"Felix Hartmann", "Miriam Özdemir", "Sabine Krüger", "Stadtwerke Freiburg im Breisgau"};
    const QStringList work{"Fahrt", "Test", "Schulung", QString(), "Angebot"};
    QString table = QStringLiteral("  table\n");
    for (const QString& c : captions)
        table += QStringLiteral("    column caption=\"%1\" width=%2 text=\"x\"\n")
                     .arg(c.section(QLatin1Char(':'), 0, 0),
                          c.contains(QLatin1Char(':')) ? c.section(QLatin1Char(':'), 1) : QStringLiteral("fit"));
    ReportContent content;
    content.definition = parsedReport(table + QStringLiteral("  end\n"));
    QHash<QString, int> expected;
    for (int r = 0; r < 120; ++r) {
        QStringList cells;
        for (int c = 0; c < captions.size(); ++c) {
            const QString caption = captions[c].section(QLatin1Char(':'), 0, 0);
            QString cell;
            // Every tenth row, from the fourth on, has no time: 12 of the 120. The blank after the
            // date stays, as a record without its time gives it.
            if (caption == QLatin1String("Von") || caption == QLatin1String("Bis"))
                cell = dateOnly && r % 10 == 3 ? QStringLiteral("18.12.2026 ") : QStringLiteral("17.12.2026 08:45");
            else if (caption == QStringLiteral("Tätigkeit"))
                cell = work[r % work.size()];
            else if (caption == QLatin1String("Aufwand"))
                cell = QStringLiteral("01:45");
            else
                cell = names[(r + c) % (caption == QLatin1String("Auftraggeber") ? 4 : 3)];
            // Notes how often each name was put in. Other cells are not counted.
            if (names.contains(cell))
                ++expected[cell];
            cells << cell;
        }
        content.rows << cells;
    }
    QStringList lines;
    for (const QStringList& page : laidOutPages(content))
        lines += page;
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(text.count(it.key()) == it.value(), qPrintable(QStringLiteral("„%1“ %2-mal ganz statt %3-mal:\n%4")
                                                                    .arg(it.key())
                                                                    .arg(text.count(it.key()))
                                                                    .arg(it.value())
                                                                    .arg(text.left(3000))));
}
