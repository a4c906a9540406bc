#include "platform/folder_picker.hpp"

namespace launcher {

Result<std::optional<std::string>> FolderPicker::pick_folder() {
  if (open_) return fail(kFolderPickerOpenText);
  open_ = true;
  // Reset however the chooser ends, a thrown fault included, so the next call may open one.
  struct Closed {
    bool& open;
    ~Closed() { open = false; }
  } closed{open_};
  return choose_folder();
}

}  // namespace launcher
