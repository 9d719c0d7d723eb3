// The shell browsing controls: item identifier lists and shell helpers, the change thread, data
// objects and drop targets, the shell locator and the shared menu and detail routines.
#pragma once
#include "shell/SCChangeThread.h"
#include "shell/SCDataObjects.h"
#include "shell/SCHelpers.h"
#include "shell/SCIdLists.h"
#include "shell/SCLocator.h"
#include "shell/USCTreeList.h"
#include "shell/SCShellControls.h"
