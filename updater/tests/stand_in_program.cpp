// Stands in for the launcher or a running updater: appends "start args={n}" to
// "{own file name}-starts.txt" in its working folder, then, when started with "--hold {ms}",
// keeps running that long so that its executable is busy.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  {
    std::ofstream record(name + "-starts.txt", std::ios::app);
    record << "start args=" << (argc - 1) << "\n";
  }
  if (argc == 3 && std::string(argv[1]) == "--hold") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
  }
  return 0;
}
