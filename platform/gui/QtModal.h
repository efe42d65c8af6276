#pragma once

// The layer's modal windows, innermost last. Every modal loop runs through
// RunModal, which tells the test hook; Qt blocks the owner's input while
// the window is open. Private to platform/gui: its sources and its test
// driver include this header.

#include <functional>
#include <vector>

class CWnd;
class QDialog;

namespace gui {

class DialogHandle;

enum class ModalKind { Dialog, MessageBox, FileChooser };
struct ModalRecord {
    QDialog* widget;
    ModalKind kind;
    CWnd* owner;
    DialogHandle* dialog;  // for ModalKind::Dialog
};
const std::vector<ModalRecord>& ModalStack();
int RunModal(const ModalRecord& record);
// Closes the innermost modal window as its close box does, once its loop
// runs (the program is ending).
void CloseInnermostModal();

// Called when a modal window is about to enter its loop (test driver).
extern std::function<void(const ModalRecord&)> g_modalStarted;

}  // namespace gui
