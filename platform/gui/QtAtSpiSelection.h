#pragma once

// The Selection interface of the accessibility bus for the row views' lists.
// Qt 6.4's bridge to the bus has none (Qt's own interface for it comes with
// 6.5), and a screen reader asks a focused list for its selected rows
// through it. The bridge serves every accessible object from one object
// tree on its bus connection; this puts itself in the tree's place, answers
// Selection (and the interface list) for the row views' lists from their
// table side, and hands every other call to the bridge. Private to
// platform/gui: QtRowViewAccessible.cpp includes this header.

namespace gui {

// Once the bridge is up: now if it is, else when Qt's accessibility becomes
// active. Later calls do nothing.
void OfferRowSelectionOnBus();

}  // namespace gui
