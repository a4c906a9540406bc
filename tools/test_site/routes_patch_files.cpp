// Compressed patch files, made from the data folder once when the site is built.
#include <zstd.h>

#include <map>
#include <memory>

#include "patch_files.hpp"
#include "site_routes.hpp"

namespace launcher::test_site {

std::string compress_patch_file(std::string_view content) {
  std::string compressed(ZSTD_compressBound(content.size()), '\0');
  std::size_t size =
      ZSTD_compress(compressed.data(), compressed.size(), content.data(), content.size(), 3);
  if (ZSTD_isError(size)) return "";  // cannot happen with a bound-sized output
  compressed.resize(size);
  return compressed;
}

void install_patch_file_routes(SiteRoutes& routes) {
  auto files = std::make_shared<std::map<std::string, std::string>>();
  std::error_code error;
  const auto folder = routes.data_dir() / kPatchFilesFolder;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    if (auto content = read_data_file(entry.path())) {
      (*files)[entry.path().filename().string()] = compress_patch_file(*content);
    }
  }

  routes.get(std::string(kPatchFilesPath) + "(.+)",
             [files](const httplib::Request& request, httplib::Response& response) {
               auto found = files->find(request.matches[1].str());
               if (found == files->end()) {
                 response.status = 404;
                 response.set_content("no such patch file", "text/plain");
                 return;
               }
               response.status = 200;
               response.set_content(found->second, "application/zstd");
             });
}

}  // namespace launcher::test_site
