/*
 * Checks that PfadHolen turns a Windows name into a normalized path under the root, or into an
 * empty string when the name would leave the tree, and that ErlaubnisHolen follows the caller's
 * variable.
 */
#include "files/services_object.h"

#include <gtest/gtest.h>

namespace morvantis {
namespace {

struct Fall {
  const char* root;
  const char* name;
  const char* full;
};

TEST(ServicesObject, ResolvesNamesInsideTheTreeOnly) {
  const std::int16_t erlaubnis = 1;
  // "." is dropped and ".." cancels the part before it, so a\.\b\..\c leaves a/c.
  const Fall faelle[] = {
      {"/opt/hmi", "Morvantis\\Morvantis_1280.bmp", "/opt/hmi/Morvantis/Morvantis_1280.bmp"},
      {"/opt/hmi/", "Standard/F_Exit_800.gif", "/opt/hmi/Standard/F_Exit_800.gif"},
      {"/opt/hmi", "CamExt", "/opt/hmi/CamExt"},
      {"/opt/hmi", "a\\.\\b\\..\\c", "/opt/hmi/a/c"},
      {".", "Morvantis\\Morvantis.ini", "Morvantis/Morvantis.ini"},
      {"tree/./x", "y", "tree/x/y"},
      // Names that would leave the tree name no file.
      {"/opt/hmi", "..\\secret", ""},
      {"/opt/hmi", "a\\..\\..\\secret", ""},
      {"/opt/hmi", "/etc/passwd", ""},
      {"/opt/hmi", "\\etc\\passwd", ""},
      {"/opt/hmi", "C:\\x", ""},
  };
  for (const Fall& f : faelle) {
    ServicesObject dienste(f.root, erlaubnis);
    EXPECT_EQ(dienste.PfadHolen(f.name), f.full) << f.root << " + " << f.name;
  }
}

TEST(ServicesObject, TellsTheConfiguredPermission) {
  std::int16_t erlaubnis = 0;
  ServicesObject dienste(".", erlaubnis);
  EXPECT_EQ(dienste.ErlaubnisHolen(), 0);
  // Changed after construction: the object must refer to this variable, not copy it.
  erlaubnis = 1;
  EXPECT_EQ(dienste.ErlaubnisHolen(), 1);
}

}  // namespace
}  // namespace morvantis
