// gtest main of the control suites: GTK first, then the engine for the binary.
#include <gtk/gtk.h>

#include <clocale>

#include "control_fixture.h"

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  gtk_init_check(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  controltest::AddEngineEnvironment();
  return RUN_ALL_TESTS();
}
