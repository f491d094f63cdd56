// Runs the HMI tests under Qt's offscreen platform unless one is set. Every
// test of the binary may run in one process: a station started after
// another works on its own runtime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("Lucida Sans Unicode"),
                             {QStringLiteral("DejaVu Sans")});
  return RUN_ALL_TESTS();
}
