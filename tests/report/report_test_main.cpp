// Test main for the report layer: an offscreen Qt application with the
// preview's resource module loaded as the program loads it.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ui/resources.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  zol::Resources::use("PREV32SP.DLL");
  zol::Resources::use("ZOL0000.DLL");
  return RUN_ALL_TESTS();
}
