// What the editor tells the desktop about itself: the name of its desktop
// entry, which must be the entry that is installed, and its window icon,
// which comes from the pictures built into the program in every installed
// size, once the event loop runs.
#include "TestRunners.h"

#include "ui/DesktopIdentity.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

class TestDesktopIdentity : public QObject {
    Q_OBJECT

private slots:
    void entryNameIsTheInstalledEntry()
    {
        const QString entry = QStringLiteral(KORVAN_SOURCE_DIR "/data/%1.desktop")
                                  .arg(korvan::ui::desktopEntryName());
        QVERIFY2(QFileInfo(entry).isFile(), qPrintable(entry));
    }

    void iconHasEveryInstalledSize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }

    void iconHasEveryInstalledSize()
    {
        QFETCH(int, size);
        const QIcon icon = korvan::ui::editorIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // The built-in picture is the installed one, pixel for pixel.
        const QImage installed(
            QStringLiteral(KORVAN_SOURCE_DIR "/data/icons/%1x%1/korvan-editor.png").arg(size));
        QVERIFY(!installed.isNull());
        QCOMPARE(icon.pixmap(QSize(size, size))
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void windowGetsTheIconOnceTheLoopRuns()
    {
        QWidget window;
        korvan::ui::setEditorIconLater(window);
        QVERIFY(window.windowIcon().availableSizes().isEmpty());
        QTRY_VERIFY(window.windowIcon().availableSizes().contains(QSize(256, 256)));
    }
};

int runDesktopIdentityTests(int argc, char** argv)
{
    TestDesktopIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopidentity.moc"
