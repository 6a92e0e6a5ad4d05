// The health-and-safety notice item in a real window: the program's notice decoded and shown at its
// own size, and a damaged picture leaving an empty item with a log line.
#include "OculusHSWItem.h"
#include "CapturedLog.h"
#include "TgaWriter.h"
#include "ViewsGlTestSupport.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickView>
#include <QTemporaryDir>
#include <memory>

using namespace ViewsTest;

namespace {

class OculusHSWItemTest : public ::testing::Test
{
protected:
    // A 1024 x 512 window over an item that QML made 100 x 50.
    bool show(const QString& noticeFile = QString())
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Qt::black);
        QQmlComponent component(window->engine());
        component.setData(R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: 1024; height: 512
    OculusHSWItem { objectName: "notice"; width: 100; height: 50 }
}
)",
                          QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        if (!root) {
            return false;
        }
        window->setContent(QUrl(), &component, root);
        item = root->findChild<OculusHSWItem*>("notice");
        if (!noticeFile.isEmpty()) {
            item->setNoticeFile(noticeFile);
        }
        window->resize(1024, 512);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    std::unique_ptr<QQuickView> window;
    OculusHSWItem* item = nullptr;
};

TEST_F(OculusHSWItemTest, ShowsTheProgramsNoticeAtItsOwnSizeAfterTheFirstUpdate)
{
    ASSERT_TRUE(show()) << "the window was never shown on this display";
    ASSERT_TRUE(waitFor([&] { return item->width() == 1024 && item->height() == 512; }))
        << "the item is " << item->width() << " x " << item->height();
    QImage shot;
    ASSERT_TRUE(waitFor([&] {
        shot = window->grabWindow();
        return !near(shot.pixel(512, 256), 0, 0, 0, 1);
    })) << "the notice was never drawn";
    saveScreenshot(shot, "hsw_notice");
    // The yellow frame of the panel and the warning sign, the dark panel between them, and the
    // transparent corner outside the rounded panel showing the black window.
    EXPECT_TRUE(near(shot.pixel(512, 25), 0xf5, 0xc2, 0x18, 12)) << describe(shot.pixel(512, 25));
    EXPECT_TRUE(near(shot.pixel(110, 180), 0xf5, 0xc2, 0x18, 12)) << describe(shot.pixel(110, 180));
    EXPECT_LT(qGray(shot.pixel(700, 450)), 40) << describe(shot.pixel(700, 450));
    EXPECT_TRUE(near(shot.pixel(2, 2), 0, 0, 0, 1)) << describe(shot.pixel(2, 2));
}

TEST_F(OculusHSWItemTest, ADamagedPictureLeavesTheItemEmptyWithALogLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(1024, 512, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    const QString path = folder.filePath("damaged.tga");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray whole = TgaWriter::writeRunLength(picture);
    file.write(whole.left(whole.size() / 2));
    file.close();

    CapturedLog log;
    ASSERT_TRUE(show(path)) << "the window was never shown on this display";
    ASSERT_TRUE(waitFor([&] { return !log.lines().filter("health and safety notice").isEmpty(); })) << "no log line";
    const QImage shot = window->grabWindow();
    saveScreenshot(shot, "hsw_notice_damaged");
    EXPECT_TRUE(near(shot.pixel(50, 25), 0, 0, 0, 1)) << describe(shot.pixel(50, 25));
    EXPECT_EQ(item->size(), QSizeF(100, 50));
}

} // namespace
