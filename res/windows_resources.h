// The numbers of the resources in the Windows program file, shared by its resource script
// (sicharo.rc.in) and the code that loads them. Plain defines: the resource compiler reads them
// too.
#pragma once

// The application icon: the lowest number, so that it is the program file's first icon, the one
// Explorer shows.
#define SICHARO_ICON_RESOURCE 1
