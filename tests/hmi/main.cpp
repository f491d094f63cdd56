// Runs the HMI tests under Qt's offscreen platform unless one is set. The
// panel module keeps the runtime's objects for the life of the process, so a
// process holds one station: run alone, the binary runs each test in a
// process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int runEachAlone(const char* self) {
  int failed = 0, run = 0;
  auto* unit = testing::UnitTest::GetInstance();
  for (int s = 0; s < unit->total_test_suite_count(); ++s) {
    const auto* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count(); ++t) {
      const auto* info = suite->GetTestInfo(t);
      std::string filter = std::string("--gtest_filter=") + suite->name() + "." + info->name();
      pid_t pid = fork();
      if (pid == 0) {
        setenv("MORVANTIS_HMI_TEST_ALONE", "1", 1);
        execl(self, self, filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ++run;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++failed;
        std::cerr << "FAILED: " << suite->name() << "." << info->name() << "\n";
      }
    }
  }
  std::cerr << run - failed << " of " << run << " tests passed\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("MORVANTIS_HMI_TEST_ALONE") && !testing::GTEST_FLAG(list_tests) &&
      testing::GTEST_FLAG(filter) == "*")
    return runEachAlone(argv[0]);
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("Lucida Sans Unicode"),
                             {QStringLiteral("DejaVu Sans")});
  return RUN_ALL_TESTS();
}
