// gtest main for every suite: GTK is initialised when a display exists.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  if (getenv("DISPLAY")) gtk_init_check(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
