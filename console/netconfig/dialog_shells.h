// The five network module dialogs, created at start in this order and
// closed with the main window.
#pragma once

#include "netconfig/change_ip_dialog.h"
#include "netconfig/locate_dialog.h"
#include "netconfig/property_dialog.h"
