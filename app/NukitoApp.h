#pragma once

#include "platform/gui/Afx.h"

// The application object: it runs the main dialog and ends with it.
class CNukitoApp : public CWinApp {
public:
    CNukitoApp();

    BOOL InitApplication() override;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
