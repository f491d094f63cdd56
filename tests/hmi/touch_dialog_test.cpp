// The station's boxes at each panel width and language: keys of at least a
// touch target, the icon by meaning, no as a question's default. With
// MORVANTIS_SHOTS=DIR each box is also written there as a picture of the
// station with the box over it (docs/operator-guide.md).
#include <QDir>
#include <QPainter>
#include <QPushButton>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/touch_dialog.h"
#include "hosts/hmi/touch_size.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

struct Look {
  const char* language;
  int width;
};

class TouchDialogs : public StationTest, public ::testing::WithParamInterface<Look> {
 protected:
  // The station with `box` drawn where it stands over it.
  void keep(TouchDialog* box, const std::string& name) {
    const QString dir = qEnvironmentVariable("MORVANTIS_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QImage shot = station_->grab().toImage();
    QPainter p(&shot);
    p.drawImage(box->geometry().topLeft() - station_->geometry().topLeft(), box->grab().toImage());
    p.end();
    const Look l = GetParam();
    shot.save(dir + QStringLiteral("/box-%1-%2-%3.png")
                        .arg(QString::fromStdString(name), QString::fromLatin1(l.language))
                        .arg(l.width));
  }
};

TEST_P(TouchDialogs, EveryBoxIsTouchSizedWithItsMeaningsIconAndASafeDefault) {
  const Look l = GetParam();
  start(
      [&](Project& p) {
        p.language = l.language;
        p.screenWidth = l.width;
        p.passwordLevel = 5;
      },
      [](Station::Options&) {});
  closer_.stop();
  const int target = touchTarget(station_.get());
  struct Case {
    const char* name;
    std::function<void()> open;
    TouchDialog::Kind kind;
    bool question;
  } cases[] = {
      {"quit", [&] { click(&station_->view()->footer()->key(11)); }, TouchDialog::Kind::Question,
       true},
      {"saved", [&] { click(&station_->view()->footer()->key(8)); }, TouchDialog::Kind::Information,
       false},
      {"picture", [&] { station_->host().messageBox("Picture 'x.gif' can not be loaded !", ""); },
       TouchDialog::Kind::Warning, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_TRUE(waitFor([&] { return station_->messages().box() != nullptr; }));
    TouchDialog* box = station_->messages().box();
    QApplication::processEvents();
    EXPECT_EQ(box->kind(), c.kind);
    for (QPushButton* k : box->keys()) {
      EXPECT_GE(k->height(), target) << k->text().toStdString();
      EXPECT_GE(k->width(), target) << k->text().toStdString();
    }
    // The default is the answer that changes nothing.
    QPushButton* safe = c.question ? box->noKey() : box->okKey();
    ASSERT_TRUE(safe);
    EXPECT_TRUE(safe->isDefault());
    keep(box, c.name);
    click(safe);
    ASSERT_TRUE(waitFor([&] { return station_->messages().box() == nullptr; }));
    EXPECT_TRUE(station_->isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, TouchDialogs,
                         ::testing::Values(Look{"de", 800}, Look{"de", 1024}, Look{"de", 1280},
                                           Look{"en", 800}, Look{"en", 1024}, Look{"en", 1280},
                                           Look{"ar", 800}, Look{"ar", 1024}, Look{"ar", 1280}),
                         [](const ::testing::TestParamInfo<Look>& i) {
                           return std::string(i.param.language) + std::to_string(i.param.width);
                         });

}  // namespace
}  // namespace morvantis::hmi::test
