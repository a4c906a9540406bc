// The system folder chooser (GTK's native file chooser in folder mode).
#pragma once

#include "platform/folder_picker.hpp"

namespace launcher {

class GtkFolderPicker final : public FolderPicker {
 public:
  // Main thread; runs the dialog's own loop until the user closes it.
  std::optional<std::string> pick_folder() override;
};

}  // namespace launcher
