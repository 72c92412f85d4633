#pragma once

// Resource ids of the program, shared by norvale.rc and the code.
#define IDI_APP_ICON 101
