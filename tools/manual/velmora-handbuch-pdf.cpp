// Makes the PDF of the whole manual from the same pages the program shows:
// the contents of the start page give the order, each page's <main> is laid
// out by Qt's rich-text engine and printed on A4 with page numbers.
//
//   velmora-handbuch-pdf HELPFOLDER OUT.pdf
//
// Runs at build time without a display (QT_QPA_PLATFORM=offscreen).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

int fail(const QString& message)
{
    std::fprintf(stderr, "velmora-handbuch-pdf: %s\n", qPrintable(message));
    return 1;
}

// What Qt's rich text lays out well: figures as blocks with their caption,
// keys and the program's names as styled spans, pictures no wider than the
// text column of the page.
QString forPrint(QString main, const QDir& folder)
{
    static const QRegularExpression kbd(QStringLiteral("<kbd>(.*?)</kbd>"));
    main.replace(kbd, QStringLiteral("<span class=\"taste\">\\1</span>"));
    main.replace(QStringLiteral("<figure>"), QStringLiteral("<div class=\"bild\">"));
    main.replace(QStringLiteral("</figure>"), QStringLiteral("</div>"));
    main.replace(QStringLiteral("<figcaption>"), QStringLiteral("<p class=\"unterschrift\">"));
    main.replace(QStringLiteral("</figcaption>"), QStringLiteral("</p>"));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    main.remove(comment);
    static const QRegularExpression image(QStringLiteral("<img src=\"([^\"]+)\""));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : image.globalMatch(main)) {
        out += main.mid(last, m.capturedStart() - last);
        const QString file = folder.filePath(m.captured(1));
        QSize size = QImageReader(file).size();
        constexpr int column = 600; // pixels of the text column at the document's 96 dpi
        if (size.width() > column)
            size = QSize(column, size.height() * column / size.width());
        out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\"")
                   .arg(QUrl::fromLocalFile(file).toString())
                   .arg(size.width())
                   .arg(size.height());
        last = m.capturedEnd();
    }
    return out + main.mid(last);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: velmora-handbuch-pdf HELPFOLDER OUT.pdf"));
    const QDir folder(args[1]);
    const QString out = args[2];

    const QString start = readText(folder.filePath(QStringLiteral("index.html")));
    static const QRegularExpression contentsList(QStringLiteral("<ol class=\"inhalt\">(.*?)</ol>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QString contents = contentsList.match(start).captured(1);
    if (contents.isEmpty())
        return fail(folder.filePath(QStringLiteral("index.html")) + QStringLiteral(" has no contents"));
    QStringList pages{QStringLiteral("index.html")};
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#]+\\.html)\""));
    for (const QRegularExpressionMatch& m : link.globalMatch(contents))
        pages << m.captured(1);

    static const QRegularExpression mainPart(QStringLiteral("<main>(.*)</main>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString html = QStringLiteral("<html><body>");
    for (const QString& page : pages) {
        const QString text = readText(folder.filePath(page));
        const QString main = mainPart.match(text).captured(1);
        if (main.isEmpty())
            return fail(folder.filePath(page) + QStringLiteral(" is missing or has no <main>"));
        // Each page begins a new sheet; the start page is the title page.
        html += page == pages.first() ? QStringLiteral("<div>") : QStringLiteral("<div class=\"seite\">");
        html += forPrint(main, folder) + QStringLiteral("</div>");
    }
    html += QStringLiteral("</body></html>");

    QTextDocument document;
    document.setDefaultStyleSheet(
        QStringLiteral("body { font-family: 'DejaVu Sans'; font-size: 10pt; color: #222; }"
                       "h1 { font-size: 20pt; color: #1f3b66; }"
                       "h2 { font-size: 13pt; color: #2f5d9e; margin-top: 14px; }"
                       "div.seite { page-break-before: always; }"
                       "span.ui { font-weight: bold; }"
                       "span.taste { font-family: 'DejaVu Sans Mono'; background-color: #eeeeee; }"
                       "p.meldung { font-style: italic; background-color: #f3f8ff; }"
                       "p.hinweis { background-color: #fff8e6; }"
                       "p.unterschrift { font-size: 9pt; color: #555; }"
                       "th { background-color: #eef4fc; }"
                       "code, pre { font-family: 'DejaVu Sans Mono'; font-size: 9pt; }"
                       "a { color: #222; text-decoration: none; }"));
    document.setBaseUrl(QUrl::fromLocalFile(folder.absolutePath() + QLatin1Char('/')));
    document.setHtml(html);
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Velmora-Handbuch"));

    // Written beside the target under another name and renamed when complete.
    const QString partial = out + QStringLiteral(".part");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("Velmora-Handbuch"));
    printer.setCreator(QStringLiteral("Velmora"));
    document.print(&printer);
    if (!QFileInfo(partial).isFile() || QFileInfo(partial).size() == 0)
        return fail(QStringLiteral("could not write ") + partial);
    QFile::remove(out);
    if (!QFile::rename(partial, out))
        return fail(QStringLiteral("could not rename ") + partial + QStringLiteral(" to ") + out);
    return 0;
}
