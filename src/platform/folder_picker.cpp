#include "platform/folder_picker.hpp"

#include <utility>

namespace launcher {

Result<void> FolderPicker::pick_folder(FolderAnswer answer) {
  if (waiting_) return fail(kFolderPickerOpenText);
  if (closed_for_good_) {
    answer(std::nullopt);
    return {};
  }
  waiting_ = std::move(answer);
  try {
    show_chooser();
  } catch (...) {
    // No chooser came up, so none may stand in the way of the next call.
    waiting_ = nullptr;
    throw;
  }
  return {};
}

bool FolderPicker::cancel() {
  if (!waiting_) return false;
  chosen(std::nullopt);
  return true;
}

void FolderPicker::close_for_good() {
  closed_for_good_ = true;
  cancel();
}

void FolderPicker::chosen(std::optional<std::string> folder) {
  // Taken first, so that whatever the answer sets off may already open the next chooser.
  FolderAnswer answer = std::exchange(waiting_, nullptr);
  if (!answer) return;
  close_chooser();
  answer(std::move(folder));
}

}  // namespace launcher
