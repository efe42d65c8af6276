#include "platform/gui/QtModal.h"

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtSession.h"

#include <QDialog>
#include <QTimer>

namespace gui {

namespace {

std::vector<ModalRecord>& Stack()
{
    static std::vector<ModalRecord> stack;
    return stack;
}

}  // namespace

std::function<void(const ModalRecord&)> g_modalStarted;

const std::vector<ModalRecord>& ModalStack()
{
    return Stack();
}

int RunModal(const ModalRecord& record)
{
    Stack().push_back(record);
    // A window that opens while the program ends closes as soon as it runs.
    if (ProgramEnding())
        CloseInnermostModal();
    if (g_modalStarted)
        g_modalStarted(record);
    const int result = record.widget->exec();
    Stack().pop_back();
    if (ProgramEnding())
        CloseInnermostModal();
    return result;
}

void CloseInnermostModal()
{
    if (Stack().empty())
        return;
    QDialog* widget = Stack().back().widget;
    // Queued: the window's loop may not have started yet, and an outer one
    // is closed only from its own loop, after the inner one has returned.
    QTimer::singleShot(0, widget, [widget] {
        if (Stack().empty() || Stack().back().widget != widget)
            return;
        widget->close();
        // A message box without an escape button ignores its close box.
        if (widget->isVisible() && !dynamic_cast<LayerDialog*>(widget))
            widget->reject();
    });
}

}  // namespace gui
