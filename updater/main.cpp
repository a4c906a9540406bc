/*
 * Passes the command line and launcher::record_update_failure to run_updater, whose result becomes
 * the exit code.
 */
#include "updater/run_updater.hpp"
#include "updater/system.hpp"
#include "updater/update_handover.hpp"

int main(int argc, char** argv) {
  return updater::run_updater(updater::command_line(argc, argv), launcher::record_update_failure);
}
