// The window properties and the cursor helper under Xvfb, and the text file loader.
#include "CursorHelper.h"
#include "SorvantaWindowProperties.h"
#include "TextFileLoader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 5000;

class WindowProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (QQuickWindow* window : {&first, &second}) {
            window->resize(160, 90);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs));
        }
    }
    // Waits twice, because requestActivate() is only a request that the window system answers
    // later: first until Qt names the window as its focus window, then until the helper has
    // recorded it. A failed assertion leaves this function only; the calling test goes on.
    void focus(QWindow* window)
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return properties.focusWindow() == window; }, kWaitMs));
    }
    // What Qt reports when the focus moves to a window it does not hand to the helper as such.
    void report(QWindow* window)
    {
        // The slot is private, so it is reached by name through the meta-object. Helper and test
        // share a thread, so the call has finished when this returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(&properties, "setFocusWindow", Q_ARG(QWindow*, window)));
    }

    QQuickWindow first;
    QQuickWindow second;
    SorvantaWindowProperties properties;
};

TEST_F(WindowProperties, FollowTheFocusBetweenQuickWindows)
{
    QSignalSpy focusChanges(&properties, &SorvantaWindowProperties::focusWindowChanged);
    focus(&first);
    EXPECT_TRUE(properties.active());
    focus(&second);
    EXPECT_EQ(focusChanges.count(), 2);
    EXPECT_EQ(focusChanges.last().at(0).value<QWindow*>(), &second);
}

TEST_F(WindowProperties, APopupChangesOnlyActivityAndLosingTheFocusKeepsTheWindow)
{
    report(&first);
    QQuickWindow popup;
    popup.setFlags(Qt::Popup);
    // Created after the first report, so the change to active is not counted; the popup then finds
    // the state active already and adds nothing.
    QSignalSpy active(&properties, &SorvantaWindowProperties::windowActiveChanged);
    report(&popup);
    EXPECT_EQ(properties.focusWindow(), &first);
    EXPECT_EQ(active.count(), 0);

    report(nullptr);
    EXPECT_FALSE(properties.active());
    EXPECT_EQ(properties.focusWindow(), &first);
    report(&popup);
    EXPECT_TRUE(properties.active());
    EXPECT_EQ(properties.focusWindow(), &first);
    // One change to inactive with the null window, one back to active with the popup.
    EXPECT_EQ(active.count(), 2);

    QWindow plain;
    report(&plain);
    EXPECT_EQ(properties.focusWindow(), &first) << "only Quick windows count";
}

TEST_F(WindowProperties, AModalWindowInFrontIsSeenByOthersButNotByItself)
{
    // Modality is asked of the window at each call and not stored, so the later switch to
    // Qt::NonModal takes effect without another focus report.
    first.setModality(Qt::ApplicationModal);
    report(&first);
    EXPECT_FALSE(properties.modalDialogShown(&first));
    EXPECT_TRUE(properties.modalDialogShown(&second));
    // Null differs from the recorded window, so a caller without a window of its own also learns
    // of the modal one.
    EXPECT_TRUE(properties.modalDialogShown(nullptr));
    first.setModality(Qt::NonModal);
    EXPECT_FALSE(properties.modalDialogShown(&second));
}

TEST_F(WindowProperties, AModalWindowClosedSinceItHadTheFocusIsInFrontOfNothing)
{
    first.setModality(Qt::ApplicationModal);
    report(&first);
    EXPECT_TRUE(properties.modalDialogShown(&second));
    // Closed while the focus went to no window of the program: still the recorded window, and its
    // hiding is told, so the others can stop shading.
    QSignalSpy visibility(&properties, &SorvantaWindowProperties::focusWindowVisibleChanged);
    first.hide();
    EXPECT_EQ(visibility.count(), 1);
    // The null report leaves the window recorded, so it is its being hidden that makes the answer
    // false. Showing it again turns the answer back to true with no new focus report.
    report(nullptr);
    EXPECT_EQ(properties.focusWindow(), &first);
    EXPECT_FALSE(properties.modalDialogShown(&second));
    first.show();
    EXPECT_TRUE(properties.modalDialogShown(&second));
}

TEST_F(WindowProperties, ScreenGeometryIsTheWindowsScreenAndEmptyWithoutAWindow)
{
    EXPECT_EQ(properties.getScreenGeometry(&first), first.screen()->geometry());
    // A default QRect reads as 0 by 0, so the result can be tested by its size.
    const QRect none = properties.getScreenGeometry(nullptr);
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
}

// A cursor name with the size of its normal picture and the hot spot expected in the middle,
// rounded down: 25 by 9 gives (12, 4).
struct CursorCase
{
    const char* shape;
    QSize size;
    QPoint hotSpot;
};

