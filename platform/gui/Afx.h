#pragma once

// Everything the program uses of the window layer.
#include "platform/gui/CDialog.h"
#include "platform/gui/CFileDialog.h"
#include "platform/gui/CFindReplaceDialog.h"
#include "platform/gui/CListBox.h"
#include "platform/gui/CMenu.h"
#include "platform/gui/CPaintDC.h"
#include "platform/gui/CWaitCursor.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/Resource.h"
