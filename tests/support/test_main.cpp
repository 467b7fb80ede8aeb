#include <stdlib.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // The tests are written for an xterm in a UTF-8 locale, and whatever they
  // start without an environment of its own (the platform on the
  // controlling terminal, a tmux server and the panes it runs) inherits
  // ours: a runner without a TERM (the platform refuses to start, and the
  // test waits for a frame that never comes) or without a UTF-8 locale
  // (tmux draws the boxes in line-drawing letters) would fail them.
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