class CursorPictures : public ::testing::TestWithParam<CursorCase>
{
protected:
    // Override cursors form a stack that belongs to the application, so one left behind would be
    // found by the next test. The loop empties it whatever its depth.
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

TEST_P(CursorPictures, AreSetWithTheHotSpotInTheMiddleAndComeInTwoSizes)
{
    const QString path = CursorHelper::pictureFor(QString::fromLatin1(GetParam().shape));
    // A picture that cannot be loaded gives an image of 0 by 0, so the size check also proves that
    // the resource exists.
    EXPECT_EQ(QImage(path).size(), GetParam().size);
    QString doubled = path;
    doubled.insert(doubled.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    EXPECT_EQ(QImage(doubled).size(), GetParam().size * 2);

    CursorHelper helper;
    helper.setApplicationCursor(QString::fromLatin1(GetParam().shape));
    const QCursor* cursor = QGuiApplication::overrideCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->pixmap().size(), GetParam().size);
    EXPECT_EQ(cursor->hotSpot(), GetParam().hotSpot);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorPictures,
                         ::testing::Values(CursorCase{"MoveCursor", QSize(25, 9), QPoint(12, 4)},
                                           CursorCase{"HandPan", QSize(24, 24), QPoint(12, 12)},
                                           CursorCase{"HandGrab", QSize(24, 24), QPoint(12, 12)}),
                         [](const ::testing::TestParamInfo<CursorCase>& info) {
                             return std::string(info.param.shape);
                         });

TEST(CursorHelper, LeavesAtMostOneOverrideCursorOfItsOwn)
{
    CursorHelper helper;
    const QImage pan(CursorHelper::pictureFor(QStringLiteral("HandPan")));
    helper.setApplicationCursor(QStringLiteral("HandGrab"));
    helper.setApplicationCursor(QStringLiteral("HandPan"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // QImage's comparison also looks at the pixel format, which the way through a pixmap may
    // change, so the cursor's image is first converted to the format of the file's.
    EXPECT_EQ(QGuiApplication::overrideCursor()->pixmap().toImage().convertToFormat(pan.format()), pan);
    // A single reset leaves no override cursor although two were set, so the second must have
    // replaced the first and not been stacked on it.
    helper.setApplicationCursor(QString());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    helper.setApplicationCursor(QStringLiteral("HandPan"));
    // A name outside the tested shapes takes the earlier cursor away too; it does not leave the
    // old picture standing.
    helper.setApplicationCursor(QStringLiteral("Crosshair"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

class TextFiles : public ::testing::Test
{
protected:
    // Creates the file or overwrites it from the start. The QFile closes on return, which flushes
    // the bytes before the loader opens the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
    TextFileLoader loader;
    // The spies connect to loader when they are constructed, so they have to be declared after it.
    QSignalSpy names{&loader, &TextFileLoader::fileNameChanged};
    QSignalSpy contents{&loader, &TextFileLoader::fileContentChanged};
};

TEST_F(TextFiles, ReadCrLfAsLfAndInvalidBytesAsReplacementCharacters)
{
    // The byte 0xff occurs nowhere in valid UTF-8, so it decodes to one U+FFFD while the text
    // around it survives.
    loader.setFileName(write(QStringLiteral("notice.txt"), "first line\r\nsecond \xff line\r\n"));
    EXPECT_EQ(loader.fileContent(), QStringLiteral("first line\nsecond \uFFFD line\n"));
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(contents.count(), 1);
}

TEST_F(TextFiles, KeepTheContentWhenTheNextFileIsMissingOrTheNameEmpty)
{
    loader.setFileName(write(QStringLiteral("a.txt"), "kept"));
    loader.setFileName(folder.filePath(QStringLiteral("missing.txt")));
    EXPECT_EQ(loader.fileContent(), QStringLiteral("kept"));
    EXPECT_EQ(names.count(), 2);
    // The signal follows the change of name, not the success of the read: the missing file is
    // counted although the text stayed the same.
    EXPECT_EQ(contents.count(), 2);
    loader.setFileName(QString());
    EXPECT_EQ(loader.fileContent(), QStringLiteral("kept"));
    EXPECT_EQ(names.count(), 3);
}

TEST_F(TextFiles, TheSameNameTwiceReadsAndSignalsOnce)
{
    const QString path = write(QStringLiteral("b.txt"), "one");
    loader.setFileName(path);
    // Changes the file behind the loader's back, so that a second read would show as "two".
    write(QStringLiteral("b.txt"), "two");
    loader.setFileName(path);
    EXPECT_EQ(loader.fileContent(), QStringLiteral("one"));
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(contents.count(), 1);
}

} // namespace

namespace {

TEST(LegalNotice, IsTheLinkedPackagesCopyrightTextWithCrLfReadAsLf)
{
    QFile resource(QStringLiteral(":/legal_notice.txt"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // Opened without QIODevice::Text, so the CR LF pairs arrive untranslated and can be counted.
    const QByteArray raw = resource.readAll();
    EXPECT_GT(raw.size(), 10000);
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(raw.count('\n'), raw.count("\r\n"));
    for (const char* package : {"libqt5core5a", "libqt5quick5", "libssl3", "libavcodec"})
        EXPECT_TRUE(raw.contains(package)) << package;

    TextFileLoader loader;
    loader.setFileName(QStringLiteral(":/legal_notice.txt"));
    EXPECT_FALSE(loader.fileContent().contains(QLatin1Char('\r')));
    // Translation drops the CR of a pair and keeps its LF, so the number of lines must match that
    // of the raw bytes.
    EXPECT_EQ(loader.fileContent().count(QLatin1Char('\n')), raw.count('\n'));
}

} // namespace
