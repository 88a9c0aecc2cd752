// Tests reach the main window's parts by their object names (child<T>), and drive its windows as a
// user does (UserDriver).
#pragma once

#include "testsupport/UserDriver.h"
