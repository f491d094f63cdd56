#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/station.h"
#include "project/project.h"
#include "tests/support/manual_clock.h"

namespace morvantis::hmi::test {

// A station on a private copy of the demo installation, its PLC cycling
// only when the test says so, its time (the panel's timer, sign-in) passing
// only as the test moves `clock_` on.
class StationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the station; `adjust` changes the project first, `options` the
  // station's options.
  void start(const std::function<void(Project&)>& adjust = {},
             const std::function<void(Station::Options&)>& options = {});
  Element& element(const char* name, int index = Element::kNoIndex);
  QPoint centre(const Element& e) const { return PanelView::pixels(e).center(); }
  void click(const Element& e);
  void click(QWidget* w);
  QImage shot();
  // Processes events until `done` holds or two seconds passed.
  bool waitFor(const std::function<bool()>& done);
  // Touches footer key `key` and returns the screen of type S it opens.
  template <typename S>
  S& openScreen(int key) {
    click(&station_->view()->footer()->key(key));
    waitFor([&] { return dynamic_cast<S*>(station_->shownScreen()) != nullptr; });
    auto* screen = dynamic_cast<S*>(station_->shownScreen());
    if (!screen) throw std::runtime_error("key " + std::to_string(key) + " opened no such screen");
    return *screen;
  }
  // Signs in through key 3's dialog, on the panel, and waits for the panel
  // the level makes anew.
  void signIn(const char* name, const char* pin);
  // The station's program on the private installation with `args`, off
  // screen, its state under dir_; waits for its end.
  struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray errors;  // its standard error
  };
  Run runHmi(const QStringList& args);

  std::filesystem::path dir_;
  testing::ManualClock clock_;
  // What start() runs the station on: clock_, unless a test changes it.
  Clock* stationClock_ = &clock_;
  std::unique_ptr<Station> station_;
  QStringList messages_;
  QTimer closer_;
};

}  // namespace morvantis::hmi::test
