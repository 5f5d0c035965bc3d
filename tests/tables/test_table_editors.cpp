// The rules of the table editors on table report images.
#include "construction/EditorCommands.h"
#include "construction/TableReport.h"

#include <gtest/gtest.h>
