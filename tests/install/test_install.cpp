/*
 * Installs the finished build into a temporary prefix with cmake and then checks the resulting
 * tree: programs, manual, desktop entry, icon, policy file, man pages and package documents.
 * QtTest calls initTestCase before the other slots and runs none of them if it fails, so they may
 * rely on a filled prefix. The tests share that one tree, so a test that adds something to it has
 * to take it out again. The purge check stands apart: it runs the package's script against a root
 * folder of its own.
 */
#include "platform/programfiles.h"
#include "ui/help.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace velmora;

// Installs the build into a temporary prefix, as a package build does, and
// looks at what a desktop needs of it.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programs();
    void sharedFilesFoundFromTheProgram();
    void desktopEntry();
    void icon();
    void polkitAction();
    void manualPages();
    void packageDocuments();
    void purgeRemovesTheComputersRecord();

private:
    // Returns the unpacked bytes, or an empty array when gzip cannot be run or fails, so a
    // caller's startsWith check fails too.
    QByteArray gunzip(const QString& file) const;
    QString installed(const QString& path) const { return m_prefix.filePath(path); }
    // Lives as long as the test object; its destructor removes the installed tree.
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // cmake's error output is merged in so that readAll() below shows it as the failure message.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VELMORA_CMAKE),
                  {"--install", QStringLiteral(VELMORA_BUILD_DIR), "--prefix", m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::programs()
{
    for (const char* program : {"bin/velmora", "bin/DataLocator", "bin/velmora-db"}) {
        const QFileInfo info(installed(program));
        QVERIFY2(info.isFile() && info.isExecutable(), program);
    }
}

// The program finds the manual and the report project of the installation
// from its own folder, bin.
void TestInstall::sharedFilesFoundFromTheProgram()
{
    const QString bin = installed("bin/");
    const QString manual = installed("share/velmora/help/");
    QCOMPARE(helpPagePath(bin, "zeiten-erfassen.html"), manual + "zeiten-erfassen.html");
    // A page this manual lacks opens its start page.
    QCOMPARE(helpPagePath(bin, "keine-solche-seite.html"), manual + "index.html");
    // With the pages: their style, script, search index, pictures and the whole manual as PDF.
    for (const char* file : {"handbuch.css", "handbuch.js", "suchindex.js", "bilder/zeiteditor.png"})
        QVERIFY2(QFileInfo(manual + file).isFile(), file);
    // Set by the build, so a build without the PDF passes. The size of a missing file is 0, which
    // lets one comparison catch both an absent and a stub file.
    if (VELMORA_HAS_MANUAL_PDF)
        QVERIFY(QFileInfo(manual + "Velmora-Handbuch.pdf").size() > 10000);
    if (VELMORA_HAS_REPORTS)
        QCOMPARE(programFile(bin, "reports/velmora.rav"), installed("share/velmora/reports/velmora.rav"));
    // What lies beside the program comes first, as in a build folder.
    QVERIFY(QDir().mkpath(installed("bin/help")));
    QFile beside(installed("bin/help/index.html"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    QCOMPARE(helpPagePath(bin, "index.html"), installed("bin/help/index.html"));
    // The prefix is shared, and a page left here would go on hiding the installed manual.
    QVERIFY(QDir(installed("bin/help")).removeRecursively());
}

void TestInstall::desktopEntry()
{
    const QString file = installed("share/applications/velmora.desktop");
    QVERIFY(QFileInfo(file).isFile());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QCOMPARE(lines.value(0), QString("[Desktop Entry]"));
    QHash<QString, QString> entry;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=" (-1) and lines starting with it (0). The split is at the first
        // "=", so "Comment[de]=a=b" gives the key "Comment[de]" and the value "a=b"; a repeated
        // key keeps its last value.
        if (eq > 0)
            entry.insert(line.left(eq), line.mid(eq + 1));
    }
    QCOMPARE(entry.value("Type"), QString("Application"));
    QCOMPARE(entry.value("Name"), QString("Velmora"));
    QCOMPARE(entry.value("Exec"), QString("velmora"));
    QCOMPARE(entry.value("Icon"), QString("velmora"));
    QVERIFY(entry.value("Comment[de]").contains("Projekte"));
    QVERIFY(entry.value("Categories").contains("Office;"));
    // The command it names is installed in the prefix's bin folder.
    QVERIFY(QFileInfo(installed("bin/" + entry.value("Exec"))).isExecutable());

    // The validator is an optional extra: without it the test ends here and passes on the checks
    // above.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        return;
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {file});
    QVERIFY(check.waitForFinished());
    QVERIFY2(check.exitCode() == 0, check.readAll().constData());
}

void TestInstall::icon()
{
    QFile svg(installed("share/icons/hicolor/scalable/apps/velmora.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    QCOMPARE(xml.name().toString(), QString("svg"));
    // Reads on to the end, because a fault further down shows up only once the reader gets there.
    // atEnd() also turns true on an error, so the loop ends in both cases.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

// pkexec allows DataLocator by its installed path.
void TestInstall::polkitAction()
{
    QFile policy(installed("share/polkit-1/actions/de.quillfen.velmora.datalocator.policy"));
    QVERIFY(policy.open(QIODevice::ReadOnly));
    const QByteArray text = policy.readAll();
    // The angle brackets make the path the whole content of an element. Since the prefix is a
    // fresh temporary folder, the policy must carry the prefix given at install time.
    QVERIFY2(text.contains(">" + QFile::encodeName(installed("bin/DataLocator")) + "<"), text.constData());
}

QByteArray TestInstall::gunzip(const QString& file) const
{
    QProcess gzip;
    gzip.start("gzip", {"-dc", file});
    if (!gzip.waitForFinished() || gzip.exitCode() != 0)
        return {};
    return gzip.readAllStandardOutput();
}

void TestInstall::manualPages()
{
    for (const QString program : {"velmora", "velmora-db", "DataLocator"}) {
        const QByteArray page = gunzip(installed("share/man/man1/" + program + ".1.gz"));
        // The title is in capitals while the file name keeps its case: DataLocator.1.gz has to
        // begin with ".TH DATALOCATOR 1 ".
        QVERIFY2(page.startsWith(".TH " + program.toUpper().toUtf8() + " 1 "), qPrintable(program));
        QVERIFY(page.contains("\n.SH NAME\n" + program.toUtf8() + " \\- "));
    }
}

// What Debian wants of every package: the licence terms and the change log.
void TestInstall::packageDocuments()
{
    QFile copyright(installed("share/doc/velmora/copyright"));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    QVERIFY(copyright.readLine().startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/"));
    const QByteArray changelog = gunzip(installed("share/doc/velmora/changelog.gz"));
    QVERIFY2(changelog.startsWith("velmora ("), changelog.constData());
    QVERIFY(changelog.contains("\n -- Quillfen <"));
}

// The package's postrm removes the record DataLocator wrote, on purge only.
void TestInstall::purgeRemovesTheComputersRecord()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString record = root.filePath("etc/xdg/Quillfen/Velmora.conf");
    QVERIFY(QDir().mkpath(QFileInfo(record).absolutePath()));
    QFile f(record);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Software]\n");
    f.close();
    // Runs the script with sh for one dpkg action and tells whether it ended with 0. DPKG_ROOT
    // names the temporary root, where the checks below look for the record.
    auto postrm = [&](const QString& action) {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DPKG_ROOT", root.path());
        sh.setProcessEnvironment(env);
        sh.start("sh", {QStringLiteral(VELMORA_SOURCE_DIR) + "/packaging/postrm", action});
        return sh.waitForFinished() && sh.exitCode() == 0;
    };
    // Removal comes first, while the record still exists: it has to survive this action and go
    // with the next.
    QVERIFY(postrm("remove"));
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(postrm("purge"));
    QVERIFY(!QFileInfo::exists(record));
    // The folder made for the record goes with it, but the shared etc/xdg above it has to stay.
    QVERIFY(!QFileInfo::exists(root.filePath("etc/xdg/Quillfen")));
    QVERIFY(QFileInfo(root.filePath("etc/xdg")).isDir());
    QVERIFY(postrm("purge")); // again, with nothing left to remove
}

// No window is opened here, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
