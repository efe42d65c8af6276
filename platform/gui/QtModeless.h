#pragma once

// Modeless windows and their owners. Private to platform/gui: its sources
// include this header.

namespace gui {

class DialogHandle;

// Destroys at once the modeless windows the dialog owns, as the window
// system destroys owned windows with their owner.
void DestroyOwnedWindows(const DialogHandle* owner);

}  // namespace gui
