// The core's names for the read-only log views' document and actions: the GUI layer's content model
// (ui/text_content.hpp), which the debug-log buffer and the console arms edit and the log views draw
// without a copy.
#pragma once

#include "ui/text_content.hpp"

namespace qm::app {

using TextPosition = ui::TextPosition;
using EditorAction = ui::TextAction;
using EditorContent = ui::TextContent;

}  // namespace qm::app
