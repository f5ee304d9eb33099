// Where the counter demo puts its pieces (logical pixels from the window's top-left corner), so that the
// scripted test clicks where the demo draws.
#pragma once

namespace qm::demo {

inline constexpr float WINDOW_WIDTH = 480;
inline constexpr float WINDOW_HEIGHT = 300;
inline constexpr float TITLE_HEIGHT = 48;
inline constexpr float CONTENT_PADDING = 24;
inline constexpr float LABEL_HEIGHT = 40;
inline constexpr float GAP = 14;
inline constexpr float INPUT_HEIGHT = 44;
inline constexpr float BUTTON_WIDTH = 140;
inline constexpr float BUTTON_HEIGHT = 44;

inline constexpr float INPUT_TOP = TITLE_HEIGHT + 16 + LABEL_HEIGHT + GAP;
inline constexpr float BUTTON_TOP = INPUT_TOP + INPUT_HEIGHT + GAP;

struct Spot {
    int x, y;
};
inline constexpr Spot DRAG_SPOT{200, int(TITLE_HEIGHT / 2)};
inline constexpr Spot INPUT_SPOT{int(WINDOW_WIDTH / 2), int(INPUT_TOP + INPUT_HEIGHT / 2)};
inline constexpr Spot BUTTON_SPOT{int(CONTENT_PADDING + BUTTON_WIDTH / 2), int(BUTTON_TOP + BUTTON_HEIGHT / 2)};
// The label's box, where a press of the button shows.
inline constexpr int LABEL_LEFT = int(CONTENT_PADDING), LABEL_TOP = int(TITLE_HEIGHT + 16), LABEL_RIGHT = 300,
                     LABEL_BOTTOM = int(TITLE_HEIGHT + 16 + LABEL_HEIGHT);

}  // namespace qm::demo
