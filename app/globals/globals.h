#pragma once

// The whole process state of the app (namespace Globals), one header per
// concern over the one GlobalsState: a file includes the parts it uses.
#include "app/globals/booking.h"
#include "app/globals/bus.h"
#include "app/globals/calls.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
