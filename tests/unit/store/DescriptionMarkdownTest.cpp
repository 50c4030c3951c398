// An app's long description is Markdown from the backend: it is rendered, but
// raw HTML in it shows as text, and only https images are loaded.
#include "features/app_detail/AppDetailStore.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace dovrek;

class DescriptionMarkdownTest : public QObject {
    Q_OBJECT

private slots:
    void hostileDescriptions_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("images"); // image addresses in the rendered text
        QTest::addColumn<QString>("shown");      // a piece of the text the reader sees

        QTest::newRow("inline html") << "Hi <b>bold</b> <img src=\"file://host/share/a.png\">"
                                     << QStringList{} << "<b>bold</b> <img src=";
        QTest::newRow("html block") << "<div>\n<img src=file:///c:/Windows/win.ini>\n</div>"
                                    << QStringList{} << "<img src=file:///c:/Windows/win.ini>";
        // A refused image leaves its alternative text in the sentence, so the reader still sees
        // "See shot."
        QTest::newRow("local file")
            << "See ![shot](file:///c:/secret.png)." << QStringList{} << "See shot.";
        // The backslashes are halved twice, by C++ and then by Markdown: eight in the source
        // become four and then two, giving a share path that starts with \\host.
        QTest::newRow("share, backslashes")
            << "![logo](\\\\\\\\host\\\\share\\\\a.png)" << QStringList{} << "logo";
        QTest::newRow("share, slashes") << "![logo](//host/share/a.png)" << QStringList{} << "logo";
        QTest::newRow("file on a share")
            << "![logo](file://host/share/a.png)" << QStringList{} << "logo";
        QTest::newRow("plain http")
            << "![logo](http://img.example/a.png)" << QStringList{} << "logo";
        QTest::newRow("relative") << "![logo](a.png)" << QStringList{} << "logo";
        // The address stands apart from the image here, so the check has to work on the resolved
        // reference.
        QTest::newRow("reference to a share")
            << "![logo][r]\n\n[r]: file://host/share/a.png" << QStringList{} << "logo";
        // The limit is on images, which would be loaded on display. An address written as a link
        // keeps its text, even with the file scheme.
        QTest::newRow("autolinks stay links")
            << "<file://host/share/a.png> and www.example.com" << QStringList{}
            << "file://host/share/a.png and www.example.com";
        // An empty `shown` is contained in any text, so this row checks the image list alone.
        QTest::newRow("https kept") << "![logo](https://img.example/a.png \"Logo\")"
                                    << QStringList{"https://img.example/a.png"} << QString();
        QTest::newRow("https reference kept")
            << "# Title\n\n![logo][r] and ![](http://img.example/b.png)\n\n"
               "[r]: https://img.example/r.png"
            << QStringList{"https://img.example/r.png"} << "Title";
    }
    void hostileDescriptions() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, images);
        QFETCH(QString, shown);

        QString html;
        // The description arrives as a list of blocks; those without an "html" entry add nothing.
        // The colour is just a required argument and no check looks at it.
        for (const QVariant &block : AppDetailStore::markdownBlocks(markdown, Qt::red))
            html += block.toMap().value(QStringLiteral("html")).toString();

        // Matches real tags with a double-quoted src. Raw HTML shown as text has its < escaped and
        // so is not counted as an image.
        static const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]*)\""));
        QStringList found;
        for (const QRegularExpressionMatch &m : img.globalMatch(html))
            found << m.captured(1);
        QCOMPARE(found, images);

        QTextDocument seen;
        // Rendering the HTML again decodes the entities. A tag that had slipped through unescaped
        // would be swallowed here and be missing from the plain text.
        seen.setHtml(html);
        QVERIFY2(seen.toPlainText().contains(shown), qPrintable(seen.toPlainText()));
    }
};

// QTextDocument lays out text with fonts, so a GUI application object is needed here, not the
// guiless main.
QTEST_MAIN(DescriptionMarkdownTest)
#include "DescriptionMarkdownTest.moc"
