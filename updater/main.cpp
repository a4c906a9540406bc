#include "updater/run_updater.hpp"
#include "updater/system.hpp"

int main(int argc, char** argv) { return updater::run_updater(updater::command_line(argc, argv)); }
