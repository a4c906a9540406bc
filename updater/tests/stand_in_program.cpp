// Stands in for the launcher or a running updater: appends "start args={n}" to
// "{own file name}-starts.txt" in its working folder, then, when started with
// "--hold-until {file}", keeps running (its executable busy) until that file exists, so that a
// test lets it go exactly when it has seen what it waits for. A test that failed before letting
// go leaves it running for at most two minutes.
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
  if (argc == 3 && std::string(argv[1]) == "--hold-until") {
    const std::filesystem::path release = argv[2];
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(release) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return 0;
}
