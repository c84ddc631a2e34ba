#pragma once

// The recovery journal as a whole: its format, the state folder, the settlement of what an
// earlier process left half done, and this process's session.

#include "JournalFormat.h"
#include "JournalSession.h"
#include "Recovery.h"
#include "StateFolder.h"
