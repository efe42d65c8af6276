#pragma once

#include "platform/gui/Resource.h"
#include "res/VersionInfo.h"

// The program's resource tables; AfxGetResourceSet() hands them all to the
// layer.
extern const DialogTemplate kDialogs[3];
extern const StringResource kStrings[3];
extern const AcceleratorTable kAccelerators[1];
extern const IconResource kIcons[1];
extern const BitmapResource kBitmaps[1];
